/*
 * Fills 16 bytes from the kernel's random source with getrandom, retrying short or interrupted
 * reads, and returns them Z85-encoded. A read that otherwise fails or yields nothing throws.
 */
#include "shell/src/lib/bridge/call_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "shell/src/lib/bridge/z85.h"

namespace pelmora {

std::string makeCallKey() {
    std::uint8_t key[16];
    std::size_t got = 0;
    while (got < sizeof key) {
        ssize_t n = getrandom(key + got, sizeof key - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                    "the random source yielded no bytes for the call key");
        got += static_cast<std::size_t>(n);
    }
    return *z85Encode(key);
}

}  // namespace pelmora
