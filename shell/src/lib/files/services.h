// The dialog and file services as the bridge registers them.
//
//   dialog:open     {options: {multiple, filters}}     -> null, a path, or a list of paths
//   dialog:save     {options: {defaultPath, filters}}  -> null or a path
//   dialog:message  {message, title}                   -> null, once the message is up
//   file:read_file, file:read_text_file   {path}       -> the file's bytes, raw; read_file is the
//                                                      page's image read (at most 1 GiB),
//                                                      read_text_file its project read (256 MiB)
//   file:write_file, file:write_text_file              raw body (or a JSON array of bytes), headers
//                                                      `path` (percent-encoded) and `options`
//
// Both share the dialog additions of fileScope: a dialog adds every path it answers before the
// answer leaves, so the page's next read or write of that path is accepted. A chosen path that is
// not UTF-8 fails the dialog call instead ("the chosen path is not valid UTF-8: …"): the page holds
// paths as text.
#pragma once

#include <memory>
#include <string>

#include "shell/src/lib/bridge/service.h"
#include "shell/src/lib/files/dialog_backend.h"
#include "shell/src/lib/files/file_scope.h"

namespace pelmora {

// The two services share the set of paths the file service accepts. Registered by run() after
// the opener.
struct DialogAndFileServices {
    Service dialog;
    Service file;
};

// `homeFolder` stands for "$HOME" in the capability table's path patterns.
DialogAndFileServices makeDialogAndFileServices(std::shared_ptr<DialogBackend> backend, std::string homeFolder,
                                                std::shared_ptr<DialogAdditions> additions);

// The user's home folder: $HOME when it is set, else the password database's.
std::string userHomeFolder();

}  // namespace pelmora
