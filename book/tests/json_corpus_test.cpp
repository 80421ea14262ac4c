// The JSON conformance corpus fed to the reader: no file may crash it or hang it; every file that
// is not JSON reads as such, every JSON file reads as a Book or fails naming what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/project_file.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(JsonCorpus, ReaderAnswersEveryFile) {
    const fs::path folder = PELMORA_JSON_CORPUS;
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json") continue;
        ++files;
        const char expectation = name[0];  // y: is JSON, n: is not, i: either
        const std::string text = contents(entry.path());
        try {
            const OpenedProject opened = bookFromProjectText(text, [](const std::string&) { return ImageRef(); });
            EXPECT_NE(expectation, 'n') << name << " was read";
            const std::string written = projectFileText(opened.book);
            EXPECT_EQ(projectFileText(bookFromProjectText(written, [](const std::string&) { return ImageRef(); }).book),
                      written)
                << name;
        } catch (const ProjectFileError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("project file: ", 0), 0u) << name;
            if (expectation == 'n') {
                EXPECT_EQ(message.rfind("project file: not JSON \u2014 ", 0), 0u) << name << ": " << message;
            } else if (expectation == 'y') {
                EXPECT_EQ(message.find("not JSON"), std::string::npos) << name << ": " << message;
            }
        }
    }
    EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace pelmora
