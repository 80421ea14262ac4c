// Where an absolute path really leads on this machine, and a hold on the folder it leads into.
#pragma once

#include <sys/stat.h>

#include <string>

#include "shell/src/lib/files/descriptor.h"

namespace pelmora {

// The kernel follows at most this many symbolic links in one lookup; a path that needs more is
// refused rather than judged by a link's own name.
constexpr int maxLinks = 40;

// One path walked name by name, each name opened beneath the folder before it without following
// a link, so that every folder on the way is held and a link is followed only by us.
struct ResolvedPath {
    // The path with every symbolic link along it resolved (a relative link target is taken from the
    // link's own folder) and "." names, repeated "/" and a trailing "/" dropped. Names past the
    // last entry that exists are kept as given, so a file about to be created is placed by its
    // nearest existing folder. A link whose target is missing is still followed: a dangling link in
    // the home folder that points at /etc/new is /etc/new here, because creating the file through
    // it would create /etc/new.
    std::string real;
    // The folder `real` names the entry `name` in, held open (O_PATH) since the walk reached it:
    // reads and writes go through it, so what is opened is what was judged even when a folder on
    // the way is swapped for a link meanwhile. Not valid when the walk stopped short of it.
    Descriptor folder;
    std::string name;  // the last name of `real`; "." for "/"
    bool exists = false;
    struct stat entry {};  // what `name` was when the walk reached it, when it exists
    // 0, or why the walk stopped before `folder`: ENOENT for a missing folder on the way, ENOTDIR
    // past a file, EACCES for a folder that may not be searched or for a link in a sticky
    // world-writable folder that belongs neither to us nor to the folder's owner (the kernel's rule
    // for such links; `real` then ends with the link's own name), ELOOP past `maxLinks` links.
    int error = 0;
};

ResolvedPath resolvePath(const std::string& absolutePath);

// resolvePath(absolutePath).real.
std::string realLocation(const std::string& absolutePath);

}  // namespace pelmora
