#pragma once
// Native services: how a room of the shell offers commands to the page.
//
// The page reaches native code through one channel, the bridge. A call names a command as
// "<service>:<command>" (for instance "greeter:hello"), carries a body (JSON, or raw bytes when the
// page passed a byte array) and optional extra headers, and receives exactly one Answer: a JSON
// value, raw bytes, or an error text that the page sees unchanged as the rejection of its promise.
//
// Before a command runs, the dispatcher (dispatcher.h) has already
//   1. dropped calls that do not carry this launch's call key,
//   2. refused calls the capability table does not grant to the window ("Command <id> not allowed
//      by ACL"),
//   3. answered "plugin <service> not found" / "Command <command> not found" for unknown names.
// A handler therefore only does its own work and its own checks of arguments and scopes.
//
// Writing a service:
//
//     Service makeGreeterService() {
//       Service s{.name = "greeter"};
//       s.commands.push_back(Command::onWorker("hello", [](const Request& r) {
//         return Answer::json({{"hi", r.args().value("name", "")}});
//       }));
//       s.commands.push_back(Command::onMainThread("ask", [](Request r, Responder done) {
//         // show a GTK dialog transient for r.window; call done(...) once when it closes
//       }));
//       return s;
//     }
//
// Worker commands run on the bridge's pool (one thread per processor), several at once; a slow
// one never holds up another call. Main-thread commands (dialogs) are started on the GTK main
// thread and answer whenever they are ready through their Responder, which may be called from any
// thread; meanwhile the main loop keeps running, so other calls go on. A Responder must be called
// exactly once; one that is dropped unanswered answers "command ended without an answer".
//
// The rooms above the bridge make their services and `run()` registers them; the bridge knows
// none of them by name. A service's page script is injected at document start into every page
// load of the window, after the bridge's own script, in registration order.
//
// Scopes: a grant of the capability table may carry a scope (allow / deny entries, JSON objects
// such as {"path": "$HOME/**"}); the grants that allowed a call hand their scopes to the command
// in Request::scopes, and the table's global scope for the service in Request::globalScope. What
// an entry means is the service's business; the bridge only carries them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GtkWindow GtkWindow;

namespace pelmora {

using Bytes = std::vector<std::uint8_t>;

// One allow/deny list of a capability grant (or a service's global scope).
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct Request {
    std::string command;                         // the command's name inside its service
    std::variant<nlohmann::json, Bytes> body;    // JSON, or the raw bytes the page sent
    std::map<std::string, std::string> headers;  // extra headers, names in lower case
    std::string windowLabel;                     // "main"
    GtkWindow* window = nullptr;                 // the calling window; touch it on the main thread only
    std::vector<const Scope*> scopes;            // scopes of the grants that allowed this call
    const Scope* globalScope = nullptr;          // the table's scope for the whole service, if any
    // The transport that brought the call takes an opened file as its answer (Answer::file) and
    // reads it where the page is; otherwise a whole read answers its bytes.
    bool takesOpenFile = false;

    bool hasRawBody() const { return std::holds_alternative<Bytes>(body); }
    // The JSON body; an empty object when the page sent raw bytes.
    const nlohmann::json& args() const;
    const Bytes& rawBody() const { return std::get<Bytes>(body); }
    // The extra header `name` (lower case), or nullptr when the page sent none.
    const std::string* header(const std::string& name) const;
};

// A regular file opened for reading whose whole content is a call's answer. Closed when the last
// copy of its answer goes.
class OpenFile {
public:
    OpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }  // when it was opened

private:
    int fd_;
    std::uint64_t size_;
};

class Answer {
public:
    static Answer json(nlohmann::json value) { return Answer(Kind::json, std::move(value), {}, {}); }
    static Answer null() { return json(nullptr); }
    static Answer bytes(Bytes raw) { return Answer(Kind::bytes, {}, std::move(raw), {}); }
    static Answer error(std::string text) { return Answer(Kind::error, {}, {}, std::move(text)); }
    // Only for a Request that takesOpenFile.
    static Answer file(std::shared_ptr<const OpenFile> file) {
        Answer a(Kind::file, {}, {}, {});
        a.file_ = std::move(file);
        return a;
    }

    bool isError() const { return kind_ == Kind::error; }
    bool isBytes() const { return kind_ == Kind::bytes; }
    bool isFile() const { return kind_ == Kind::file; }
    const std::shared_ptr<const OpenFile>& file() const { return file_; }
    const nlohmann::json& value() const { return value_; }
    const Bytes& raw() const { return raw_; }
    Bytes& raw() { return raw_; }
    const std::string& errorText() const { return error_; }

private:
    enum class Kind { json, bytes, error, file };
    Answer(Kind k, nlohmann::json v, Bytes r, std::string e)
        : kind_(k), value_(std::move(v)), raw_(std::move(r)), error_(std::move(e)) {}
    Kind kind_;
    nlohmann::json value_;
    Bytes raw_;
    std::string error_;
    std::shared_ptr<const OpenFile> file_;
};

// Answers one call. Copies share the one answer: the first call wins, later ones are ignored.
class Responder {
public:
    using Sink = std::function<void(Answer)>;
    explicit Responder(Sink sink);
    void operator()(Answer answer) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Where a worker command takes a large raw body as it arrives (bridge/body_parts.h): its parts go
// straight to where the command wants them, and the call, once every byte is there, only finishes.
class BodySink {
public:
    virtual ~BodySink() = default;  // dropped unfinished (an abandoned body): leaves nothing behind

    // Takes `size` bytes at `offset` of the body: "" or the text the call fails with. Parts come
    // from several threads at once, each at places of its own.
    virtual std::string write(std::size_t offset, const std::uint8_t* bytes, std::size_t size) = 0;

    // Every byte has arrived: does the rest of the command's work and answers the call.
    virtual Answer finish() = 0;

    // The file that the body's bytes go into from its offset 0, for a transport that writes them
    // there itself and then calls finish(): its descriptor, or -1 where they must come through
    // write().
    virtual int descriptor() const { return -1; }
};

// How a body's bytes are to be held, decided when its first part arrives: a sink, or (no sink and
// no refusal) one buffer handed to the command whole, or the text the call is refused with.
struct BodyOpening {
    std::shared_ptr<BodySink> sink;
    std::string refusal;
};

struct Command {
    enum class Thread { worker, main };
    using WorkerHandler = std::function<Answer(const Request&)>;
    using MainHandler = std::function<void(Request, Responder)>;
    // Judges the call from its headers, grants and window (the Request has no body yet) and makes
    // the sink for its `total` bytes, or refuses the call before any byte is taken.
    using BodyOpener = std::function<BodyOpening(const Request&, std::size_t total)>;

    std::string name;
    Thread thread = Thread::worker;
    WorkerHandler onWorkerRun;
    MainHandler onMainRun;
    BodyOpener openBody;  // optional; a body in parts for a command without one is held whole

    static Command onWorker(std::string name, WorkerHandler h) {
        return Command{std::move(name), Thread::worker, std::move(h), {}, {}};
    }
    static Command onMainThread(std::string name, MainHandler h) {
        return Command{std::move(name), Thread::main, {}, std::move(h), {}};
    }
};

struct Service {
    std::string name;  // the "<service>" of "<service>:<command>"
    std::vector<Command> commands;
    std::string pageScript;  // injected at document start into every page; may be empty
};

}  // namespace pelmora
