#include "shell/src/lib/files/real_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pelmora {

namespace {

// The kernel gives up after this many links in one lookup (ELOOP); so do we.
constexpr int maxLinks = 40;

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

std::string readLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

std::string realLocation(const std::string& absolutePath) {
    std::vector<std::string> pending;
    pushNames(pending, absolutePath);
    std::string done;  // empty stands for "/"
    bool walking = true;  // false once a name is missing: nothing past it can be a link
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == ".." && walking) {
            // Only a link's target brings "..": the parent of a real folder is its real parent.
            done.erase(done.empty() ? 0 : done.rfind('/'));
            continue;
        }
        std::string next = done + "/" + name;
        if (walking) {
            struct stat st{};
            if (::lstat(next.c_str(), &st) != 0) {
                // Missing, or past a file, or not searchable: the kernel resolves no further either.
                walking = false;
            } else if (S_ISLNK(st.st_mode)) {
                const std::string target = readLink(next);
                if (!target.empty() && ++links <= maxLinks) {
                    pushNames(pending, target);
                    if (target.front() == '/') done.clear();
                    continue;
                }
                walking = false;  // a loop: opening it fails with ELOOP
            }
        }
        // Past a missing name ".." stays literal: the kernel would fail on the missing name first.
        done = std::move(next);
    }
    return done.empty() ? "/" : done;
}

}  // namespace pelmora
