#pragma once
// What the page channel's two ends say to each other (page_channel.h in the application,
// web_process/page_channel_extension.cpp in the web process). A call goes as one user message from
// the web process to its view, and its answer comes back as the message's reply.

namespace pelmora::page_channel {

// The web process's directory of extensions, beside the executable that loads them.
inline constexpr const char* kExtensionsFolder = "web-process-extensions";

// The function the extension places on the app page's window for the bridge script, which takes it
// for itself: (callKey, identifier, bodyJson, headersJson, bytes or null, resolve, reject, retry).
inline constexpr const char* kPageFunction = "__pelmoraPageChannel";

// A call: (call key, identifier, the JSON body as text, the extra headers as a JSON object of
// texts, whether the body is raw bytes instead, and then their number). A raw body's bytes do not
// travel in the message: the answer is the file they go into.
inline constexpr const char* kCall = "pelmora-call";
inline constexpr const char* kCallParameters = "(ssssbt)";
// The raw body went into its file: (the file's id, whether every byte was written).
inline constexpr const char* kWritten = "pelmora-written";
inline constexpr const char* kWrittenParameters = "(tb)";

// Answers. JSON: (its text). An error: its text as bytes, since it may hold a NUL. An opened file:
// (its size when opened), and the file itself as the first descriptor of the message. The file for
// a raw body: (its id), and the file as the first descriptor. Retry: the call goes the call
// scheme's way instead.
inline constexpr const char* kJson = "json";
inline constexpr const char* kError = "error";
inline constexpr const char* kFile = "file";
inline constexpr const char* kBodyFile = "body-file";
inline constexpr const char* kRetry = "retry";

}  // namespace pelmora::page_channel
