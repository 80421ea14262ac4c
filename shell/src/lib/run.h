#pragma once

namespace pelmora {

// Starts Pelmora on the calling thread, which must be the process's main thread, and ends the
// process when the application ends: exit code 0 after a normal end, 101 after any failure of
// start-up or of the event loop. Reads no argument and no environment variable of its own.
[[noreturn]] void run();

}  // namespace pelmora
