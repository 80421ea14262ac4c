// The page channel's end inside the web process, loaded by WebKit from the extensions folder
// beside the executable. It gives the app page one function that carries a call to the
// application and settles it with the answer: a read over the read channel, a socket to a thread
// of the application (transport/read_channel.h) that the page's first read asks its view for; any
// other call, and a read while there is no channel, as a user message of the view, which the GTK
// main thread takes. An answer that is an opened file is read here, on a thread of its own, and
// copied into a new array of the page, one the page may transfer to a worker; a raw body (a
// write's bytes) is written here, on a thread of its own, straight from the page's array into the
// file the application made for it, which the application then puts in place. Nothing of the
// bytes crosses between the processes or passes through the application's main thread.
//
// Only the happy road is taken here. A file whose size is not the one it was opened with (it
// changed meanwhile), a read or a write that fails makes the call `retry` through the call scheme,
// where the application does it whole and answers with the texts and bounds of the file service.

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/transport/page_channel_messages.h"
#include "shell/src/lib/transport/read_channel_frames.h"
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

// Runs `work` on a GLib worker thread with `job` as its task data; `done` then gets the task, with
// `job`, back on this thread.
void runOnThread(gpointer job, GTaskThreadFunc work, GAsyncReadyCallback done) {
    GTask* task = g_task_new(nullptr, nullptr, done, job);
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, work);
    g_object_unref(task);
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
    runOnThread(w, writeOnThread, written);
}

// A file is read into a staging array of our own, a piece at a time on a thread, and each piece is
// then copied into the page's array by JavaScript: asking JavaScriptCore for an array's bytes locks
// that array for good, and a locked array cannot be transferred to a worker, which is where the
// page sends what it reads. The staging arrays are never seen by the page, so they can be used
// again, read after read: their memory stays mapped, and the page's array is the one fresh memory
// a read touches.
constexpr std::uint64_t kStagingBytes = std::uint64_t{4} << 20;
// Staging arrays kept for the next reads; the reads beyond them (eight at once) let theirs go.
constexpr std::size_t kIdleStagings = 4;

struct Staging {
    JSCValue* array = nullptr;
    JSCValue* buffer = nullptr;
    std::uint8_t* bytes = nullptr;
};

void letGo(Staging& staging) {
    if (staging.buffer) g_object_unref(staging.buffer);
    if (staging.array) g_object_unref(staging.array);
    staging = {};
}

// What the reads of an app page's present load share.
struct PageReads {
    unsigned load = 0;
    JSCContext* context = nullptr;  // the load's, held by the functions below
    // The page's functions as they were before any script of the load ran, so that nothing the page
    // defines ever sees a staging array. (length) => a new Uint8Array, made by JavaScript rather
    // than the C API: an array the C API makes comes with an ArrayBuffer of its own, whose memory
    // the collector gives back only now and then (each read's array was all fresh memory, read
    // after read), where a plain array's memory serves the next reads soon after the page lets go
    // of it. Beyond 4 MiB the array lies on a resizable ArrayBuffer as long as the file, whose
    // memory is reserved for it alone: a plain array's is zeroed whole before it is handed out,
    // and once the system has taken back memory that earlier large reads gave back, that zeroing
    // took a fault for every 4 KiB page, in one task (200-600 ms for 60 MB). Reserved memory is
    // zero until first touched, a piece at a time as the pieces are copied in.
    JSCValue* makeArray = nullptr;
    // (into, from, at) => into.set(from, at)
    JSCValue* copyInto = nullptr;
    std::vector<Staging> idle;
};

// The read channel of a page (the application's transport/read_channel.h): asked for with the
// call key by the page's first read, and from then on the way every read goes, unless its call
// does not fit a frame or the socket is full; the reads before it arrives take the messages.
struct ReadChannel {
    int fd = -1;
    guint watch = 0;
    unsigned askedAt = 0;  // the page load that asked last: one asking a load
    guint64 lastId = 0;
    std::map<guint64, PendingCall*> pending;
};

// What the extension keeps of a page, until the page goes.
struct PageState {
    PageReads reads;
    ReadChannel channel;
};

// By page id. Touched on the main thread only, as every JavaScript value is.
std::map<guint64, PageState> pages;

void pageGone(gpointer pageId, GObject*);

// The state of `page`, made when it is first needed and dropped when the page goes.
PageState& stateOf(WebKitWebPage* page) {
    const guint64 pageId = webkit_web_page_get_id(page);
    auto [found, added] = pages.try_emplace(pageId);
    if (added) g_object_weak_ref(G_OBJECT(page), pageGone, GSIZE_TO_POINTER(pageId));
    return found->second;
}

