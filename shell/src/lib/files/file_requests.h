// The parts of a file call as the bridge delivers them: the arguments of a read, the body and the
// `path` and `options` headers of a write.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/src/lib/files/file_io.h"

namespace pelmora {

// The `path` member of a read's arguments.
std::string readPathArgument(const nlohmann::json& args);

// A write's bytes: the raw body, or a JSON array of numbers each taken as one byte; any other body
// fails with "unexpected invoke body".
std::string writeBodyBytes(const nlohmann::json& jsonBody);

// The `path` header, percent-decoded: "missing file path" when absent, "path is not a valid UTF-8"
// when the decoded bytes are no UTF-8 text. The answer is the path as the page gave it.
std::string pathHeaderText(const std::optional<std::string>& header);

// The `options` header counts only when it is JSON written in visible ASCII; the page sends the text
// "undefined", which is neither, so the defaults apply.
WriteOptions writeOptionsHeader(const std::optional<std::string>& header);

}  // namespace pelmora
