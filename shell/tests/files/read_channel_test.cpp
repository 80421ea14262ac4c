// The read channel as the web process extension uses it: calls framed over a socket pair, served by
// the application's thread through the dispatcher and the real file service, answered with the
// opened file or with the very refusal the call scheme's whole read gives.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "shell/src/lib/bridge/capability_table.h"
#include "shell/src/lib/embedded.h"
#include "shell/src/lib/files/file_io.h"
#include "shell/src/lib/files/services.h"
#include "shell/src/lib/transport/read_channel.h"
#include "shell/src/lib/transport/read_channel_frames.h"
#include "shell/tests/files/home_fixture.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;
using namespace read_channel;

// The read channel needs no dialog: every path here is in the table's scope or added by hand.
class NoDialogs : public DialogBackend {
public:
    void open(GtkWindow*, const OpenDialogOptions&, std::function<void(ChosenPaths)> done) override { done({}); }
    void save(GtkWindow*, const SaveDialogOptions&, std::function<void(ChosenPaths)> done) override { done({}); }
    void message(GtkWindow*, const std::string&, const std::string&) override {}
};

// What came back for one call: its kind and text, and for a file its size and bytes.
struct Reply {
    std::uint64_t id = 0;
    Kind kind = Kind::retry;
    std::string text;
    std::uint64_t size = 0;
    std::string bytes;
};

class ReadChannelTest : public HomeFixture {
protected:
    const std::string key = "the-call-key-of-this-launch";
    std::shared_ptr<DialogAdditions> additions = std::make_shared<DialogAdditions>();
    CapabilityTable table = parseCapabilityTable(embedded::capabilityTable());
    std::mutex logLock;
    std::vector<std::string> logged;
    Dispatcher dispatcher{key,
                          table,
                          [&] {
                              auto made = makeDialogAndFileServices(std::make_shared<NoDialogs>(), home, additions);
                              return std::vector<Service>{made.dialog, made.file};
                          }(),
                          [](std::function<void()> task) { task(); },
                          [&](const std::string& line) {
                              std::lock_guard lock(logLock);
                              logged.push_back(line);
                          },
                          4};
    std::shared_ptr<ChannelOrigin> origin = [] {
        auto made = std::make_shared<ChannelOrigin>();
        made->windowLabel = "main";
        made->local = true;
        return made;
    }();
    int page = -1;  // the web process's end
    std::unique_ptr<ReadChannel> channel;

    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        page = ends[1];
        channel = std::make_unique<ReadChannel>(dispatcher, ends[0], origin);
    }
    void TearDown() override {
        channel.reset();
        ::close(page);
    }

    void send(std::uint64_t id, const std::string& identifier, const json& body, const std::string& withKey = "") {
        ASSERT_EQ(sendFrame(page, callFrame(id, withKey.empty() ? key : withKey, identifier, body.dump())), 0);
    }

    // The next answer; nullopt when the channel ended or nothing came within five seconds.
    std::optional<Reply> next() {
        pollfd ready{page, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) return std::nullopt;
        std::vector<char> frame(kMostFrameBytes);
        int fd = -1;
        const ssize_t n = receiveFrame(page, frame.data(), fd);
        if (n <= 0) return std::nullopt;
        const auto parts = parseAnswer({frame.data(), static_cast<std::size_t>(n)});
        if (!parts) return std::nullopt;
        Reply reply{parts->id, parts->kind, std::string(parts->text), parts->size, {}};
        if (fd >= 0) {
            reply.bytes.resize(parts->size);
            EXPECT_EQ(::pread(fd, reply.bytes.data(), reply.bytes.size(), 0), static_cast<ssize_t>(parts->size));
            ::close(fd);
        }
        return reply;
    }

    Reply read(const std::string& path, const std::string& identifier = "file:read_file") {
        send(7, identifier, {{"path", path}});
        auto reply = next();
        EXPECT_TRUE(reply) << path;
        return reply.value_or(Reply{});
    }

    // The call scheme's answer: the file service reads the whole file and answers its bytes.
    Answer wholeRead(const std::string& path, const std::string& identifier) {
        Call call;
        call.callKey = key;
        call.identifier = identifier;
        const std::string body = json{{"path", path}}.dump();
        call.body.assign(body.begin(), body.end());
        call.windowLabel = "main";
        std::promise<Answer> answer;
        dispatcher.dispatch(std::move(call), [&](Answer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    }

    // Whether the channel has ended: the peer sees its end, and nothing else came before it.
    bool ended() {
        pollfd ready{page, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) return false;
        char frame[kMostFrameBytes];
        int fd = -1;
        return receiveFrame(page, frame, fd) == 0 && fd < 0;
    }
};

TEST_F(ReadChannelTest, AnswersTheOpenedFileOfAReadInScope) {
    const Reply reply = read(home + "/Documents/page.png");
    EXPECT_EQ(reply.kind, Kind::file) << reply.text;
    EXPECT_EQ(reply.id, 7u);
    EXPECT_EQ(reply.size, 4u);
    EXPECT_EQ(reply.bytes, "page");
}

// Every refusal is the file service's own, word for word the call scheme's: the channel takes the
// same road through the dispatcher up to where the file would be read.
TEST_F(ReadChannelTest, RefusesWhatTheFileServiceRefusesWithItsTexts) {
    const std::string pipe = home + "/Documents/pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string huge = home + "/Documents/huge.pelmora";
    writeText(huge, "");
    std::filesystem::resize_file(huge, projectRead.bytes + 1);  // sparse: nothing is held on disk
    struct Row {
        std::string path;
        const char* identifier;
        std::string text;  // the refusal, where it is worth spelling out; else the whole read's
    };
    const Row rows[] = {
        {root + "/outside/page.png", "file:read_file", "forbidden path: " + root + "/outside/page.png"},
        {home + "/hosts", "file:read_file", "forbidden path: " + home + "/hosts"},
        {home + "/.config/app.conf", "file:read_text_file", ""},
        {home + "/Documents/../Documents/page.png", "file:read_file", ""},
        {home + "/Documents/missing.png", "file:read_file", ""},
        {home + "/Documents", "file:read_file", ""},
        {pipe, "file:read_file",
         "failed to open file at path: " + pipe + " with error: not a regular file but a named pipe"},
        {huge, "file:read_text_file",
         "file too large at path: " + huge +
             " — 268435457 bytes, and a project file may be at most 256 MiB (268435456 bytes)"},
        {home + "/Documents/page.png", "file:stat", "Command stat not found"},
        {home + "/Documents/page.png", "file:remove", "Command file:remove not allowed by ACL"},
    };
    for (const Row& row : rows) {
        const Reply reply = read(row.path, row.identifier);
        const Answer whole = wholeRead(row.path, row.identifier);
        ASSERT_TRUE(whole.isError()) << row.path;
        EXPECT_EQ(reply.kind, Kind::error) << row.path;
        EXPECT_EQ(reply.text, whole.errorText()) << row.path;
        if (!row.text.empty()) {
            EXPECT_EQ(reply.text, row.text);
        }
    }
    std::filesystem::remove(pipe);
    std::filesystem::remove(huge);
}

// A path a dialog answered is in scope for the very next read; and the page's origin is the
// view's at the time of the call.
TEST_F(ReadChannelTest, TakesDialogAdditionsAndTheViewsOriginAtEachCall) {
    const std::string chosen = root + "/outside/page.png";
    EXPECT_EQ(read(chosen).text, "forbidden path: " + chosen);
    additions->add(chosen);
    const Reply reply = read(chosen);
    EXPECT_EQ(reply.kind, Kind::file) << reply.text;
    EXPECT_EQ(reply.bytes, "outside page");
    origin->local = false;
    EXPECT_EQ(read(chosen).text, "Command file:read_file not allowed by ACL");
}

TEST_F(ReadChannelTest, ReadsOfManyFilesAtOnceEachGetTheirOwnFile) {
    const std::string folder = home + "/Documents/at once";
    std::filesystem::create_directories(folder);
    const std::vector<std::size_t> sizes = {0, 1, 8191, 8192, 8193, 1 << 20, 3 << 20, 5};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        writeText(folder + "/" + std::to_string(i) + ".bin", std::string(sizes[i], static_cast<char>(i + 1)));
    // Ids as the extension numbers its calls; every call goes before any answer is taken.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        send(100 + i, "file:read_file", {{"path", folder + "/" + std::to_string(i) + ".bin"}});
    std::map<std::uint64_t, Reply> replies;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto reply = next();
        ASSERT_TRUE(reply);
        replies[reply->id] = *reply;
    }
    ASSERT_EQ(replies.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Reply& reply = replies[100 + i];
        EXPECT_EQ(reply.kind, Kind::file) << i << reply.text;
        EXPECT_EQ(reply.bytes, std::string(sizes[i], static_cast<char>(i + 1))) << i;
    }
    std::filesystem::remove_all(folder);
}

