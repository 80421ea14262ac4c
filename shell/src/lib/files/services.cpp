/*
 * Builds the bridge's dialog and file services around one list of added paths. File commands turn
 * the caller's grants into a FileScope through a shared ScopeCache, then read or write through the
 * files library, with FileError becoming an error answer. Dialog commands check their options on
 * the main thread, hand them to the backend, and answer through answerPaths, which adds each
 * chosen path to the DialogAdditions that every FileScope holds. A path chosen in a dialog can
 * therefore be read or written by the file commands afterwards.
 */
#include "shell/src/lib/files/services.h"

#include <glib.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "shell/src/lib/embedded.h"
#include "shell/src/lib/files/file_error.h"
#include "shell/src/lib/files/file_requests.h"
#include "shell/src/lib/files/file_service.h"
#include "shell/src/lib/files/path_text.h"

namespace pelmora {

namespace {

using nlohmann::json;

// Entries that are not objects or whose "path" is not a text are skipped: [{"path": "$HOME/a"},
// "b", {"path": 3}] gives ["$HOME/a"].
std::vector<std::string> pathPatterns(const std::vector<json>& entries) {
    std::vector<std::string> patterns;
    for (const json& entry : entries) {
        if (entry.is_object() && entry.contains("path") && entry["path"].is_string()) {
            patterns.push_back(entry["path"].get<std::string>());
        }
    }
    return patterns;
}

// fileScope for the grants that allowed a call. The capability table is fixed after start-up, so
// its scopes are resolved once for each set of grants and kept.
class ScopeCache {
public:
    ScopeCache(std::string home, std::shared_ptr<DialogAdditions> additions)
        : home_(std::move(home)), additions_(std::move(additions)) {}

