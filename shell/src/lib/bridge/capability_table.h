#pragma once
// The capability table: which commands the page in which window may call, and with which scopes.
//
// Written as JSON in shell/capabilities/ and embedded at build time:
//
//   { "capabilities": [ { "name": "...", "windows": ["main"], "context": "local",
//                         "allow": [ { "commands": ["dialog:open", ...],
//                                      "scope": { "allow": [{"path": "$HOME/**"}], "deny": [] } } ],
//                         "deny":  [ { "commands": [...] } ] } ],
//     "globalScopes": { "opener": { "allow": [{"url": "https://*"}], "deny": [] } } }
//
// Resolved, every command identifier maps to the grants that name it. A call is judged by its
// identifier, the label of the calling window and whether the page is local (from the app scheme):
// denied grants are consulted first, then allowed ones; a grant matches when its context is the
// page's and one of its window patterns ("*" matches any run of characters) matches the label.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/src/lib/bridge/service.h"

namespace pelmora {

struct Grant {
    std::vector<std::string> windows;  // window-label patterns
    bool local = true;                 // granted to pages of the app scheme (false: remote pages)
    std::optional<std::size_t> scope;  // index into CapabilityTable::scopes
};

struct CapabilityTable {
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    std::vector<Scope> scopes;                  // command scopes of the grants that carry one
    std::map<std::string, Scope> globalScopes;  // by service name
};

// Throws std::runtime_error naming the bad member.
CapabilityTable parseCapabilityTable(std::string_view jsonText);

struct CallPermission {
    std::vector<const Scope*> scopes;  // the command scopes of every allowed grant that matched
    const Scope* globalScope = nullptr;
};

// nullopt when the call is not granted.
std::optional<CallPermission> checkCall(const CapabilityTable& table, const std::string& identifier,
                                        const std::string& windowLabel, bool local);

std::string notAllowedText(const std::string& identifier);

// "*" matches any run of characters (also "/"); everything else matches itself.
bool matchesGlob(std::string_view pattern, std::string_view text);

}  // namespace pelmora
