# Writes the advance widths of a Type 1 font's metrics file (AFM) as a C++ table indexed by
# WinAnsiEncoding code, so that text can be measured exactly as a reader lays it out.
#   cmake -DAFM=<metrics file> -DOUT=<file.cpp> -DSYMBOL=<table name> -P afm_widths.cmake
# The metrics name glyphs, not WinAnsi codes; the list below gives the glyph of every code from
# 32 to 255 (ISO 32000, Annex D), "-" where the encoding has none.
set(glyphs
  space exclam quotedbl numbersign dollar percent ampersand quotesingle
  parenleft parenright asterisk plus comma hyphen period slash
  zero one two three four five six seven eight nine colon semicolon less equal greater question
  at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft backslash bracketright
  asciicircum underscore
  grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde -
  Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl
  circumflex perthousand Scaron guilsinglleft OE - Zcaron -
  - quoteleft quoteright quotedblleft quotedblright bullet endash emdash
  tilde trademark scaron guilsinglright oe - zcaron Ydieresis
  space exclamdown cent sterling currency yen brokenbar section
  dieresis copyright ordfeminine guillemotleft logicalnot hyphen registered macron
  degree plusminus twosuperior threesuperior acute mu paragraph periodcentered
  cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown
  Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla
  Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis
  Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply
  Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls
  agrave aacute acircumflex atilde adieresis aring ae ccedilla
  egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis
  eth ntilde ograve oacute ocircumflex otilde odieresis divide
  oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis)
list(LENGTH glyphs n)
if(NOT n EQUAL 224)
  message(FATAL_ERROR "afm_widths.cmake: the glyph list has ${n} entries, not 224")
endif()

file(STRINGS "${AFM}" metrics REGEX "^C -?[0-9]+ ; WX [0-9]+ ; N [A-Za-z0-9._]+ ;")
foreach(line IN LISTS metrics)
  string(REGEX MATCH "WX ([0-9]+) ; N ([A-Za-z0-9._]+) ;" _ "${line}")
  set(width_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
endforeach()

set(rows "")
set(code 32)
foreach(glyph IN LISTS glyphs)
  if(glyph STREQUAL "-")
    string(APPEND rows "    0,  // ${code}: no glyph\n")
  elseif(DEFINED width_${glyph})
    string(APPEND rows "    ${width_${glyph}},  // ${code}: ${glyph}\n")
  else()
    message(FATAL_ERROR "afm_widths.cmake: ${AFM} has no width for ${glyph}")
  endif()
  math(EXPR code "${code} + 1")
endforeach()

get_filename_component(afm_name "${AFM}" NAME)
file(WRITE "${OUT}.tmp" "// Generated from ${afm_name} by afm_widths.cmake; do not edit.
#include <cstdint>

namespace pelmora {

// Advance widths in thousandths of the font size, by WinAnsiEncoding code; codes below 32 have none.
extern const std::uint16_t ${SYMBOL}[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
${rows}};

}  // namespace pelmora
")
# Only a changed table touches the output, so a rerun does not rebuild the library.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
