/*
 * Turns the text the page sends into a path and checks its bytes. pathFromText recognizes a URL by
 * its scheme, takes and percent-decodes its path, and then refuses any ".." name; text that is not
 * a URL is used as it stands, undecoded. isValidUtf8 and escapeInvalidUtf8 both walk the bytes
 * with GLib's validator and take an embedded NUL as an ordinary character, so they agree on which
 * bytes are valid.
 */
#include "shell/src/lib/files/path_text.h"

#include <glib.h>

#include "shell/src/lib/files/file_error.h"

namespace pelmora {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The scheme's length when `text` begins with one and a ":", else 0.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAsciiAlpha(text[0])) return 0;
    std::size_t i = 1;
    while (i < text.size() &&
           (isAsciiAlpha(text[i]) || isAsciiDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    return i < text.size() && text[i] == ':' ? i : 0;
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
    }
    return true;
}

std::string urlPath(std::string_view url, std::size_t scheme) {
    std::string_view rest = url.substr(scheme + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        const std::size_t end = rest.find('/', 2);
        const std::string_view host = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        // The host is compared without regard to ASCII case, so "LOCALHOST" is accepted as well.
        if (!host.empty() && !equalsAsciiNoCase(host, "localhost")) throw FileError("URL is not a valid path");
        rest = end == std::string_view::npos ? std::string_view("/") : rest.substr(end);
    }
    // "mailto:ann@example.org" and its like have no path of folders and names.
    if (rest.empty() || rest.front() != '/') throw FileError("URL is not a valid path");
    return percentDecode(rest);
}

// Tests whole names only, so "a..b" and "..." pass while "/a/../b" and a bare ".." fail.
bool hasParentName(std::string_view path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        if (path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
            return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

std::string pathFromText(std::string_view text) {
    const std::size_t scheme = schemeLength(text);
    // A one-letter scheme is not taken for a URL, so text such as "C:\x" stays a plain path. The
    // ".." test runs after decoding, so a URL's "%2e%2e" is refused as well.
    std::string path = scheme >= 2 ? urlPath(text, scheme) : std::string(text);
    if (hasParentName(path)) {
        throw FileError("path may not step up into a parent folder: write it without \"..\"");
    }
    return path;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the "%". Example: "%41%zz%4" gives "A%zz%4". Decoding can
        // yield "/" or NUL, and judgePath refuses a NUL.
        if (text[i] == '%' && i + 2 < text.size() && g_ascii_xdigit_value(text[i + 1]) >= 0 &&
            g_ascii_xdigit_value(text[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    // GLib stops at a NUL, which is a character like any other here: such a path is then refused by
    // judging, with its whole text.
    for (;;) {
        const char* end = nullptr;
        // Example: "a\0b" fails at 1 on the NUL, the walk skips it and validates "b", and the
        // answer is true.
        if (g_utf8_validate_len(bytes.data(), bytes.size(), &end)) return true;
        const auto valid = static_cast<std::size_t>(end - bytes.data());
        if (valid == bytes.size() || bytes[valid] != '\0') return false;
        bytes.remove_prefix(valid + 1);
    }
}

std::string escapeInvalidUtf8(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const char* end = nullptr;
        const bool valid = g_utf8_validate_len(bytes.data(), bytes.size(), &end);
        const auto good = static_cast<std::size_t>(end - bytes.data());
        // Valid bytes are copied as they are, up to the first bad byte.
        out.append(bytes.substr(0, good));
        if (valid) break;
        const auto bad = static_cast<unsigned char>(bytes[good]);
        if (bad == 0) {
            out.push_back('\0');  // a character like any other, as isValidUtf8 takes it
        } else {
            out += "\\x";
            out.push_back(hex[bad >> 4]);
            out.push_back(hex[bad & 15]);
        }
        // Exactly one byte is skipped each time, so in an incomplete sequence such as "\xe9\x80"
        // each byte is escaped by itself: "\xe9\x80".
        bytes.remove_prefix(good + 1);
    }
    return out;
}

}  // namespace pelmora
