// Linked into the shipped executable: the real choosers.
#include "shell/src/lib/files/dialog_backend.h"

std::shared_ptr<pelmora::DialogBackend> pelmora::makeDialogBackend() { return makeGtkDialogBackend(); }
