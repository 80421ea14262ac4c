#include "shell/tests/files/home_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelmora::testing {

namespace fs = std::filesystem;

std::string HomeFixture::root;
std::string HomeFixture::home;

void HomeFixture::writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string HomeFixture::readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void HomeFixture::SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "pelmora-files-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    home = root + "/home/ann";
    fs::create_directories(home + "/Documents/.hidden");
    fs::create_directories(home + "/.config");
    fs::create_directories(root + "/outside/folder");
    writeText(home + "/Documents/page.png", "page");
    writeText(home + "/Documents/.hidden/page.png", "hidden page");
    writeText(home + "/.config/app.conf", "conf");
    writeText(root + "/outside/page.png", "outside page");
    fs::create_symlink("/etc/hosts", home + "/hosts");
    fs::create_symlink("../../outside/folder", home + "/Linked");
    fs::create_symlink(root + "/outside/new.pdf", home + "/dangling.pdf");
    fs::create_symlink(home + "/Documents/page.png", root + "/outside/inside.png");
    ::setenv("HOME", home.c_str(), 1);
}

void HomeFixture::TearDownTestSuite() { fs::remove_all(root); }

}  // namespace pelmora::testing
