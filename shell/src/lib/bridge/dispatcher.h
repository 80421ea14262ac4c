#pragma once
// The native end of the bridge: takes one call as the transport delivered it, checks its call key
// and its grant, finds the command and runs it on the right thread. See service.h for the story.

#include <functional>
#include <map>
#include <string>

#include "shell/src/lib/bridge/capability_table.h"
#include "shell/src/lib/bridge/service.h"
#include "shell/src/lib/bridge/worker_pool.h"

namespace pelmora {

// One call as it arrives, before anything about it is trusted.
struct Call {
    std::string callKey;
    std::string identifier;  // "<service>:<command>"
    Bytes body;
    bool bodyIsJson = true;                      // false: the page sent a byte array as the body
    std::map<std::string, std::string> headers;  // extra headers, names in lower case
    std::string windowLabel;
    GtkWindow* window = nullptr;
    bool local = true;           // the page came from the app scheme
    bool takesOpenFile = false;  // see Request::takesOpenFile
};

class Dispatcher {
public:
    using PostToMain = std::function<void(std::function<void()>)>;
    using Log = std::function<void(const std::string& line)>;

    // `postToMain` runs a task on the GTK main thread; `log` writes one line to standard error.
    Dispatcher(std::string callKey, const CapabilityTable& table, std::vector<Service> services, PostToMain postToMain,
               Log log, unsigned workers = 0);

    // Answers through `reply` exactly once, from any thread, unless the call key is wrong: then the
    // call is dropped, one line is logged and false is returned.
    bool dispatch(Call call, Responder::Sink reply);

    // Whether `callKey` is this launch's, in constant time; a wrong one is logged. The transport asks
    // before it reads a body, so that a call it will drop costs nothing more.
    bool admits(const std::string& callKey, const std::string& identifier);

    // How the body of `call` (its headers only), `total` bytes arriving in parts, is to be held: the
    // sink of its command, nothing (held whole, for a command without one), or the refusal the call
    // would get from dispatch, with the same texts. The transport asks when the body's first part
    // arrives, on a worker; the call key was checked already.
    BodyOpening openBody(const Call& call, std::size_t total);

    // Answers the call whose body went to `sink`, every byte of it there, through `reply`, on the
    // calling thread (a worker).
    void finishBody(BodySink& sink, Responder::Sink reply);

    // Runs `task` on the bridge's worker threads: the transport reads large bodies there, away from
    // the GTK main thread.
    void runOnWorker(std::function<void()> task) { pool_.submit(std::move(task)); }

    const std::vector<Service>& services() const { return services_; }
    unsigned workerCount() const { return pool_.size(); }

private:
    const Command* findCommand(const Service& service, const std::string& name) const;
    // The command `call` names once its grant, service and command are found, with `request` made
    // ready but for its body; null with `refusal` set otherwise.
    const Command* route(const Call& call, Request& request, std::string& refusal) const;

    const std::string callKey_;
    const CapabilityTable& table_;
    const std::vector<Service> services_;
    PostToMain postToMain_;
    Log log_;
    WorkerPool pool_;  // last: its threads stop before the rest goes
};

}  // namespace pelmora
