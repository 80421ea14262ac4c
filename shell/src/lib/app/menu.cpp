/*
 * Builds the menu bar and the actions behind it. installDefaultMenu stores the About details, adds
 * the about, hide and quit actions to the application, registers keyboard shortcuts by action
 * name, and sets the bar as the application's menu model; installWindowActions then gives each
 * window its close, size and editing actions. The editing actions find their web view through data
 * stored on the window, so installWindowActions must run once for every window whose menu items
 * should work.
 */
#include "shell/src/lib/app/menu.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>

namespace pelmora {
namespace {

// One menu entry: its label, the action it fires, and an optional shortcut.
struct MenuItem {
    const char* label;  // "_" marks the mnemonic
    const char* action;
    const char* accel;  // nullptr: no key equivalent
};

// Command becomes Ctrl here; Command-Control-F (full screen) becomes F11. Services and Hide Others
// have no counterpart on this desktop.
constexpr std::array<MenuItem, 1> kFileItems = {{{"C_lose Window", "win.close", "<Control>w"}}};
constexpr std::array<MenuItem, 2> kEditUndo = {{
    {"Undo", "win.undo", "<Control>z"},
    {"Redo", "win.redo", "<Control><Shift>z"},
}};
constexpr std::array<MenuItem, 4> kEditClipboard = {{
    {"Cu_t", "win.cut", "<Control>x"},
    {"_Copy", "win.copy", "<Control>c"},
    {"_Paste", "win.paste", "<Control>v"},
    {"Select _All", "win.select-all", "<Control>a"},
}};
// F11 toggles full screen, as the File, Edit and View menus use Control for the rest.
constexpr std::array<MenuItem, 1> kViewItems = {{{"Toggle Full Screen", "win.fullscreen", "F11"}}};
// Zoom has no shortcut, so section registers none for it.
constexpr std::array<MenuItem, 2> kWindowSizeItems = {{
    {"_Minimize", "win.minimize", "<Control>m"},
    {"Zoom", "win.zoom", nullptr},
}};

// Returns a new menu the caller owns. Shortcuts are set per action name, so an action listed
// twice, like win.close in File and Window, is simply set twice to the same key.
template <std::size_t N>
GMenu* section(GtkApplication* app, const std::array<MenuItem, N>& items) {
    GMenu* menu = g_menu_new();
    for (const auto& item : items) {
        g_menu_append(menu, item.label, item.action);
        if (item.accel) {
            const char* accels[] = {item.accel, nullptr};
            gtk_application_set_accels_for_action(app, item.action, accels);
        }
    }
    return menu;
}

// The parent holds its own reference, so the caller's reference to `items` is dropped here.
void appendSection(GMenu* submenu, GMenu* items) {
    g_menu_append_section(submenu, nullptr, G_MENU_MODEL(items));
    g_object_unref(items);
}

// Same ownership as appendSection: the bar keeps the submenu, the local reference is dropped.
void appendSubmenu(GMenu* bar, const char* title, GMenu* submenu) {
    g_menu_append_submenu(bar, title, G_MENU_MODEL(submenu));
    g_object_unref(submenu);
}

// A function-local static lives for the process; showAbout reads it at click time, so whatever
// installDefaultMenu stored last is shown.
AboutInfo& aboutInfo() {
    static AboutInfo info;
    return info;
}

// Null when no window of the application is active.
GtkWindow* activeWindow(gpointer app) { return gtk_application_get_active_window(GTK_APPLICATION(app)); }

// Each About opens a new dialog, modal over the active window when there is one.
void showAbout(GSimpleAction*, GVariant*, gpointer app) {
    const AboutInfo& info = aboutInfo();
    // Only the name and the version: nothing of the publisher.
    GtkWidget* about = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), info.name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), info.version.c_str());
    if (info.logo) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), GDK_PAINTABLE(info.logo));
    if (GtkWindow* parent = activeWindow(app)) {
        gtk_window_set_transient_for(GTK_WINDOW(about), parent);
        gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    }
    // Closing destroys the dialog instead of hiding it, so none pile up hidden.
    gtk_window_set_hide_on_close(GTK_WINDOW(about), FALSE);
    gtk_window_present(GTK_WINDOW(about));
}

// Only the active window is minimized; with none, nothing happens.
void hideApplication(GSimpleAction*, GVariant*, gpointer app) {
    if (GtkWindow* window = activeWindow(app)) gtk_window_minimize(window);
}

void quit(GSimpleAction*, GVariant*, gpointer app) { g_application_quit(G_APPLICATION(app)); }

// The view installWindowActions stored on the window.
WebKitWebView* viewOf(gpointer window) {
    return WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(window), "pelmora-web-view"));
}

