#include "shell/src/lib/transport/page_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "shell/src/lib/ascii_text.h"
#include "shell/src/lib/app/failure.h"
#include "shell/src/lib/transport/page_channel_messages.h"
#include "shell/src/lib/transport/read_channel.h"
#include "shell/src/lib/transport/read_channel_frames.h"
#include "shell/src/lib/transport/scheme_response.h"
#include "shell/src/lib/transport/schemes.h"

namespace pelmora {
namespace {

using namespace page_channel;

// What the channel keeps for the page of one view. Touched on the main thread only.
struct ChannelPage {
    Dispatcher* dispatcher;
    CallPage* page;
    // Loads of the view's page so far: a body file made for an earlier one is let go.
    unsigned load = 0;
    // The files that raw bodies are being written into by the web process, by id.
    std::map<guint64, std::shared_ptr<BodySink>> bodies;
    guint64 lastBody = 0;
    // The page the read channel's calls come from, and the channel, once the extension asked.
    bool readChannel = true;
    std::shared_ptr<ChannelOrigin> origin = std::make_shared<ChannelOrigin>();
    std::unique_ptr<ReadChannel> reads;

    // Lets go of bodies on a worker: a file of tens of megabytes takes a while to free.
    void letGo(std::map<guint64, std::shared_ptr<BodySink>> gone) {
        if (!gone.empty()) dispatcher->runOnWorker([gone = std::move(gone)] {});
    }
};

using Shared = std::shared_ptr<ChannelPage>;

// The folder of the running executable, or "" when it cannot be told.
std::string executableFolder() {
    char* target = g_file_read_link("/proc/self/exe", nullptr);
    if (!target) return "";
    char* folder = g_path_get_dirname(target);
    std::string found = folder;
    g_free(folder);
    g_free(target);
    return found;
}

WebKitUserMessage* errorMessage(const std::string& text) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
    return webkit_user_message_new(kError, bytes);
}

// A message carrying `fd` (a duplicate of it: ours stays with its owner) as its first descriptor.
WebKitUserMessage* withFile(const char* name, GVariant* parameters, int fd) {
    GUnixFDList* fds = g_unix_fd_list_new();
    WebKitUserMessage* message = nullptr;
    if (g_unix_fd_list_append(fds, fd, nullptr) >= 0) {
        message = webkit_user_message_new_with_fd_list(name, parameters, fds);
    } else {
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        message = errorMessage("the file could not be handed to the page: " + std::string(g_strerror(errno)));
    }
    g_object_unref(fds);
    return message;
}

// The view's own address, not anything the web process says, tells where the page came from.
bool showsAppPage(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string origin = std::string(kAppOrigin) + "/";
    return uri && std::string_view(uri).substr(0, origin.size()) == origin;
}

// The reply to a call, made on the main thread.
WebKitUserMessage* replyFor(const Answer& answer, const std::shared_ptr<const OpenFile>& file) {
    if (answer.isError()) return errorMessage(answer.errorText());
    if (file) return withFile(kFile, g_variant_new("(t)", guint64{file->size()}), file->fd());
    if (answer.isBytes() || answer.isFile()) return errorMessage("the answer's bytes could not be handed to the page");
    return webkit_user_message_new(kJson, g_variant_new("(s)", answer.value().dump().c_str()));
}

void reply(WebKitUserMessage* message, WebKitUserMessage* answer) {
    webkit_user_message_send_reply(message, answer);
    g_object_unref(message);
}

// Answers `message` with the call's answer, on the main thread, whichever thread it comes from.
Responder::Sink answerTo(WebKitUserMessage* message) {
    return [message](Answer answer) {
        // A file or bytes are made ready here, on the thread that answered, never on the main one.
        std::shared_ptr<const OpenFile> file = answer.isFile() ? answer.file() : nullptr;
        if (answer.isBytes()) file = bytesAsFile(answer.raw());
        postToMain([message, answer = std::move(answer), file] { reply(message, replyFor(answer, file)); });
    };
}

// A raw body: judged as the call would be, on a worker (the judging walks the path and makes the
// new file), and answered with the file its bytes go into, or with the refusal.
void openBody(const Shared& channel, Call call, std::size_t size, WebKitUserMessage* message) {
    const unsigned load = channel->load;
    channel->dispatcher->runOnWorker([channel, call = std::move(call), size, message, load] {
        BodyOpening opening = size == 0 ? BodyOpening{} : channel->dispatcher->openBody(call, size);
        postToMain([channel, opening = std::move(opening), message, load]() mutable {
            if (!opening.refusal.empty()) return reply(message, errorMessage(opening.refusal));
            // No sink of a file of its own (an append keeps what the file holds ahead of the bytes),
            // or a page load that is over: the call goes the call scheme's way.
            const int fd = opening.sink ? opening.sink->descriptor() : -1;
            if (fd < 0 || load != channel->load) {
                channel->letGo({{0, std::move(opening.sink)}});
                return reply(message, webkit_user_message_new(kRetry, nullptr));
            }
            const guint64 id = ++channel->lastBody;
            channel->bodies[id] = std::move(opening.sink);
            reply(message, withFile(kBodyFile, g_variant_new("(t)", id), fd));
        });
    });
}

// `handedOn` turns true where the message passes to a worker, the dispatcher or the dropped calls,
// which answer it (or hold it) from then on.
void takeCall(const Shared& channel, WebKitWebView* view, WebKitUserMessage* message, bool& handedOn) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kCallParameters))) {
        webkit_user_message_send_reply(message, errorMessage("malformed call on the page channel"));
        return;
    }
    const char *key = nullptr, *identifier = nullptr, *body = nullptr, *headers = nullptr;
    gboolean raw = FALSE;
    guint64 size = 0;
    g_variant_get(parameters, "(&s&s&s&sbt)", &key, &identifier, &body, &headers, &raw, &size);
    Call call;
    call.callKey = key;
    call.identifier = identifier;
    call.bodyIsJson = !raw;
    if (!raw) call.body.assign(body, body + std::strlen(body));
    const auto names = nlohmann::json::parse(headers, nullptr, false);
    if (names.is_object()) {
        for (const auto& [name, value] : names.items())
            if (value.is_string()) call.headers[asciiLower(name)] = value.get<std::string>();
    }
    call.windowLabel = channel->page->windowLabel();
    call.window = channel->page->window();
    call.local = showsAppPage(view);
    call.takesOpenFile = true;
    if (!channel->dispatcher->admits(call.callKey, call.identifier)) {
        handedOn = true;
        channel->page->holdUnanswered(message);
        return;
    }
    g_object_ref(message);
    handedOn = true;
    if (raw) return openBody(channel, std::move(call), static_cast<std::size_t>(size), message);
    channel->dispatcher->dispatch(std::move(call), answerTo(message));
}