// Only our own web process holds the channel's other end, and it knows the call key: a frame that
// is not such a call ends the channel unanswered, and nothing is opened for it.
TEST_F(ReadChannelTest, APeerThatIsNotOursIsCutOffUnanswered) {
    const std::string page_png = home + "/Documents/page.png";
    struct Row {
        const char* what;
        std::string frame;
        bool withDescriptor;
    };
    const Row rows[] = {
        {"a wrong call key", callFrame(1, "not-the-key", "file:read_file", json{{"path", page_png}}.dump()), false},
        {"a frame shorter than its head", std::string("\x01\x02\x03", 3), false},
        {"lengths beyond the frame", callFrame(1, key, "file:read_file", "").substr(0, sizeof(CallHead)) + "x", false},
        {"a call carrying a descriptor", callFrame(1, key, "file:read_file", json{{"path", page_png}}.dump()), true},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        ASSERT_EQ(sendFrame(page, row.frame, row.withDescriptor ? page : -1), 0) << row.what;
        EXPECT_TRUE(ended()) << row.what;
        EXPECT_FALSE(channel->serving()) << row.what;
        // A later call, the right one, finds the channel gone.
        EXPECT_NE(sendFrame(page, callFrame(2, key, "file:read_file", json{{"path", page_png}}.dump())), 0) << row.what;
    }
    std::lock_guard lock(logLock);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "pelmora: dropped a call to \"file:read_file\" that carried a wrong call key"),
              1);
}

}  // namespace
}  // namespace pelmora::testing
