// The four file commands, from the call's parts to the answer. Each throws FileError with the text
// the page receives.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/files/file_io.h"
#include "shell/src/lib/files/file_scope.h"

namespace pelmora {

// readFileBytes and readFileText alike (the page decodes the text itself), each with its bound.
std::vector<std::uint8_t> readFileCall(const FileScope& scope, const nlohmann::json& args, const ReadBound& bound);

// readFileCall up to the read: the file judged and opened, for a transport that reads it itself.
FileToRead openFileCall(const FileScope& scope, const nlohmann::json& args, const ReadBound& bound);

// writeFileBytes and writeFileText alike. `bytes` is the raw body; a body that came as JSON is
// first turned into bytes by writeBodyBytes.
void writeFileCall(const FileScope& scope, std::string_view bytes, const std::optional<std::string>& pathHeader,
                   const std::optional<std::string>& optionsHeader);

// writeFileCall for bytes still to come: the same checks in the same order, with the same texts,
// before the new file is made; the bytes then go into the StagedWrite as they arrive.
StagedWrite stageWriteCall(const FileScope& scope, const std::optional<std::string>& pathHeader,
                           const std::optional<std::string>& optionsHeader);

}  // namespace pelmora
