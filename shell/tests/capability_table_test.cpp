// The capability table: what the shipped one grants, how grants and denials decide a call, parse
// errors, and its glob patterns.
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/src/lib/bridge/capability_table.h"
#include "shell/src/lib/embedded.h"

namespace pelmora {
namespace {

// The shipped table is expected to grant these eight identifiers to window "main" for local pages.
// It must not grant dialog:confirm, must refuse the same command to another window or a remote
// page, and must list no denials.
TEST(ShippedCapabilityTable, GrantsThePagesSixOperationsAndTheInjectedScriptsAlertOnly) {
    const CapabilityTable table = parseCapabilityTable(embedded::capabilityTable());
    for (const char* id : {"dialog:open", "dialog:save", "dialog:message", "file:read_file", "file:read_text_file",
                           "file:write_file", "file:write_text_file", "opener:open_url"})
        EXPECT_TRUE(checkCall(table, id, "main", true)) << id;
    EXPECT_FALSE(checkCall(table, "dialog:confirm", "main", true));
    EXPECT_FALSE(checkCall(table, "dialog:open", "settings", true)) << "only the window main";
    EXPECT_FALSE(checkCall(table, "dialog:open", "main", false)) << "only local pages";
    EXPECT_TRUE(table.denied.empty());
}

// Each of the four file commands is expected to get exactly one grant scope, holding these four
// path patterns in this order, plus a global scope with an empty allow list. opener:open_url
// instead has no grant scope and a global scope of four entries.
TEST(ShippedCapabilityTable, ScopedFileGrantsCarryTheHomeAndMountRootPatterns) {
    const CapabilityTable table = parseCapabilityTable(embedded::capabilityTable());
    for (const char* id : {"file:read_file", "file:write_file", "file:read_text_file", "file:write_text_file"}) {
        auto permission = checkCall(table, id, "main", true);
        ASSERT_TRUE(permission) << id;
        ASSERT_EQ(permission->scopes.size(), 1u) << id;
        const Scope& scope = *permission->scopes[0];
        ASSERT_EQ(scope.allow.size(), 4u);
        EXPECT_EQ(scope.allow[0], nlohmann::json({{"path", "$HOME/**"}}));
        EXPECT_EQ(scope.allow[1], nlohmann::json({{"path", "/Volumes/**"}}));
        // Where this system mounts card readers and USB drives.
        EXPECT_EQ(scope.allow[2], nlohmann::json({{"path", "/media/**"}}));
        EXPECT_EQ(scope.allow[3], nlohmann::json({{"path", "/run/media/**"}}));
        EXPECT_TRUE(scope.deny.empty());
        ASSERT_NE(permission->globalScope, nullptr);
        EXPECT_TRUE(permission->globalScope->allow.empty());
    }
    auto open = checkCall(table, "opener:open_url", "main", true);
    ASSERT_TRUE(open && open->globalScope);
    EXPECT_EQ(open->globalScope->allow.size(), 4u);
    EXPECT_TRUE(open->scopes.empty());
}

// file:read_file is granted by both "main" and the glob "ma*", so both scopes come back in table
// order. file:stat is allowed by the first capability and denied by the second, and the denial
// wins. The remote capability matches any window, but only for non-local calls. This table has no
// global scopes, so globalScope is null.
TEST(CapabilityCheck, DeniedGrantsWinAndEveryMatchingAllowedGrantLendsItsScope) {
    const CapabilityTable table = parseCapabilityTable(R"({
    "capabilities": [
      {"windows": ["main"], "context": "local",
       "allow": [{"commands": ["file:read_file"], "scope": {"allow": [{"path": "/a/**"}]}},
                 {"commands": ["file:read_file", "file:stat"]}]},
      {"windows": ["ma*"], "context": "local",
       "allow": [{"commands": ["file:read_file"], "scope": {"allow": [{"path": "/b/**"}]}}],
       "deny": [{"commands": ["file:stat"]}]},
      {"windows": ["*"], "context": "remote", "allow": [{"commands": ["dialog:open"]}]}
    ]})");
    auto read = checkCall(table, "file:read_file", "main", true);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->scopes.size(), 2u);
    EXPECT_EQ(read->scopes[0]->allow[0]["path"], "/a/**");
    EXPECT_EQ(read->scopes[1]->allow[0]["path"], "/b/**");
    EXPECT_FALSE(checkCall(table, "file:stat", "main", true)) << "denied although also allowed";
    EXPECT_TRUE(checkCall(table, "dialog:open", "anything", false));
    EXPECT_FALSE(checkCall(table, "dialog:open", "main", true));
    EXPECT_EQ(read->globalScope, nullptr);
}

// The refusal text carries the full identifier, service prefix included.
TEST(CapabilityCheck, TheRefusalNamesTheFullIdentifier) {
    EXPECT_EQ(notAllowedText("dialog:confirm"), "Command dialog:confirm not allowed by ACL");
}

// Each malformed document must throw a runtime_error naming the path to the bad member. The cases
// are a document that is not an object, a capability without windows, an unknown context, a
// command without a colon, and a scope entry that is a bare string.
TEST(CapabilityTableParsing, NamesTheBadMember) {
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "document"},
        {R"({"capabilities": [{"context": "local"}]})", "capabilities[0]"},
        {R"({"capabilities": [{"windows": ["main"], "context": "web"}]})", "capabilities[0].context"},
        {R"({"capabilities": [{"windows": ["main"], "context": "local", "allow": [{"commands": ["nocolon"]}]}]})",
         "capabilities[0].allow[0]"},
        {R"({"capabilities": [{"windows": ["main"], "context": "local", "allow": [{"commands": ["a:b"], "scope": {"allow": ["x"]}}]}]})",
         "capabilities[0].allow[0].scope.allow"},
    };
    for (const auto& [text, where] : cases) {
        try {
            parseCapabilityTable(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        }
    }
}

// '*' matches any run of characters, including an empty one, and the whole text must match, so
// "main" does not match "main2". In "*a*b" over "xaybzb", the final 'b' must be the last character
// of the text.
TEST(Glob, StarMatchesAnyRun) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"m*n", "main", true},
        {"*", "", true},
        {"https://*", "https://a.example/x?y", true},
        {"http://*", "https://a.example", false},
        {"*a*b", "xaybzb", true},
        {"a*", "b", false},
    };
    for (const auto& [pattern, text, expected] : cases)
        EXPECT_EQ(matchesGlob(pattern, text), expected) << pattern << " " << text;
}

}  // namespace
}  // namespace pelmora
