// The page channel's end inside the web process, loaded by WebKit from the extensions folder
// beside the executable. It gives the app page one function that carries a call to the
// application as a user message and settles it with the answer. An answer that is an opened file
// is read here, on a thread of its own, into a staging array of the page, which the page copies
// into an array of its own; a raw body (a write's bytes) is written here, on a thread of its own,
// straight from the page's array into the file the application made for it, which the
// application then puts in place. Nothing of the bytes crosses between the processes or passes
// through the application's main thread.
//
// Only the happy road is taken here. A file whose size is not the one it was opened with (it
// changed meanwhile), a read or a write that fails makes the call `retry` through the call scheme,
// where the application does it whole and answers with the texts and bounds of the file service.

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/transport/page_channel_messages.h"
#include "shell/src/lib/transport/schemes.h"

namespace {

using namespace pelmora::page_channel;

WebKitWebProcessExtension* extension = nullptr;
// Loads of an app page's main frame so far: an answer for a call of an earlier one is dropped, as
// the call scheme's answers are after a reload.
unsigned pageLoad = 0;

struct PendingCall {
    unsigned load;
    guint64 pageId;
    JSCContext* context;
    JSCValue* resolve;
    JSCValue* reject;
    JSCValue* retry;
    JSCValue* bytes;  // a raw body's array, held until its bytes are written; or null

    PendingCall(guint64 page, JSCContext* c, JSCValue* res, JSCValue* rej, JSCValue* again, JSCValue* raw)
        : load(pageLoad),
          pageId(page),
          context(JSC_CONTEXT(g_object_ref(c))),
          resolve(JSC_VALUE(g_object_ref(res))),
          reject(JSC_VALUE(g_object_ref(rej))),
          retry(JSC_VALUE(g_object_ref(again))),
          bytes(raw ? JSC_VALUE(g_object_ref(raw)) : nullptr) {}
    ~PendingCall() {
        if (bytes) g_object_unref(bytes);
        g_object_unref(retry);
        g_object_unref(reject);
        g_object_unref(resolve);
        g_object_unref(context);
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    bool current() const { return load == pageLoad; }

    void settle(JSCValue* with, JSCValue* value) {
        JSCValue* result = value ? jsc_value_function_call(with, JSC_TYPE_VALUE, value, G_TYPE_NONE)
                                 : jsc_value_function_call(with, G_TYPE_NONE);
        if (result) g_object_unref(result);
    }
};

// An array of the page that a read's bytes are staged in. JavaScriptCore locks an array whose
// bytes the C API has handed out, and a locked array cannot be transferred to a worker, so the page
// takes each read out of its staging array as a copy of its own, while it is settled. A staging
// array is then kept for the next read of the page load: a new one for every read would be
// zero-filled and weigh on the collector each time.
struct Staging {
    JSCContext* context = nullptr;  // the page's, which holds the array
    JSCValue* array = nullptr;      // a Uint8Array of `capacity` bytes
    std::uint8_t* bytes = nullptr;
    std::uint64_t capacity = 0;
};

// At most this many staging arrays are kept between reads, and none larger than kStagingBytes (a
// read of a larger file has an array for itself alone), so the web process holds at most a few
// image files' worth for them.
constexpr std::size_t kKeptStagings = 2;
constexpr std::uint64_t kStagingBytes = std::uint64_t{16} << 20;
// Capacities are rounded up to this, so that files of about the same size share an array.
constexpr std::uint64_t kStagingStep = std::uint64_t{1} << 20;

std::vector<Staging> keptStagings;  // of the current page load

void letGo(Staging& staging) {
    if (staging.array) g_object_unref(staging.array);
    staging = {};
}

// A staging array for `size` bytes: a kept one that is large enough, or a new one (nullptr
// bytes when the page could not make it).
Staging stagingFor(JSCContext* context, std::uint64_t size) {
    for (auto it = keptStagings.begin(); it != keptStagings.end(); ++it) {
        if (it->context == context && it->capacity >= size) {
            Staging found = *it;
            keptStagings.erase(it);
            return found;
        }
    }
    const std::uint64_t capacity =
        size <= kStagingBytes ? std::max(kStagingStep, (size + kStagingStep - 1) / kStagingStep * kStagingStep) : size;
    Staging made;
    made.context = context;
    made.array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, capacity);
    gsize length = 0;
    made.bytes = made.array && jsc_value_is_typed_array(made.array)
                     ? static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(made.array, &length))
                     : nullptr;
    if (length != capacity || made.bytes == nullptr) {
        jsc_context_clear_exception(context);
        letGo(made);
    } else {
        made.capacity = capacity;
    }
    return made;
}

