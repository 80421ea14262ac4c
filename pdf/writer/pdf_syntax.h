// The pieces of PDF syntax the writer prints: numbers, text strings and byte strings.
//
// Numbers never depend on the locale and never use an exponent, which PDF does not read; they carry
// the shortest digits that read back as the same double, so a figure computed here is the figure a
// reader gets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmora {

// Plain decimal text of a finite number: 612, 29.24, -0.5, 0.00000012. Throws std::invalid_argument
// for a value that is not finite or too large for a PDF reader (1e21 and beyond).
std::string pdfNumber(double value);

// A text string (as in the Info dictionary) holding any Unicode text: UTF-16BE with a byte-order
// mark, written as a hexadecimal string. Throws std::invalid_argument when `utf8` is not UTF-8.
std::string pdfTextString(std::string_view utf8);

// A literal string of raw bytes, with parentheses, backslashes and every byte outside printable
// ASCII escaped, so that the content stream stays plain ASCII.
std::string pdfByteString(std::string_view bytes);

}  // namespace pelmora
