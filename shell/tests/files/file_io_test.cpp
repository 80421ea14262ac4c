// Whole-file reads and writes on the disk: the page's error texts, replacing a file whole and
// keeping what it had, regular files only, and the bounds of a read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "shell/src/lib/files/file_service.h"
#include "shell/tests/files/home_fixture.h"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

using FileCalls = HomeFixture;

TEST_F(FileCalls, FailuresCarryThePagesTexts) {
    const std::string H = home;
    const std::string missing = "No such file or directory (os error 2)";
    const std::string isFolder = "Is a directory (os error 21)";
    struct Row {
        bool write;
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {false, H + "/Documents/missing.png",
         "failed to open file at path: " + H + "/Documents/missing.png with error: " + missing},
        {false, H + "/Documents", "failed to read file as text at path: " + H + "/Documents with error: " + isFolder},
        {true, H + "/Documents", "failed to open file at path: " + H + "/Documents with error: " + isFolder},
        {true, H + "/Missing/book.pdf",
         "failed to open file at path: " + H + "/Missing/book.pdf with error: " + missing},
        {true, H + "/Documents/page.png/book.pdf",
         "failed to open file at path: " + H +
             "/Documents/page.png/book.pdf with error: Not a directory (os error 20)"},
        {false, H + "/.config/app.conf", "forbidden path: " + H + "/.config/app.conf"},
        {true, H + "/.config/app.conf", "forbidden path: " + H + "/.config/app.conf"},
        {true, "https://example.org" + H + "/book.pdf", "URL is not a valid path"},
    };
    for (const Row& row : rows) {
        const std::string error =
            row.write ? errorOf([&] { writeCall(scope, row.path, "x"); }) : errorOf([&] { readCall(scope, row.path); });
        EXPECT_EQ(error, row.error) << row.path;
        // A write whose bytes are still to come is refused the same way before it takes any.
        if (row.write) {
            EXPECT_EQ(errorOf([&] { stageWriteCall(scope, encoded(row.path), "undefined"); }), row.error) << row.path;
        }
    }
    EXPECT_EQ(readText(H + "/.config/app.conf"), "conf");
    EXPECT_TRUE(leftovers(H + "/.config").empty());
}

// A body in parts goes into the new file as its parts come, in any order; the target shows nothing
// of it until the commit, and a write dropped before then leaves no trace.
TEST_F(FileCalls, AWriteInPartsShowsOnlyOnceCommitted) {
    struct Part {
        std::size_t offset;
        std::string bytes;
    };
    struct Row {
        const char* what;
        std::optional<std::string> before;  // the target's content, or no target
        const char* options;
        std::vector<Part> parts;
        bool commit;
        std::optional<std::string> after;
    };
    const std::vector<Part> outOfOrder = {{6, "ghi"}, {0, "abc"}, {3, "def"}};
    const Row rows[] = {
        {"a new file", std::nullopt, "undefined", outOfOrder, true, "abcdefghi"},
        {"a replaced file", "old", "undefined", outOfOrder, true, "abcdefghi"},
        {"an append", "old", R"({"append":true})", outOfOrder, true, "oldabcdefghi"},
        {"a new file abandoned half-way", std::nullopt, "undefined", {{6, "ghi"}}, false, std::nullopt},
        {"a replacement abandoned half-way", "old", "undefined", {{6, "ghi"}, {0, "abc"}}, false, "old"},
    };
    const std::string folder = home + "/Documents/Parts";
    fs::create_directories(folder);
    const std::string target = folder + "/interior.pdf";
    for (const Row& row : rows) {
        if (row.before) writeText(target, *row.before);
        {
            StagedWrite staged = stageWriteCall(scope, encoded(target), row.options);
            for (const Part& part : row.parts) staged.write(part.offset, part.bytes);
            EXPECT_EQ(fs::exists(target), row.before.has_value()) << row.what;
            if (row.before) {
                EXPECT_EQ(readText(target), *row.before) << row.what;
            }
            if (row.commit) staged.commit();
        }
        EXPECT_EQ(fs::exists(target), row.after.has_value()) << row.what;
        if (row.after) {
            EXPECT_EQ(readText(target), *row.after) << row.what;
        }
        EXPECT_TRUE(leftovers(folder).empty()) << row.what;
        fs::remove(target);
    }
    fs::remove_all(folder);
}

