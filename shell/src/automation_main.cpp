// The test build: a WebDriver session may steer the window, and the dialogs answer from the test
// (files/scripted_dialogs.h).
#include "shell/src/lib/files/scripted_dialogs.h"
#include "shell/src/lib/run.h"

int main() { pelmora::run({.automationAllowed = true, .dialogs = pelmora::makeScriptedDialogBackend()}); }
