#include "shell/src/lib/app/web_process_environment.h"

#include <glib.h>

#include <string>

namespace pelmora {
namespace {

// JavaScriptCore gives a WebAssembly memory its fast form only while the process has fewer than 8
// of them: 4 GiB of address space reserved, so that the compiled code checks no bounds on each load
// and store. A memory made past the count is bounds-checked, and as a module's code is compiled
// for one form at a time, its code starts cold, in the interpreter, while the fast ones share code
// that has run before. The page holds a memory for each engine instance: the main thread's, the
// engine worker's, the grid copier's, up to four import checkers', and for each export a builder
// with a resampler on every core but one. At the default, three of an eight-core machine's seven
// resamplers were bounds-checked, their first image taking about half a second longer and each
// later one about 15 % longer. This count covers two exports at once beside all the rest. Only address
// space is reserved; nothing is committed until a memory grows into it, and where a reservation
// fails (a limit on the address space) JavaScriptCore makes a bounds-checked memory instead, as
// past its count.
unsigned fastMemoriesFor(unsigned processors) { return 2 * processors + 8; }

}  // namespace

void prepareWebProcessEnvironment() {
    const std::string count = std::to_string(fastMemoriesFor(g_get_num_processors()));
    g_setenv("JSC_maxNumWasmFastMemories", count.c_str(), /*overwrite=*/FALSE);
}

}  // namespace pelmora