template <const char* Command>
void edit(GSimpleAction*, GVariant*, gpointer window) {
    webkit_web_view_execute_editing_command(viewOf(window), Command);
}
// A string literal cannot be a template argument, so each editing command gets a named array with
// static storage for edit to take.
constexpr char kUndo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kCut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char kCopy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char kPaste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char kSelectAll[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

void closeWindow(GSimpleAction*, GVariant*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }
void minimize(GSimpleAction*, GVariant*, gpointer window) { gtk_window_minimize(GTK_WINDOW(window)); }
// Zoom toggles maximization: a maximized window is restored, any other one maximized.
void zoom(GSimpleAction*, GVariant*, gpointer window) {
    if (gtk_window_is_maximized(GTK_WINDOW(window)))
        gtk_window_unmaximize(GTK_WINDOW(window));
    else
        gtk_window_maximize(GTK_WINDOW(window));
}
void toggleFullScreen(GSimpleAction*, GVariant*, gpointer window) {
    if (gtk_window_is_fullscreen(GTK_WINDOW(window)))
        gtk_window_unfullscreen(GTK_WINDOW(window));
    else
        gtk_window_fullscreen(GTK_WINDOW(window));
}

}  // namespace

void installDefaultMenu(GtkApplication* app, AboutInfo about) {
    // The About details are stored before any action can fire, so showAbout never reads an empty
    // name.
    aboutInfo() = std::move(about);
    static const GActionEntry appActions[] = {
        {"about", showAbout, nullptr, nullptr, nullptr, {}},
        {"hide", hideApplication, nullptr, nullptr, nullptr, {}},
        {"quit", quit, nullptr, nullptr, nullptr, {}},
    };
    // The application is each action's user data, as showAbout, hideApplication and quit expect.
    g_action_map_add_action_entries(G_ACTION_MAP(app), appActions, G_N_ELEMENTS(appActions), app);

    const std::string& name = aboutInfo().name;
    // g_menu_append copies each label, so the MenuItems may point into these locals, which last
    // only until the menus are built.
    const std::string aboutLabel = "About " + name, hideLabel = "Hide " + name, quitLabel = "Quit " + name;
    const std::array<MenuItem, 1> aboutItems = {{{aboutLabel.c_str(), "app.about", nullptr}}};
    const std::array<MenuItem, 1> hideItems = {{{hideLabel.c_str(), "app.hide", "<Control>h"}}};
    const std::array<MenuItem, 1> quitItems = {{{quitLabel.c_str(), "app.quit", "<Control>q"}}};

    GMenu* bar = g_menu_new();
    GMenu* appMenu = g_menu_new();
    appendSection(appMenu, section(app, aboutItems));
    appendSection(appMenu, section(app, hideItems));
    appendSection(appMenu, section(app, quitItems));
    // The first menu is titled with the application's own name, like a macOS application menu.
    appendSubmenu(bar, name.c_str(), appMenu);

    appendSubmenu(bar, "File", section(app, kFileItems));

    GMenu* editMenu = g_menu_new();
    appendSection(editMenu, section(app, kEditUndo));
    appendSection(editMenu, section(app, kEditClipboard));
    appendSubmenu(bar, "Edit", editMenu);

    appendSubmenu(bar, "View", section(app, kViewItems));

    GMenu* windowMenu = g_menu_new();
    appendSection(windowMenu, section(app, kWindowSizeItems));
    // The Window menu repeats File's Close Window, firing the same win.close action.
    appendSection(windowMenu, section(app, kFileItems));
    appendSubmenu(bar, "Window", windowMenu);

    // Help is present but empty.
    appendSubmenu(bar, "Help", g_menu_new());

    // The application keeps its own reference to the bar, so the local one is dropped.
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
    g_object_unref(bar);
}

// The view is stored under the key viewOf reads before the actions exist; the window is each
// action's user data, and the "win." names in the menus reach these actions through the window's
// action map.
void installWindowActions(GtkApplicationWindow* window, WebKitWebView* view) {
    g_object_set_data(G_OBJECT(window), "pelmora-web-view", view);
    static const GActionEntry windowActions[] = {
        {"close", closeWindow, nullptr, nullptr, nullptr, {}},
        {"minimize", minimize, nullptr, nullptr, nullptr, {}},
        {"zoom", zoom, nullptr, nullptr, nullptr, {}},
        {"fullscreen", toggleFullScreen, nullptr, nullptr, nullptr, {}},
        {"undo", edit<kUndo>, nullptr, nullptr, nullptr, {}},
        {"redo", edit<kRedo>, nullptr, nullptr, nullptr, {}},
        {"cut", edit<kCut>, nullptr, nullptr, nullptr, {}},
        {"copy", edit<kCopy>, nullptr, nullptr, nullptr, {}},
        {"paste", edit<kPaste>, nullptr, nullptr, nullptr, {}},
        {"select-all", edit<kSelectAll>, nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(window), windowActions, G_N_ELEMENTS(windowActions), window);
}

}  // namespace pelmora
