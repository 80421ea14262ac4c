#include "shell/src/lib/files/file_scope.h"

#include <algorithm>

#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/files/path_text.h"
#include "shell/src/lib/files/real_location.h"

namespace pelmora {

namespace {

void addUnique(std::vector<PathPattern>& patterns, PathPattern pattern) {
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(std::move(pattern));
}

// The leading names of `tail` before the first one with a wildcard.
std::size_t plainHeadLength(std::string_view tail) {
    const std::size_t wild = tail.find_first_of("*?");
    if (wild == std::string_view::npos) return tail.size();
    const std::size_t slash = tail.rfind('/', wild);
    return slash == std::string_view::npos ? 0 : slash;
}

}  // namespace

FileScope::FileScope(const std::vector<std::string>& tablePatterns, const std::string& homeFolder) {
    for (const std::string& written : tablePatterns) {
        std::string head;
        std::string_view tail = written;
        if (tail.substr(0, 5) == "$HOME" && (tail.size() == 5 || tail[5] == '/')) {
            head = homeFolder;
            tail.remove_prefix(5);
        }
        const std::size_t plain = plainHeadLength(tail);
        head += tail.substr(0, plain);
        tail.remove_prefix(plain);
        addUnique(table_, PathPattern::glob(head, tail));
        if (!head.empty() && head.front() == '/') addUnique(table_, PathPattern::glob(realLocation(head), tail));
    }
}

void FileScope::addDialogPath(const std::string& path) {
    PathPattern asWritten = PathPattern::literal(path);
    PathPattern real = PathPattern::literal(realLocation(path));
    std::lock_guard<std::mutex> guard(lock_);
    addUnique(additions_, std::move(asWritten));
    addUnique(additions_, std::move(real));
}

bool FileScope::allows(std::string_view realPath) const {
    for (const PathPattern& p : table_) {
        if (p.matches(realPath)) return true;
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (const PathPattern& p : additions_) {
        if (p.matches(realPath)) return true;
    }
    return false;
}

std::vector<std::string> FileScope::patternTexts() const {
    std::vector<std::string> texts;
    for (const PathPattern& p : table_) texts.push_back(p.text());
    std::lock_guard<std::mutex> guard(lock_);
    for (const PathPattern& p : additions_) texts.push_back(p.text());
    return texts;
}

std::string judgePath(const FileScope& scope, std::string_view given) {
    const std::string path = pathFromText(given);
    const std::string forbidden = "forbidden path: " + std::string(given);
    // A relative path would depend on the folder the process was started in, and a NUL would cut
    // the name the kernel sees short of the one judged here.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) throw FileError(forbidden);
    std::string real = realLocation(path);
    if (!scope.allows(real)) throw FileError(forbidden);
    return real;
}

}  // namespace pelmora
