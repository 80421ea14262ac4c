#pragma once
// The page channel: the bridge's second transport, beside the call scheme, for the page's
// whole-file reads. WebKit takes a call scheme's answer 8 KiB at a time, each piece a trip through
// both main loops and the processes between them, which holds a read to a few tens of MB/s. Over
// this channel a read is judged and opened here as the file service always does, the opened file
// goes to the web process as a descriptor, and the web process extension
// (web_process/page_channel_extension.cpp) reads it straight into the page's array.
//
// A call arrives as a user message of the view with the call key, the identifier and the JSON
// body, goes through the same dispatcher (call key, grants, services) and is answered once, on the
// main thread, as the message's reply: JSON, an error text, or an opened file. A call with a wrong
// call key is held unanswered, like the call scheme's, until the page goes away.
//
// Reads take the messages only until the read channel is there (read_channel.h): the page's first
// read also asks for it, with the call key, and the reply hands the web process its end of a socket
// pair that a thread of ours serves, so that a read then passes through neither main thread nor
// WebKit's messages. Writes keep the messages: their bytes never travel in them, and a write's
// two crossings are small beside flushing its file to disk.

#include <webkit/webkit.h>

#include "shell/src/lib/bridge/dispatcher.h"
#include "shell/src/lib/transport/call_transport.h"

namespace pelmora {

// Lets the web processes of `web` load the channel's extension from the folder beside the running
// executable. Without that folder the page's calls all take the call scheme.
void openPageChannel(WebKitWebContext* web);

// Takes the channel's calls from the page of `view` (the window's `page`). Without `readChannel`
// the extension's asking for the read channel is refused, and its reads take the messages.
void takePageChannelCalls(WebKitWebView* view, Dispatcher& dispatcher, CallPage* page, bool readChannel = true);

}  // namespace pelmora
