#include "shell/src/lib/files/real_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pelmora {

namespace {

// Names of `path`, last first, so the next name to walk is at the back.
void pushNames(std::vector<std::string>& pending, const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) pending.push_back(std::move(*it));
}

// The target of the link that `link` holds (opened with O_PATH | O_NOFOLLOW), or -1 with errno.
int readLink(int link, std::string& target) {
    target.assign(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", target.data(), target.size());
        if (n < 0) return -1;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

// One entry the walk holds: a folder on the way, or the last entry reached.
struct Held {
    Descriptor fd;
    struct stat st {};
};

// The kernel's rule for links in sticky world-writable folders (/tmp and its like), which it
// applies only to the links it follows itself: such a link is followed only when it belongs to the
// user who follows it or to the folder's owner. Otherwise anyone who may make files there could
// plant a link where a chosen file was and turn a read or a write onto a file of their choosing.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return link.st_uid == folder.st_uid;
}

}  // namespace

ResolvedPath resolvePath(const std::string& absolutePath) {
    ResolvedPath out;
    std::vector<std::string> pending;
    pushNames(pending, absolutePath);
    std::vector<Held> held;  // "/" first, then every name of `done`
    held.push_back({Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {}});
    int stop = held.back().fd.valid() && ::fstat(held.back().fd.get(), &held.back().st) == 0 ? 0 : errno;
    std::string done;       // empty stands for "/"
    std::string stoppedAt;  // the name the walk could not open
    bool namesAfterStop = false;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (stop == 0) {
            if (name == "..") {
                // Only a link's target brings "..": the parent of a real folder is its real parent.
                if (held.size() > 1) {
                    held.pop_back();
                    done.erase(done.rfind('/'));
                }
                continue;
            }
            Held next{Descriptor(::openat(held.back().fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)), {}};
            if (!next.fd.valid() || ::fstat(next.fd.get(), &next.st) != 0) {
                // Missing, or past a file, or not searchable: the kernel resolves no further either.
                stop = errno;
            } else if (S_ISLNK(next.st.st_mode)) {
                std::string target;
                if (++links > maxLinks) {
                    stop = ELOOP;
                } else if (!mayFollow(next.st, held.back().st)) {
                    stop = EACCES;
                } else if (readLink(next.fd.get(), target) != 0) {
                    stop = errno;
                } else {
                    pushNames(pending, target);
                    if (!target.empty() && target.front() == '/') {
                        held.resize(1);
                        done.clear();
                    }
                    continue;
                }
            } else {
                held.push_back(std::move(next));
                done += "/" + name;
                continue;
            }
            stoppedAt = name;
        } else {
            // Past a missing name ".." stays literal: the kernel would fail on the missing name first.
            namesAfterStop = true;
        }
        done += "/" + name;
    }
    out.real = done.empty() ? "/" : done;

    if (stop == 0) {
        out.exists = true;
        out.entry = held.back().st;
        if (held.size() == 1) {
            out.folder = std::move(held.back().fd);
            out.name.push_back('.');  // "/" itself
        } else {
            out.folder = std::move(held[held.size() - 2].fd);
            out.name = out.real.substr(out.real.rfind('/') + 1);
        }
    } else if (stop == ENOENT && !namesAfterStop) {
        // Only the last name is missing: the file may be made in the folder the walk holds.
        out.folder = std::move(held.back().fd);
        out.name = std::move(stoppedAt);
    } else {
        out.error = stop;
    }
    return out;
}

std::string realLocation(const std::string& absolutePath) { return resolvePath(absolutePath).real; }

}  // namespace pelmora
