/*
 * Answers the web view's app-scheme requests from the embedded table. answerAssetRequest strips
 * query, fragment and origin, then percent-decodes the path. It tries the path in several key
 * forms, each looked up by a linear scan and Brotli-decompressed. The content type comes from
 * sniffing the bytes, HTML rules first and then magic signatures. Failing those, it comes from the
 * path's extension, and text/html is the default.
 */
#include "shell/src/lib/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "book/text.h"
#include "shell/src/lib/ascii_text.h"

namespace pelmora {
namespace {

// Linear scan: with duplicate keys the first entry wins.
const EmbeddedAsset* find(AssetTable table, std::string_view key) {
    for (const auto& asset : table)
        if (asset.key == key) return &asset;
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> load(AssetTable table, const std::string& key) {
    const EmbeddedAsset* asset = find(table, key);
    if (!asset) return std::nullopt;
    // An entry whose stream does not decompress to exactly `size` gives nullopt, like a missing
    // key, so the caller moves on to its next candidate.
    return brotliDecompress(asset->brotli, asset->size);
}

// Signature characters are compared as unsigned bytes, so high bytes such as 0x89 in the PNG
// signature match.
bool beginsWith(std::span<const std::uint8_t> b, std::string_view sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin(), [](char c, std::uint8_t x) {
               return static_cast<std::uint8_t>(c) == x;
           });
}

// The HTML signatures of the WHATWG sniffing rules: after white space, one of these tags
// (any letter case) followed by a blank or ">".
bool looksLikeHtml(std::span<const std::uint8_t> b) {
    static constexpr std::array<std::string_view, 17> tags = {
        "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
        "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<!--"};
    std::size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
    for (auto tag : tags) {
        // The byte after the tag must exist to be checked, so input ending right at a tag skips
        // that tag.
        if (b.size() < i + tag.size() + 1) continue;
        bool same = true;
        // The tags are all lower case, so lowering the input byte makes the match
        // case-insensitive.
        for (std::size_t k = 0; k < tag.size() && same; ++k) same = std::tolower(b[i + k]) == tag[k];
        const auto next = b[i + tag.size()];
        if (same && (next == ' ' || next == '>')) return true;
    }
    return false;
}

}  // namespace

std::string percentDecodeLossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after '%'; "%zz" or a '%' near the end stays literal,
        // while "a%2Fb" becomes "a/b".
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    // Decoded bytes such as "%FF" may form invalid UTF-8, so they are repaired here.
    return replaceMalformedUtf8(bytes);
}

std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> data, std::size_t size) {
    // One spare byte shows whether the stream holds more than it should.
    std::vector<std::uint8_t> out(size + 1);
    std::size_t decoded = out.size();
    // `decoded` goes in as the buffer's capacity and comes back as the count written.
    if (BrotliDecoderDecompress(data.size(), data.data(), &decoded, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != size)
        return std::nullopt;
    out.resize(size);
    return out;
}

std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view path) {
    struct Signature {
        std::string_view magic;
        const char* type;
    };
    static constexpr std::array<Signature, 9> signatures = {{
        {"\x89PNG\r\n\x1A\n", "image/png"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"%PDF-", "application/pdf"},
        {std::string_view("\0asm", 4), "application/wasm"},
        {"wOFF", "font/woff"},
        {"wOF2", "font/woff2"},
        {"<svg", "image/svg+xml"},
    }};
    // HTML sniffing runs before the signatures, so a file beginning "<html>" is text/html whatever
    // its extension.
    if (looksLikeHtml(bytes)) return "text/html";
    for (const auto& s : signatures)
        if (beginsWith(bytes, s.magic)) return s.type;
    // WebP is "RIFF" at 0 and "WEBP" at 8, with bytes 4 to 7 (the chunk size) ignored.
    if (bytes.size() >= 12 && beginsWith(bytes, "RIFF") && beginsWith(bytes.subspan(8), "WEBP")) return "image/webp";

    // rfind searches the whole path, so "dir.v1/file" yields extension "v1/file", which matches
    // nothing and falls through to text/html.
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return "text/html";
    const std::string ext = asciiLower(path.substr(dot + 1));
    struct Extension {
        std::string_view ext;
        const char* type;
    };
    static constexpr std::array<Extension, 18> extensions = {{
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"json", "application/json"},
        {"wasm", "application/wasm"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
        {"pdf", "application/pdf"},
    }};
    for (const auto& e : extensions)
        if (e.ext == ext) return e.type;
    return "text/html";
}

AssetResponse answerAssetRequest(AssetTable table, std::string_view url, std::string_view origin) {
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    // A URL outside the origin becomes an empty path and therefore index.html.
    if (rest.substr(0, origin.size()) == origin)
        rest.remove_prefix(origin.size());
    else
        rest = {};
    // "docs/" becomes "docs", so the keys tried are "/docs", "/docs.html" and "/docs/index.html".
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string path = percentDecodeLossy(rest);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    std::optional<std::vector<std::uint8_t>> bytes;
    // "/index.html" comes last so that unknown routes load the page; a failed decompression also
    // falls through to the next key.
    for (const std::string& key :
         {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")})
        if ((bytes = load(table, key))) break;

    AssetResponse response;
    // The CORS header is sent on both success and failure.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    if (!bytes) {
        response.status = 500;
        response.contentType = "text/plain";
        const std::string text = "asset not found: " + path;
        response.body.assign(text.begin(), text.end());
        return response;
    }
    // The type uses the requested path, not the matched key: "/about" served from "/about.html"
    // has no dot and becomes text/html.
    response.contentType = contentTypeFor(*bytes, path);
    response.body = std::move(*bytes);
    return response;
}

}  // namespace pelmora
