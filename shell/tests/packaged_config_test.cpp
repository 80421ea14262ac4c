// The packaged configuration: what the shipped one says, and the errors of a bad one.
#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/src/lib/config/packaged_config.h"
#include "shell/src/lib/embedded.h"

namespace pelmora {
namespace {

// Parses the embedded configuration and pins its values; the identifier is checked by its shape
// alone: 19 characters, two dots, ending in ".pelmora".
TEST(ShippedConfiguration, DescribesThePackageAndTheMainWindow) {
    const PackagedConfig config = parsePackagedConfig(embedded::packagedConfig());
    EXPECT_EQ(config.package.productName, "Pelmora");
    EXPECT_EQ(config.package.version.text(), "0.2.1");
    EXPECT_EQ(config.package.description, "Builds KDP-ready interiors and covers on your Mac.");
    const std::string& id = config.package.identifier;
    EXPECT_EQ(id.size(), 19u);
    EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2);
    EXPECT_TRUE(id.ends_with(".pelmora"));
    EXPECT_EQ(config.package.authors.size(), 1u);

    ASSERT_EQ(config.windows.size(), 1u);
    const WindowConfig& w = config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(w.title, "Pelmora");
    // Width and height are compared as a pair, so a failure shows both.
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 820));
    EXPECT_EQ(std::make_pair(w.minWidth, w.minHeight), std::make_pair(1024, 680));
    // Neither maximum size is set, so the window can grow without bound.
    EXPECT_FALSE(w.maxWidth || w.maxHeight);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible && w.focus);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.alwaysOnTop);
    EXPECT_TRUE(w.fileDropsTakenByShell);
    EXPECT_FALSE(w.zoomHotkeys || w.webInspector || w.privateBrowsing);

    EXPECT_EQ(config.pageDist, "../dist");
    EXPECT_EQ(config.bundleIcons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(config.minimumMacosVersion, "10.13");
}

// 4096 bytes is 32 × 32 pixels at 4 bytes per RGBA pixel.
TEST(ShippedConfiguration, TheWindowIconIs32By32Rgba) { EXPECT_EQ(embedded::windowIconRgba().size(), 4096u); }

// Each case puts one bad value at a JSON pointer into a copy of the shipped document and expects
// the error to name that member; minWidth 2000 against width 1280 breaks a rule between members,
// so the whole window, windows[0], is named.
TEST(ConfigurationParsing, NamesTheBadMember) {
    const nlohmann::json shipped = nlohmann::json::parse(embedded::packagedConfig());
    struct Case {
        const char* pointer;
        nlohmann::json value;
        const char* where;
    };
    const Case cases[] = {
        {"/package/version", "0.2", "package.version"},      {"/package/version", "0.2.1-beta", "package.version"},
        {"/windows/0/width", "1280", "windows[0].width"},    {"/windows/0/height", -5, "windows[0].height"},
        {"/windows/0/resizable", 1, "windows[0].resizable"}, {"/windows/0/minWidth", 2000, "windows[0]"},
        {"/windows", nlohmann::json::array(), "windows"},    {"/bundle/icons", "icons/32x32.png", "bundle.icons"},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps exactly one member wrong at a time.
        nlohmann::json doc = shipped;
        doc[nlohmann::json::json_pointer(c.pointer)] = c.value;
        try {
            parsePackagedConfig(doc.dump());
            ADD_FAILURE() << "accepted " << c.pointer;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
    // A missing required member and malformed JSON must also throw runtime_error, though their
    // text is not checked.
    nlohmann::json missing = shipped;
    missing["windows"][0].erase("title");
    EXPECT_THROW(parsePackagedConfig(missing.dump()), std::runtime_error);
    EXPECT_THROW(parsePackagedConfig("{"), std::runtime_error);
}

// parseVersion takes exactly three dot-separated runs of digits: an empty part, a fourth part, a
// trailing space or a minus sign is refused.
TEST(VersionParsing, TakesThreePlainNumbers) {
    EXPECT_EQ(parseVersion("0.2.1")->text(), "0.2.1");
    EXPECT_EQ(parseVersion("10.20.30")->minor, 20);
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "a.b.c", "1..2", "1.2.3 ", "-1.2.3"})
        EXPECT_FALSE(parseVersion(bad)) << bad;
}

}  // namespace
}  // namespace pelmora
