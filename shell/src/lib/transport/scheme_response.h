#pragma once
// Answering a request of either scheme, and reaching the GTK main thread, where WebKit takes its
// answers.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;

// Runs `task` on the GTK main thread, from any thread. An exception it throws is reported on
// standard error and goes no further.
void postToMain(std::function<void()> task);

// Answers `request` (on the main thread). The answer's bytes are handed to WebKit where they lie:
// `body` (Bytes or std::string) moves to the heap and the stream reads from it.
template <class Buffer>
void finish(WebKitURISchemeRequest* request, int status, const std::string& contentType, Buffer body,
            const ResponseHeaders& headers) {
    const auto size = static_cast<gint64>(body.size());
    auto* heap = new Buffer(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<Buffer*>(p); }, heap);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
    // The page reads the type from the headers, which replace what set_content_type says.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", contentType.c_str());
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace pelmora