// Keeps `staging` for a later read of the same page load, in place of the smallest kept one when
// enough are kept already.
void keep(Staging staging, bool current) {
    if (!current || staging.capacity > kStagingBytes) return letGo(staging);
    keptStagings.push_back(staging);
    if (keptStagings.size() <= kKeptStagings) return;
    auto smallest = std::min_element(keptStagings.begin(), keptStagings.end(),
                                     [](const Staging& a, const Staging& b) { return a.capacity < b.capacity; });
    letGo(*smallest);
    keptStagings.erase(smallest);
}

// A file answer being read into its staging array.
struct Reading {
    PendingCall* call;
    int fd;
    Staging staging;
    std::uint64_t size;
};

// Whether the file holds exactly `size` bytes and all of them are now in `into`.
bool readExactly(int fd, std::uint8_t* into, std::uint64_t size) {
    std::uint64_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::pread(fd, into + filled, size - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<std::uint64_t>(n);
    }
    std::uint8_t beyond;
    for (;;) {
        const ssize_t n = ::pread(fd, &beyond, 1, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) continue;
        return n == 0;
    }
}

void readOnThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* r = static_cast<Reading*>(data);
    g_task_return_boolean(task, readExactly(r->fd, r->staging.bytes, r->size));
}

// The page is settled with a view of the read's bytes in the staging array, which it copies out
// before its function returns; the array is then free for the next read.
void read(GObject*, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Reading*>(data);
    const bool whole = g_task_propagate_boolean(G_TASK(result), nullptr);
    ::close(r->fd);
    PendingCall* call = r->call;
    if (call->current() && !whole) call->settle(call->retry, nullptr);
    if (call->current() && whole) {
        JSCValue* buffer = jsc_value_typed_array_get_buffer(r->staging.array);
        JSCValue* view = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, r->size);
        call->settle(call->resolve, view);
        g_object_unref(view);
        g_object_unref(buffer);
    }
    keep(r->staging, call->current());
    delete call;
    delete r;
}

// A raw body being written into its file.
struct Writing {
    PendingCall* call;
    int fd;
    guint64 id;
    const std::uint8_t* from;
    std::uint64_t size;
};

// Written in pieces, the disk starting on each while the next is copied, so that the flush before
// the file takes its name has little left to do.
constexpr std::uint64_t kPieceBytes = std::uint64_t{8} << 20;

bool writeAll(int fd, const std::uint8_t* from, std::uint64_t size) {
    std::uint64_t written = 0;
    while (written < size) {
        const std::uint64_t piece = std::min(kPieceBytes, size - written);
        const ssize_t n = ::pwrite(fd, from + written, piece, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ::sync_file_range(fd, static_cast<off_t>(written), n, SYNC_FILE_RANGE_WRITE);
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

void writeOnThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* w = static_cast<Writing*>(data);
    g_task_return_boolean(task, writeAll(w->fd, w->from, w->size));
}

void answered(GObject* source, GAsyncResult* result, gpointer data);

// The application puts the file in place (or, when not every byte got there, lets it go and
// tells the call to retry) and answers the call.
void written(GObject*, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<Writing*>(data);
    const bool whole = g_task_propagate_boolean(G_TASK(result), nullptr);
    ::close(w->fd);
    PendingCall* call = w->call;
    WebKitWebPage* page = webkit_web_process_extension_get_page(extension, call->pageId);
    if (page && call->current()) {
        g_object_unref(call->bytes);
        call->bytes = nullptr;
        WebKitUserMessage* message = webkit_user_message_new(kWritten, g_variant_new(kWrittenParameters, w->id, whole));
        webkit_web_page_send_message_to_view(page, message, nullptr, answered, call);
    } else {
        delete call;
    }
    delete w;
}

// The one descriptor a shell answer hands over, or -1.
int handedDescriptor(WebKitUserMessage* answer) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(answer);
    return fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
}

// Hands the call back to the page to be made over the call scheme, which answers it with the file
// service's own texts; the call is over here.
void retryOnScheme(PendingCall* call) {
    call->settle(call->retry, nullptr);
    delete call;
}

void startWriting(PendingCall* call, WebKitUserMessage* answer) {
    guint64 id = 0;
    g_variant_get(webkit_user_message_get_parameters(answer), "(t)", &id);
    const int fd = handedDescriptor(answer);
    gsize size = 0;
    const auto* from =
        call->bytes ? static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(call->bytes, &size)) : nullptr;
    size = call->bytes ? jsc_value_typed_array_get_size(call->bytes) : 0;
    if (fd < 0 || !from) {
        if (fd >= 0) ::close(fd);
        retryOnScheme(call);
        return;
    }
    auto* w = new Writing{call, fd, id, from, size};
    GTask* task = g_task_new(nullptr, nullptr, written, w);
    g_task_set_task_data(task, w, nullptr);
    g_task_run_in_thread(task, writeOnThread);
    g_object_unref(task);
}

