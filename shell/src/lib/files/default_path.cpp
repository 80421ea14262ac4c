/*
 * Turns the page's `defaultPath` into where a save dialog opens and what name it proposes. The
 * path is first tidied, dropping empty and "." names, then the caller's `isFolder` test decides
 * whether the whole path is the folder; otherwise it is split at its last "/".
 */
#include "shell/src/lib/files/default_path.h"

namespace pelmora {

namespace {

std::string withoutRepeatsAndDots(std::string_view path) {
    std::string cleaned = path.substr(0, 1) == "/" ? "/" : "";
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") {
            if (!cleaned.empty() && cleaned.back() != '/') cleaned += '/';
            cleaned += name;
        }
        start = slash + 1;
    }
    // A trailing slash survives the tidying, so "a//b/./c/" becomes "a/b/c/".
    if (path.size() > 1 && path.back() == '/' && cleaned.back() != '/') cleaned += '/';
    return cleaned;
}

}  // namespace

SaveDialogStart saveDialogStart(std::string_view defaultPath, const std::function<bool(const std::string&)>& isFolder) {
    const std::string cleaned = withoutRepeatsAndDots(defaultPath);
    if (cleaned.empty()) return {};
    if (isFolder(cleaned)) return {cleaned, std::nullopt};
    const std::size_t slash = cleaned.rfind('/');
    if (slash == std::string::npos) return {std::nullopt, cleaned};
    SaveDialogStart start;
    start.folder = slash == 0 ? "/" : cleaned.substr(0, slash);
    // Nothing after the last "/" leaves the name unset: "/tmp/" that is not a folder opens in
    // "/tmp" with an empty name field.
    if (slash + 1 < cleaned.size()) start.name = cleaned.substr(slash + 1);
    return start;
}

}  // namespace pelmora
