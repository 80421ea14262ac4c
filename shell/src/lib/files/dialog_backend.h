// What shows the dialogs: the GTK choosers in the shipped executable, a scripted stand-in that
// answers from the test in the automation test build (see services.h for which links which).
// Every call comes on the GTK main thread and answers once, on the main thread too.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace pelmora {

// A filter as the page sends it in a dialog call (owned texts); the core's FileFilter views its own
// fixed tables.
struct DialogFilter {
    std::string name;                     // the label the chooser shows
    std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
    bool multiple = false;
    std::vector<DialogFilter> filters;  // none: any file
};

struct SaveDialogOptions {
    std::optional<std::string> defaultPath;
    std::vector<DialogFilter> filters;
};

// The chosen absolute paths, or nullopt when the user cancelled.
using ChosenPaths = std::optional<std::vector<std::string>>;

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // Modal and attached to `parent` (which may be null).
    virtual void open(GtkWindow* parent, const OpenDialogOptions& options, std::function<void(ChosenPaths)> done) = 0;
    virtual void save(GtkWindow* parent, const SaveDialogOptions& options, std::function<void(ChosenPaths)> done) = 0;
    // Shows the message and returns without waiting for the dialog to close.
    virtual void message(GtkWindow* parent, const std::string& title, const std::string& text) = 0;
};

std::shared_ptr<DialogBackend> makeGtkDialogBackend();

}  // namespace pelmora
