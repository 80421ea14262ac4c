// The dialog and file services as the page calls them, over scripted dialogs and a throw-away home.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/src/lib/bridge/capability_table.h"
#include "shell/src/lib/embedded.h"
#include "shell/src/lib/files/file_io.h"
#include "shell/src/lib/files/services.h"
#include "shell/tests/files/home_fixture.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

// Answers each dialog with the next prepared choice and keeps what it was asked.
class FakeDialogs : public DialogBackend {
public:
    std::vector<ChosenPaths> choices;
    // Options of every open call in call order, so a test can check what the service passed on, or
    // that a bad option stopped it before any dialog.
    std::vector<OpenDialogOptions> opened;
    std::vector<SaveDialogOptions> saved;
    // Each message is stored as title and text joined by "|", so an empty title shows as a leading
    // bar, e.g. "|Saved".
    std::vector<std::string> messages;

    // Records the options, then answers at once, inside the call, so the service's callback has
    // run by the time open returns.
    void open(GtkWindow*, const OpenDialogOptions& options, std::function<void(ChosenPaths)> done) override {
        opened.push_back(options);
        done(take());
    }
    void save(GtkWindow*, const SaveDialogOptions& options, std::function<void(ChosenPaths)> done) override {
        saved.push_back(options);
        done(take());
    }
    void message(GtkWindow*, const std::string& title, const std::string& text) override {
        messages.push_back(title + "|" + text);
    }

private:
    // Takes the oldest prepared choice, shared by open and save alike: a test must prepare one
    // choice per dialog it expects, in the order they come.
    ChosenPaths take() {
        ChosenPaths next = choices.front();
        choices.erase(choices.begin());
        return next;
    }
};

// Wires the services to the fake dialogs, the fixture's home and one shared DialogAdditions, which
// the dialog commands fill with chosen paths and the file commands consult.
class Services : public HomeFixture {
protected:
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<DialogAdditions> additions = std::make_shared<DialogAdditions>();
    // Members initialise in declaration order, so dialogs and additions already exist when this
    // line hands them over.
    DialogAndFileServices services = makeDialogAndFileServices(dialogs, home, additions);
    // The capability table the executable carries.
    CapabilityTable table = parseCapabilityTable(embedded::capabilityTable());

    // Finds a command by name; an unknown name throws runtime_error, so a misspelt name fails the
    // test instead of running some other command.
    static const Command& command(const Service& service, const std::string& name) {
        for (const Command& c : service.commands) {
            if (c.name == name) return c;
        }
        throw std::runtime_error("no command " + name);
    }

    // Runs a dialog command; `whenAnswered` runs as the answer leaves.
    Answer dialog(
        const std::string& name, json args, const std::function<void()>& whenAnswered = [] {}) {
        Request request;
        request.command = name;
        request.body = std::move(args);
        std::optional<Answer> answer;
        // The lambda captures answer by reference and answer is read straight after onMainRun
        // returns, so the command must answer before returning; whenAnswered runs before the
        // answer is stored, letting a test look at state at that moment.
        command(services.dialog, name).onMainRun(request, Responder([&](Answer a) {
                                                     whenAnswered();
                                                     answer = std::move(a);
                                                 }));
        return *answer;
    }

    // Runs a file command as the worker would, after judging the call against the shipped table
    // for the "main" window; a call the table denies gets the not-allowed error and never reaches
    // the command.
    Answer file(const std::string& name, std::variant<json, Bytes> body,
                std::map<std::string, std::string> headers = {}, bool takesOpenFile = false) {
        Request request;
        request.takesOpenFile = takesOpenFile;
        request.command = name;
        request.body = std::move(body);
        request.headers = std::move(headers);
        const auto granted = checkCall(table, "file:" + name, "main", true);
        if (!granted) return Answer::error(notAllowedText("file:" + name));
        // The grant's scopes and global scope are copied in, so the command's path checks use
        // exactly what the table granted.
        request.scopes = granted->scopes;
        request.globalScope = granted->globalScope;
        return command(services.file, name).onWorkerRun(request);
    }

