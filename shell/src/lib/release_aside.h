// Letting go of something whose last release is slow (a replaced file's descriptor, whose closing
// frees its blocks; a temporary file that is removed) on a thread of its own, so that the thread
// that answers the page does not wait for it.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace pelmora {

template <class T>
void releaseAside(T held) {
    try {
        std::thread([kept = std::move(held)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to be had: it is let go here, as it always could be.
    }
}

}  // namespace pelmora
