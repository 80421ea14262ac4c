#pragma once
// The bridge's transport: the page's calls arrive as POST requests of the call scheme, carrying the
// call key and the call's own headers (Pelmora-Header-<name>). A small body (every JSON call's) is
// read on the main thread at once, a larger one on a worker, and a large raw body arrives in parts
// (bridge/body_parts.h); the dispatcher then judges and runs the call. Every admitted call is
// answered once, on the main thread: JSON, raw bytes, or an error text with status 500.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/src/lib/bridge/body_parts.h"
#include "shell/src/lib/bridge/dispatcher.h"

namespace pelmora {

// What the transport keeps for the page of one window.
class CallPage {
public:
    CallPage(std::string windowLabel, GtkWindow* window);
    ~CallPage();
    CallPage(const CallPage&) = delete;
    CallPage& operator=(const CallPage&) = delete;

    // A new page load began: the calls held unanswered are let go, bodies under way forgotten.
    void clear();

    const std::string& windowLabel() const { return windowLabel_; }
    GtkWindow* window() const { return window_; }
    // Holds a call dropped for a wrong call key (a request or a message: a reference to it is
    // taken) unanswered until the page goes away.
    void holdUnanswered(gpointer call) { dropped_.push_back(g_object_ref(call)); }

private:
    friend void takeCall(Dispatcher& dispatcher, WebKitURISchemeRequest* request, CallPage* page);
    // takeCall's work. `handedOn` turns true where the request passes to the dispatcher, a worker or
    // the dropped calls, which answer it (or hold it) from then on.
    static void take(Dispatcher& dispatcher, WebKitURISchemeRequest* request, CallPage* page, bool& handedOn);
    std::string windowLabel_;
    GtkWindow* window_;
    // Calls dropped for a wrong call key: held unanswered until the page goes away.
    std::vector<gpointer> dropped_;
    // Large bodies of the page still arriving in parts; workers fill them.
    std::shared_ptr<BodyParts> parts_ = std::make_shared<BodyParts>();
};

// Takes one request of the call scheme from the view of `page` (null: no window of ours, refused).
// Throws nothing: a call that fails before it is handed on is answered with the reason.
void takeCall(Dispatcher& dispatcher, WebKitURISchemeRequest* request, CallPage* page);

}  // namespace pelmora