    // A path counts as accepted when reading it fails for any reason but the scope check; a
    // missing file still counts, since only a "forbidden path" prefix means refused.
    bool accepted(const std::string& path) {
        return !file("read_file", json{{"path", path}}).errorText().starts_with("forbidden path");
    }
};

// Copies the characters with no terminator: "%PDF-1.4" gives 8 bytes.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// a lies outside home and b under a hidden folder; reading them inside whenAnswered proves they
// were added before the page could get the paths.
TEST_F(Services, OpenAnswersAPathOrAListAndAddsThemBeforeAnswering) {
    const std::string a = root + "/outside/page.png";
    const std::string b = home + "/.config/app.conf";
    const std::string c = home + "/Documents/page.png";
    // Two choices for two dialogs: three paths for the multiple open, then a alone for the single
    // open.
    dialogs->choices = {std::vector<std::string>{a, b, c}, std::vector<std::string>{a}};
    const json images = {{"name", "Images"}, {"extensions", {"png", "jpg", "jpeg"}}};

    bool addedFirst = false;
    const Answer three = dialog("open", {{"options", {{"multiple", true}, {"filters", {images}}}}},
                                [&] { addedFirst = accepted(a) && accepted(b); });
    EXPECT_TRUE(addedFirst);
    EXPECT_EQ(three.value(), json({a, b, c}));
    // With multiple unset, a one-path choice answers a plain string.
    EXPECT_EQ(dialog("open", {{"options", json::object()}}).value(), json(a));  // never a list

    ASSERT_EQ(dialogs->opened.size(), 2u);
    EXPECT_TRUE(dialogs->opened[0].multiple);
    ASSERT_EQ(dialogs->opened[0].filters.size(), 1u);
    EXPECT_EQ(dialogs->opened[0].filters[0].name, "Images");
    EXPECT_EQ(dialogs->opened[0].filters[0].extensions, (std::vector<std::string>{"png", "jpg", "jpeg"}));
    EXPECT_FALSE(dialogs->opened[1].multiple);
    // Choosing a again in the second open still leaves three entries, in the order first chosen.
    EXPECT_EQ(additions->texts(), (std::vector<std::string>{a, b, c}));
}

TEST_F(Services, CancelAnswersNullAndAddsNothing) {
    // std::nullopt stands for a cancelled dialog; one is needed for each of the two dialogs below.
    dialogs->choices = {std::nullopt, std::nullopt};
    EXPECT_TRUE(dialog("open", {{"options", {{"multiple", true}}}}).value().is_null());
    EXPECT_TRUE(dialog("save", {{"options", {{"defaultPath", "Book-interior-KDP.pdf"}}}}).value().is_null());
    EXPECT_TRUE(additions->texts().empty());
    // The save dialog still received defaultPath unchanged although the user cancelled.
    EXPECT_EQ(dialogs->saved.at(0).defaultPath, "Book-interior-KDP.pdf");
}

// The page holds paths as text: a choice inside a folder whose name is no UTF-8 (unpacked from an
// old archive) is refused, naming the path with its odd bytes escaped, and opens nothing up.
TEST_F(Services, AChosenPathThatIsNoUtf8FailsTheChoiceAndAddsNothing) {
    const std::string odd = root + "/caf\xe9/ok.png";
    const std::string fine = home + "/Documents/caf\xc3\xa9.png";
    const std::string refusal = "the chosen path is not valid UTF-8: " + root + "/caf\\xe9/ok.png";
    // One choice per dialog: a list mixing a valid and an invalid path, the invalid path alone,
    // then a save target holding two invalid bytes.
    dialogs->choices = {std::vector<std::string>{fine, odd}, std::vector<std::string>{odd},
                        std::vector<std::string>{root + "/outside/\xff\xfe.pdf"}};
    // One bad path fails the whole multiple choice, the valid path with it, so nothing is added.
    EXPECT_EQ(dialog("open", {{"options", {{"multiple", true}}}}).errorText(), refusal);
    EXPECT_EQ(dialog("open", {{"options", json::object()}}).errorText(), refusal);
    EXPECT_EQ(dialog("save", {{"options", json::object()}}).errorText(),
              "the chosen path is not valid UTF-8: " + root + "/outside/\\xff\\xfe.pdf");
    EXPECT_TRUE(additions->texts().empty());
    // The answer's text is UTF-8 itself, as a JSON answer or the page's toast needs.
    EXPECT_NO_THROW(json(refusal).dump());
}

