// Paths laid out as an attacker would lay them: long link chains, a folder swapped for a link while
// the service works, a path cut short by a NUL, and a write killed part-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "shell/src/lib/files/file_service.h"
#include "shell/tests/files/home_fixture.h"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

using HostilePaths = HomeFixture;

// folder/<prefix>1 -> <prefix>2 -> ... -> <prefix><count> -> target: `count` links to follow.
std::string linkChain(const std::string& folder, const std::string& prefix, int count, const std::string& target) {
    for (int i = 1; i <= count; ++i) {
        const std::string next = i == count ? target : prefix + std::to_string(i + 1);
        fs::create_symlink(next, folder + "/" + prefix + std::to_string(i));
    }
    return folder + "/" + prefix + "1";
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(HostilePaths, LinkChainsAndCutPaths) {
    const std::string chains = home + "/Chains";
    fs::create_directories(chains);
    writeText(chains + "/target.txt", "inside");
    const std::string outside = root + "/outside/page.png";
    const std::string tooLongOut = linkChain(chains, "a", 41, outside);
    const std::string tooLongIn = linkChain(chains, "b", 41, "target.txt");
    const std::string longestIn = linkChain(chains, "c", maxLinks, "target.txt");
    const std::string longestOut = linkChain(chains, "d", maxLinks, outside);
    const auto tooMany = [](const std::string& path) {
        return "failed to open file at path: " + path + " with error: Too many levels of symbolic links (os error 40)";
    };
    const std::string cut = home + "/Documents/page.png" + std::string(1, '\0') + "/etc/hosts";
    struct Row {
        bool write;
        std::string path;
        std::string error;  // empty: accepted
    };
    const Row rows[] = {
        {false, tooLongOut, tooMany(tooLongOut)},
        {true, tooLongOut, tooMany(tooLongOut)},
        {false, tooLongIn, tooMany(tooLongIn)},  // refused wherever it would end
        {true, tooLongIn, tooMany(tooLongIn)},
        {false, longestOut, "forbidden path: " + longestOut},
        {true, longestOut, "forbidden path: " + longestOut},
        {false, longestIn, ""},
        {true, longestIn, ""},
        {false, cut, "forbidden path: " + cut},
        {true, cut, "forbidden path: " + cut},
    };
    for (const Row& row : rows) {
        const std::string error = row.write ? errorOf([&] { writeCall(scope, row.path, "written"); })
                                            : errorOf([&] { EXPECT_EQ(readCall(scope, row.path), "inside"); });
        EXPECT_EQ(error, row.error) << row.path.substr(chains.size());
    }
    EXPECT_EQ(readText(chains + "/target.txt"), "written");
    EXPECT_TRUE(fs::is_symlink(longestIn));
    EXPECT_EQ(readText(outside), "outside page");
    EXPECT_EQ(namesIn(root + "/outside"), (std::vector<std::string>{"folder", "inside.png", "page.png"}));
    fs::remove_all(chains);
}

// Another local user who may make files in a shared folder such as /tmp plants a link where the
// chosen file was. As the kernel does for the links it follows, such a link is followed only when it
// belongs to us or to the folder's owner; any other fails as the kernel fails it, and nothing is
// read or written.
TEST_F(HostilePaths, ALinkPlantedByAnotherUserInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a link to another user";
    constexpr uid_t other = 4242;
    const std::string shared = home + "/Shared";
    const std::string target = home + "/Documents/book.pelmora";
    writeText(target, "the book");
    struct Row {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Row rows[] = {
        {"sticky, world-writable, the link another's", 01777, ::geteuid(), other, false},
        {"sticky, world-writable, the link ours", 01777, ::geteuid(), ::geteuid(), true},
        {"sticky, world-writable, the link the folder owner's", 01777, other, other, true},
        {"world-writable but not sticky", 0777, ::geteuid(), other, true},
        {"sticky but not world-writable", 01775, ::geteuid(), other, true},
    };
    for (const Row& row : rows) {
        fs::create_directories(shared);
        const std::string link = shared + "/page.pelmora";
        const std::string onward = shared + "/Onward";
        fs::create_symlink(target, link);
        fs::create_symlink(home + "/Documents", onward);
        for (const std::string& l : {link, onward}) ASSERT_EQ(::lchown(l.c_str(), row.linkOwner, -1), 0) << row.name;
        ASSERT_EQ(::chown(shared.c_str(), row.folderOwner, -1), 0);
        ASSERT_EQ(::chmod(shared.c_str(), row.folderMode), 0);

        const std::string through = onward + "/book.pelmora";
        for (const std::string& path : {link, through}) {
            const std::string denied =
                "failed to open file at path: " + path + " with error: Permission denied (os error 13)";
            std::string read;
            EXPECT_EQ(errorOf([&] { read = readCall(scope, path); }), row.followed ? "" : denied) << row.name;
            EXPECT_EQ(read, row.followed ? "the book" : "") << row.name;
            EXPECT_EQ(errorOf([&] { writeCall(scope, path, "rewritten"); }), row.followed ? "" : denied) << row.name;
            EXPECT_EQ(readText(target), row.followed ? "rewritten" : "the book") << row.name;
            EXPECT_TRUE(fs::is_symlink(link)) << row.name;
            writeText(target, "the book");
        }
        EXPECT_EQ(leftovers(shared), std::vector<std::string>{}) << row.name;
        EXPECT_EQ(leftovers(home + "/Documents"), std::vector<std::string>{}) << row.name;
        fs::remove_all(shared);
    }
}

TEST_F(HostilePaths, AFolderSwappedForALinkMeanwhileLeadsNowhereOutside) {
    // Swap: a folder in home with page.png; Away: a link to a folder outside that holds its own
    // page.png. A second thread exchanges the two names as fast as it can.
    const std::string swap = home + "/Swap";
    const std::string away = home + "/Away";
    const std::string outsideFolder = root + "/outside/swapped";
    fs::create_directories(swap);
    fs::create_directories(outsideFolder);
    writeText(swap + "/page.png", "inside");
    writeText(outsideFolder + "/page.png", "outside");
    fs::create_symlink(outsideFolder, away);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) ::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, away.c_str(), RENAME_EXCHANGE);
    });
    int readsAccepted = 0, writesAccepted = 0;
    std::vector<std::string> wrongReads;
    for (int i = 0; i < 1000; ++i) {
        try {
            const std::string bytes = readCall(scope, swap + "/page.png");
            if (bytes == "inside")
                ++readsAccepted;
            else
                wrongReads.push_back(bytes);
        } catch (const FileError&) {
            // judged through the link: refused
        }
        try {
            writeCall(scope, swap + "/new" + std::to_string(i % 4) + ".pdf", "new");
            ++writesAccepted;
        } catch (const FileError&) {
        }
    }
    done = true;
    swapper.join();

    EXPECT_EQ(wrongReads, std::vector<std::string>{});
    EXPECT_EQ(namesIn(outsideFolder), std::vector<std::string>{"page.png"});
    EXPECT_EQ(readText(outsideFolder + "/page.png"), "outside");
    // Both ways were taken, or the race proved nothing.
    EXPECT_GT(readsAccepted, 0);
    EXPECT_GT(writesAccepted, 0);
    fs::remove_all(swap);
    fs::remove_all(away);
    fs::remove_all(outsideFolder);
}

TEST_F(HostilePaths, AWriteKilledPartWayLeavesNothingBehind) {
    const std::string folder = home + "/Documents/Killed";
    fs::create_directories(folder);
    writeText(folder + "/interior.pdf", "the previous PDF");
    for (const std::string name : {"interior.pdf", "new.pdf"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Past 64 KiB the kernel ends the process in the middle of its write, as a kill would.
            const rlimit small{64 * 1024, 64 * 1024};
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(SIGXFSZ, SIG_DFL);
            ::setrlimit(RLIMIT_FSIZE, &small);
            try {
                writeCall(scope, folder + "/" + name, std::string(1 << 20, 'x'));
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << name << ": " << status;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"interior.pdf"}) << name;
    }
    EXPECT_EQ(readText(folder + "/interior.pdf"), "the previous PDF");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pelmora::testing
