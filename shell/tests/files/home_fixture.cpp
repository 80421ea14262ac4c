/*
 * Builds one throw-away home tree per test suite inside a new mkdtemp folder, sets HOME to it, and
 * removes the whole root after the suite's last test. The tree holds plain files, dot-folders and
 * symbolic links that lead out of home, in from outside, and nowhere. The free helpers call the
 * file service's read and write as the page would, and list the temporary names a write leaves in
 * a folder.
 */
#include "shell/tests/files/home_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/src/lib/files/file_service.h"
#include "shell/tests/files/uri_component.h"

namespace pelmora::testing {

namespace fs = std::filesystem;

// Set by SetUpTestSuite and shared by every test of the suite until TearDownTestSuite.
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
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is passed through its writable
    // buffer.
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
    // Relative to the link's own folder root/home/ann, "../../outside/folder" resolves to
    // root/outside/folder.
    fs::create_symlink("../../outside/folder", home + "/Linked");
    fs::create_symlink(root + "/outside/new.pdf", home + "/dangling.pdf");
    fs::create_symlink(home + "/Documents/page.png", root + "/outside/inside.png");
    ::setenv("HOME", home.c_str(), 1);
}

std::string readCall(const FileScope& scope, const std::string& path) {
    const auto bytes = readFileCall(scope, nlohmann::json{{"path", path}}, imageRead);
    return {bytes.begin(), bytes.end()};
}

std::string encoded(const std::string& path) { return uriComponent(path); }

void writeCall(const FileScope& scope, const std::string& path, std::string_view bytes) {
    writeFileCall(scope, bytes, encoded(path), "undefined");
}

std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 is a prefix test: ".pelmora-1" matches, "a.pelmora-1" does not.
        if (name.rfind(".pelmora-", 0) == 0) names.push_back(name);
    }
    return names;
}

// remove_all deletes the links themselves and never follows them, so /etc/hosts is untouched.
void HomeFixture::TearDownTestSuite() { fs::remove_all(root); }

}  // namespace pelmora::testing
