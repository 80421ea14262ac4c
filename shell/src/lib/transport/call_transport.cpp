#include "shell/src/lib/transport/call_transport.h"

#include <libsoup/soup.h>

#include <string_view>

#include "shell/src/lib/ascii_text.h"
#include "shell/src/lib/transport/request_body.h"
#include "shell/src/lib/transport/scheme_response.h"
#include "shell/src/lib/transport/schemes.h"

namespace pelmora {
namespace {

constexpr const char* kCallKeyHeader = "Pelmora-Call-Key";
constexpr std::string_view kExtraHeaderPrefix = "pelmora-header-";
constexpr const char* kBodyPartHeader = "Pelmora-Body-Part";
constexpr const char* kBodyCallHeader = "Pelmora-Body-Call";
// Where the page deposits the parts of a large body ahead of its call (bridge/body_parts.h).
constexpr std::string_view kBodyPartEndpoint = "body-part";
// A body this small (every JSON call's) is read on the main thread at once; a larger one on a
// worker, so the main thread is never held by a copy of megabytes.
constexpr std::size_t kReadOnMainBytes = 64 * 1024;

// Who a body in parts is for, as every one of its parts must name it: the call and all it carries
// besides its body.
std::string bodyOwner(const Call& call) {
    std::string owner = call.identifier;
    owner += call.local ? "\nlocal" : "\nremote";
    owner += call.bodyIsJson ? "\njson" : "\nraw";
    for (const auto& [name, value] : call.headers) owner += "\n" + name + ": " + value;
    return owner;
}

ResponseHeaders corsHeaders() { return {{"Access-Control-Allow-Origin", kAppOrigin}}; }

// Fails the request with `text` (status 500), as every refused call is answered. Should even that
// text not fit in memory, the request still ends, with WebKit's own failure.
void refuse(WebKitURISchemeRequest* request, const std::string& text) noexcept {
    try {
        finish(request, 500, "text/plain; charset=utf-8", text, corsHeaders());
    } catch (const std::exception&) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the call could not be answered");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

// Sends `answer`. One that cannot be sent (a JSON value holding a text that is not UTF-8, which
// the JSON writer refuses; no memory for its bytes) fails the call with the reason instead: the
// page hears back, and nothing is thrown into the main loop.
void send(WebKitURISchemeRequest* request, Answer answer) noexcept {
    try {
        if (answer.isError()) {
            finish(request, 500, "text/plain; charset=utf-8", std::string(answer.errorText()), corsHeaders());
        } else if (answer.isBytes()) {
            finish(request, 200, "application/octet-stream", std::move(answer.raw()), corsHeaders());
        } else {
            finish(request, 200, "application/json", answer.value().dump(), corsHeaders());
        }
    } catch (const std::exception& e) {
        refuse(request, std::string("the answer could not be sent: ") + e.what());
    }
}

// Answers the request once, on the main thread, whichever thread the answer comes from.
Responder::Sink answerTo(WebKitURISchemeRequest* request) {
    return [request](Answer answer) {
        postToMain([request, answer = std::move(answer)]() mutable {
            send(request, std::move(answer));
            g_object_unref(request);
        });
    };
}

}  // namespace

CallPage::CallPage(std::string windowLabel, GtkWindow* window)
    : windowLabel_(std::move(windowLabel)), window_(window) {}

CallPage::~CallPage() {
    for (auto* r : dropped_) g_object_unref(r);
}

void CallPage::clear() {
    for (auto* r : dropped_) g_object_unref(r);
    dropped_.clear();
    // Parts of the page before that are still on their way find its bodies closed.
    parts_->close();
    parts_ = std::make_shared<BodyParts>();
}

void CallPage::take(Dispatcher& dispatcher, WebKitURISchemeRequest* request, CallPage* page, bool& handedOn) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
        // The page's calls are cross-origin with headers of our own: let them through.
        finish(request, 204, "text/plain", Bytes(),
               {{"Access-Control-Allow-Origin", kAppOrigin},
                {"Access-Control-Allow-Methods", "POST"},
                {"Access-Control-Allow-Headers", "*"},
                {"Access-Control-Max-Age", "86400"}});
        return;
    }
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!page || !std::string_view(uri).starts_with(kCallPrefix)) {
        finish(request, 400, "text/plain", Bytes(), corsHeaders());
        return;
    }

    Call call;
    char* identifier = g_uri_unescape_string(uri.c_str() + kCallPrefix.size(), nullptr);
    call.identifier = identifier ? identifier : "";
    g_free(identifier);
    call.windowLabel = page->windowLabel_;
    call.window = page->window_;

    std::string origin;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers) {
        if (const char* key = soup_message_headers_get_one(headers, kCallKeyHeader)) call.callKey = key;
        if (const char* type = soup_message_headers_get_content_type(headers, nullptr))
            call.bodyIsJson = std::string_view(type) != "application/octet-stream";
        if (const char* o = soup_message_headers_get_one(headers, "Origin")) origin = o;
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, headers);
        const char *name, *value;
        while (soup_message_headers_iter_next(&it, &name, &value)) {
            std::string n = asciiLower(name);
            if (n.starts_with(kExtraHeaderPrefix)) call.headers[n.substr(kExtraHeaderPrefix.size())] = value;
        }
    }
    call.local = origin == kAppOrigin;
    if (!dispatcher.admits(call.callKey, call.identifier)) {
        handedOn = true;
        page->holdUnanswered(request);
        return;
    }
    const char* partHeader = headers ? soup_message_headers_get_one(headers, kBodyPartHeader) : nullptr;
    const std::optional<BodyPart> part = partHeader ? parseBodyPart(partHeader) : std::nullopt;
    if (partHeader && !part) {
        finish(request, 400, "text/plain; charset=utf-8", std::string("malformed body part header"), corsHeaders());
        return;
    }
    const bool deposit = call.identifier == kBodyPartEndpoint;
    if (deposit && !part) {
        finish(request, 400, "text/plain; charset=utf-8", std::string("a body part without its header"), corsHeaders());
        return;
    }
    if (deposit) {
        const char* bodyCall = soup_message_headers_get_one(headers, kBodyCallHeader);
        if (!bodyCall) {
            finish(request, 400, "text/plain; charset=utf-8", std::string("a body part without its call"),
                   corsHeaders());
            return;
        }
        call.identifier = bodyCall;
    }

    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    g_object_ref(request);
    if (!part && readWhole(body, kReadOnMainBytes, call.body)) {
        if (body) g_object_unref(body);
        handedOn = true;
        dispatcher.dispatch(std::move(call), answerTo(request));
        return;
    }
    // The stream was made on this thread and goes back to it to be released.
    auto release = [body] {
        if (body) postToMain([body] { g_object_unref(body); });
    };
    handedOn = true;
    if (!part) {
        dispatcher.runOnWorker([d = &dispatcher, call = std::move(call), body, release, request]() mutable {
            const bool read = readRest(body, call.body);
            release();
            if (!read) return answerTo(request)(Answer::error("the call's body could not be read"));
            d->dispatch(std::move(call), answerTo(request));
        });
        return;
    }
    dispatcher.runOnWorker([d = &dispatcher, parts = page->parts_, call = std::move(call), body, release, request,
                            part = *part, deposit]() mutable {
        const std::string owner = bodyOwner(call);
        const std::string refused = parts->deposit(
            part, owner, [&] { return d->openBody(call, part.total); },
            [body](std::uint8_t* into, std::size_t room) { return body ? readInto(body, into, room) : 0; });
        release();
        const auto answer = answerTo(request);
        if (!refused.empty()) return answer(Answer::error(refused));
        if (deposit) return answer(Answer::null());
        BodyParts::Whole whole = parts->take(part.id, owner);
        if (!whole.refusal.empty()) return answer(Answer::error(whole.refusal));
        if (whole.sink) return d->finishBody(*whole.sink, answer);
        call.body = std::move(whole.bytes);
        d->dispatch(std::move(call), answer);
    });
}

void takeCall(Dispatcher& dispatcher, WebKitURISchemeRequest* request, CallPage* page) {
    // WebKit calls this from the main loop, which an exception would leave.
    bool handedOn = false;
    try {
        CallPage::take(dispatcher, request, page, handedOn);
    } catch (const std::exception& e) {
        if (!handedOn) refuse(request, std::string("the call could not be taken: ") + e.what());
    }
}

}  // namespace pelmora