// The page reads its images as bytes and its project texts as text: each command has its bound.
TEST_F(Services, ImagesAndProjectTextsAreReadWithinTheirBounds) {
    const std::string path = home + "/Documents/huge.png";
    writeText(path, "");
    // The file reports one byte over the project bound: 256 MiB is 268435456 bytes, so 268435457
    // must be refused by its size alone.
    std::filesystem::resize_file(path, projectRead.bytes + 1);  // sparse: nothing is held on disk
    const std::string lead = "file too large at path: " + path + " — ";
    EXPECT_EQ(file("read_text_file", json{{"path", path}}).errorText(),
              lead + "268435457 bytes, and a project file may be at most 256 MiB (268435456 bytes)");
    // The same file, grown one past the larger image bound of 1 GiB (1073741824 bytes), is refused
    // by read_file.
    std::filesystem::resize_file(path, imageRead.bytes + 1);
    EXPECT_EQ(file("read_file", json{{"path", path}}).errorText(),
              lead + "1073741825 bytes, and an image file may be at most 1 GiB (1073741824 bytes)");
    std::filesystem::remove(path);
}

// A path chosen in a save dialog lies outside home, yet afterwards it can be written and then read
// through the file commands.
TEST_F(Services, SavedPathIsWritableThenReadable) {
    const std::string target = root + "/outside/Book-cover.pdf";
    dialogs->choices = {std::vector<std::string>{target}};
    EXPECT_EQ(dialog("save", {{"options", {{"defaultPath", "Book-cover.pdf"}}}}).value(), json(target));
    // The page's options header text "undefined" is accepted next to the path.
    const Answer written = file("write_file", bytesOf("%PDF-1.4"), {{"path", target}, {"options", "undefined"}});
    EXPECT_FALSE(written.isError()) << written.errorText();
    EXPECT_EQ(file("read_file", json{{"path", target}}).raw(), bytesOf("%PDF-1.4"));
    std::filesystem::remove(target);
}

// Option errors name the bad member by its path in the options and stop before any dialog opens.
TEST_F(Services, BadDialogOptionsNameTheirPart) {
    EXPECT_EQ(dialog("open", {{"options", {{"multiple", "yes"}}}}).errorText(),
              "invalid args: `options.multiple` must be true or false");
    EXPECT_EQ(dialog("save", {{"options", {{"filters", {{{"name", "PDF"}}}}}}}).errorText(),
              "invalid args: `options.filters` must be a list of {name, extensions}");
    EXPECT_TRUE(dialogs->opened.empty() && dialogs->saved.empty());
}

// A message with no title passes an empty title and answers null.
TEST_F(Services, MessageShowsTheText) {
    EXPECT_TRUE(dialog("message", {{"message", "Saved"}}).value().is_null());
    EXPECT_EQ(dialogs->messages, (std::vector<std::string>{"|Saved"}));
}

