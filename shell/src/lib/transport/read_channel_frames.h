#pragma once
// What the read channel's two ends say to each other: the application's thread that serves it
// (read_channel.h) and the web process extension (web_process/page_channel_extension.cpp). The
// channel is a socket pair of sequenced packets, one frame a packet, so that a frame arrives whole
// or not at all and an opened file travels beside the answer that names it.
//
//   a call:    CallHead, the call key, the identifier, the JSON body
//   an answer: AnswerHead, then the JSON or error text; a file answer carries the opened file as
//              its one descriptor and its size in the head

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::read_channel {

// The user message with which the extension asks its view for the channel, (the call key), and
// the reply's name, whose one descriptor is the web process's end of the pair.
inline constexpr const char* kOpen = "pelmora-read-channel";
inline constexpr const char* kOpenParameters = "(s)";
inline constexpr const char* kOpened = "read-channel";

// The most one frame holds. A call that would not fit takes the page channel's messages; an answer
// that would not fit is answered `retry`, which makes it again over the call scheme.
inline constexpr std::size_t kMostFrameBytes = 64 * 1024;

struct CallHead {
    std::uint64_t id;
    std::uint32_t keyBytes;
    std::uint32_t identifierBytes;
};

enum class Kind : std::uint8_t { json = 1, error = 2, file = 3, retry = 4 };

struct AnswerHead {
    std::uint64_t id;
    std::uint64_t size;  // a file's size when it was opened
    Kind kind;
    std::uint8_t unused[7];
};

struct CallParts {
    std::uint64_t id;
    std::string_view key;
    std::string_view identifier;
    std::string_view body;
};

struct AnswerParts {
    std::uint64_t id;
    Kind kind;
    std::uint64_t size;
    std::string_view text;
};

inline std::string callFrame(std::uint64_t id, std::string_view key, std::string_view identifier,
                             std::string_view body) {
    const CallHead head{id, static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(identifier.size())};
    std::string frame(reinterpret_cast<const char*>(&head), sizeof head);
    frame.append(key).append(identifier).append(body);
    return frame;
}

inline std::optional<CallParts> parseCall(std::string_view frame) {
    CallHead head;
    if (frame.size() < sizeof head) return std::nullopt;
    std::memcpy(&head, frame.data(), sizeof head);
    frame.remove_prefix(sizeof head);
    if (head.keyBytes > frame.size() || head.identifierBytes > frame.size() - head.keyBytes) return std::nullopt;
    return CallParts{head.id, frame.substr(0, head.keyBytes), frame.substr(head.keyBytes, head.identifierBytes),
                     frame.substr(head.keyBytes + head.identifierBytes)};
}

inline std::string answerFrame(std::uint64_t id, Kind kind, std::uint64_t size, std::string_view text) {
    const AnswerHead head{id, size, kind, {}};
    std::string frame(reinterpret_cast<const char*>(&head), sizeof head);
    frame.append(text);
    return frame;
}

inline std::optional<AnswerParts> parseAnswer(std::string_view frame) {
    AnswerHead head;
    if (frame.size() < sizeof head) return std::nullopt;
    std::memcpy(&head, frame.data(), sizeof head);
    if (head.kind < Kind::json || head.kind > Kind::retry) return std::nullopt;
    return AnswerParts{head.id, head.kind, head.size, frame.substr(sizeof head)};
}

// Sends `frame`, and `fd` with it unless it is -1: 0 or the errno. `flags` adds to MSG_NOSIGNAL (a
// peer gone is an error here, not a signal).
inline int sendFrame(int socket, std::string_view frame, int fd = -1, int flags = 0) {
    iovec part{const_cast<char*>(frame.data()), frame.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    for (;;) {
        if (::sendmsg(socket, &message, MSG_NOSIGNAL | flags) >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Takes the next frame into `into` (kMostFrameBytes long) and the descriptor it carries into `fd`
// (-1 without one; close-on-exec): its length, 0 when the peer is gone, or -1 with errno set. A
// frame longer than `into` fails with EMSGSIZE, its descriptor closed.
inline ssize_t receiveFrame(int socket, char* into, int& fd, int flags = 0) {
    fd = -1;
    iovec part{into, kMostFrameBytes};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return n;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int handed;
            std::memcpy(&handed, CMSG_DATA(header) + i * sizeof(int), sizeof handed);
            // One descriptor a frame: any more are not ours to keep.
            if (fd < 0)
                fd = handed;
            else
                ::close(handed);
        }
    }
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        errno = EMSGSIZE;
        return -1;
    }
    return n;
}

}  // namespace pelmora::read_channel
