#pragma once
// What the web process is started with beyond the application's own environment.

namespace pelmora {

// Sets JavaScriptCore's count of fast WebAssembly memories (JSC_maxNumWasmFastMemories) for the
// web processes this process starts, unless the user set one. Must run before any other thread
// reads the environment and before the web context starts its first web process.
void prepareWebProcessEnvironment();

}  // namespace pelmora
