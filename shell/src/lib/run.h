#pragma once
// The one entry of the shell: both executables' mains hand their choices to run(), which starts
// the application and owns the process until it ends.

#include <memory>

#include "shell/src/lib/files/dialog_backend.h"

namespace pelmora {

// What sets the two executables apart: each main passes its own.
struct RunChoices {
    // Whether the web context lets a WebDriver session steer the window: only the test build's.
    bool automationAllowed = false;
    // What shows the dialogs: the GTK choosers, or the test build's scripted stand-in.
    std::shared_ptr<DialogBackend> dialogs;
};

// Starts Pelmora on the calling thread, which must be the process's main thread, and ends the
// process when the application ends: exit code 0 after a normal end, 101 after any failure of
// start-up or of the event loop. Reads no argument and no environment variable of its own; sets the
// web process's settings (web_process_environment.h) where the user has not.
[[noreturn]] void run(RunChoices choices);

}  // namespace pelmora
