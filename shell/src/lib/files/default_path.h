// Where a save dialog opens and what name it proposes, from the page's `defaultPath`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct SaveDialogStart {
    std::optional<std::string> folder;  // the folder to open in; none: the dialog's usual one
    std::optional<std::string> name;    // the proposed file name; none: an empty name field
    bool operator==(const SaveDialogStart&) const = default;
};

// Repeated "/" and "." names are dropped first. A path naming an existing folder opens there with
// no name; otherwise the text after the last "/" is the name and the text before it, when there
// is any, the folder. A bare name, as the page proposes for every PDF, keeps the usual folder.
SaveDialogStart saveDialogStart(std::string_view defaultPath, const std::function<bool(const std::string&)>& isFolder);

}  // namespace pelmora
