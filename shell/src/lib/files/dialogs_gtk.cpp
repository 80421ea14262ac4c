// The real choosers: what every executable gets unless it links the scripted dialogs.
#include "shell/src/lib/files/services.h"

pelmora::DialogAndFileServices pelmora::makeDialogAndFileServices() {
    return makeDialogAndFileServices(makeGtkDialogBackend(), userHomeFolder(), std::make_shared<DialogAdditions>());
}
