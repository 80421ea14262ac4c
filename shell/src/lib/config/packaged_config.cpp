/*
 * Parses the packaged configuration JSON into package data, at least one window record, the
 * build's page directory and bundle settings. Small helpers fetch one required member of a given
 * type and throw a runtime_error with a dotted path, such as "windows[0].width: expected a
 * positive integer". Every field read here must be present, even the optional sizes, which may
 * only be null. parseVersion accepts exactly three dot-separated decimal numbers.
 */
#include "shell/src/lib/config/packaged_config.h"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace pelmora {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("packaged configuration: " + where + ": " + what);
}

// At the top level `where` is empty, so the path is the bare name, as in "windows: missing".
const json& member(const json& object, const std::string& where, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) fail(where.empty() ? name : where + "." + name, "missing");
    return *it;
}

std::string text(const json& object, const std::string& where, const char* name) {
    const json& v = member(object, where, name);
    if (!v.is_string()) fail(where + "." + name, "expected a string");
    return v.get<std::string>();
}

bool flag(const json& object, const std::string& where, const char* name) {
    const json& v = member(object, where, name);
    if (!v.is_boolean()) fail(where + "." + name, "expected true or false");
    return v.get<bool>();
}

int size(const json& object, const std::string& where, const char* name) {
    const json& v = member(object, where, name);
    // The range 1 to 100000 is checked on a long long before narrowing, so get<int> cannot
    // overflow. A value like 800.0 is not an integer and fails, as does 0.
    if (!v.is_number_integer() || v.get<long long>() <= 0 || v.get<long long>() > 100000)
        fail(where + "." + name, "expected a positive integer");
    return v.get<int>();
}

// The key must still exist: null gives nullopt, and an absent key fails as missing.
std::optional<int> optionalSize(const json& object, const std::string& where, const char* name) {
    if (member(object, where, name).is_null()) return std::nullopt;
    return size(object, where, name);
}

std::vector<std::string> texts(const json& object, const std::string& where, const char* name) {
    const json& v = member(object, where, name);
    if (!v.is_array()) fail(where + "." + name, "expected a list of strings");
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) fail(where + "." + name, "expected a list of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

PackageInfo parsePackage(const json& doc) {
    const json& p = member(doc, "", "package");
    PackageInfo info;
    info.productName = text(p, "package", "productName");
    auto version = parseVersion(text(p, "package", "version"));
    // Values such as "1.2" or "v1.2.3" are rejected.
    if (!version) fail("package.version", "expected a version such as 0.2.1");
    info.version = *version;
    info.identifier = text(p, "package", "identifier");
    info.description = text(p, "package", "description");
    info.authors = texts(p, "package", "authors");
    return info;
}

WindowConfig parseWindow(const json& w, const std::string& at) {
    if (!w.is_object()) fail(at, "expected an object");
    WindowConfig c;
    c.label = text(w, at, "label");
    c.create = flag(w, at, "create");
    c.page = text(w, at, "page");
    c.title = text(w, at, "title");
    c.width = size(w, at, "width");
    c.height = size(w, at, "height");
    c.minWidth = size(w, at, "minWidth");
    c.minHeight = size(w, at, "minHeight");
    c.maxWidth = optionalSize(w, at, "maxWidth");
    c.maxHeight = optionalSize(w, at, "maxHeight");
    c.resizable = flag(w, at, "resizable");
    c.maximizable = flag(w, at, "maximizable");
    c.minimizable = flag(w, at, "minimizable");
    c.closable = flag(w, at, "closable");
    c.fullscreen = flag(w, at, "fullscreen");
    c.maximized = flag(w, at, "maximized");
    c.visible = flag(w, at, "visible");
    c.focus = flag(w, at, "focus");
    c.decorations = flag(w, at, "decorations");
    c.alwaysOnTop = flag(w, at, "alwaysOnTop");
    c.fileDropsTakenByShell = flag(w, at, "fileDropsTakenByShell");
    c.zoomHotkeys = flag(w, at, "zoomHotkeys");
    c.webInspector = flag(w, at, "webInspector");
    c.privateBrowsing = flag(w, at, "privateBrowsing");
    c.javascript = flag(w, at, "javascript");
    // For example, width 800 with minWidth 900 fails; the maximum sizes are not compared here.
    if (c.minWidth > c.width || c.minHeight > c.height) fail(at, "the minimum size exceeds the size");
    return c;
}

}  // namespace

std::string Version::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// For "10.2.3", from_chars reads 10, 2 and 3 and ends exactly at the end. "1.2.3-beta" fails
// because text is left over, and a number too large for int fails through from_chars' error.
// Leading zeros pass, so "01.2.3" reads as 1.2.3.
std::optional<Version> parseVersion(std::string_view t) {
    int parts[3];
    const char* p = t.data();
    const char* end = t.data() + t.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        // A digit is required first because from_chars alone would accept a leading minus sign.
        if (p == end || *p < '0' || *p > '9') return std::nullopt;
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc()) return std::nullopt;
        p = next;
    }
    if (p != end) return std::nullopt;
    return Version{parts[0], parts[1], parts[2]};
}

PackagedConfig parsePackagedConfig(std::string_view jsonText) {
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) fail("document", "not a JSON object");
    PackagedConfig config;
    config.package = parsePackage(doc);
    const json& windows = member(doc, "", "windows");
    // An empty list is refused as well: at least one window is needed.
    if (!windows.is_array() || windows.empty()) fail("windows", "expected a list of window records");
    for (std::size_t i = 0; i < windows.size(); ++i)
        config.windows.push_back(parseWindow(windows[i], "windows[" + std::to_string(i) + "]"));
    // "build" and "bundle" are required objects, and their missing members fail with paths under
    // those names.
    config.pageDist = text(member(doc, "", "build"), "build", "pageDist");
    const json& bundle = member(doc, "", "bundle");
    config.bundleIcons = texts(bundle, "bundle", "icons");
    config.minimumMacosVersion = text(bundle, "bundle", "minimumMacosVersion");
    return config;
}

}  // namespace pelmora
