/*
 * Each command runs the same steps in the same order: it takes the path text from the arguments or
 * from the percent-decoded header, parses the write options, and has judgePath check the path
 * against the scope and resolve it. The resolution then goes straight to the file operation, so
 * the file is opened in the folder that was judged. Because the order is fixed, a call with
 * several faults reports the same error each time.
 */
#include "shell/src/lib/files/file_service.h"

#include "shell/src/lib/files/file_io.h"
#include "shell/src/lib/files/file_requests.h"

namespace pelmora {

std::vector<std::uint8_t> readFileCall(const FileScope& scope, const nlohmann::json& args, const ReadBound& bound) {
    const std::string given = readPathArgument(args);
    return readWholeFile(judgePath(scope, given), given, bound);
}

FileToRead openFileCall(const FileScope& scope, const nlohmann::json& args, const ReadBound& bound) {
    const std::string given = readPathArgument(args);
    return openWholeFile(judgePath(scope, given), given, bound);
}

void writeFileCall(const FileScope& scope, std::string_view bytes, const std::optional<std::string>& pathHeader,
                   const std::optional<std::string>& optionsHeader) {
    const std::string given = pathHeaderText(pathHeader);
    const WriteOptions options = writeOptionsHeader(optionsHeader);
    writeWholeFile(judgePath(scope, given), given, bytes, options);
}

StagedWrite stageWriteCall(const FileScope& scope, const std::optional<std::string>& pathHeader,
                           const std::optional<std::string>& optionsHeader) {
    std::string given = pathHeaderText(pathHeader);
    const WriteOptions options = writeOptionsHeader(optionsHeader);
    // Every check has run before the StagedWrite exists, so a refused path never reaches it.
    ResolvedPath at = judgePath(scope, given);
    return StagedWrite(std::move(at), std::move(given), options);
}

}  // namespace pelmora