    // The key is the grants' addresses in the request's order with the global scope last, so the
    // same grants in another order make a second entry.
    std::shared_ptr<const FileScope> scopeFor(const Request& request) {
        std::vector<const Scope*> key = request.scopes;
        if (request.globalScope) key.push_back(request.globalScope);
        std::lock_guard<std::mutex> guard(lock_);
        // The lookup inserts an empty pointer for a new key, which is filled below while the lock
        // is still held, so two workers never resolve the same key twice.
        auto& scope = resolved_[key];
        if (!scope) {
            std::vector<std::string> allow, deny;
            for (const Scope* s : key) {
                for (auto& p : pathPatterns(s->allow)) allow.push_back(std::move(p));
                for (auto& p : pathPatterns(s->deny)) deny.push_back(std::move(p));
            }
            // Every scope is given the same additions, so a path added by a dialog counts in all
            // of them.
            scope = std::make_shared<const FileScope>(resolveTablePatterns(allow, home_),
                                                      resolveTablePatterns(deny, home_), additions_);
        }
        return scope;
    }

private:
    const std::string home_;
    const std::shared_ptr<DialogAdditions> additions_;
    std::mutex lock_;
    // Entries are only ever added.
    std::map<std::vector<const Scope*>, std::shared_ptr<const FileScope>> resolved_;
};

template <class F>
Answer answering(F&& work) {
    try {
        return work();
    } catch (const FileError& e) {
        return Answer::error(e.text());
    }
}

// An absent header gives nullopt, unlike a present empty one.
std::optional<std::string> headerValue(const Request& request, const char* name) {
    const std::string* value = request.header(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

Command readCommand(const char* name, const ReadBound& bound, std::shared_ptr<ScopeCache> scopes) {
    // The bound is captured by reference, so what is passed must outlive every call of the
    // command.
    return Command::onWorker(name, [scopes, &bound](const Request& request) {
        return answering([&] {
            const FileScope& scope = *scopes->scopeFor(request);
            // The request decides whether the bytes are answered or the open file itself is handed
            // on.
            if (!request.takesOpenFile) return Answer::bytes(readFileCall(scope, request.args(), bound));
            FileToRead file = openFileCall(scope, request.args(), bound);
            // Releasing hands the descriptor to the OpenFile, so it is not closed when `file`
            // goes.
            return Answer::file(std::make_shared<const OpenFile>(file.fd.release(), file.size));
        });
    });
}

// A write whose body arrives in parts: each part goes straight into the new file at its place.
class WriteBody : public BodySink {
public:
    explicit WriteBody(StagedWrite staged) : staged_(std::move(staged)) {}

    // Failures come back as text rather than thrown, with an empty text for success.
    std::string write(std::size_t offset, const std::uint8_t* bytes, std::size_t size) override {
        try {
            staged_.write(offset, {reinterpret_cast<const char*>(bytes), size});
            return "";
        } catch (const FileError& e) {
            return e.text();
        }
    }

    // The new file takes its place only here, after every part has been written.
    Answer finish() override {
        return answering([&] {
            staged_.commit();
            return Answer::null();
        });
    }

    int descriptor() const override { return staged_.descriptor(); }

private:
    StagedWrite staged_;
};

Command writeCommand(const char* name, std::shared_ptr<ScopeCache> scopes) {
    Command command = Command::onWorker(name, [scopes](const Request& request) {
        return answering([&] {
            std::string fromJson;
            std::string_view bytes;
            // A raw body is viewed where it lies; a JSON body is turned into bytes kept in
            // `fromJson`, declared outside the branch so the view stays valid for the write.
            if (request.hasRawBody()) {
                bytes =
                    std::string_view(reinterpret_cast<const char*>(request.rawBody().data()), request.rawBody().size());
            } else {
                fromJson = writeBodyBytes(std::get<json>(request.body));
                bytes = fromJson;
            }
            writeFileCall(*scopes->scopeFor(request), bytes, headerValue(request, "path"),
                          headerValue(request, "options"));
            return Answer::null();
        });
    });
    // The path is judged and the new file made before the first part is taken, with the texts the
    // write would fail with when its whole body had come.
    command.openBody = [scopes](const Request& request, std::size_t) -> BodyOpening {
        try {
            return {std::make_shared<WriteBody>(stageWriteCall(*scopes->scopeFor(request), headerValue(request, "path"),
                                                               headerValue(request, "options"))),
                    ""};
        } catch (const FileError& e) {
            return {nullptr, e.text()};
        }
    };
    return command;
}

// The message opens a backtick that `what` closes: badOption("multiple` must be true or false")
// gives "invalid args: `options.multiple` must be true or false".
[[noreturn]] void badOption(const char* what) { throw FileError(std::string("invalid args: `options.") + what); }

std::vector<DialogFilter> filtersOption(const json& options) {
    std::vector<DialogFilter> filters;
    // Absent or null filters mean no filter.
    if (!options.contains("filters") || options["filters"].is_null()) return filters;
    if (!options["filters"].is_array()) badOption("filters` must be a list of filters");
    for (const json& item : options["filters"]) {
        // value() with a null default makes a missing name or extensions fail the same check as a
        // wrong type.
        if (!item.is_object() || !item.value("name", json()).is_string() ||
            !item.value("extensions", json()).is_array()) {
            badOption("filters` must be a list of {name, extensions}");
        }
        DialogFilter filter{item["name"].get<std::string>(), {}};
        for (const json& extension : item["extensions"]) {
            if (!extension.is_string()) badOption("filters` extensions must be texts");
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

json dialogOptions(const Request& request) {
    const json& args = request.args();
    // Anything that is not an object, or lacks options, gives an empty object, so the option
    // readers below can ask for keys without checking.
    if (!args.is_object() || !args.contains("options") || args["options"].is_null()) return json::object();
    if (!args["options"].is_object()) throw FileError("invalid args: `options` must be an object");
    return args["options"];
}

OpenDialogOptions openOptions(const Request& request) {
    const json options = dialogOptions(request);
    OpenDialogOptions open;
    // A null value leaves the default, as an absent one does.
    if (options.contains("multiple") && !options["multiple"].is_null()) {
        if (!options["multiple"].is_boolean()) badOption("multiple` must be true or false");
        open.multiple = options["multiple"].get<bool>();
    }
    open.filters = filtersOption(options);
    return open;
}

SaveDialogOptions saveOptions(const Request& request) {
    const json options = dialogOptions(request);
    SaveDialogOptions save;
    // A null default path is the same as none.
    if (options.contains("defaultPath") && !options["defaultPath"].is_null()) {
        if (!options["defaultPath"].is_string()) badOption("defaultPath` must be a text");
        save.defaultPath = options["defaultPath"].get<std::string>();
    }
    save.filters = filtersOption(options);
    return save;
}

// The answer goes out only after every chosen path is in fileScope. A path the page could not
// hold as text (a file in a folder whose name is not UTF-8) fails the whole choice, naming it, and
// adds nothing.
std::function<void(ChosenPaths)> answerPaths(std::shared_ptr<DialogAdditions> additions, Responder done, bool list) {
    return [additions = std::move(additions), done, list](ChosenPaths paths) {
        try {
            // A cancelled dialog or an empty choice answers null and adds nothing.
            if (!paths || paths->empty()) return done(Answer::null());
            for (const std::string& path : *paths) {
                // All paths are checked before any is added, so one bad path leaves the additions
                // unchanged.
                if (!isValidUtf8(path))
                    return done(Answer::error("the chosen path is not valid UTF-8: " + escapeInvalidUtf8(path)));
            }
            for (const std::string& path : *paths) additions->add(path);
            // A dialog that allows several answers with a list even for one path; otherwise with
            // the first path as text.
            done(list ? Answer::json(*paths) : Answer::json(paths->front()));
        } catch (const std::exception& e) {
            done(Answer::error(e.what()));
        }
    };
}

Service dialogService(std::shared_ptr<DialogBackend> backend, std::shared_ptr<DialogAdditions> additions) {
    Service service{.name = "dialog"};
    service.pageScript = embedded::dialogScript();  // alert() and confirm() through this service
    // Options are checked before the backend is called, so bad options are answered with an error
    // and no dialog is shown.
    service.commands.push_back(Command::onMainThread("open", [backend, additions](Request request, Responder done) {
        try {
            const OpenDialogOptions options = openOptions(request);
            // Whether several files may be chosen also decides whether the answer is a list.
            backend->open(request.window, options, answerPaths(additions, done, options.multiple));
        } catch (const FileError& e) {
            done(Answer::error(e.text()));
        }
    }));
    service.commands.push_back(Command::onMainThread("save", [backend, additions](Request request, Responder done) {
        try {
            backend->save(request.window, saveOptions(request), answerPaths(additions, done, false));
        } catch (const FileError& e) {
            done(Answer::error(e.text()));
        }
    }));
    service.commands.push_back(Command::onMainThread("message", [backend](Request request, Responder done) {
        const json& args = request.args();
        auto text = [&](const char* name) {
            // A missing or null field gives an empty text; any other value that is not a text is
            // shown as its JSON, so 42 shows as "42".
            if (!args.is_object() || !args.contains(name) || args[name].is_null()) return std::string();
            return args[name].is_string() ? args[name].get<std::string>() : args[name].dump();
        };
        backend->message(request.window, text("title"), text("message"));
        // Answered once the backend's message call returns.
        done(Answer::null());
    }));
    return service;
}

// All four commands judge paths through the same cache, so a scope resolved for a read serves a
// write with the same grants.
Service fileService(std::shared_ptr<ScopeCache> scopes) {
    Service service{.name = "file"};
    // The page reads its images as bytes and its project files as text, so the command says which
    // bound a read has.
    service.commands.push_back(readCommand("read_file", imageRead, scopes));
    service.commands.push_back(readCommand("read_text_file", projectRead, scopes));
    // Both write commands take the same body and headers and differ only in name.
    service.commands.push_back(writeCommand("write_file", scopes));
    service.commands.push_back(writeCommand("write_text_file", scopes));
    return service;
}

}  // namespace

DialogAndFileServices makeDialogAndFileServices(std::shared_ptr<DialogBackend> backend, std::string homeFolder,
                                                std::shared_ptr<DialogAdditions> additions) {
    // The additions go both into the cache, for the file commands to accept, and to the dialog
    // service, for it to fill.
    auto scopes = std::make_shared<ScopeCache>(std::move(homeFolder), additions);
    return {dialogService(std::move(backend), additions), fileService(std::move(scopes))};
}

// GLib's text is copied into the returned string.
std::string userHomeFolder() { return g_get_home_dir(); }

}  // namespace pelmora