void startReading(PendingCall* call, WebKitUserMessage* answer) {
    guint64 size = 0;
    g_variant_get(webkit_user_message_get_parameters(answer), "(t)", &size);
    const int fd = handedDescriptor(answer);
    if (fd < 0) {
        retryOnScheme(call);
        return;
    }
    // An array the page could not make (a file too large for the web process's memory) is never
    // written into: the call scheme reads it instead and answers with its own text.
    Staging staging = stagingFor(call->context, size);
    if (!staging.bytes) {
        ::close(fd);
        retryOnScheme(call);
        return;
    }
    auto* r = new Reading{call, fd, staging, size};
    GTask* task = g_task_new(nullptr, nullptr, read, r);
    g_task_set_task_data(task, r, nullptr);
    g_task_run_in_thread(task, readOnThread);
    g_object_unref(task);
}

void answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    if (!answer || !call->current()) {
        // No answer (a dropped call, the view gone) or one for a page load that is over.
        if (answer) g_object_unref(answer);
        delete call;
        return;
    }
    const std::string_view name = webkit_user_message_get_name(answer);
    GVariant* parameters = webkit_user_message_get_parameters(answer);
    if (name == kFile || name == kBodyFile) {
        if (name == kFile)
            startReading(call, answer);
        else
            startWriting(call, answer);
        g_object_unref(answer);
        return;
    }
    if (name == kRetry) {
        call->settle(call->retry, nullptr);
    } else if (name == kJson) {
        const char* text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        JSCValue* value = jsc_value_new_from_json(call->context, text);
        call->settle(call->resolve, value);
        if (value) g_object_unref(value);
    } else {
        gsize size = 0;
        const void* bytes = parameters ? g_variant_get_fixed_array(parameters, &size, 1) : nullptr;
        GBytes* text = g_bytes_new(bytes, size);
        JSCValue* value = jsc_value_new_string_from_bytes(call->context, text);
        g_bytes_unref(text);
        call->settle(call->reject, value);
        g_object_unref(value);
    }
    g_object_unref(answer);
    delete call;
}

// The page's function: (callKey, identifier, bodyJson, headersJson, bytes or null, resolve, reject,
// retry). The page leaves a raw body's bytes as they are until the call is settled.
void callFromPage(JSCValue* key, JSCValue* identifier, JSCValue* body, JSCValue* headers, JSCValue* bytes,
                  JSCValue* resolve, JSCValue* reject, JSCValue* retry, gpointer pageId) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(extension, GPOINTER_TO_SIZE(pageId));
    if (!page) return;
    const bool raw = jsc_value_is_typed_array(bytes);
    char* k = jsc_value_to_string(key);
    char* id = jsc_value_to_string(identifier);
    char* b = jsc_value_to_string(body);
    char* h = jsc_value_to_string(headers);
    const guint64 size = raw ? jsc_value_typed_array_get_size(bytes) : 0;
    WebKitUserMessage* message = webkit_user_message_new(kCall, g_variant_new(kCallParameters, k, id, b, h, raw, size));
    g_free(h);
    g_free(b);
    g_free(id);
    g_free(k);
    auto* call = new PendingCall(webkit_web_page_get_id(page), jsc_value_get_context(key), resolve, reject, retry,
                                 raw ? bytes : nullptr);
    webkit_web_page_send_message_to_view(page, message, nullptr, answered, call);
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    ++pageLoad;
    for (Staging& staging : keptStagings) letGo(staging);
    keptStagings.clear();
    const char* uri = webkit_frame_get_uri(frame);
    const std::string_view origin = pelmora::kAppOrigin;
    if (!uri || std::string_view(uri).substr(0, origin.size() + 1) != std::string(origin) + "/") return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, kPageFunction, G_CALLBACK(callFromPage),
                                                GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 8,
                                                JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                                JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* window = jsc_context_get_global_object(context);
    jsc_value_object_set_property(window, kPageFunction, function);
    g_object_unref(window);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* loaded) {
    extension = loaded;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared),
                     nullptr);
}
