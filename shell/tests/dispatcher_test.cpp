// The dispatcher between a transport and the services: key, grants and names checked in order,
// bodies and answers carried, commands on the workers and the main loop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "shell/src/lib/bridge/dispatcher.h"

namespace pelmora {
namespace {

const char* kTable = R"({
  "capabilities": [{"windows": ["main"], "context": "local", "allow": [
    {"commands": ["echo:bytes", "echo:json", "echo:fails", "echo:silent", "echo:later", "echo:absent", "ghost:call", "echo:sunk"]},
    {"commands": ["echo:scoped"], "scope": {"allow": [{"path": "$HOME/**"}]}}
  ]}],
  "globalScopes": {"echo": {"allow": [{"path": "/global"}]}}
})";

// A command's sink that answers how many bytes it was promised.
class CountingSink : public BodySink {
public:
    // Ignores the bytes written and answers the total it was opened with, so a test can see the
    // declared length reach openBody.
    explicit CountingSink(std::size_t total) : total_(total) {}
    std::string write(std::size_t, const std::uint8_t*, std::size_t) override { return ""; }
    Answer finish() override { return Answer::json(total_); }

private:
    std::size_t total_;
};

class Dispatch : public ::testing::Test {
protected:
    // The key the dispatcher is built with; each call made below carries it unless a test replaces
    // it.
    const std::string key = "0123456789abcdefghij";
    CapabilityTable table = parseCapabilityTable(kTable);
    // Collects the tasks the dispatcher posts to the main loop; none runs until a test calls it.
    std::vector<std::function<void()>> mainQueue;
    std::vector<std::string> logged;
    std::mutex mutex;
    std::condition_variable released;
    // Together with mutex and released, this holds echo:later on its worker until a test sets it.
    bool release = false;
    std::unique_ptr<Dispatcher> dispatcher;

    void SetUp() override {
        Service echo{.name = "echo"};
        // Echoes the raw body and appends one byte holding the length of the path header, or 0
        // when there is none.
        echo.commands.push_back(Command::onWorker("bytes", [](const Request& r) {
            Bytes out = r.rawBody();
            out.push_back(static_cast<std::uint8_t>(r.header("path") ? r.header("path")->size() : 0));
            return Answer::bytes(out);
        }));
        echo.commands.push_back(Command::onWorker("json", [](const Request& r) {
            return Answer::json({{"got", r.args()}, {"raw", r.hasRawBody()}});
        }));
        echo.commands.push_back(
            Command::onWorker("fails", [](const Request&) -> Answer { throw std::runtime_error("disk on fire"); }));
        echo.commands.push_back(Command::onWorker("scoped", [](const Request& r) {
            return Answer::json({{"scopes", r.scopes.size()},
                                 {"first", r.scopes.at(0)->allow.at(0)},
                                 {"global", r.globalScope->allow.at(0)}});
        }));
        // Blocks its worker until release is set, so another call can be shown to finish
        // meanwhile.
        echo.commands.push_back(Command::onWorker("later", [this](const Request&) {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return release; });
            return Answer::json("late");
        }));
        // Never calls its Responder, to test the answer given when a command ends silently.
        echo.commands.push_back(Command::onMainThread("silent", [](Request, Responder) {}));
        Command sunk = Command::onWorker("sunk", [](const Request&) { return Answer::json("whole"); });
        // Opens a CountingSink only when the call has a path header, and otherwise refuses with
        // the command's own text.
        sunk.openBody = [](const Request& r, std::size_t total) -> BodyOpening {
            if (r.header("path")) return {std::make_shared<CountingSink>(total), ""};
            return {nullptr, "missing file path"};
        };
        echo.commands.push_back(std::move(sunk));
        dispatcher = std::make_unique<Dispatcher>(
            key, table, std::vector<Service>{echo},
            [this](std::function<void()> t) { mainQueue.push_back(std::move(t)); },
            [this](const std::string& line) { logged.push_back(line); }, 2);
    }

    // Builds a call from window "main" with the right key and the body as bytes.
    Call call(std::string identifier, std::string body = "{}") {
        Call c;
        c.callKey = key;
        c.identifier = std::move(identifier);
        c.body.assign(body.begin(), body.end());
        c.windowLabel = "main";
        return c;
    }

    // dispatch must accept the call, and the answer arrives through a promise so the test can
    // block on get().
    std::future<Answer> send(Call c) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        EXPECT_TRUE(dispatcher->dispatch(std::move(c), [promise](Answer a) { promise->set_value(std::move(a)); }));
        return future;
    }
    // Waits for the answer, expects it to be an error and returns its text.
    static std::string errorOf(std::future<Answer> f) {
        Answer a = f.get();
        EXPECT_TRUE(a.isError());
        return a.errorText();
    }
};

// The expected texts show the order of checks. An identifier with no grant gets the ACL text with
// the full identifier. A granted identifier whose service is absent names the plugin. A present
// service missing the command names only the command's short name. A remote call to a granted
// command gets the ACL text.
TEST_F(Dispatch, RefusalsComeInTheirOrderWithTheirTexts) {
    EXPECT_EQ(errorOf(send(call("dialog:confirm"))), "Command dialog:confirm not allowed by ACL");
    EXPECT_EQ(errorOf(send(call("echo:nothing"))), "Command echo:nothing not allowed by ACL");
    EXPECT_EQ(errorOf(send(call("ghost:call"))), "plugin ghost not found");
    EXPECT_EQ(errorOf(send(call("echo:absent"))), "Command absent not found");
    Call remote = call("echo:json");
    remote.local = false;
    EXPECT_EQ(errorOf(send(std::move(remote))), "Command echo:json not allowed by ACL");
}

