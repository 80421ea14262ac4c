// What a file call carries (path header, JSON byte bodies, write options) and where the save
// dialog starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/src/lib/files/default_path.h"
#include "shell/src/lib/files/file_requests.h"
#include "shell/src/lib/files/path_text.h"
#include "shell/tests/files/home_fixture.h"

namespace pelmora::testing {
namespace {

// Each row gives a header, or none, with the decoded path or the error text it must give; a `%`
// not followed by two hex digits is kept as it stands, while escapes that decode to bytes outside
// UTF-8 fail, as do sequences cut short and encoded surrogates.
TEST(FileRequests, PathHeaderIsPercentDecodedUtf8) {
    struct Row {
        std::optional<std::string> header;
        std::string path;
        std::string error;
    };
    // The NUL row gives its expected path an explicit length of 14, since a plain literal would
    // end at the decoded NUL and the row would expect only "/home/ann".
    const Row rows[] = {
        {std::nullopt, "", "missing file path"},
        {"%2Fhome%2Fann%2FBook%20%E2%80%94%20%C3%97.pdf", "/home/ann/Book \xE2\x80\x94 \xC3\x97.pdf", ""},
        {"/home/ann/100%.pdf", "/home/ann/100%.pdf", ""},  // no escape: kept as it is
        {"/home/ann/%zz.pdf", "/home/ann/%zz.pdf", ""},
        {"%2Fhome%2Fann%00.pdf", std::string("/home/ann\0.pdf", 14), ""},  // judging refuses it, naming all of it
        {"%2Fhome%2F%FF.pdf", "", "path is not a valid UTF-8"},
        {"%2Fhome%2F%C3.pdf", "", "path is not a valid UTF-8"},
        {"%ED%A0%80", "", "path is not a valid UTF-8"},  // an encoded surrogate
    };
    for (const Row& row : rows) {
        // Starts empty so that a failing row, which never assigns it, is checked against that
        // row's empty path.
        std::string path;
        EXPECT_EQ(errorOf([&] { path = pathHeaderText(row.header); }), row.error) << row.header.value_or("(none)");
        EXPECT_EQ(path, row.path);
    }
}

// Every byte outside a valid UTF-8 sequence is shown as a backslash, an x and two lower-case hex
// digits, while valid sequences pass through, so the lone byte 0xE9 of the first row becomes four
// characters; the second check holds that each result is valid UTF-8.
TEST(FileRequests, BytesThatAreNoUtf8AreShownEscaped) {
    const std::pair<std::string, std::string> rows[] = {
        {"/home/u/caf\xe9/ok.png", "/home/u/caf\\xe9/ok.png"},
        {"/home/u/caf\xc3\xa9/ok.png", "/home/u/caf\xc3\xa9/ok.png"},  // é in UTF-8 stays
        {"\xc3", "\\xc3"},                                             // cut short at the end
        {"\xed\xa0\x80/a", "\\xed\\xa0\\x80/a"},                       // an encoded surrogate
        {"\xc0\xaf", "\\xc0\\xaf"},                                    // an overlong form
        {std::string("a\0\xff", 3), std::string("a\0\\xff", 6)},       // a NUL is a character
        {"", ""},
    };
    for (const auto& [bytes, shown] : rows) {
        EXPECT_EQ(escapeInvalidUtf8(bytes), shown) << shown;
        EXPECT_TRUE(isValidUtf8(escapeInvalidUtf8(bytes))) << shown;
    }
}

TEST(FileRequests, JsonBodyMustBeAnArrayOfBytes) {
    EXPECT_EQ(writeBodyBytes(nlohmann::json::array({0, 1, 127, 255})), std::string("\x00\x01\x7f\xff", 4));
    EXPECT_EQ(writeBodyBytes(nlohmann::json::array()), "");
    // Each of these gives the same single error text: an element outside 0..255, a fraction, a
    // string, a nested array, an object, or a body that is no array at all.
    for (const char* body : {"[256]", "[-1]", "[1.5]", "[\"a\"]", "{\"path\":\"/x\"}", "\"bytes\"", "null", "[[1]]"}) {
        EXPECT_EQ(errorOf([&] { writeBodyBytes(nlohmann::json::parse(body)); }), "unexpected invoke body") << body;
    }
}

TEST(FileRequests, OptionsHeaderDefaults) {
    // Each of these falls back whole to the defaults, append off and create on: no object, a
    // non-boolean append, or a DEL byte anywhere, which outweighs a well-formed append beside it.
    for (const char* header :
         {"undefined", "", "null", "[true]", "{\"append\":\"yes\"}", "{\"append\":true,\"x\":\"\x7f\"}"}) {
        EXPECT_FALSE(writeOptionsHeader(header).append) << header;
        EXPECT_TRUE(writeOptionsHeader(header).create) << header;
    }
    // The tab between the colon and the value is JSON whitespace, so it does not cause the
    // fallback that the DEL byte above does.
    EXPECT_TRUE(writeOptionsHeader(std::string("{\"append\":\ttrue}")).append);
}

using DefaultPath = HomeFixture;

// saveDialogStart splits the default path into a starting folder and a proposed name, asking
// isFolder about the disk; a path that is a folder, or ends in a slash, proposes no name, a bare
// name or one behind "./" gives no folder, and the empty path gives neither.
TEST_F(DefaultPath, StartingFolderAndProposedName) {
    auto isFolder = [](const std::string& path) { return std::filesystem::is_directory(path); };
    struct Row {
        std::string defaultPath;
        SaveDialogStart start;
    };
    const Row rows[] = {
        {"My-Book-interior-KDP.pdf", {std::nullopt, "My-Book-interior-KDP.pdf"}},
        {"AC/DC.pelmora", {"AC", "DC.pelmora"}},  // a title with a slash: only the last part is a name
        {home + "//Documents/./book.pdf", {home + "/Documents", "book.pdf"}},
        {home + "/Documents", {home + "/Documents", std::nullopt}},
        {home + "/./Documents//", {home + "/Documents/", std::nullopt}},
        {home + "/Nope/", {home + "/Nope", std::nullopt}},
        {"/book.pdf", {"/", "book.pdf"}},
        {"./book.pdf", {std::nullopt, "book.pdf"}},
        {"", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(saveDialogStart(row.defaultPath, isFolder), row.start) << row.defaultPath;
}

}  // namespace
}  // namespace pelmora::testing
