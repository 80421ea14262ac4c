#pragma once
// The read channel: the page channel's way for whole-file reads, a socket pair between a thread of
// the application and its own web process, handed to the web process extension as the reply to a
// user message of its view (page_channel.h), so that no other process holds an end of it. A call
// comes as one frame (read_channel_frames.h) and goes through the dispatcher as every call does
// (call key, grants, the file service judging and opening the path); its answer goes back from
// the thread that made it, the opened file beside it. Neither crossing of a read passes through
// the GTK main thread or WebKit's messages.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "shell/src/lib/bridge/dispatcher.h"

namespace pelmora {

// Raw bytes as an opened file, the one way the web process extension takes bytes; null when no
// such file could be made.
std::shared_ptr<const OpenFile> bytesAsFile(const Bytes& bytes);

// The page a channel's calls come from, as its view says (never as the web process says).
struct ChannelOrigin {
    std::string windowLabel;
    GtkWindow* window = nullptr;
    // Whether the view shows a page of the app scheme; its owner keeps it up to date.
    std::atomic<bool> local{false};
};

class ReadChannel {
public:
    // The serving thread's name, as the system shows it.
    static constexpr const char* kThreadName = "pelmora-reads";

    // Serves `socket`, the application's end, on a thread of its own until the peer closes its end,
    // breaks the channel's rules (a malformed frame, a wrong call key: the peer is not ours) or the
    // channel goes.
    ReadChannel(Dispatcher& dispatcher, int socket, std::shared_ptr<const ChannelOrigin> origin);
    ~ReadChannel();  // ends the channel and waits for its thread; answers still coming are dropped
    ReadChannel(const ReadChannel&) = delete;
    ReadChannel& operator=(const ReadChannel&) = delete;

    // Whether the channel still serves its peer.
    bool serving() const { return serving_.load(); }

    struct Socket;

private:
    void serve();

    Dispatcher& dispatcher_;
    std::shared_ptr<Socket> socket_;
    std::shared_ptr<const ChannelOrigin> origin_;
    std::atomic<bool> serving_{true};
    std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace pelmora
