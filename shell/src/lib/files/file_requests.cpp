/*
 * Checks and unpacks the parts of a file request the page sends: a call's `path` argument, a
 * write's body as a JSON array of byte values, the percent-encoded path header and the
 * write-options header. Bad path or body input throws FileError with the text the page sees, while
 * a bad options header falls back to the default options.
 */
#include "shell/src/lib/files/file_requests.h"

#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/files/path_text.h"

namespace pelmora {

std::string readPathArgument(const nlohmann::json& args) {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
        throw FileError("invalid args: `path` must be a text");
    }
    return args["path"].get<std::string>();
}

std::string writeBodyBytes(const nlohmann::json& jsonBody) {
    if (!jsonBody.is_array()) throw FileError("unexpected invoke body");
    std::string bytes;
    bytes.reserve(jsonBody.size());
    for (const auto& item : jsonBody) {
        // Every element must be an integer from 0 to 255, so [72, 256] refuses the whole body at
        // 256.
        if (!item.is_number_integer() || item.get<long long>() < 0 || item.get<long long>() > 255) {
            throw FileError("unexpected invoke body");
        }
        bytes.push_back(static_cast<char>(item.get<int>()));
    }
    return bytes;
}

std::string pathHeaderText(const std::optional<std::string>& header) {
    if (!header) throw FileError("missing file path");
    std::string text = percentDecode(*header);
    if (!isValidUtf8(text)) throw FileError("path is not a valid UTF-8");
    return text;
}

WriteOptions writeOptionsHeader(const std::optional<std::string>& header) {
    WriteOptions options;
    if (!header) return options;
    // A header with any byte outside printable ASCII other than tab is ignored whole, as is one
    // that does not parse, with exceptions off, as a JSON object.
    for (char c : *header) {
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return options;
    }
    const nlohmann::json json = nlohmann::json::parse(*header, nullptr, false);
    if (!json.is_object()) return options;
    // Only a boolean member changes its field, so a missing or non-boolean one keeps the default.
    auto flag = [&](const char* name, bool& field) {
        if (json.contains(name) && json[name].is_boolean()) field = json[name].get<bool>();
    };
    flag("create", options.create);
    flag("createNew", options.createNew);
    flag("append", options.append);
    return options;
}

}  // namespace pelmora
