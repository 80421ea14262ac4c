// The shipped executable: the GTK choosers, and no automation.
#include "shell/src/lib/run.h"

int main() { pelmora::run({.automationAllowed = false, .dialogs = pelmora::makeGtkDialogBackend()}); }
