// The automation test build's dialogs: they answer from the test instead of showing a chooser.
// The test writes a JSON list of answers to the file that PELMORA_DIALOG_SCRIPT names; each open or
// save dialog takes the first (null: cancelled, a path, or a list of paths; a path whose bytes are
// no UTF-8 is written {"percentEncoded": "/home/ann/caf%E9/ok.png"}), writes the rest back,
// and appends what it was asked, as one JSON line, to the same name + ".log". With no answer left a
// dialog counts as cancelled.
#pragma once

#include <memory>

#include "shell/src/lib/files/dialog_backend.h"

namespace pelmora {

std::shared_ptr<DialogBackend> makeScriptedDialogBackend();

}  // namespace pelmora