void forgetReads(PageReads& reads) {
    for (Staging& staging : reads.idle) letGo(staging);
    reads.idle.clear();
    if (reads.copyInto) g_object_unref(reads.copyInto);
    if (reads.makeArray) g_object_unref(reads.makeArray);
    reads.copyInto = reads.makeArray = nullptr;
    reads.context = nullptr;
}

// The reads of `call`, whose load is the present one; null when its page has none.
PageReads* readsOf(PendingCall* call) {
    auto found = pages.find(call->pageId);
    if (found == pages.end()) return nullptr;
    PageReads& reads = found->second.reads;
    if (!reads.makeArray || !reads.copyInto || reads.load != call->load || reads.context != call->context)
        return nullptr;
    return &reads;
}

Staging takeStaging(PageReads& reads) {
    if (!reads.idle.empty()) {
        Staging staging = reads.idle.back();
        reads.idle.pop_back();
        return staging;
    }
    Staging staging;
    staging.array = jsc_value_new_typed_array(reads.context, JSC_TYPED_ARRAY_UINT8, kStagingBytes);
    gsize length = 0;
    if (staging.array && jsc_value_is_typed_array(staging.array))
        staging.bytes = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(staging.array, &length));
    if (staging.bytes && length == kStagingBytes) staging.buffer = jsc_value_typed_array_get_buffer(staging.array);
    if (!staging.buffer) {
        jsc_context_clear_exception(reads.context);
        letGo(staging);
    }
    return staging;
}

// A file answer being read.
struct Reading {
    PendingCall* call;
    int fd;
    JSCValue* into;  // the page's array, handed over once every byte is in
    Staging staging;
    std::uint64_t size;
    std::uint64_t at = 0;     // the bytes in `into` so far
    std::uint64_t piece = 0;  // the bytes being read into the staging array, from `at`
};

// Whether the `size` bytes at `offset` are now all in `into` and, when `last`, the file ends there.
bool readExactly(int fd, std::uint8_t* into, std::uint64_t offset, std::uint64_t size, bool last) {
    std::uint64_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::pread(fd, into + filled, size - filled, static_cast<off_t>(offset + filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<std::uint64_t>(n);
    }
    if (!last) return true;
    std::uint8_t beyond;
    for (;;) {
        const ssize_t n = ::pread(fd, &beyond, 1, static_cast<off_t>(offset + size));
        if (n < 0 && errno == EINTR) continue;
        return n == 0;
    }
}

void readPieceOnThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* r = static_cast<Reading*>(data);
    g_task_return_boolean(task, readExactly(r->fd, r->staging.bytes, r->at, r->piece, r->at + r->piece == r->size));
}

// Whether the piece in the staging array is now in the page's array.
bool copyPiece(Reading* r, PageReads& reads) {
    if (r->piece == 0) return true;
    jsc_context_clear_exception(r->call->context);
    JSCValue* from = jsc_value_new_typed_array_with_buffer(r->staging.buffer, JSC_TYPED_ARRAY_UINT8, 0,
                                                           static_cast<gssize>(r->piece));
    JSCValue* result = jsc_value_function_call(reads.copyInto, JSC_TYPE_VALUE, r->into, JSC_TYPE_VALUE, from,
                                               G_TYPE_DOUBLE, static_cast<double>(r->at), G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(from);
    if (!jsc_context_get_exception(r->call->context)) return true;
    jsc_context_clear_exception(r->call->context);
    return false;
}

void pieceRead(GObject*, GAsyncResult* result, gpointer data);

void readPiece(Reading* r) {
    r->piece = std::min(kStagingBytes, r->size - r->at);
    runOnThread(r, readPieceOnThread, pieceRead);
}

// Keeps `staging` for the next reads of `call`'s page load, or lets it go.
void giveBack(PendingCall* call, Staging& staging) {
    PageReads* reads = call->current() ? readsOf(call) : nullptr;
    if (reads && staging.buffer && reads->idle.size() < kIdleStagings)
        reads->idle.push_back(staging);
    else
        letGo(staging);
}

// The read is over: the page gets its array, or the call is made again over the call scheme.
void endReading(Reading* r, bool whole) {
    ::close(r->fd);
    giveBack(r->call, r->staging);
    if (r->call->current()) r->call->settle(whole ? r->call->resolve : r->call->retry, whole ? r->into : nullptr);
    g_object_unref(r->into);
    delete r->call;
    delete r;
}

void pieceRead(GObject*, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Reading*>(data);
    const bool read = g_task_propagate_boolean(G_TASK(result), nullptr);
    PageReads* reads = r->call->current() ? readsOf(r->call) : nullptr;
    if (!read || !reads || !copyPiece(r, *reads)) return endReading(r, false);
    r->at += r->piece;
    if (r->at < r->size) return readPiece(r);
    endReading(r, true);
}

// Reads the opened file `fd` (ours to close), `size` bytes when it was opened, into a new array of
// the page and settles the call with it.
void startReading(PendingCall* call, guint64 size, int fd) {
    PageReads* reads = readsOf(call);
    Staging staging = reads ? takeStaging(*reads) : Staging{};
    // An array the page could not make (a file too large for the web process's memory) is never
    // read into: the call scheme reads the file instead and answers with its own text.
    JSCValue* into = staging.buffer ? jsc_value_function_call(reads->makeArray, G_TYPE_DOUBLE,
                                                              static_cast<double>(size), G_TYPE_NONE)
                                    : nullptr;
    if (fd < 0 || !into || !jsc_value_is_typed_array(into) || jsc_value_typed_array_get_length(into) != size) {
        jsc_context_clear_exception(call->context);
        if (into) g_object_unref(into);
        giveBack(call, staging);
        if (fd >= 0) ::close(fd);
        retryOnScheme(call);
        return;
    }
    readPiece(new Reading{call, fd, into, staging, size});
}

// Settles `call` with the value of a JSON text.
void resolveWithJson(PendingCall* call, const char* json) {
    JSCValue* value = jsc_value_new_from_json(call->context, json);
    call->settle(call->resolve, value);
    if (value) g_object_unref(value);
}

// Settles `call` with an error text, taken as bytes: it may hold a NUL (a path that has one).
void rejectWithText(PendingCall* call, const void* bytes, std::size_t size) {
    GBytes* text = g_bytes_new(bytes, size);
    JSCValue* value = jsc_value_new_string_from_bytes(call->context, text);
    g_bytes_unref(text);
    call->settle(call->reject, value);
    g_object_unref(value);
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
        if (name == kFile) {
            guint64 size = 0;
            g_variant_get(parameters, "(t)", &size);
            startReading(call, size, handedDescriptor(answer));
        } else {
            startWriting(call, answer);
        }
        g_object_unref(answer);
        return;
    }
    if (name == kRetry) {
        call->settle(call->retry, nullptr);
    } else if (name == kJson) {
        const char* text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        resolveWithJson(call, text);
    } else {
        gsize size = 0;
        const void* bytes = parameters ? g_variant_get_fixed_array(parameters, &size, 1) : nullptr;
        rejectWithText(call, bytes, size);
    }
    g_object_unref(answer);
    delete call;
}

