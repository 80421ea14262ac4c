#pragma once
// The default menu bar: six menus whose items perform the platform's own actions. The application
// handles no menu event of its own.

#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkApplicationWindow GtkApplicationWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkTexture GdkTexture;

namespace pelmora {

struct AboutInfo {
    std::string name;  // as the application reports it
    std::string version;
    GdkTexture* logo = nullptr;
};

// Installs the menu bar and the application's actions and key equivalents. Call at start-up.
void installDefaultMenu(GtkApplication* app, AboutInfo about);

// The window's own actions (close, minimise, zoom, full screen, and the edit commands sent to the
// focused element of `view`).
void installWindowActions(GtkApplicationWindow* window, WebKitWebView* view);

}  // namespace pelmora
