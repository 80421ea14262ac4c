// Where an absolute path really leads on this machine.
#pragma once

#include <string>

namespace pelmora {

// `absolutePath` with every symbolic link along it resolved (a relative link target is taken from
// the link's own folder) and "." names, repeated "/" and a trailing "/" dropped. Names past the
// last entry that exists are kept as given, so a file about to be created is placed by its nearest
// existing folder. A link whose target is missing is still followed: a dangling link in the home
// folder that points at /etc/new must be judged as /etc/new, because creating the file through it
// creates /etc/new. The result names the file the kernel would open, or one it would refuse.
std::string realLocation(const std::string& absolutePath);

}  // namespace pelmora