TEST_F(FileCalls, WritesThenReadsBackTheSameBytes) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7));
    const std::string path = home + "/Documents/Book \xE2\x80\x94 1.pdf";
    writeCall(scope, path, bytes);
    EXPECT_EQ(readCall(scope, path), bytes);
    writeCall(scope, path, "");  // an empty text truncates to zero bytes
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(readCall(scope, "file://" + home + "/Documents/Book%20%E2%80%94%201.pdf"), "");
    EXPECT_TRUE(leftovers(home + "/Documents").empty());
}

TEST_F(FileCalls, ReplacingKeepsPermissionsAndLinks) {
    const std::string target = home + "/Documents/v1.pelmora";
    const std::string link = home + "/current.pelmora";
    writeText(target, "old project");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("Documents/v1.pelmora", link);
    // Root, as tests often run, may hand the file to someone else first; the owner then stays too.
    const bool givenAway = ::geteuid() == 0 && ::chown(target.c_str(), 4321, 4321) == 0;

    writeCall(scope, link, "new project");

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "Documents/v1.pelmora");
    EXPECT_EQ(readText(target), "new project");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (givenAway) {
        EXPECT_EQ(st.st_uid, 4321u);
    }
    fs::remove(link);
    fs::remove(target);
}

TEST_F(FileCalls, AFailingWriteLeavesTheOldFileWhole) {
    const std::string target = home + "/Documents/interior.pdf";
    writeText(target, "the previous PDF");
    // Files may grow to 64 KiB only: the write of 1 MiB stops part-way with EFBIG.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string error = errorOf([&] { writeCall(scope, target, std::string(1 << 20, 'x')); });
    // The same write in parts fails at the part that goes too far.
    const std::string partError = errorOf([&] {
        StagedWrite staged = stageWriteCall(scope, encoded(target), "undefined");
        staged.write(0, std::string(32 * 1024, 'x'));
        staged.write(32 * 1024, std::string(64 * 1024, 'x'));
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, "failed to write bytes to file at path: " + target + " with error: File too large (os error 27)");
    EXPECT_EQ(partError, error);
    EXPECT_EQ(readText(target), "the previous PDF");
    EXPECT_TRUE(leftovers(home + "/Documents").empty());
    fs::remove(target);
}

// Sets or clears the immutable flag of `folder`: no entry may then be made or removed in it, even
// by root, while the files in it stay writable. False where the file system or our rights lack it.
bool setImmutable(const std::string& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
}

TEST_F(FileCalls, AFileInAFolderThatTakesNoNewFilesIsLeftAsItIs) {
    // Only a rewrite in place could change it, and one that fails part-way leaves it half-written.
    const std::string folder = home + "/Documents/Shared";
    fs::create_directories(folder);
    writeText(folder + "/book.pelmora", "old");
    if (!setImmutable(folder, true)) GTEST_SKIP() << "no immutable folders here";
    const std::string replaced = errorOf([&] { writeCall(scope, folder + "/book.pelmora", "new"); });
    const std::string created = errorOf([&] { writeCall(scope, folder + "/new.pelmora", "new"); });
    setImmutable(folder, false);
    const std::string refused = " with error: Operation not permitted (os error 1)";
    EXPECT_EQ(replaced, "failed to open file at path: " + folder + "/book.pelmora" + refused);
    EXPECT_EQ(readText(folder + "/book.pelmora"), "old");
    EXPECT_EQ(created, "failed to open file at path: " + folder + "/new.pelmora" + refused);
    fs::remove_all(folder);
}

TEST_F(FileCalls, OnlyRegularFilesAreReadOrReplaced) {
    const std::string pipe = home + "/Documents/pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string socketPath = home + "/Documents/socket.png";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    scope.addDialogPath("/dev/full");
    scope.addDialogPath("/dev/zero");
    const auto refusal = [](const std::string& path, const char* kind) {
        return "failed to open file at path: " + path + " with error: not a regular file but " + kind;
    };
    struct Row {
        bool write;
        std::string path;
        std::string error;
    };
    // A pipe with no writer would hold a read for ever, and /dev/zero never ends.
    const Row rows[] = {
        {false, pipe, refusal(pipe, "a named pipe")},
        {true, pipe, refusal(pipe, "a named pipe")},
        {false, socketPath, refusal(socketPath, "a socket")},
        {true, socketPath, refusal(socketPath, "a socket")},
        {false, "/dev/zero", refusal("/dev/zero", "a character device")},
        {true, "/dev/full", refusal("/dev/full", "a character device")},
    };
    for (const Row& row : rows) {
        const std::string error =
            row.write ? errorOf([&] { writeCall(scope, row.path, "x"); }) : errorOf([&] { readCall(scope, row.path); });
        EXPECT_EQ(error, row.error) << row.path;
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(leftovers(home + "/Documents").empty());
    ::close(listening);
    fs::remove(pipe);
    fs::remove(socketPath);
}

// A path of a project file can name any file of the home tree as an image: one larger than a read
// may take in is refused by its size, before a byte of it is read or held.
TEST_F(FileCalls, AReadLargerThanItsBoundFailsBeforeItsBytesAreRead) {
    const ReadBound small{16, "a file here may be at most 16 bytes"};
    const std::string path = home + "/Documents/bound.png";
    const auto tooLarge = [&](const std::string& given, std::size_t size, const ReadBound& bound) {
        return "file too large at path: " + given + " — " + std::to_string(size) + " bytes, and " + bound.rule;
    };
    const auto read = [&](const std::string& given, const ReadBound& bound) {
        return readWholeFile(judgePath(scope, given), given, bound);
    };
    writeText(path, std::string(16, 'x'));
    EXPECT_EQ(read(path, small).size(), 16u);
    writeText(path, std::string(17, 'x'));
    EXPECT_EQ(errorOf([&] { read(path, small); }), tooLarge(path, 17, small));

    // Files that would not fit in memory, held sparse on disk: their size alone refuses them.
    for (const auto& [size, bound] :
         {std::pair{imageRead.bytes + 1, imageRead}, {projectRead.bytes + 1, projectRead}}) {
        fs::resize_file(path, size);
        EXPECT_EQ(errorOf([&] { read(path, bound); }), tooLarge(path, size, bound));
    }
    fs::remove(path);

    // A file whose size says nothing (the system's own, which report 0) is cut off where it passes
    // the bound.
    scope.addDialogPath("/proc/self/status");
    std::string error = errorOf([&] { read("/proc/self/status", small); });
    EXPECT_TRUE(error.starts_with("file too large at path: /proc/self/status — 17 bytes, and ")) << error;
}

TEST_F(FileCalls, WriteOptionsCountOnlyAsVisibleAsciiJson) {
    const std::string path = home + "/Documents/notes.txt";
    const std::string given = encoded(path);
    writeFileCall(scope, "one", given, "undefined");
    writeFileCall(scope, "two", given, R"({"append":true})");
    EXPECT_EQ(readText(path), "onetwo");
    writeFileCall(scope, "three", given, "{\"append\":true,\"note\":\"\xC3\xA9\"}");
    EXPECT_EQ(readText(path), "three");
    EXPECT_EQ(errorOf([&] { writeFileCall(scope, "four", given, R"({"createNew":true})"); }),
              "failed to open file at path: " + path + " with error: File exists (os error 17)");
    const std::string absent = home + "/Documents/absent.txt";
    EXPECT_EQ(errorOf([&] { writeFileCall(scope, "five", encoded(absent), R"({"create":false})"); }),
              "failed to open file at path: " + absent + " with error: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(absent));
    fs::remove(path);
}

}  // namespace
}  // namespace pelmora::testing
