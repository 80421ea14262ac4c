#pragma once
// The packaged configuration (shell/pelmora.conf.json, embedded at build time): the package
// information, the window records and the few settings the running shell acts on. Everything else
// in the file (bundle icons, the development URL) is for packaging and is only checked for shape.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct Version {
    int major = 0, minor = 0, patch = 0;
    std::string text() const;
};

struct PackageInfo {
    std::string productName;
    Version version;
    std::string identifier;  // reverse-domain bundle identifier
    std::string description;
    std::vector<std::string> authors;
};

struct WindowConfig {
    std::string label;
    bool create = true;
    std::string page;  // asset path the web view loads
    std::string title;
    int width = 0, height = 0;
    int minWidth = 0, minHeight = 0;
    std::optional<int> maxWidth, maxHeight;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false, visible = true, focus = true;
    bool decorations = true, alwaysOnTop = false;
    bool fileDropsTakenByShell = true;
    bool zoomHotkeys = false;
    bool webInspector = false;
    bool privateBrowsing = false;
    bool javascript = true;
};

struct PackagedConfig {
    PackageInfo package;
    std::vector<WindowConfig> windows;
    std::string pageDist;
    std::vector<std::string> bundleIcons;
    std::string minimumMacosVersion;
};

// Throws std::runtime_error naming the bad member ("windows[0].width: expected an integer").
PackagedConfig parsePackagedConfig(std::string_view jsonText);

// "0.2.1" → {0, 2, 1}; nullopt for anything that is not three plain decimal numbers.
std::optional<Version> parseVersion(std::string_view text);

}  // namespace pelmora
