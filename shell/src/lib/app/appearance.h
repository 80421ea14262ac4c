// The window's light or dark appearance, as the desktop prefers it.
#pragma once

namespace pelmora {

// Follows the desktop's light or dark preference (the settings portal's color-scheme) in GTK's
// settings, which the web view's prefers-color-scheme follows too; keeps following its changes.
// Without a portal the theme's own default stays.
void followSystemAppearance();

}  // namespace pelmora
