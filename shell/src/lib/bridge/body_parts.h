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
// body's length. The first part to arrive makes the body's one buffer, sized from `total`; each part
// is read straight into its place; the call takes the whole body once every byte has arrived.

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

// Past this a body is refused before anything is held for it: its buffer is made whole up front.
constexpr std::size_t kMaxBodyBytes = std::size_t{4} << 30;

// The header's value, or nothing unless it reads "<id> <offset> <total>" with decimal numbers,
// 0 < total <= kMaxBodyBytes and offset < total.
std::optional<BodyPart> parseBodyPart(std::string_view header);

// The bodies of one page that are still arriving. Thread-safe: parts arrive on worker threads.
class BodyParts {
public:
    // Reads one part into its place: `fill(into, room)` writes the part's bytes at `into`, at most
    // `room` of them (up to the body's end), and answers how many it wrote, or throws. Answers "" or
    // the reason the part was refused (a total that contradicts the body's earlier parts, a part
    // past the body's end, fill's failure).
    using Fill = std::function<std::size_t(std::uint8_t* into, std::size_t room)>;
    std::string deposit(const BodyPart& part, const Fill& fill);

    // The whole body once every byte of it has arrived, and it is then forgotten; nothing before.
    std::optional<Bytes> take(const std::string& id);

    // Forgets every body: the page that sent them went away.
    void clear();

private:
    struct Body {
        Bytes bytes;
        std::size_t arrived = 0;
    };
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Body>> bodies_;
};

}  // namespace pelmora
