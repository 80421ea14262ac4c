// The GTK choosers under a real display (xvfb-run): what the page's options turn into, and what the
// user's choice turns into. Without a desktop portal GTK shows its own chooser dialog, which the
// test finds among the toplevels and answers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/src/lib/files/dialog_backend.h"
#include "shell/src/lib/files/services.h"

namespace pelmora {
namespace {

// Each test gets a freshly presented window to parent the dialogs and a temporary folder named
// after the process id, so two runs of this binary at once never share files; GTK itself is set up
// only once for the whole suite.
class GtkChoosers : public ::testing::Test {
protected:
    // An assertion here fails every test of the suite at once when no display can be opened.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display: run under xvfb-run"; }

    void SetUp() override {
        window = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window));
        folder = std::filesystem::temp_directory_path() / ("pelmora-choosers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        gtk_window_destroy(GTK_WINDOW(window));
        std::filesystem::remove_all(folder);
    }

    // The chooser dialog on our window, if one is up.
    GtkWidget* chooserOnWindow() const {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint k = 0; k < g_list_model_get_n_items(toplevels); ++k) {
            auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, k));
            g_object_unref(w);
            // A chooser counts only while it is visible and parented on this test's window; once
            // it is hidden after a response it stops counting, which the save test waits for
            // between its rows.
            if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w) &&
                gtk_window_get_transient_for(GTK_WINDOW(w)) == GTK_WINDOW(window))
                return w;
        }
        return nullptr;
    }

    // Waits up to ten seconds for the chooser, then looks once more; it yields nullptr if none
    // came, which every caller asserts against.
    GtkWidget* shownChooser() const {
        waitUntil([&] { return chooserOnWindow() != nullptr; });
        return chooserOnWindow();
    }

    // Runs the main loop until `done` holds (the chooser loads its folder and selection in the
    // background), for at most ten seconds.
    template <class F>
    static bool waitUntil(F&& done) {
        // 10000 non-blocking main loop turns with a 1 ms sleep after each give roughly ten
        // seconds, and a turn with nothing pending returns at once instead of stalling.
        for (int i = 0; i < 10000; ++i) {
            if (done()) return true;
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        // One last check after the final turn, so a condition that came true during it still
        // counts.
        return done();
    }

    // The local path of `file` (which this takes), or "".
    static std::string pathOf(GFile* file) {
        // A null file, as the chooser gives before its selection has loaded, comes out as "" and
        // never matches a real path.
        char* path = file ? g_file_get_path(file) : nullptr;
        std::string text = path ? path : "";
        g_free(path);
        if (file) g_object_unref(file);
        return text;
    }

    // Gives the filter names in the order the chooser holds them, so a test can compare them to
    // the page's filters one by one.
    static std::vector<std::string> filterNames(GtkFileChooser* chooser) {
        std::vector<std::string> names;
        GListModel* filters = gtk_file_chooser_get_filters(chooser);
        for (guint i = 0; i < g_list_model_get_n_items(filters); ++i) {
            auto* filter = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, i));
            names.push_back(gtk_file_filter_get_name(filter));
            g_object_unref(filter);
        }
        g_object_unref(filters);
        return names;
    }

    GtkWidget* window = nullptr;
    std::filesystem::path folder;
    // A new GTK dialog backend for each test, shared by the tests' calls and by the services built
    // from it.
    std::shared_ptr<DialogBackend> dialogs = makeGtkDialogBackend();
};

// The GtkFileChooser, GtkDialog and GtkMessageDialog calls the tests use are deprecated in GTK 4,
// so the warnings are turned off until the end of the tests.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

TEST_F(GtkChoosers, OpenIsModalOnTheWindowWithThePagesFiltersAndAnswersTheChoice) {
    const std::string page = (folder / "page.png").string();
    std::filesystem::create_directories(folder);
    std::ofstream(page) << "png";
    std::optional<ChosenPaths> answer;
    // The leading false is the single-choice setting, which the select-multiple check below
    // confirms; the two named filters must come out in this order.
    dialogs->open(GTK_WINDOW(window), {false, {{"Images", {"png", "jpg", "jpeg"}}, {"Pelmora project", {"pelmora"}}}},
                  [&](ChosenPaths paths) { answer = std::move(paths); });
    GtkWidget* shown = shownChooser();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(shown)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shown)), GTK_WINDOW(window));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(shown)), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(shown)));
    EXPECT_EQ(filterNames(GTK_FILE_CHOOSER(shown)), (std::vector<std::string>{"Images", "Pelmora project"}));

    GFile* file = g_file_new_for_path(page.c_str());
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(shown), file, nullptr);
    g_object_unref(file);
    // Accepting only after the chooser reports the page as its file makes the answer depend on the
    // selection rather than on timing.
    ASSERT_TRUE(waitUntil([&] { return pathOf(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(shown))) == page; }));
    gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
    // The backend's callback may run on a later main loop turn than the response, so the loop
    // keeps running until it fills the answer.
    waitUntil([&] { return answer.has_value(); });
    // The outer optional shows the callback ran; the inner value being set shows a choice rather
    // than a cancel, and dereferencing both gives the list of paths.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, (std::vector<std::string>{page}));
}