// The web process wrote a raw body into its file: the call is finished, on a worker (the file is
// flushed to disk and put in place); or, when not every byte got there, the file is let go and
// the call goes the call scheme's way.
void takeWritten(const Shared& channel, WebKitUserMessage* message, bool& handedOn) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    guint64 id = 0;
    gboolean whole = FALSE;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kWrittenParameters)))
        g_variant_get(parameters, kWrittenParameters, &id, &whole);
    auto found = channel->bodies.find(id);
    if (found == channel->bodies.end()) {
        webkit_user_message_send_reply(message, errorMessage("the call's body was let go with its page"));
        return;
    }
    std::shared_ptr<BodySink> sink = std::move(found->second);
    channel->bodies.erase(found);
    handedOn = true;
    if (!whole) {
        channel->letGo({{id, std::move(sink)}});
        webkit_user_message_send_reply(message, webkit_user_message_new(kRetry, nullptr));
        return;
    }
    g_object_ref(message);
    channel->dispatcher->runOnWorker(
        [channel, sink, message] { channel->dispatcher->finishBody(*sink, answerTo(message)); });
}

// The extension asks for the read channel with the call key, which only the page's own calls
// carry: the reply hands it the web process's end of a new socket pair, whose other end a thread
// of ours serves. A new channel replaces the view's one before (a web process started anew asks
// again).
void takeReadChannelRequest(const Shared& channel, WebKitWebView* view, WebKitUserMessage* message, bool& handedOn) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(read_channel::kOpenParameters))) {
        webkit_user_message_send_reply(message, errorMessage("malformed call on the page channel"));
        return;
    }
    const char* key = nullptr;
    g_variant_get(parameters, "(&s)", &key);
    if (!channel->dispatcher->admits(key, read_channel::kOpen)) {
        handedOn = true;
        channel->page->holdUnanswered(message);
        return;
    }
    if (!channel->readChannel) {
        webkit_user_message_send_reply(message, errorMessage("no read channel for this view"));
        return;
    }
    if (!showsAppPage(view)) {
        webkit_user_message_send_reply(message, errorMessage("the read channel is only for the application's page"));
        return;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        webkit_user_message_send_reply(message, errorMessage("no read channel: " + std::string(g_strerror(errno))));
        return;
    }
    channel->origin->local = true;
    channel->reads.reset();
    channel->reads = std::make_unique<ReadChannel>(*channel->dispatcher, ends[0], channel->origin);
    WebKitUserMessage* reply = withFile(read_channel::kOpened, nullptr, ends[1]);
    ::close(ends[1]);
    webkit_user_message_send_reply(message, reply);
}