// A body in parts is judged when its first part comes, with the texts its call would get.
TEST_F(Dispatch, ABodyInPartsIsOpenedForItsCommandOrRefusedAsItsCallWouldBe) {
    struct Row {
        const char* identifier;
        bool raw;
        bool withPath;
        bool sink;
        std::string refusal;
    };
    const Row rows[] = {
        {"echo:sunk", true, true, true, ""},
        {"echo:sunk", true, false, false, "missing file path"},  // the command's own refusal
        {"echo:sunk", false, true, false, ""},                   // JSON is parsed whole: held whole
        {"echo:bytes", true, true, false, ""},                   // no sink: held whole
        {"dialog:confirm", true, true, false, "Command dialog:confirm not allowed by ACL"},
        {"ghost:call", true, true, false, "plugin ghost not found"},
        {"echo:absent", true, true, false, "Command absent not found"},
    };
    for (const Row& row : rows) {
        Call c = call(row.identifier);
        c.bodyIsJson = !row.raw;
        if (row.withPath) c.headers["path"] = "%2Ftmp";
        // The declared total is 5 << 20 = 5242880; when a sink opens, finishBody is expected to
        // answer that number through CountingSink.
        const BodyOpening opening = dispatcher->openBody(c, 5 << 20);
        EXPECT_EQ(opening.refusal, row.refusal) << row.identifier;
        ASSERT_EQ(opening.sink != nullptr, row.sink) << row.identifier;
        if (opening.sink) {
            std::optional<Answer> answer;
            dispatcher->finishBody(*opening.sink, [&](Answer a) { answer = std::move(a); });
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->value(), 5 << 20);
        }
    }
}

// The wrong keys differ by the case of one character, are empty, or carry one extra character.
// Each must be refused without any answer and leave exactly one log line that neither contains the
// key nor spans lines.
TEST_F(Dispatch, AWrongCallKeyGetsNoAnswerAndOneLineThatHidesTheKey) {
    for (std::string wrong : {"0123456789abcdefghiJ", "", "0123456789abcdefghij0"}) {
        logged.clear();
        Call c = call("echo:json");
        c.callKey = wrong;
        bool answered = false;
        EXPECT_FALSE(dispatcher->dispatch(std::move(c), [&](Answer) { answered = true; }));
        EXPECT_FALSE(answered);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].find(key), std::string::npos);
        EXPECT_EQ(logged[0].find('\n'), std::string::npos);
    }
    // After the refusals, a call with the right key is still answered.
    EXPECT_FALSE(send(call("echo:json")).get().isError()) << "right-key calls still answered";
}

TEST_F(Dispatch, RawBodiesAndHeadersReachTheCommandAndRawResultsComeBack) {
    Call c = call("echo:bytes");
    c.bodyIsJson = false;
    c.body = {0, 1, 2, 255};
    c.headers["path"] = "%2Ftmp";
    Answer a = send(std::move(c)).get();
    ASSERT_TRUE(a.isBytes());
    // The appended 6 is the length of "%2Ftmp", so the header reaches the command still
    // percent-encoded.
    EXPECT_EQ(a.raw(), (Bytes{0, 1, 2, 255, 6}));
}

TEST_F(Dispatch, JsonBodiesAreParsedAndBadJsonFailsWithoutRunningTheCommand) {
    // A JSON body becomes the args, and raw reports false. An empty body is expected to give an
    // empty object, and malformed JSON an error whose text mentions JSON.
    Answer a = send(call("echo:json", R"({"path":"/x","bytes":[1,2]})")).get();
    EXPECT_EQ(a.value(), nlohmann::json::parse(R"({"got":{"path":"/x","bytes":[1,2]},"raw":false})"));
    EXPECT_EQ(send(call("echo:json", "")).get().value()["got"], nlohmann::json::object());
    const std::string bad = errorOf(send(call("echo:json", "{nope")));
    EXPECT_NE(bad.find("JSON"), std::string::npos) << bad;
}

TEST_F(Dispatch, CommandsReceiveTheirGrantScopesAndTheServicesGlobalScope) {
    Answer a = send(call("echo:scoped")).get();
    EXPECT_EQ(a.value(),
              nlohmann::json::parse(R"({"scopes":1,"first":{"path":"$HOME/**"},"global":{"path":"/global"}})"));
}

TEST_F(Dispatch, AThrowingCommandAnswersItsMessage) { EXPECT_EQ(errorOf(send(call("echo:fails"))), "disk on fire"); }

// A main-thread command waits in mainQueue until its task runs. After it runs without answering,
// the caller still gets "command ended without an answer".
TEST_F(Dispatch, MainThreadCommandsRunThroughTheMainLoopAndAnUnansweredOneStillAnswers) {
    auto f = send(call("echo:silent"));
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "not run before the main loop runs";
    ASSERT_EQ(mainQueue.size(), 1u);
    mainQueue[0]();
    mainQueue.clear();
    EXPECT_EQ(errorOf(std::move(f)), "command ended without an answer");
}

// echo:later keeps one worker busy, yet echo:json is answered on the other; only then is the slow
// one released.
TEST_F(Dispatch, ASlowCommandDoesNotHoldUpAnother) {
    auto slow = send(call("echo:later"));
    EXPECT_EQ(send(call("echo:json")).get().value()["raw"], false);
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_EQ(slow.get().value(), "late");
}

// Copies of a Responder share one answer: the first call, from either copy, is delivered and the
// second is dropped.
TEST(ResponderTest, AnswersOnceWhicheverCopyAnswers) {
    std::vector<std::string> seen;
    {
        Responder r([&](Answer a) { seen.push_back(a.isError() ? a.errorText() : a.value().dump()); });
        Responder copy = r;
        copy(Answer::json(1));
        r(Answer::json(2));
    }
    EXPECT_EQ(seen, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace pelmora