TEST_F(Services, WriteBodiesAndHeaders) {
    const std::string path = home + "/Documents/project.pelmora";
    // The header is percent-encoded: "%2F" stands for the leading slash, so decoding gives back
    // path.
    const std::string header = "%2F" + path.substr(1);
    // A JSON list of byte values is a text body: 123 and 125 are the ASCII codes of the two
    // braces, so the file holds "{}".
    EXPECT_TRUE(file("write_text_file", json::array({123, 125}), {{"path", header}}).value().is_null());
    EXPECT_EQ(file("read_text_file", json{{"path", path}}).raw(), bytesOf("{}"));
    // A JSON object body to write_file is refused before any path check.
    EXPECT_EQ(file("write_file", json{{"bytes", 1}}, {{"path", header}}).errorText(), "unexpected invoke body");
    EXPECT_EQ(file("write_file", bytesOf("x"), {}).errorText(), "missing file path");
    // "%FF" decodes to a lone byte that is not UTF-8.
    EXPECT_EQ(file("write_file", bytesOf("x"), {{"path", "%FF"}}).errorText(), "path is not a valid UTF-8");
    // A file directly in home lies outside every granted scope.
    EXPECT_EQ(file("read_file", json{{"path", home + "/hosts"}}).errorText(), "forbidden path: " + home + "/hosts");
    // A NUL would end the name the kernel sees at an allowed file: the refusal names all of it.
    const std::string cut = home + "/Documents/page.png" + std::string(1, '\0') + ".pdf";
    // The refusal echoes the whole path, NUL and ".pdf" tail included, through both the JSON path
    // and the encoded header.
    EXPECT_EQ(file("read_file", json{{"path", cut}}).errorText(), "forbidden path: " + cut);
    EXPECT_EQ(file("write_file", bytesOf("x"), {{"path", encoded(cut)}}).errorText(), "forbidden path: " + cut);
    std::filesystem::remove(path);
}

// A transport that reads the file itself gets it opened, after the very checks of a whole read.
TEST_F(Services, AReadThatTakesTheOpenedFileIsJudgedAndRefusedAsAWholeRead) {
    // Each path fails in its own way: missing, a folder, a FIFO, outside scope, cut by a NUL, or
    // written with "..", although that last one leads to scan.png; the opened form must fail with
    // the same text as the whole read.
    const std::string page = home + "/Documents/scan.png";
    std::ofstream(page, std::ios::binary) << "PNG bytes";
    const std::string pipe = home + "/Documents/pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string cut = page + std::string(1, '\0') + ".pdf";
    for (const std::string& path : {home + "/Documents/missing.png", home + "/Documents", pipe, home + "/hosts", cut,
                                    home + "/Documents/../Documents/scan.png"}) {
        for (const char* name : {"read_file", "read_text_file"}) {
            const Answer whole = file(name, json{{"path", path}});
            const Answer opened = file(name, json{{"path", path}}, {}, true);
            ASSERT_TRUE(whole.isError()) << path;
            EXPECT_EQ(opened.errorText(), whole.errorText()) << path;
        }
    }
    const Answer opened = file("read_file", json{{"path", page}}, {}, true);
    ASSERT_TRUE(opened.isFile()) << opened.errorText();
    EXPECT_EQ(opened.file()->size(), 9u);
    // The zeroed 16-byte buffer keeps a NUL after the 9 bytes read, so std::string(bytes) stops at
    // the data.
    char bytes[16] = {};
    EXPECT_EQ(::pread(opened.file()->fd(), bytes, sizeof bytes, 0), 9);
    EXPECT_EQ(std::string(bytes), "PNG bytes");
    std::filesystem::remove(page);
    std::filesystem::remove(pipe);
}

