// Any text the page may give as a path, judged and read against a small tree made once per run:
// a home folder with dot-folders, link chains, loops, dangling and climbing links, a pipe, and a
// folder outside it. Every regular file holds its own real location, so a read tells which file
// was opened. What must hold, for every text:
// - the answer is bytes or a FileError, nothing else escapes, nothing blocks;
// - a read returns the file that was judged, and that file lies in fileScope;
// - inside the tree, the walk agrees with the C library's realpath on where a path leads;
// - a refusal as forbidden names the whole text the page gave (NULs included);
// - a path header the page percent-encoded decodes back to the same text.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/files/file_io.h"
#include "shell/src/lib/files/file_requests.h"
#include "shell/src/lib/files/file_scope.h"
#include "shell/src/lib/files/path_text.h"
#include "shell/tests/files/uri_component.h"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;
using pelmora::testing::uriComponent;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "path_fuzz: %s\n", what);
        __builtin_trap();
    }
}

struct Tree {
    std::string root;
    std::string home;
    FileScope scope{std::vector<PathPattern>{}};

    Tree() {
        std::string pattern = (fs::temp_directory_path() / "pelmora-path-fuzz-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        home = root + "/home/ann";
        for (const char* folder : {"/home/ann/Documents/.hidden", "/home/ann/.config", "/home/ann/Chains",
                                   "/outside/folder", "/outside/.dot"}) {
            fs::create_directories(root + folder);
        }
        for (const char* file : {"/home/ann/Documents/page.png", "/home/ann/Documents/.hidden/page.png",
                                 "/home/ann/.config/app.conf", "/home/ann/Chains/end.txt", "/outside/page.png",
                                 "/outside/chosen.png", "/outside/folder/a.png", "/outside/.dot/b.png"}) {
            std::ofstream(root + file, std::ios::binary) << root + file;
        }
        ::mkfifo((home + "/Documents/pipe.png").c_str(), 0644);
        const auto link = [&](const std::string& target, const std::string& name) {
            fs::create_symlink(target, root + name);
        };
        link(root + "/outside/page.png", "/home/ann/out.png");
        link("../../outside/folder", "/home/ann/Linked");
        link("..", "/home/ann/Documents/up");
        link(".", "/home/ann/self");
        link("loop2", "/home/ann/loop1");
        link("loop1", "/home/ann/loop2");
        link(root + "/outside/new.pdf", "/home/ann/dangling.pdf");
        link("Documents/new.pdf", "/home/ann/dangling-in.pdf");
        link(home + "/Documents/page.png", "/outside/inside.png");
        link(home, "/outside/home");
        link("/", "/home/ann/top");
        // c1 is a chain of exactly as many links as are followed, c0 one more.
        for (int i = 0; i <= maxLinks; ++i) {
            link(i == maxLinks ? "end.txt" : "c" + std::to_string(i + 1), "/home/ann/Chains/c" + std::to_string(i));
        }
        scope = FileScope(std::vector<std::string>{"$HOME/**"}, home);
        scope.addDialogPath(root + "/outside/chosen.png");
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const Tree& tree() {
    static const Tree made;
    return made;
}

bool isCleanAbsolute(const std::string& real) {
    if (real == "/") return true;
    if (real.empty() || real.front() != '/' || real.back() == '/' || real.find("//") != std::string::npos) return false;
    return real.find("/./") == std::string::npos && !real.ends_with("/.");
}

// Where the path lies in the tree, our walk and the C library's must agree on where it leads.
void compareWithRealpath(const Tree& t, const std::string& given) {
    std::string path;
    try {
        path = pathFromText(given);
    } catch (const FileError&) {
        return;
    }
    if (!path.starts_with(t.root + "/") || path.find('\0') != std::string::npos) return;
    const ResolvedPath at = resolvePath(path);
    const bool reached = at.error == 0 && at.exists;
    char resolved[PATH_MAX];
    errno = 0;
    if (::realpath(path.c_str(), resolved)) {
        check(reached && at.real == resolved, "differs from realpath");
    } else if (errno == ELOOP) {
        check(!reached, "followed more links than the kernel would");
    }
}

void judgeAndRead(const Tree& t, const std::string& given) {
    compareWithRealpath(t, given);
    ResolvedPath at;
    try {
        at = judgePath(t.scope, given);
    } catch (const FileError& e) {
        if (e.text().starts_with("forbidden path: "))
            check(e.text() == "forbidden path: " + given, "forbidden text cut");
        return;
    }
    check(t.scope.allows(at.real), "accepted outside the scope");
    // Only a link's own target can bring "." or ".." names, and they are walked, never kept, while
    // the names exist.
    if (at.error == 0) check(isCleanAbsolute(at.real), "real location not clean");
    try {
        const std::vector<std::uint8_t> bytes = readWholeFile(at, given, imageRead);
        const std::string opened(bytes.begin(), bytes.end());
        check(opened == at.real, "read another file than the one judged");
        check(t.scope.allows(opened), "read a file outside the scope");
    } catch (const FileError&) {
        // missing, a folder, a pipe: refused at once
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Tree& t = tree();
    const std::string text(reinterpret_cast<const char*>(data), size);

    try {
        const std::string path = pathFromText(text);
        check(path.find("/../") == std::string::npos && !path.starts_with("../") && !path.ends_with("/..") &&
                  path != "..",
              "a \"..\" name got through");
    } catch (const FileError&) {
    }
    if (isValidUtf8(text)) check(pathHeaderText(uriComponent(text)) == text, "path header round trip");

    // The text as the page gave it (it may name any place on this machine, but only the tree's
    // home and its one chosen file are in scope), and the same text inside the tree.
    judgeAndRead(t, text);
    judgeAndRead(t, t.root + "/" + text);

    // The bytes as a walk from the home folder, one name of the tree per byte: byte-level
    // mutations alone seldom spell out the combinations of links that matter.
    static const char* const names[16] = {
        "Documents", "page.png", "up",      "self",    "Linked",  "a.png", ".hidden",    "Chains",
        "c1",        "c0",       "end.txt", "out.png", "outside", "home",  "inside.png", "dangling-in.pdf"};
    std::string walk = t.home;
    for (std::uint8_t byte : std::string_view(text).substr(0, 16)) {
        walk += "/";
        walk += names[byte % 16];
    }
    judgeAndRead(t, walk);
    return 0;
}
