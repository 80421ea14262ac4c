#pragma once
// Reading a call's body from the stream WebKit hands the transport.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>

#include "shell/src/lib/bridge/service.h"

namespace pelmora {

// Whether `stream` ended within its first `size` bytes, which are then all of `out`. Every JSON
// call's body does; the main thread reads that much at once and dispatches the call itself.
bool readWhole(GInputStream* stream, std::size_t size, Bytes& out);

// Reads the rest of `stream` onto the end of `out`, in reads of at least 1 MiB into the one buffer,
// which grows by doubling. False when a read fails.
bool readRest(GInputStream* stream, Bytes& out);

// Reads `stream` into `into` until the stream ends or `room` bytes came, and answers how many came.
// Throws when the stream fails.
std::size_t readInto(GInputStream* stream, std::uint8_t* into, std::size_t room);

}  // namespace pelmora
