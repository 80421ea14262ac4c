/*
 * Carries a call from the transport to a command. dispatch checks the call key, routes the
 * identifier through the capability table and the service list, and turns the body into JSON or
 * raw bytes. It then runs the command through postToMain or on the worker pool. Every answer
 * passes through a Responder, so the page gets one answer. openBody and finishBody split the same
 * work for bodies that arrive in parts: openBody routes and asks the command for a sink, and
 * finishBody answers once the sink holds every byte.
 */
#include "shell/src/lib/bridge/dispatcher.h"

#include <unistd.h>

#include <atomic>
#include <exception>

namespace pelmora {
namespace {

// Constant time in the key's length, so timing says nothing about how much of a guess was right.
bool sameKey(const std::string& a, const std::string& b) {
    // A length mismatch marks a difference up front, but the loop still runs over all of `a`.
    // Bytes are OR-ed together with no early exit, and positions beyond `b` compare against 0.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff = static_cast<unsigned char>(diff | (a[i] ^ (i < b.size() ? b[i] : 0)));
    return diff == 0;
}

Answer guarded(const Command::WorkerHandler& handler, const Request& request) {
    try {
        // Only std::exception becomes an error answer. Anything else escapes to the pool, and the
        // Responder copy, dropped unanswered, then answers "command ended without an answer".
        return handler(request);
    } catch (const std::exception& e) {
        return Answer::error(e.what());
    }
}

}  // namespace

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

const nlohmann::json& Request::args() const {
    // A function-local static gives a reference to return for raw bodies; its initialisation is
    // thread-safe.
    static const nlohmann::json empty = nlohmann::json::object();
    if (auto* value = std::get_if<nlohmann::json>(&body)) return *value;
    return empty;
}

const std::string* Request::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? nullptr : &it->second;
}

struct Responder::State {
    Sink sink;
    // Shared by every copy; exchange lets exactly one caller, on any thread, deliver an answer.
    std::atomic<bool> answered{false};
    ~State() {
        // Runs when the last copy goes. If nothing was answered, the page still gets an error.
        if (answered.exchange(true)) return;
        // A destructor lets nothing out: an answer that cannot even be posted is lost, not thrown.
        try {
            sink(Answer::error("command ended without an answer"));
        } catch (...) {
        }
    }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::operator()(Answer answer) const {
    if (!state_->answered.exchange(true)) state_->sink(std::move(answer));
}

Dispatcher::Dispatcher(std::string callKey, const CapabilityTable& table, std::vector<Service> services,
                       PostToMain postToMain, Log log, unsigned workers)
    : callKey_(std::move(callKey)),
      table_(table),
      services_(std::move(services)),
      postToMain_(std::move(postToMain)),
      log_(std::move(log)),
      pool_(workers) {}

const Command* Dispatcher::findCommand(const Service& service, const std::string& name) const {
    for (const auto& command : service.commands)
        if (command.name == name) return &command;
    return nullptr;
}

bool Dispatcher::admits(const std::string& callKey, const std::string& identifier) {
    // Only the identifier is logged, never the key that was presented.
    if (sameKey(callKey, callKey_)) return true;
    log_("pelmora: dropped a call to \"" + identifier + "\" that carried a wrong call key");
    return false;
}

const Command* Dispatcher::route(const Call& call, Request& request, std::string& refusal) const {
    // The grant is checked before the service is looked up, so an ungranted call to an unknown
    // service gets the ACL text, not "plugin not found".
    auto permission = checkCall(table_, call.identifier, call.windowLabel, call.local);
    if (!permission) {
        refusal = notAllowedText(call.identifier);
        return nullptr;
    }
    // Splits at the last colon: "a:b:c" gives service "a:b" and command "c".
    const auto colon = call.identifier.rfind(':');
    const std::string serviceName = call.identifier.substr(0, colon);
    const std::string commandName = call.identifier.substr(colon + 1);

    const Service* service = nullptr;
    // No break here, so when two services share a name, the one registered last serves the call.
    for (const auto& s : services_)
        if (s.name == serviceName) service = &s;
    if (!service) {
        refusal = "plugin " + serviceName + " not found";
        return nullptr;
    }
    const Command* command = findCommand(*service, commandName);
    if (!command) {
        refusal = "Command " + commandName + " not found";
        return nullptr;
    }
    request.command = commandName;
    request.headers = call.headers;
    request.windowLabel = call.windowLabel;
    request.window = call.window;
    // These pointers refer into table_, which is held by reference, so the table must outlive the
    // dispatcher.
    request.scopes = std::move(permission->scopes);
    request.globalScope = permission->globalScope;
    request.takesOpenFile = call.takesOpenFile;
    return command;
}

bool Dispatcher::dispatch(Call call, Responder::Sink reply) {
    if (!admits(call.callKey, call.identifier)) return false;
    // Made only after the key is admitted, so a dropped call never touches `reply`.
    Responder respond(std::move(reply));

    Request request;
    std::string refusal;
    const Command* command = route(call, request, refusal);
    if (!command) {
        respond(Answer::error(refusal));
        return true;
    }
    if (call.bodyIsJson) {
        // An empty JSON body counts as {}.
        if (call.body.empty()) {
            request.body = nlohmann::json::object();
        } else {
            auto parsed = nlohmann::json::parse(call.body.begin(), call.body.end(), nullptr, false);
            if (parsed.is_discarded()) {
                respond(Answer::error("invalid call to " + call.identifier + ": the body is not valid JSON"));
                return true;
            }
            request.body = std::move(parsed);
        }
    } else {
        request.body = std::move(call.body);
    }

    if (command->thread == Command::Thread::main) {
        // The lambda's copy of `respond` shares state with the one the handler gets, so an answer
        // given before a throw wins and the catch's answer is ignored.
        postToMain_([handler = command->onMainRun, request = std::move(request), respond]() mutable {
            try {
                handler(std::move(request), respond);
            } catch (const std::exception& e) {
                respond(Answer::error(e.what()));
            } catch (...) {
                respond(Answer::error("the command failed"));
            }
        });
    } else {
        pool_.submit([handler = command->onWorkerRun, request = std::move(request), respond] {
            respond(guarded(handler, request));
        });
    }
    return true;
}

BodyOpening Dispatcher::openBody(const Call& call, std::size_t total) {
    Request request;
    std::string refusal;
    const Command* command = route(call, request, refusal);
    if (!command) return {nullptr, refusal};
    // A sink takes raw bytes; a JSON body is parsed whole.
    if (!command->openBody || call.bodyIsJson) return {};
    // With an empty byte body, hasRawBody() is true and args() gives {} while the opener judges
    // the call.
    request.body = Bytes();
    try {
        return command->openBody(request, total);
    } catch (const std::exception& e) {
        return {nullptr, e.what()};
    }
}

void Dispatcher::finishBody(BodySink& sink, Responder::Sink reply) {
    Responder respond(std::move(reply));
    try {
        // If finish() throws, the same Responder answers with its text instead.
        respond(sink.finish());
    } catch (const std::exception& e) {
        respond(Answer::error(e.what()));
    }
}

}  // namespace pelmora
