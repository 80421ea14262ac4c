#include "shell/src/lib/transport/page_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "shell/src/lib/transport/page_channel_messages.h"
#include "shell/src/lib/transport/scheme_response.h"
#include "shell/src/lib/transport/schemes.h"

namespace pelmora {
namespace {

using namespace page_channel;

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

// Raw bytes as an opened file, the one way the extension takes bytes. No command answers bytes to
// a call that takes an opened file; one that did would still be answered right.
std::shared_ptr<const OpenFile> bytesAsFile(const Bytes& bytes) {
    const int fd = ::memfd_create("pelmora-answer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = std::make_shared<const OpenFile>(fd, bytes.size());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        written += static_cast<std::size_t>(n);
    }
    return file;
}

WebKitUserMessage* errorMessage(const std::string& text) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
    return webkit_user_message_new(kError, bytes);
}

// The reply to a call, made on the main thread.
WebKitUserMessage* replyFor(const Answer& answer, const std::shared_ptr<const OpenFile>& file) {
    if (answer.isError()) return errorMessage(answer.errorText());
    if (file) {
        // The list takes a duplicate of the descriptor; ours closes with the answer.
        GUnixFDList* fds = g_unix_fd_list_new();
        const bool added = g_unix_fd_list_append(fds, file->fd(), nullptr) >= 0;
        WebKitUserMessage* reply =
            added
                ? webkit_user_message_new_with_fd_list(kFile, g_variant_new("(t)", guint64{file->size()}), fds)
                : errorMessage("the answer's file could not be handed to the page: " + std::string(g_strerror(errno)));
        g_object_unref(fds);
        return reply;
    }
    if (answer.isBytes() || answer.isFile()) return errorMessage("the answer's bytes could not be handed to the page");
    return webkit_user_message_new(kJson, g_variant_new("(s)", answer.value().dump().c_str()));
}

gboolean takeMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    if (std::string_view(webkit_user_message_get_name(message)) != kCall) return FALSE;
    auto* taken = static_cast<std::pair<Dispatcher*, CallPage*>*>(data);
    Dispatcher& dispatcher = *taken->first;
    CallPage* page = taken->second;

    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kCallParameters))) {
        webkit_user_message_send_reply(message, errorMessage("malformed call on the page channel"));
        return TRUE;
    }
    const char *key = nullptr, *identifier = nullptr, *body = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &key, &identifier, &body);
    Call call;
    call.callKey = key;
    call.identifier = identifier;
    call.body.assign(body, body + std::strlen(body));
    call.windowLabel = page->windowLabel();
    call.window = page->window();
    // The view's own address, not anything the web process says, tells where the page came from.
    const char* uri = webkit_web_view_get_uri(view);
    const std::string origin = std::string(kAppOrigin) + "/";
    call.local = uri && std::string_view(uri).substr(0, origin.size()) == origin;
    call.takesOpenFile = true;
    if (!dispatcher.admits(call.callKey, call.identifier)) {
        page->holdUnanswered(message);
        return TRUE;
    }
    g_object_ref(message);
    dispatcher.dispatch(std::move(call), [message](Answer answer) {
        // A file or bytes are made ready here, on the thread that answered, never on the main one.
        std::shared_ptr<const OpenFile> file = answer.isFile() ? answer.file() : nullptr;
        if (answer.isBytes()) file = bytesAsFile(answer.raw());
        postToMain([message, answer = std::move(answer), file]() {
            webkit_user_message_send_reply(message, replyFor(answer, file));
            g_object_unref(message);
        });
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

void takePageChannelCalls(WebKitWebView* view, Dispatcher& dispatcher, CallPage* page) {
    g_signal_connect_data(
        view, "user-message-received", G_CALLBACK(takeMessage),
        new std::pair<Dispatcher*, CallPage*>(&dispatcher, page),
        [](gpointer data, GClosure*) { delete static_cast<std::pair<Dispatcher*, CallPage*>*>(data); },
        GConnectFlags{});
}

}  // namespace pelmora
