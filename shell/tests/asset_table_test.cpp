// Serving the embedded page: which asset and content type answers a URL, the fallbacks, and the
// table the build made.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "shell/src/lib/assets/asset_table.h"

namespace pelmora {
namespace {

// Every request passes this origin, and every answer in the first test must echo it back as the
// value of its only header, Access-Control-Allow-Origin.
constexpr const char* kOrigin = "pelmora://localhost";
const std::string kIndex = "<!DOCTYPE html><html lang=\"en\"><head><title>Pelmora</title></head><body></body></html>";
const std::string kScript = "console.log('page');";
const std::string kStyle = "body { margin: 0 }";

// Compresses with Brotli at quality 5 into a buffer sized by the encoder's worst-case bound, then
// shrinks the buffer to the bytes actually written; a failed compress is recorded as a test
// failure but still returns a buffer.
std::vector<std::uint8_t> compress(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A small page of three assets, stored as the build stores them.
class AssetRequests : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so these compressed buffers exist before table
    // is built from them just below.
    std::vector<std::uint8_t> index = compress(kIndex), script = compress(kScript), style = compress(kStyle);
    // Each entry pairs a URL path key with its compressed bytes and its uncompressed length; the
    // last test checks a body's size against that length.
    std::vector<EmbeddedAsset> table = {
        {"/index.html", index, kIndex.size()},
        {"/assets/index-B5N4VYZO.js", script, kScript.size()},
        {"/assets/index-CqTmZ58g.css", style, kStyle.size()},
    };
    // Compares bodies as text, since the expected contents are plain strings.
    static std::string text(const AssetResponse& r) { return std::string(r.body.begin(), r.body.end()); }
};

TEST_F(AssetRequests, AnswersEachUrlWithTheRightAssetAndType) {
    struct Case {
        const char* url;
        const std::string* body;
        const char* type;
    };
    // The cases cover the root with and without a slash, a trailing slash after a file name, a
    // percent-encoded path, a stripped query and fragment, and an unknown route, a missing asset,
    // an undecodable escape and another origin's URL. Each of the last four is expected to get the
    // index page.
    const Case cases[] = {
        {"pelmora://localhost/", &kIndex, "text/html"},
        {"pelmora://localhost", &kIndex, "text/html"},
        {"pelmora://localhost/index.html", &kIndex, "text/html"},
        {"pelmora://localhost/index.html/", &kIndex, "text/html"},
        {"pelmora://localhost/%69%6E%64%65%78%2Ehtml", &kIndex, "text/html"},
        {"pelmora://localhost/assets/index-B5N4VYZO.js?v=2#top", &kScript, "text/javascript"},
        {"pelmora://localhost/assets/index-CqTmZ58g.css", &kStyle, "text/css"},
        {"pelmora://localhost/settings", &kIndex, "text/html"},
        {"pelmora://localhost/assets/missing.png", &kIndex, "text/html"},
        {"pelmora://localhost/%FF%FE", &kIndex, "text/html"},
        {"https://elsewhere.example/assets/index-B5N4VYZO.js", &kIndex, "text/html"},
    };
    // Fallbacks included, every answer here is expected to be a 200 with exactly one header.
    for (const auto& c : cases) {
        const AssetResponse r = answerAssetRequest(table, c.url, kOrigin);
        EXPECT_EQ(r.status, 200) << c.url;
        EXPECT_EQ(text(r), *c.body) << c.url;
        EXPECT_EQ(r.contentType, c.type) << c.url;
        ASSERT_EQ(r.headers.size(), 1u) << c.url;
        EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(r.headers[0].second, kOrigin);
    }
}

// "/about" is expected to find "/about.html" and "/guide/" to find "/guide/index.html", rather
// than falling back to the root index.
TEST_F(AssetRequests, FallsBackThroughHtmlAndFolderIndexBeforeTheRootIndex) {
    const std::string about = "<p>about</p>", guide = "<p>guide</p>";
    const auto aboutPacked = compress(about), guidePacked = compress(guide);
    table.push_back({"/about.html", aboutPacked, about.size()});
    table.push_back({"/guide/index.html", guidePacked, guide.size()});
    EXPECT_EQ(text(answerAssetRequest(table, "pelmora://localhost/about", kOrigin)), about);
    EXPECT_EQ(text(answerAssetRequest(table, "pelmora://localhost/guide/", kOrigin)), guide);
}

// These bytes do not decompress as this entry, so the script request is expected to get the index
// page as a missing asset would.
TEST_F(AssetRequests, AnEntryThatDoesNotDecompressCountsAsMissing) {
    const std::vector<std::uint8_t> broken = {0x1b, 0x03, 0x00};
    table[1] = {"/assets/index-B5N4VYZO.js", broken, kScript.size()};
    const AssetResponse r = answerAssetRequest(table, "pelmora://localhost/assets/index-B5N4VYZO.js", kOrigin);
    EXPECT_EQ(text(r), kIndex);
    EXPECT_EQ(r.contentType, "text/html");
}

// Erasing the first entry removes "/index.html", which leaves nothing to fall back to, so the
// expected answer is a 500 with a nonempty plain-text body.
TEST_F(AssetRequests, WithoutAnIndexTheAnswerIs500PlainText) {
    table.erase(table.begin());
    const AssetResponse r = answerAssetRequest(table, "pelmora://localhost/settings", kOrigin);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.contentType, "text/plain");
    EXPECT_FALSE(r.body.empty());
}

// The cases show that content wins over the extension. HTML markers match in any case and after
// leading spaces, and an image or PDF signature overrides a misleading extension. Extensions match
// in any case, as "a/b.CSS" shows, and unrecognised content with no extension or an unknown one is
// expected to be text/html.
TEST(ContentType, BytesDecideBeforeTheExtension) {
    auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    struct Case {
        std::string content;
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"<!doctype html><html></html>", "notes.css", "text/html"},
        {"  <HTML>", "x.js", "text/html"},
        {"\x89PNG\r\n\x1A\n....", "picture.js", "image/png"},
        {"\xFF\xD8\xFF\xE0", "photo", "image/jpeg"},
        {"%PDF-1.7", "book.txt", "application/pdf"},
        {"body{}", "a/b.CSS", "text/css"},
        {"let a;", "a.js", "text/javascript"},
        {"{\"a\":1}", "data.json", "application/json"},
        {"<html5>", "page", "text/html"},
        {"plain", "README", "text/html"},
        {"plain", "archive.xyz", "text/html"},
    };
    for (const auto& c : cases) EXPECT_EQ(contentTypeFor(bytes(c.content), c.path), c.type) << c.path;
}

