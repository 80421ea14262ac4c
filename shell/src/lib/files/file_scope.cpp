/*
 * Builds the file scope and judges page-given paths against it. resolveTablePatterns turns each
 * table text into a glob with a literal head and a wildcard tail, kept both as written and with
 * the head's real location. DialogAdditions gathers literal patterns under a mutex, and
 * FileScope::allows tries deny first, then the table and the additions. judgePath ties these
 * together: it turns the text into a path, resolves it on disk, tests only the resolved real
 * location, and returns the resolution so the caller opens the file where it was judged.
 */
#include "shell/src/lib/files/file_scope.h"

#include <algorithm>
#include <cerrno>

#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/files/path_text.h"

namespace pelmora {

namespace {

// Keeps each pattern once, compared by text and literal flag, so a head whose real location equals
// its written form adds one pattern, not two.
void addUnique(std::vector<PathPattern>& patterns, PathPattern pattern) {
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(std::move(pattern));
}

bool anyMatches(const std::vector<PathPattern>& patterns, std::string_view path) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const PathPattern& p) { return p.matches(path); });
}

// The leading names of `tail` before the first one with a wildcard.
std::size_t plainHeadLength(std::string_view tail) {
    const std::size_t wild = tail.find_first_of("*?");
    if (wild == std::string_view::npos) return tail.size();
    const std::size_t slash = tail.rfind('/', wild);
    return slash == std::string_view::npos ? 0 : slash;
}

}  // namespace

std::vector<PathPattern> resolveTablePatterns(const std::vector<std::string>& written, const std::string& homeFolder) {
    std::vector<PathPattern> patterns;
    for (const std::string& text : written) {
        std::string head;
        std::string_view tail = text;
        if (tail.substr(0, 5) == "$HOME" && (tail.size() == 5 || tail[5] == '/')) {
            head = homeFolder;
            tail.remove_prefix(5);
        }
        const std::size_t plain = plainHeadLength(tail);
        head += tail.substr(0, plain);
        tail.remove_prefix(plain);
        addUnique(patterns, PathPattern::glob(head, tail));
        // Only an absolute head is walked on disk, so a table entry under a linked folder also
        // matches the real paths that allows is given.
        if (!head.empty() && head.front() == '/') addUnique(patterns, PathPattern::glob(realLocation(head), tail));
    }
    return patterns;
}

void DialogAdditions::add(const std::string& path) {
    // Both real-location walks run before the lock is taken, so no file system access happens
    // while other threads wait on the mutex.
    PathPattern asWritten = PathPattern::literal(path);
    PathPattern real = PathPattern::literal(realLocation(path));
    std::lock_guard<std::mutex> guard(lock_);
    addUnique(patterns_, std::move(asWritten));
    addUnique(patterns_, std::move(real));
}

bool DialogAdditions::matches(std::string_view realPath) const {
    std::lock_guard<std::mutex> guard(lock_);
    return anyMatches(patterns_, realPath);
}

std::vector<std::string> DialogAdditions::texts() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> texts;
    for (const PathPattern& p : patterns_) texts.push_back(p.text());
    return texts;
}

FileScope::FileScope(std::vector<PathPattern> allow, std::vector<PathPattern> deny,
                     std::shared_ptr<DialogAdditions> additions)
    : allow_(std::move(allow)), deny_(std::move(deny)), additions_(std::move(additions)) {}

// Delegates with no deny patterns and a fresh, empty set of dialog additions.
FileScope::FileScope(const std::vector<std::string>& tablePatterns, const std::string& homeFolder)
    : FileScope(resolveTablePatterns(tablePatterns, homeFolder)) {}

bool FileScope::allows(std::string_view realPath) const {
    // Deny is tried first, so it wins over both the table and the dialog additions.
    if (anyMatches(deny_, realPath)) return false;
    return anyMatches(allow_, realPath) || additions_->matches(realPath);
}

// Deny patterns are left out, since only allowing patterns are listed.
std::vector<std::string> FileScope::patternTexts() const {
    std::vector<std::string> texts;
    for (const PathPattern& p : allow_) texts.push_back(p.text());
    for (std::string& text : additions_->texts()) texts.push_back(std::move(text));
    return texts;
}

ResolvedPath judgePath(const FileScope& scope, std::string_view given) {
    // pathFromText can already throw the URL and ".." refusals here, before any other check.
    const std::string path = pathFromText(given);
    const std::string forbidden = "forbidden path: " + std::string(given);
    // A relative path would depend on the folder the process was started in, and a NUL would cut
    // the name the kernel sees short of the one judged here.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) throw FileError(forbidden);
    ResolvedPath resolved = resolvePath(path);
    // Where such a chain ends is never learnt, so it can be neither accepted nor forbidden.
    if (resolved.error == ELOOP) failToOpen(given, ELOOP);
    // Only the resolved real location is tested, so a link inside an allowed folder that leads
    // outside it is refused. A missing last name is judged by the folder where it would be made.
    if (!scope.allows(resolved.real)) throw FileError(forbidden);
    return resolved;
}

}  // namespace pelmora
