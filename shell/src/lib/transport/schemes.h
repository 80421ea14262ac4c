#pragma once
// The web view's two schemes: the app scheme serves the embedded page, the call scheme carries the
// page's calls to the bridge (pelmora-ipc://localhost/<identifier>).

#include <string_view>

namespace pelmora {

inline constexpr const char* kAppScheme = "pelmora";
inline constexpr const char* kAppOrigin = "pelmora://localhost";
inline constexpr const char* kCallScheme = "pelmora-ipc";
inline constexpr std::string_view kCallPrefix = "pelmora-ipc://localhost/";

}  // namespace pelmora
