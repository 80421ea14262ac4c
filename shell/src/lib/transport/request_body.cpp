/*
 * Reads a request body from a GIO stream in three ways: a bounded read that tells whether the
 * whole body fit, an unbounded read that appends until the stream ends, and a read into a caller's
 * buffer that throws on failure. The first and last share fill, which repeats reads until the room
 * is full or the stream ends.
 */
#include "shell/src/lib/transport/request_body.h"

#include <stdexcept>

namespace pelmora {
namespace {

// The least free room readRest keeps before each read.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// Bytes read into [into, into + room) until the stream ends or the room is full; -1 on failure.
gssize fill(GInputStream* stream, std::uint8_t* into, std::size_t room) {
    std::size_t filled = 0;
    while (filled < room) {
        const gssize n = g_input_stream_read(stream, into + filled, room - filled, nullptr, nullptr);
        if (n < 0) return -1;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<gssize>(filled);
}

}  // namespace

bool readWhole(GInputStream* stream, std::size_t size, Bytes& out) {
    out.resize(size + 1);  // one byte more shows whether the stream went on
    // A null stream counts as an empty body, so the answer is true.
    const gssize n = stream ? fill(stream, out.data(), out.size()) : 0;
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    // With size 10, eleven bytes read means the stream went on and the answer is false; a failed
    // read leaves out empty.
    return n >= 0 && static_cast<std::size_t>(n) <= size;
}

bool readRest(GInputStream* stream, Bytes& out) {
    std::size_t filled = out.size();
    for (;;) {
        // From an empty out the first growth gives 1 MiB, and each later growth at least doubles
        // the buffer.
        if (out.size() - filled < kReadBytes) out.resize(std::max(out.size() * 2, filled + kReadBytes));
        const gssize n = g_input_stream_read(stream, out.data() + filled, out.size() - filled, nullptr, nullptr);
        // Zero marks the end and gives true, a negative count gives false, and out keeps only the
        // bytes read.
        if (n <= 0) {
            out.resize(filled);
            return n == 0;
        }
        filled += static_cast<std::size_t>(n);
    }
}

std::size_t readInto(GInputStream* stream, std::uint8_t* into, std::size_t room) {
    const gssize n = fill(stream, into, room);
    if (n < 0) throw std::runtime_error("the part could not be read");
    return static_cast<std::size_t>(n);
}

}  // namespace pelmora
