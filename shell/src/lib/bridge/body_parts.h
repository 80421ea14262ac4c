#pragma once
// Large raw bodies cross from the page in parts.
//
// WebKit carries one large request body to the native side far more slowly than the same bytes in
// many requests of about a megabyte sent side by side, and it decodes each request on the GTK main
// thread. So the page's transport sends a raw body larger than one part as deposits of its parts
// (to the endpoint "body-part"), several at a time, and then the call itself with the last part.
// Every one of these requests carries the header
//
//   Pelmora-Body-Part: <id> <offset> <total>
//
// `id` names the body within the page, `offset` is where the part begins and `total` is the whole
// body's length. A deposit also names the call it is for (Pelmora-Body-Call: <service>:<command>)
// and carries the call's own headers, so that the first part to arrive, whichever it is, can open
// the body: the call is judged then, as it would be when it came, and either refused (every part
// then fails with that text and nothing is taken) or given where its bytes go. A command with a
// sink (service.h) takes each part as it arrives, a file write straight into its new file; for any
// other the body gets one buffer sized from `total`, each part read straight into its place. The
// call takes the body once every byte has arrived.
//
// A body whose part fails, overlaps another or contradicts it (another length, another call) is
// abandoned: its sink or buffer is let go, and its later parts and its call fail with that text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/src/lib/bridge/service.h"

namespace pelmora {

struct BodyPart {
    std::string id;
    std::size_t offset = 0;
    std::size_t total = 0;
};

// Past this a body is refused before anything is held for it: a buffer is made whole up front.
constexpr std::size_t kMaxBodyBytes = std::size_t{4} << 30;

// The header's value, or nothing unless it reads "<id> <offset> <total>" with decimal numbers,
// 0 < total <= kMaxBodyBytes and offset < total.
std::optional<BodyPart> parseBodyPart(std::string_view header);

// The bodies of one page that are still arriving. Thread-safe: parts arrive on worker threads.
class BodyParts {
public:
    // Reads the part's bytes into `into`, as many as there are up to `room` (fewer only where the
    // part ends), answering how many; throws on failure.
    using Fill = std::function<std::size_t(std::uint8_t* into, std::size_t room)>;
    // How the body is held; asked once, by its first part to arrive, while its other parts wait.
    using Open = std::function<BodyOpening()>;

    // Takes one part. `call` names who the body is for (the call's command and headers): every part
    // of a body must name the same. Answers "" or the reason the part was refused.
    std::string deposit(const BodyPart& part, const std::string& call, const Open& open, const Fill& fill);

    // The whole body once every byte of it has arrived (its sink, or its buffer when it has none),
    // and it is then forgotten; before that, or for a body abandoned, the refusal.
    struct Whole {
        std::string refusal;
        std::shared_ptr<BodySink> sink;
        Bytes bytes;
    };
    Whole take(const std::string& id, const std::string& call);

    // The page that sent the bodies went away: every body is abandoned, later parts are refused.
    void close();

private:
    struct Body;
    struct Released;
    // Moves the body's sink and buffer to `released` and keeps `reason` (unless it failed before)
    // for its later parts: the reason it failed. Under mutex_.
    static std::string abandon(Body& body, std::string reason, Released& released);

    std::mutex mutex_;
    bool closed_ = false;
    std::map<std::string, std::shared_ptr<Body>> bodies_;
};

}  // namespace pelmora
