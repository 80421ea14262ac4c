// fileScope: the paths the file service accepts.
//
// Two parts: the capability table's patterns ("$HOME/**" and the mount roots), fixed once resolved,
// and the dialog additions, every path a dialog returned during this run, which only grow. Both are
// held as written and in their real-location form. A path is judged by its real location alone, so
// a link counts by where it leads. The additions are shared between the dialog service's answers
// and the file service's workers, hence the lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/files/path_pattern.h"
#include "shell/src/lib/files/real_location.h"

namespace pelmora {

// Patterns of the capability table as written; "$HOME" at the start of one stands for
// `homeFolder`. Each is held as written and with its longest existing leading part replaced by its
// real location.
std::vector<PathPattern> resolveTablePatterns(const std::vector<std::string>& written, const std::string& homeFolder);

class DialogAdditions {
public:
    // One dialog answer: that file only, as a literal pattern and in its real-location form.
    void add(const std::string& path);
    bool matches(std::string_view realPath) const;
    std::vector<std::string> texts() const;

private:
    mutable std::mutex lock_;
    std::vector<PathPattern> patterns_;
};

class FileScope {
public:
    // `allow` and `deny` are resolved table patterns; a path matching a deny pattern is refused
    // whatever else matches (the shipped table has none).
    explicit FileScope(std::vector<PathPattern> allow, std::vector<PathPattern> deny = {},
                       std::shared_ptr<DialogAdditions> additions = std::make_shared<DialogAdditions>());
    FileScope(const std::vector<std::string>& tablePatterns, const std::string& homeFolder);

    void addDialogPath(const std::string& path) { additions_->add(path); }

    // Whether the real location `realPath` is accepted.
    bool allows(std::string_view realPath) const;

    // The texts of every allowing pattern, table first, for listing and for tests.
    std::vector<std::string> patternTexts() const;

private:
    std::vector<PathPattern> allow_;
    std::vector<PathPattern> deny_;
    std::shared_ptr<DialogAdditions> additions_;
};

// Judges the text the page gave before any file is touched. A refusal throws FileError with the
// page's text ("forbidden path: " and `given`, or the URL and ".." refusals); a path that needs
// more than `maxLinks` links fails as the kernel would fail to open it. Answers the resolution,
// whose held folder is where the file is then opened or made: the place that was judged.
ResolvedPath judgePath(const FileScope& scope, std::string_view given);

}  // namespace pelmora
