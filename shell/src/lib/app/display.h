#pragma once
// The display the window opens on.

#include <optional>
#include <string>

namespace pelmora {

// Connects GTK to the desktop's display, ahead of the application that shows the window there:
// left to itself, GTK would print a line of its own and end the process with 1. Nothing when the
// display is open, else why there is none ("cannot open a window: no display …").
std::optional<std::string> openDisplay();

}  // namespace pelmora