TEST_F(Services, AWriteWhoseBodyComesInPartsIsJudgedFirstAndWrittenAsItComes) {
    // Mirrors file() but asks for a sink through openBody; 6 is the count of bytes the two writes
    // below deliver.
    const auto open = [&](const std::string& name, std::map<std::string, std::string> headers) {
        Request request;
        request.command = name;
        request.headers = std::move(headers);
        const auto granted = checkCall(table, "file:" + name, "main", true);
        request.scopes = granted->scopes;
        request.globalScope = granted->globalScope;
        return command(services.file, name).openBody(request, 6);
    };
    // Refused with the texts the whole call gets, before a byte is taken.
    const std::map<std::string, std::string> refused[] = {{}, {{"path", "%FF"}}, {{"path", "/etc/x"}}};
    for (const auto& headers : refused) {
        const BodyOpening opening = open("write_file", headers);
        EXPECT_FALSE(opening.sink);
        EXPECT_EQ(opening.refusal, file("write_file", bytesOf("x"), headers).errorText());
    }
    for (const char* name : {"write_file", "write_text_file"}) {
        const std::string path = home + "/Documents/" + name + ".pdf";
        const BodyOpening opening = open(name, {{"path", encoded(path)}});
        ASSERT_TRUE(opening.sink) << opening.refusal;
        // The parts arrive out of order; each lands at its own offset, so offset 3 before offset 0
        // still gives "abcdef".
        EXPECT_EQ(opening.sink->write(3, reinterpret_cast<const std::uint8_t*>("def"), 3), "");
        EXPECT_EQ(opening.sink->write(0, reinterpret_cast<const std::uint8_t*>("abc"), 3), "");
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing shows before the call";
        // Only finish makes the file appear, and it answers null as a whole write does.
        EXPECT_TRUE(opening.sink->finish().value().is_null());
        EXPECT_EQ(readText(path), "abcdef");
        std::filesystem::remove(path);
    }
    // Read commands take no body in parts: their openBody is empty.
    EXPECT_FALSE(command(services.file, "read_file").openBody);
}

TEST_F(Services, TheShippedTableScopesHomeAndMountRoots) {
    for (const char* name : {"read_file", "read_text_file"}) {
        EXPECT_EQ(bytesOf("page"), file(name, json{{"path", home + "/Documents/page.png"}}).raw()) << name;
        // Mount roots are in scope; a missing card file reaches the open and fails there with
        // errno's text.
        for (const std::string mount : {"/media", "/run/media", "/Volumes"}) {
            // Missing, but judged as inside: the refusal is the open's, not the scope's.
            EXPECT_EQ(file(name, json{{"path", mount + "/ann/CARD/page.png"}}).errorText(),
                      "failed to open file at path: " + mount +
                          "/ann/CARD/page.png with error: No such file or directory (os error 2)");
            // A hidden folder below a mount root is outside the scope.
            EXPECT_EQ(file(name, json{{"path", mount + "/ann/CARD/.hidden/page.png"}}).errorText(),
                      "forbidden path: " + mount + "/ann/CARD/.hidden/page.png");
        }
    }
    for (const char* name : {"write_file", "write_text_file"}) {
        const std::string path = home + "/Documents/" + name + ".txt";
        EXPECT_TRUE(file(name, bytesOf("x"), {{"path", path}}).value().is_null()) << name;
        // Writes under home's Documents succeed, while /etc is refused.
        EXPECT_EQ(file(name, bytesOf("x"), {{"path", "/etc/x"}}).errorText(), "forbidden path: /etc/x");
        std::filesystem::remove(path);
    }
}

// Without scopes in the request the read is refused; once the path is in additions, the same
// request reads the file, so dialog paths are allowed with no scope from the table.
TEST_F(Services, NoGrantedScopeLeavesOnlyDialogPaths) {
    Request request;
    request.body = json{{"path", home + "/Documents/page.png"}};
    const Answer refused = command(services.file, "read_file").onWorkerRun(request);
    EXPECT_EQ(refused.errorText(), "forbidden path: " + home + "/Documents/page.png");
    additions->add(home + "/Documents/page.png");
    EXPECT_EQ(command(services.file, "read_file").onWorkerRun(request).raw(), bytesOf("page"));
}

}  // namespace
}  // namespace pelmora::testing