// GTK hands over a file's path as the bytes on disk. Chosen in a folder whose name is not UTF-8,
// the dialog service refuses it, naming it, where the page would otherwise have been sent bytes
// that no JSON text can hold.
TEST_F(GtkChoosers, AFileInAFolderWhoseNameIsNoUtf8IsRefusedByTheDialogService) {
    // The folder name ends in the single byte 0xE9, which is not valid UTF-8 by itself; the
    // expected error shows that byte written out as "\xe9".
    const std::string odd = (folder / "caf\xe9").string();
    std::filesystem::create_directories(odd);
    std::ofstream(odd + "/ok.png") << "png";
    auto additions = std::make_shared<DialogAdditions>();
    // Home points nowhere real, so the chosen file is in no scope of its own, and the check that
    // no text was added shows the refusal admitted nothing.
    const DialogAndFileServices services = makeDialogAndFileServices(dialogs, "/nonexistent-home", additions);
    Request request;
    request.command = "open";
    // With several choices allowed, the wait below counts the chooser's file list instead of
    // asking for its one file.
    request.body = nlohmann::json{{"options", {{"multiple", true}}}};
    request.window = GTK_WINDOW(window);
    std::optional<Answer> answer;
    services.dialog.commands.at(0).onMainRun(request, Responder([&](Answer a) { answer = std::move(a); }));
    GtkWidget* shown = shownChooser();
    ASSERT_NE(shown, nullptr);
    GFile* file = g_file_new_for_path((odd + "/ok.png").c_str());
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(shown), file, nullptr);
    g_object_unref(file);
    ASSERT_TRUE(waitUntil([&] {
        GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(shown));
        const bool chosen = g_list_model_get_n_items(files) == 1;
        g_object_unref(files);
        return chosen;
    }));
    gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->errorText(), "the chosen path is not valid UTF-8: " + folder.string() + "/caf\\xe9/ok.png");
    EXPECT_TRUE(additions->texts().empty());
}

TEST_F(GtkChoosers, SaveStartsFromTheDefaultPathAndCancelAnswersNothing) {
    struct Row {
        std::string defaultPath;
        std::string folder;  // empty: the chooser's own
        std::string name;
    };
    // Rows: a bare name keeps the chooser's own folder; a folder path with "//." folds to the
    // folder and its name; a folder alone gives that folder and an empty name; with
    // "AC/DC.pelmora" only the last part survives, since no "AC" folder exists.
    const Row rows[] = {
        {"Book-interior-KDP.pdf", "", "Book-interior-KDP.pdf"},
        {folder.string() + "//./Book.pelmora", folder.string(), "Book.pelmora"},
        {folder.string(), folder.string(), ""},
        {"AC/DC.pelmora", "", "DC.pelmora"},  // "AC" is no folder here
    };
    for (const Row& row : rows) {
        std::optional<ChosenPaths> answer;
        dialogs->save(GTK_WINDOW(window), {row.defaultPath, {{"PDF", {"pdf"}}}},
                      [&](ChosenPaths p) { answer = std::move(p); });
        GtkWidget* shown = shownChooser();
        ASSERT_NE(shown, nullptr) << row.defaultPath;
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(shown)), GTK_FILE_CHOOSER_ACTION_SAVE);
        char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(shown));
        EXPECT_EQ(std::string(name ? name : ""), row.name) << row.defaultPath;
        g_free(name);
        // The folder is checked only where a row names one, and it is waited for because the
        // chooser loads it in the background.
        if (!row.folder.empty()) {
            auto folderShown = [&] { return pathOf(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(shown))); };
            EXPECT_TRUE(waitUntil([&] { return folderShown() == row.folder; })) << row.defaultPath;
        }
        EXPECT_EQ(filterNames(GTK_FILE_CHOOSER(shown)), (std::vector<std::string>{"PDF"}));
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
        waitUntil([&] { return answer.has_value(); });
        ASSERT_TRUE(answer.has_value()) << row.defaultPath;
        // Cancel still runs the callback, so the outer optional is set, but it carries no paths.
        EXPECT_FALSE(answer->has_value()) << row.defaultPath;
        // Waiting for the dialog to go keeps the next row from finding this row's chooser.
        waitUntil([&] { return chooserOnWindow() == nullptr; });
    }
}

TEST_F(GtkChoosers, MessageIsUpBeforeItIsClosed) {
    // Nothing runs the main loop between this call and the search below, so the message dialog
    // must already be among the toplevels when the call returns.
    dialogs->message(GTK_WINDOW(window), "", "Hello there");
    GtkWidget* shown = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint k = 0; k < g_list_model_get_n_items(toplevels); ++k) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, k));
        g_object_unref(w);
        // Any message dialog in the toplevels counts, whatever window it belongs to; if there are
        // several, the last one listed is used.
        if (GTK_IS_MESSAGE_DIALOG(w)) shown = w;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(shown)));
    gchar* text = nullptr;
    g_object_get(shown, "text", &text, nullptr);
    EXPECT_STREQ(text, "Hello there");
    g_free(text);
    // Answering OK closes the dialog before the window is destroyed in TearDown.
    gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace
}  // namespace pelmora
