/*
 * Parses the JSON capability table into maps from command identifier to grants, and judges each
 * call against them. parseCapabilityTable walks every capability and copies its window patterns
 * and context into one Grant per command under its allow or deny list. Grant scopes go into a
 * single shared vector that grants refer to by index. checkCall consults denied grants before
 * allowed ones, collects the scopes of every matching allowed grant and adds the service's global
 * scope. Any malformed member throws a runtime_error with a path such as
 * "capabilities[0].allow[1].commands".
 */
#include "shell/src/lib/bridge/capability_table.h"

#include <stdexcept>

namespace pelmora {
namespace {

using nlohmann::json;

// Every parse error goes through here, so all messages take the form "capability table: <path>:
// <problem>".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("capability table: " + where + ": " + what);
}

// `where` is the path of the enclosing object; the missing member's name goes only into the
// message.
const json& member(const json& object, const char* name, const std::string& where) {
    auto it = object.find(name);
    if (it == object.end()) fail(where, std::string("missing \"") + name + "\"");
    return *it;
}

// One non-string item rejects the whole list; an empty array gives an empty vector.
std::vector<std::string> stringList(const json& value, const std::string& where) {
    if (!value.is_array()) fail(where, "expected a list of strings");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) fail(where, "expected a list of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Both sides are optional, so {} gives a scope with empty allow and deny lists; entries are kept
// as uninterpreted JSON objects.
Scope parseScope(const json& value, const std::string& where) {
    if (!value.is_object()) fail(where, "a scope is an object with \"allow\" and \"deny\"");
    Scope scope;
    for (const char* side : {"allow", "deny"}) {
        auto it = value.find(side);
        if (it == value.end()) continue;
        if (!it->is_array()) fail(where + "." + side, "expected a list of scope entries");
        auto& target = std::string_view(side) == "allow" ? scope.allow : scope.deny;
        for (const auto& entry : *it) {
            if (!entry.is_object()) fail(where + "." + side, "a scope entry is an object");
            target.push_back(entry);
        }
    }
    return scope;
}

// The same identifier named by several grants or capabilities collects several Grant entries in
// `into`, and checkCall consults each of them.
void parseGrants(const json& list, const std::string& where, const std::vector<std::string>& windows, bool local,
                 std::map<std::string, std::vector<Grant>>& into, std::vector<Scope>& scopes) {
    if (!list.is_array()) fail(where, "expected a list of grants");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        const json& item = list[i];
        if (!item.is_object()) fail(at, "a grant is an object");
        Grant grant{windows, local, std::nullopt};
        if (auto it = item.find("scope"); it != item.end()) {
            scopes.push_back(parseScope(*it, at + ".scope"));
            // An index rather than a pointer, because later push_backs may reallocate `scopes` and
            // move its elements.
            grant.scope = scopes.size() - 1;
        }
        for (const auto& id : stringList(member(item, "commands", at), at + ".commands")) {
            // Only a colon somewhere is required: "a:b:c" is accepted, and lookups later split at
            // the last colon, giving service "a:b".
            if (id.find(':') == std::string::npos) fail(at, "command \"" + id + "\" has no service");
            into[id].push_back(grant);
        }
    }
}

// The context must match exactly, so a local grant never admits a remote page. For example,
// windows ["main", "dlg-*"] match the label "dlg-1".
bool grantMatches(const Grant& grant, const std::string& label, bool local) {
    if (grant.local != local) return false;
    for (const auto& pattern : grant.windows)
        if (matchesGlob(pattern, label)) return true;
    return false;
}

}  // namespace

CapabilityTable parseCapabilityTable(std::string_view jsonText) {
    // Exceptions are off, so a syntax error yields a discarded value instead of a throw.
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) fail("document", "not a JSON object");
    CapabilityTable table;
    const json& caps = member(doc, "capabilities", "document");
    if (!caps.is_array()) fail("capabilities", "expected a list");
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const std::string at = "capabilities[" + std::to_string(i) + "]";
        const json& cap = caps[i];
        if (!cap.is_object()) fail(at, "a capability is an object");
        auto windows = stringList(member(cap, "windows", at), at + ".windows");
        const json& context = member(cap, "context", at);
        // A non-string context compares unequal to both texts and fails here.
        if (context != "local" && context != "remote") fail(at + ".context", "\"local\" or \"remote\"");
        const bool local = context == "local";
        if (auto it = cap.find("allow"); it != cap.end())
            parseGrants(*it, at + ".allow", windows, local, table.allowed, table.scopes);
        if (auto it = cap.find("deny"); it != cap.end())
            parseGrants(*it, at + ".deny", windows, local, table.denied, table.scopes);
    }
    if (auto it = doc.find("globalScopes"); it != doc.end()) {
        if (!it->is_object()) fail("globalScopes", "expected an object by service name");
        for (const auto& [service, scope] : it->items())
            table.globalScopes[service] = parseScope(scope, "globalScopes." + service);
    }
    return table;
}

std::optional<CallPermission> checkCall(const CapabilityTable& table, const std::string& identifier,
                                        const std::string& windowLabel, bool local) {
    // Deny wins: one matching denied grant refuses the call, whatever the allowed grants say.
    if (auto it = table.denied.find(identifier); it != table.denied.end())
        for (const auto& grant : it->second)
            if (grantMatches(grant, windowLabel, local)) return std::nullopt;

    auto it = table.allowed.find(identifier);
    if (it == table.allowed.end()) return std::nullopt;
    std::optional<CallPermission> permission;
    for (const auto& grant : it->second) {
        if (!grantMatches(grant, windowLabel, local)) continue;
        // Created on the first match even when that grant has no scope, so an unscoped grant
        // allows the call with an empty scope list.
        if (!permission) permission.emplace();
        // These point into table.scopes and stay valid only while the table is alive and
        // unchanged.
        if (grant.scope) permission->scopes.push_back(&table.scopes[*grant.scope]);
    }
    if (permission) {
        // The identifier always has a colon here, because only colon-bearing identifiers reach
        // `allowed`. For example, "opener:open" gives "opener".
        const std::string service = identifier.substr(0, identifier.rfind(':'));
        if (auto g = table.globalScopes.find(service); g != table.globalScopes.end())
            permission->globalScope = &g->second;
    }
    return permission;
}

std::string notAllowedText(const std::string& identifier) { return "Command " + identifier + " not allowed by ACL"; }

// Trace of "dlg-*" against "dlg-12": the four literals match, then "*" matches nothing. When the
// pattern runs out at "1", the star takes one more character each time until the label ends. An
// empty label matches only an empty or all-star pattern.
bool matchesGlob(std::string_view pattern, std::string_view label) {
    // Iterative glob with backtracking to the last "*".
    std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace pelmora
