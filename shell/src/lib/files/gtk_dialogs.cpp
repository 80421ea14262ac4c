// The native file choosers and message dialog of GTK 4.8 (GtkFileChooserNative goes through the
// desktop's portal where there is one), modal and attached to the calling window.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "shell/src/lib/files/default_path.h"
#include "shell/src/lib/files/dialog_backend.h"

namespace pelmora {

namespace {

// Heap-allocated in show and freed in onResponse through a unique_ptr. It holds the reference from
// gtk_file_chooser_native_new until the response drops it.
struct PendingChooser {
    GtkFileChooserNative* chooser;
    bool multiple;
    std::function<void(ChosenPaths)> done;
};

// Each filter's reference from gtk_file_filter_new is dropped after adding, because the chooser
// keeps its own.
void addFilters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const DialogFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // A suffix matches regardless of letter case: "photo.JPG" is an image too.
        for (const std::string& extension : f.extensions) gtk_file_filter_add_suffix(filter, extension.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        g_object_unref(filter);
    }
}

// A null GFile and one with no local path (g_file_get_path answers NULL) both give no path. The
// GLib string is copied, then freed.
std::optional<std::string> localPath(GFile* file) {
    char* path = file ? g_file_get_path(file) : nullptr;
    if (!path) return std::nullopt;
    std::string text(path);
    g_free(path);
    return text;
}

// Only GTK_RESPONSE_ACCEPT gives a value. A cancel or close leaves the optional empty, and so does
// an accept whose choices were all non-local. In multiple mode the list and each of its items are
// new references, each dropped after reading.
ChosenPaths chosenPaths(GtkFileChooser* chooser, int response, bool multiple) {
    ChosenPaths chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        chosen.emplace();
        if (multiple) {
            GListModel* files = gtk_file_chooser_get_files(chooser);
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
                if (auto path = localPath(file)) chosen->push_back(*path);
                g_object_unref(file);
            }
            g_object_unref(files);
        } else {
            GFile* file = gtk_file_chooser_get_file(chooser);
            if (auto path = localPath(file)) chosen->push_back(*path);
            if (file) g_object_unref(file);
        }
        // A choice that is no local file (a network location) cannot be read or written here.
        if (chosen->empty()) chosen.reset();
    }
    return chosen;
}

void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    // Taking the data into a unique_ptr frees the PendingChooser on every way out. Moving `done`
    // into a local means it is destroyed before `pending`.
    std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
    auto done = std::move(pending->done);
    // GTK calls this from the main loop, which no exception may leave. The dialog service answers
    // its own failures; should taking the choice fail, the call answers as one that ended without
    // an answer when `done` goes.
    try {
        ChosenPaths chosen = chosenPaths(GTK_FILE_CHOOSER(dialog), response, pending->multiple);
        // Dropping the chooser before `done` runs and then clearing the pointer means the check
        // after the catch releases it only when chosenPaths threw.
        g_object_unref(pending->chooser);
        pending->chooser = nullptr;
        done(std::move(chosen));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmora: taking the chooser's answer failed: %s\n", e.what());
    }
    if (pending->chooser) g_object_unref(pending->chooser);
}

// Modal, and transient for `parent` when one is given. The chooser reference and `done` reach
// onResponse as the signal's data, and onResponse frees them.
void show(GtkFileChooserNative* chooser, GtkWindow* parent, bool multiple, std::function<void(ChosenPaths)> done) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (parent) gtk_native_dialog_set_transient_for(GTK_NATIVE_DIALOG(chooser), parent);
    auto* pending = new PendingChooser{chooser, multiple, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(onResponse), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkDialogs : public DialogBackend {
public:
    // Title and button labels are left to GTK's defaults. select_multiple decides whether
    // chosenPaths reads one file or the whole list.
    void open(GtkWindow* parent, const OpenDialogOptions& options, std::function<void(ChosenPaths)> done) override {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
        addFilters(GTK_FILE_CHOOSER(chooser), options.filters);
        show(chooser, parent, options.multiple, std::move(done));
    }

    // saveDialogStart splits defaultPath into a starting folder and a suggested name, given a test
    // for folders. The folder is applied only when g_file_test confirms it is a folder, so a
    // default that names no folder leaves GTK's own starting place.
    void save(GtkWindow* parent, const SaveDialogOptions& options, std::function<void(ChosenPaths)> done) override {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        addFilters(GTK_FILE_CHOOSER(chooser), options.filters);
        if (options.defaultPath) {
            const SaveDialogStart start = saveDialogStart(*options.defaultPath, [](const std::string& path) {
                // stat follows links, so a link to a folder counts as a folder.
                struct stat st {};
                return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            });
            if (start.folder && g_file_test(start.folder->c_str(), G_FILE_TEST_IS_DIR)) {
                GFile* folder = g_file_new_for_path(start.folder->c_str());
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
                g_object_unref(folder);
            }
            if (start.name) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), start.name->c_str());
        }
        show(chooser, parent, false, std::move(done));
    }

    // Deprecation warnings are silenced only around the message-dialog calls. The text goes
    // through "%s", so a "%" in it is not read as a format. Any response destroys the dialog, and
    // DESTROY_WITH_PARENT also closes it with the window.
    void message(GtkWindow* parent, const std::string& title, const std::string& text) override {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* dialog = gtk_message_dialog_new(
            parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_INFO,
            GTK_BUTTONS_OK, "%s", text.c_str());
        if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_window_destroy), nullptr);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_window_present(GTK_WINDOW(dialog));
    }
};

}  // namespace

// Each call makes a new backend, which holds no state of its own; each chooser's state lives in
// its PendingChooser.
std::shared_ptr<DialogBackend> makeGtkDialogBackend() { return std::make_shared<GtkDialogs>(); }

}  // namespace pelmora