// The channel is over (the application ended it, or the page went): what it still owes is made
// again over the call scheme, unless the page is gone too.
void endReadChannel(ReadChannel& channel, bool settle) {
    if (channel.watch) g_source_remove(channel.watch);
    channel.watch = 0;
    if (channel.fd >= 0) ::close(channel.fd);
    channel.fd = -1;
    std::map<guint64, PendingCall*> owed;
    owed.swap(channel.pending);
    for (auto& [id, call] : owed) {
        if (settle && call->current()) call->settle(call->retry, nullptr);
        delete call;
    }
}

void settleFromChannel(PendingCall* call, const pelmora::read_channel::AnswerParts& answer, int fd) {
    using pelmora::read_channel::Kind;
    if (!call->current()) {
        if (fd >= 0) ::close(fd);
        delete call;
        return;
    }
    if (answer.kind == Kind::file) return startReading(call, answer.size, fd);
    if (fd >= 0) ::close(fd);
    if (answer.kind == Kind::retry) return retryOnScheme(call);
    if (answer.kind == Kind::json)
        resolveWithJson(call, std::string(answer.text).c_str());
    else
        rejectWithText(call, answer.text.data(), answer.text.size());
    delete call;
}

gboolean readChannelAnswers(gint fd, GIOCondition, gpointer pageId) {
    auto found = pages.find(GPOINTER_TO_SIZE(pageId));
    if (found == pages.end() || found->second.channel.fd != fd) return G_SOURCE_REMOVE;
    ReadChannel& channel = found->second.channel;
    static char frame[pelmora::read_channel::kMostFrameBytes];
    for (;;) {
        int handed = -1;
        const ssize_t n = pelmora::read_channel::receiveFrame(fd, frame, handed, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
        const auto answer =
            n > 0 ? pelmora::read_channel::parseAnswer({frame, static_cast<std::size_t>(n)}) : std::nullopt;
        if (!answer) {
            if (handed >= 0) ::close(handed);
            channel.watch = 0;  // this source ends with the return
            endReadChannel(channel, true);
            return G_SOURCE_REMOVE;
        }
        auto call = channel.pending.find(answer->id);
        if (call == channel.pending.end()) {
            if (handed >= 0) ::close(handed);
            continue;
        }
        PendingCall* settled = call->second;
        channel.pending.erase(call);
        settleFromChannel(settled, *answer, handed);
        if (channel.fd != fd) return G_SOURCE_REMOVE;
    }
}

void pageGone(gpointer pageId, GObject*) {
    auto found = pages.find(GPOINTER_TO_SIZE(pageId));
    if (found == pages.end()) return;
    endReadChannel(found->second.channel, false);
    forgetReads(found->second.reads);
    pages.erase(found);
}

void readChannelOpened(GObject* source, GAsyncResult* result, gpointer pageId) {
    WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    if (!answer) return;
    const int fd = std::string_view(webkit_user_message_get_name(answer)) == pelmora::read_channel::kOpened
                       ? handedDescriptor(answer)
                       : -1;
    g_object_unref(answer);
    if (fd < 0) return;
    auto found = pages.find(GPOINTER_TO_SIZE(pageId));
    if (found == pages.end()) {
        ::close(fd);
        return;
    }
    ReadChannel& channel = found->second.channel;
    endReadChannel(channel, true);
    channel.fd = fd;
    channel.watch = g_unix_fd_add(fd, G_IO_IN, readChannelAnswers, pageId);
}

void askForReadChannel(WebKitWebPage* page, const char* key) {
    const guint64 pageId = webkit_web_page_get_id(page);
    ReadChannel& channel = stateOf(page).channel;
    if (channel.fd >= 0 || channel.askedAt == pageLoad) return;
    channel.askedAt = pageLoad;
    WebKitUserMessage* message = webkit_user_message_new(pelmora::read_channel::kOpen,
                                                         g_variant_new(pelmora::read_channel::kOpenParameters, key));
    webkit_web_page_send_message_to_view(page, message, nullptr, readChannelOpened, GSIZE_TO_POINTER(pageId));
}

// Whether `call` went over the page's read channel.
bool sentOverReadChannel(PendingCall* call, const char* key, const char* identifier, const char* body) {
    auto found = pages.find(call->pageId);
    if (found == pages.end() || found->second.channel.fd < 0) return false;
    ReadChannel& channel = found->second.channel;
    const guint64 id = ++channel.lastId;
    const std::string frame = pelmora::read_channel::callFrame(id, key, identifier, body);
    if (frame.size() > pelmora::read_channel::kMostFrameBytes) return false;
    // Never waits: with the socket full the call takes the messages.
    if (pelmora::read_channel::sendFrame(channel.fd, frame, -1, MSG_DONTWAIT) != 0) return false;
    channel.pending[id] = call;
    return true;
}

// The page's function: (callKey, identifier, bodyJson, headersJson, bytes or null, resolve, reject,
// retry). The page leaves a raw body's bytes as they are until the call is settled.
void callFromPage(JSCValue* key, JSCValue* identifier, JSCValue* body, JSCValue* headers, JSCValue* bytes,
                  JSCValue* resolve, JSCValue* reject, JSCValue* retry, gpointer pageId) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(extension, GPOINTER_TO_SIZE(pageId));
    if (!page) return;
    const bool raw = jsc_value_is_typed_array(bytes);
    g_autofree char* k = jsc_value_to_string(key);
    g_autofree char* id = jsc_value_to_string(identifier);
    g_autofree char* b = jsc_value_to_string(body);
    g_autofree char* h = jsc_value_to_string(headers);
    const guint64 size = raw ? jsc_value_typed_array_get_size(bytes) : 0;
    auto* call = new PendingCall(webkit_web_page_get_id(page), jsc_value_get_context(key), resolve, reject, retry,
                                 raw ? bytes : nullptr);
    // A read (no raw body, no headers of its own) takes the read channel where there is one.
    const bool read = !raw && std::string_view(h) == "{}";
    if (read && sentOverReadChannel(call, k, id, b)) return;
    if (read) askForReadChannel(page, k);
    WebKitUserMessage* message = webkit_user_message_new(kCall, g_variant_new(kCallParameters, k, id, b, h, raw, size));
    webkit_web_page_send_message_to_view(page, message, nullptr, answered, call);
}

// PageReads' functions, made as a load begins.
constexpr const char* kMakeArrayScript =
    "(() => { const U = Uint8Array, B = ArrayBuffer;"
    " return (length) => length > 4194304 ? new U(new B(length, { maxByteLength: length })) : new U(length); })()";
constexpr const char* kCopyIntoScript =
    "(() => { const set = Uint8Array.prototype.set, apply = Reflect.apply;"
    " return (into, from, at) => { apply(set, into, [from, at]); }; })()";

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    ++pageLoad;
    PageReads& reads = stateOf(page).reads;
    forgetReads(reads);
    const char* uri = webkit_frame_get_uri(frame);
    const std::string_view origin = pelmora::kAppOrigin;
    if (!uri || std::string_view(uri).substr(0, origin.size() + 1) != std::string(origin) + "/") return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    reads.load = pageLoad;
    reads.context = context;
    reads.makeArray = jsc_context_evaluate(context, kMakeArrayScript, -1);
    reads.copyInto = jsc_context_evaluate(context, kCopyIntoScript, -1);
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
