// fileScope: the paths the file service accepts.
//
// Two parts: the capability table's patterns ("$HOME/**" and the mount roots), fixed at start-up,
// and the dialog additions, every path a dialog returned during this run, which only grow. Both are
// held as written and in their real-location form. A path is judged by its real location alone, so
// a link counts by where it leads. The additions are shared between the dialog service's threads
// and the file service's workers, hence the lock.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/files/path_pattern.h"

namespace pelmora {

class FileScope {
public:
    FileScope() = default;

    // The table's patterns as written; "$HOME" at the start of one stands for `homeFolder`. Each is
    // held as written and with its longest existing leading part replaced by its real location.
    FileScope(const std::vector<std::string>& tablePatterns, const std::string& homeFolder);

    // One dialog answer: that file only, as a literal pattern and in its real-location form.
    void addDialogPath(const std::string& path);

    // Whether the real location `realPath` matches a pattern.
    bool allows(std::string_view realPath) const;

    // The texts of every pattern held, table first, for listing and for tests.
    std::vector<std::string> patternTexts() const;

private:
    std::vector<PathPattern> table_;
    mutable std::mutex lock_;
    std::vector<PathPattern> additions_;
};

// Judges the text the page gave (Algorithms of the file service): refused texts throw FileError with
// the page's text ("forbidden path: " and `given`, or the URL and ".." refusals). Answers the real
// location, which is the file to open: the one that was judged.
std::string judgePath(const FileScope& scope, std::string_view given);

}  // namespace pelmora
