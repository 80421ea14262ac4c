// Linked into the shipped executable: the real choosers.
#include "shell/src/lib/files/services.h"

pelmora::DialogAndFileServices pelmora::makeDialogAndFileServices() {
    return makeDialogAndFileServices(makeGtkDialogBackend(), userHomeFolder(), std::make_shared<DialogAdditions>());
}
