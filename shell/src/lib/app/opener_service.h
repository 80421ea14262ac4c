#pragma once
// The opener service: hands web links to the system's default handler. Its page script intercepts
// the links that ask for a new window (link interception); `open_url` refuses any URL outside the
// opener's scope of the capability table.

#include "shell/src/lib/bridge/service.h"

namespace pelmora {

Service makeOpenerService(bool linkInterception);

// Whether `url` is allowed by the scope's "url" patterns (deny first); the error text otherwise.
std::optional<std::string> refuseUrl(const std::string& url, const Scope* scope);

}  // namespace pelmora
