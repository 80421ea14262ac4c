// A throw-away home folder with real files, dot-folders and links, and HOME pointing at it for
// this test process only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/files/file_scope.h"

namespace pelmora::testing {

class HomeFixture : public ::testing::Test {
protected:
    // root/home/ann            the home folder
    //   Documents/page.png     an ordinary file
    //   Documents/.hidden/page.png
    //   .config/app.conf
    //   hosts                  -> /etc/hosts
    //   Linked                 -> root/outside/folder
    //   dangling.pdf           -> root/outside/new.pdf (missing)
    // root/outside/page.png    a file outside the home tree
    // root/outside/inside.png  -> root/home/ann/Documents/page.png
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static std::string root;
    static std::string home;
    // The scope as the capability table gives it, with no dialog additions yet.
    FileScope scope{{"$HOME/**", "/Volumes/**", "/media/**", "/run/media/**"}, ::getenv("HOME")};

    static void writeText(const std::string& path, const std::string& text);
    static std::string readText(const std::string& path);
};

// The file service's read and write calls as the page makes them (the write's path
// percent-encoded in its header, no options).
std::string readCall(const FileScope& scope, const std::string& path);
void writeCall(const FileScope& scope, const std::string& path, std::string_view bytes);
// `path` percent-encoded as a URI component, as the page sends it.
std::string encoded(const std::string& path);
// The names in `folder` that a write's temporary file would have.
std::vector<std::string> leftovers(const std::string& folder);

// The error text `call` throws, or "" when it succeeds.
template <class F>
std::string errorOf(F&& call) {
    try {
        call();
    } catch (const FileError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace pelmora::testing
