// Writing a JSON value in the project file's layout, byte for byte as the page's JSON writer
// would.
#include "book/json_text.h"

#include "book/number_text.h"
#include "book/text.h"

namespace pelmora {
namespace {

// Non-ASCII bytes are copied as whole UTF-8 sequences. A byte that starts no valid sequence
// becomes the three bytes of U+FFFD, and only that byte is consumed, so the bytes after it are
// judged afresh.
void writeString(std::string& out, const std::string& s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(s, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void writeValue(std::string& out, const Json& value, std::size_t indent) {
    switch (value.type()) {
        case Json::value_t::object:
        case Json::value_t::array: {
            const bool isObject = value.is_object();
            // Empty containers stay on one line, so no indentation or line feed is written for
            // them.
            if (value.empty()) {
                out += isObject ? "{}" : "[]";
                return;
            }
            out += isObject ? "{\n" : "[\n";
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ",\n";
                first = false;
                // Elements sit two spaces deeper than the opener. Recursing with indent + 2 makes
                // each nested closer return to its own opener's column, for example top-level
                // members at 2 and the final brace at 0.
                out.append(indent + 2, ' ');
                if (isObject) {
                    writeString(out, it.key());
                    out += ": ";
                }
                writeValue(out, *it, indent + 2);
            }
            // The separator is written before every element but the first, so the last element
            // gets a line feed and no comma.
            out += '\n';
            out.append(indent, ' ');
            out += isObject ? '}' : ']';
            return;
        }
        case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        // All three number kinds go through a double, so a stored 2.0 and an integer 2 both give
        // "2".
        case Json::value_t::number_float: out += shortestNumberText(value.get<double>()); return;
        default: out += "null"; return;  // null, and the binary and discarded kinds no reading makes
    }
}

}  // namespace

std::string jsonText(const Json& value) {
    std::string out;
    // Nothing follows the last closer: the text ends without a line feed.
    writeValue(out, value, 0);
    return out;
}

}  // namespace pelmora
