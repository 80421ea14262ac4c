#pragma once
// How long the GTK main thread stays away from its loop, for the benchmarks.

namespace pelmora {

// Appends a line "<end> <length> <busy>" (microseconds) to the file `logPath` for every stretch
// longer than 2 ms in which the main loop ran nothing else: a tick at the highest priority every
// millisecond measures the gaps. <end> is on the monotonic clock; <busy> is the processor time the
// main thread spent within the stretch, which tells work from waiting for a processor on a loaded
// machine. Only the automation test build calls this.
void watchMainLoop(const char* logPath);

}  // namespace pelmora
