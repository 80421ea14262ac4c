/*
 * Stands in for the real choosers with answers read from a script file. Open and save describe
 * what they were asked as a JSON object, append it to the log, take the first answer off the file
 * and hand it to `done` before returning, on the caller's thread; message is only logged. The
 * environment variable is read again on every use, so while it is unset nothing is logged and
 * every open or save counts as cancelled.
 */
#include "shell/src/lib/files/scripted_dialogs.h"

#include "shell/src/lib/files/path_text.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pelmora {

namespace {

using nlohmann::json;

// Keeps the filters' order; no filters gives an empty JSON list rather than a missing key.
json filtersJson(const std::vector<DialogFilter>& filters) {
    json list = json::array();
    for (const DialogFilter& f : filters) list.push_back({{"name", f.name}, {"extensions", f.extensions}});
    return list;
}

class ScriptedDialogs : public DialogBackend {
public:
    void open(GtkWindow*, const OpenDialogOptions& options, std::function<void(ChosenPaths)> done) override {
        done(next({{"dialog", "open"}, {"multiple", options.multiple}, {"filters", filtersJson(options.filters)}}));
    }

    void save(GtkWindow*, const SaveDialogOptions& options, std::function<void(ChosenPaths)> done) override {
        // A missing default path is written as JSON null, so every save line in the log has the
        // key.
        done(next({{"dialog", "save"},
                   {"defaultPath", options.defaultPath ? json(*options.defaultPath) : json()},
                   {"filters", filtersJson(options.filters)}}));
    }

    void message(GtkWindow*, const std::string& title, const std::string& text) override {
        record({{"dialog", "message"}, {"title", title}, {"message", text}});
    }

private:
    static std::string scriptPath() {
        const char* path = std::getenv("PELMORA_DIALOG_SCRIPT");
        return path ? path : "";
    }

    static void record(const json& asked) {
        // Opened and closed for each line, so the test can read the log between dialogs.
        if (scriptPath().empty()) return;
        std::ofstream(scriptPath() + ".log", std::ios::app) << asked.dump() << "\n";
    }

    static ChosenPaths next(const json& asked) {
        record(asked);
        if (scriptPath().empty()) return std::nullopt;
        std::stringstream text;
        text << std::ifstream(scriptPath()).rdbuf();
        // Parsing without exceptions turns a missing file or text that is not JSON into a
        // discarded value, which is not an array, so the dialog counts as cancelled.
        json answers = json::parse(text.str(), nullptr, false);
        if (!answers.is_array() || answers.empty()) return std::nullopt;
        const json answer = answers.front();
        answers.erase(answers.begin());
        // The rest goes back before the answer is read, so each answer is used once: [null, "/a"]
        // leaves ["/a"] for the next dialog.
        std::ofstream(scriptPath(), std::ios::trunc) << answers.dump();
        if (answer.is_array()) {
            std::vector<std::string> paths;
            for (const json& item : answer) paths.push_back(pathOf(item));
            return paths;
        }
        // Any value that is neither a list nor null is taken as one path.
        if (answer.is_null()) return std::nullopt;
        return std::vector<std::string>{pathOf(answer)};
    }

    // A text, or {"percentEncoded": text} for a path whose bytes JSON cannot carry as they are.
    static std::string pathOf(const json& item) {
        if (item.is_object() && item.contains("percentEncoded"))
            return percentDecode(item["percentEncoded"].get<std::string>());
        return item.get<std::string>();
    }
};

}  // namespace

std::shared_ptr<DialogBackend> makeScriptedDialogBackend() { return std::make_shared<ScriptedDialogs>(); }

}  // namespace pelmora
