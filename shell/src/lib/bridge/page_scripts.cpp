/*
 * Exposes the embedded link-interception and dialog scripts as strings built once on first use and
 * then shared.
 */
#include <string>

#include "shell/src/lib/bridge/service.h"
#include "shell/src/lib/embedded.h"

namespace pelmora {

const std::string& linkInterceptionScript() {
    static const std::string script(embedded::linkInterception());
    return script;
}

const std::string& dialogPageScript() {
    static const std::string script(embedded::dialogScript());
    return script;
}

}  // namespace pelmora
