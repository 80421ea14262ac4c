#pragma once
// What the page channel's two ends say to each other (page_channel.h in the application,
// web_process/page_channel_extension.cpp in the web process). A call goes as one user message from
// the web process to its view, and its answer comes back as the message's reply.

namespace pelmora::page_channel {

// The web process's directory of extensions, beside the executable that loads them.
inline constexpr const char* kExtensionsFolder = "web-process-extensions";

// The function the extension places on the app page's window for the bridge script, which takes it
// for itself: (callKey, identifier, bodyJson, resolve, reject, retry).
inline constexpr const char* kPageFunction = "__pelmoraPageChannel";

// A call: (call key, identifier, the JSON body as text).
inline constexpr const char* kCall = "pelmora-call";
inline constexpr const char* kCallParameters = "(sss)";

// Answers. JSON: (its text). An error: its text as bytes, since it may hold a NUL. An opened file:
// (its size when opened), and the file itself as the first descriptor of the message.
inline constexpr const char* kJson = "json";
inline constexpr const char* kError = "error";
inline constexpr const char* kFile = "file";

}  // namespace pelmora::page_channel
