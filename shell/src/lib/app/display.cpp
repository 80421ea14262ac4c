#include "shell/src/lib/app/display.h"

#include <gtk/gtk.h>

namespace pelmora {
namespace {

// The variable that names a display, as "DISPLAY=:0", or "" when it is unset or empty.
std::string named(const char* variable) {
    const char* value = g_getenv(variable);
    return value && *value ? std::string(variable) + "=" + value : std::string();
}

}  // namespace

std::optional<std::string> openDisplay() {
    if (gtk_init_check()) return std::nullopt;
    const std::string x = named("DISPLAY");
    const std::string wayland = named("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty())
        return "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): start Pelmora from a "
               "graphical session";
    return "cannot open a window: no display could be opened at " +
           (x.empty() || wayland.empty() ? x + wayland : wayland + " or " + x);
}

}  // namespace pelmora
