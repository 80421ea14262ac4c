// The application's end of the read channel: one thread takes the calls, the dispatcher runs them
// on its workers, and each answer is sent from the thread that made it.
#include "shell/src/lib/transport/read_channel.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "shell/src/lib/transport/read_channel_frames.h"

namespace pelmora {

using namespace read_channel;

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

struct ReadChannel::Socket {
    explicit Socket(int socket) : fd(socket) {}
    ~Socket() { ::close(fd); }
    // Wakes the serving thread and fails every later send; the descriptor stays until the last
    // answer under way lets go of it, so that its number is never another file's meanwhile.
    void end() { ::shutdown(fd, SHUT_RDWR); }

    void answer(std::uint64_t id, const Answer& answer) {
        std::shared_ptr<const OpenFile> file = answer.isFile() ? answer.file() : nullptr;
        if (answer.isBytes()) file = bytesAsFile(answer.raw());
        std::string frame;
        if (answer.isError())
            frame = answerFrame(id, Kind::error, 0, answer.errorText());
        else if (file)
            frame = answerFrame(id, Kind::file, file->size(), {});
        else if (answer.isBytes() || answer.isFile())
            frame = answerFrame(id, Kind::error, 0, "the answer's bytes could not be handed to the page");
        else
            frame = answerFrame(id, Kind::json, 0, answer.value().dump());
        if (frame.size() > kMostFrameBytes) frame = answerFrame(id, Kind::retry, 0, {});
        // A peer that takes no answer for so long is stuck, or not ours: the channel ends, and what
        // it still waits for is asked again over the call scheme.
        if (sendFrame(fd, frame, file ? file->fd() : -1) != 0) end();
    }

    const int fd;
};

ReadChannel::ReadChannel(Dispatcher& dispatcher, int socket, std::shared_ptr<const ChannelOrigin> origin)
    : dispatcher_(dispatcher), socket_(std::make_shared<Socket>(socket)), origin_(std::move(origin)) {
    const timeval patience{30, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    thread_ = std::thread([this] { serve(); });
}

ReadChannel::~ReadChannel() {
    socket_->end();
    thread_.join();
}

void ReadChannel::serve() {
    pthread_setname_np(pthread_self(), kThreadName);
    std::vector<char> frame(kMostFrameBytes);
    for (;;) {
        int fd = -1;
        const ssize_t n = receiveFrame(socket_->fd, frame.data(), fd);
        // The calls of the channel carry no descriptor.
        const bool carriedOne = fd >= 0;
        if (carriedOne) ::close(fd);
        if (n <= 0) break;
        const auto parts = parseCall({frame.data(), static_cast<std::size_t>(n)});
        if (!parts || carriedOne) {
            std::fputs("pelmora: ended a read channel that sent a malformed call\n", stderr);
            break;
        }
        Call call;
        call.callKey = parts->key;
        call.identifier = parts->identifier;
        call.body.assign(parts->body.begin(), parts->body.end());
        call.windowLabel = origin_->windowLabel;
        call.window = origin_->window;
        call.local = origin_->local.load();
        call.takesOpenFile = true;
        // Only our own web process was handed the channel, and it has the call key: a call without
        // it comes from something else, which gets neither an answer nor another call.
        if (!dispatcher_.admits(call.callKey, call.identifier)) break;
        const std::uint64_t id = parts->id;
        dispatcher_.dispatch(std::move(call), [socket = socket_, id](Answer answer) { socket->answer(id, answer); });
    }
    serving_ = false;
    socket_->end();
}

}  // namespace pelmora
