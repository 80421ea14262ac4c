/*
 * Builds the "opener" service with one command, open_url, run on the main thread. It checks the
 * "url" argument and refuses it unless the call's global scope allows it. It then has GIO launch
 * the default handler and answers when that launch finishes. The link interception script is
 * attached only when asked for.
 */
#include "shell/src/lib/app/opener_service.h"

#include <gio/gio.h>

#include "shell/src/lib/app/failure.h"
#include "shell/src/lib/bridge/capability_table.h"
#include "shell/src/lib/embedded.h"

namespace pelmora {
namespace {

// Entries without a string "url" field are skipped, so an empty list, or one of malformed entries,
// matches nothing.
bool anyMatches(const std::vector<nlohmann::json>& entries, const std::string& url) {
    for (const auto& entry : entries) {
        auto it = entry.find("url");
        if (it != entry.end() && it->is_string() && matchesGlob(it->get<std::string>(), url)) return true;
    }
    return false;
}

void openUrl(Request request, Responder respond) {
    const auto& args = request.args();
    auto it = args.find("url");
    if (it == args.end() || !it->is_string()) return respond(Answer::error("open_url needs a \"url\" text"));
    const std::string url = it->get<std::string>();
    if (auto refusal = refuseUrl(url, request.globalScope)) return respond(Answer::error(*refusal));
    // The responder is moved to the heap because the callback runs after this frame returns; the
    // callback's unique_ptr deletes it once the answer is given.
    auto* pending = new Responder(respond);
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Responder> done(static_cast<Responder*>(data));
            GError* error = nullptr;
            const bool opened = g_app_info_launch_default_for_uri_finish(result, &error);
            // Unanswered when this fails, the call answers as a command that ended without one.
            withinCallback("answering open_url", [&] {
                (*done)(opened ? Answer::null() : Answer::error(error ? error->message : "cannot open the link"));
            });
            g_clear_error(&error);
        },
        pending);
}

}  // namespace

std::optional<std::string> refuseUrl(const std::string& url, const Scope* scope) {
    // A null scope refuses every URL. Deny is checked first, so a URL matched by both lists is
    // refused, and an empty allow list refuses all.
    if (scope && !anyMatches(scope->deny, url) && anyMatches(scope->allow, url)) return std::nullopt;
    return "Not allowed to open url " + url;
}

Service makeOpenerService(bool linkInterception) {
    Service service{.name = "opener"};
    service.commands.push_back(Command::onMainThread("open_url", openUrl));
    if (linkInterception) service.pageScript = embedded::linkInterceptionScript();
    return service;
}

}  // namespace pelmora
