// A throw-away home folder with real files, dot-folders and links, and HOME pointing at it for
// this test process only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// The error text `call` throws, or "" when it succeeds.
template <class F>
std::string errorOf(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace pelmora::testing