// Valid escapes decode and valid multi-byte UTF-8 is kept. A bad byte, a cut-off sequence and an
// encoded surrogate each become the replacement sequence; the surrogate gets one per byte, three
// in all. Malformed escapes such as "%zz" or a trailing "%4" stay as literal text.
TEST(PercentDecoding, DecodesEscapesAndReplacesBrokenUtf8) {
    EXPECT_EQ(percentDecodeLossy("/a%20b"), "/a b");
    EXPECT_EQ(percentDecodeLossy("/%C3%A9t%C3%A9"), "/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(percentDecodeLossy("/%FFx"), "/\xEF\xBF\xBDx");
    EXPECT_EQ(percentDecodeLossy("/%C3"), "/\xEF\xBF\xBD");
    EXPECT_EQ(percentDecodeLossy("/%ED%A0%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(percentDecodeLossy("/%zz%4"), "/%zz%4");
}

// Checks the table the build generated: each key other than the index must appear in the index
// HTML, and requesting that key must return a body of exactly the recorded uncompressed size.
TEST(EmbeddedPage, TheBuiltTableHoldsAnIndexThatNamesItsAssets) {
    const AssetTable table = embeddedPageAssets();
    // An empty table means the build had no page to embed, so there is nothing to check.
    if (table.empty()) GTEST_SKIP() << "built without dist/";
    const AssetResponse index = answerAssetRequest(table, "pelmora://localhost/", kOrigin);
    ASSERT_EQ(index.status, 200);
    const std::string html(index.body.begin(), index.body.end());
    for (const auto& asset : table) {
        if (asset.key == "/index.html") continue;
        EXPECT_NE(html.find(std::string(asset.key)), std::string::npos) << asset.key;
        EXPECT_EQ(answerAssetRequest(table, std::string(kOrigin) + std::string(asset.key), kOrigin).body.size(),
                  asset.size);
    }
}

}  // namespace
}  // namespace pelmora