gboolean takeMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    const Shared& channel = *static_cast<Shared*>(data);
    const std::string_view name = webkit_user_message_get_name(message);
    if (name != kCall && name != kWritten && name != read_channel::kOpen) return FALSE;
    // No exception leaves the callback: a call that fails before it is handed on is answered with
    // the reason.
    bool handedOn = false;
    withinCallback("taking a call of the page channel", [&] {
        try {
            if (name == kCall)
                takeCall(channel, view, message, handedOn);
            else if (name == kWritten)
                takeWritten(channel, message, handedOn);
            else
                takeReadChannelRequest(channel, view, message, handedOn);
        } catch (const std::exception& e) {
            if (!handedOn) webkit_user_message_send_reply(message, errorMessage(e.what()));
            handedOn = true;
        }
    });
    return TRUE;
}

}  // namespace

void openPageChannel(WebKitWebContext* web) {
    const std::string folder = executableFolder();
    if (folder.empty()) return;
    const std::string extensions = folder + "/" + kExtensionsFolder;
    if (g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR))
        webkit_web_context_set_web_process_extensions_directory(web, extensions.c_str());
}

void takePageChannelCalls(WebKitWebView* view, Dispatcher& dispatcher, CallPage* page, bool readChannel) {
    auto* channel = new Shared(std::make_shared<ChannelPage>());
    (*channel)->dispatcher = &dispatcher;
    (*channel)->readChannel = readChannel;
    (*channel)->page = page;
    (*channel)->origin->windowLabel = page->windowLabel();
    (*channel)->origin->window = page->window();
    const auto forget = [](gpointer data, GClosure*) { delete static_cast<Shared*>(data); };
    g_signal_connect_data(view, "user-message-received", G_CALLBACK(takeMessage), channel, forget, GConnectFlags{});
    // A new page load: the bodies of the page before are abandoned, which leaves nothing behind.
    g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                              if (event != WEBKIT_LOAD_STARTED) return;
                              ChannelPage& c = **static_cast<Shared*>(data);
                              ++c.load;
                              withinCallback("letting the page channel's bodies go", [&] {
                                  c.letGo(std::move(c.bodies));
                                  c.bodies.clear();
                              });
                          }),
                          new Shared(*channel), forget, GConnectFlags{});
    // The read channel's calls are judged by what the view shows at the time.
    g_signal_connect_data(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* shown, GParamSpec*, gpointer data) {
                              (*static_cast<Shared*>(data))->origin->local = showsAppPage(shown);
                          }),
                          new Shared(*channel), forget, GConnectFlags{});
}

}  // namespace pelmora
