#pragma once
// The page's files as the executable carries them (Brotli-compressed, generated at build time from
// dist/) and the answer to a request of the web view on the app scheme.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora {

struct EmbeddedAsset {
    std::string_view key;                  // "/index.html", "/assets/index-….js"
    std::span<const std::uint8_t> brotli;  // compressed bytes
    std::size_t size;                      // bytes after decompression
};

using AssetTable = std::span<const EmbeddedAsset>;

// The table generated from dist/ by the build.
AssetTable embeddedPageAssets();

struct AssetResponse {
    int status = 200;
    std::string contentType;
    std::vector<std::uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// `origin` is the app scheme's origin as the web view writes it ("pelmora://localhost").
// Paths that are not assets answer index.html; without an index.html the answer is a 500.
AssetResponse answerAssetRequest(AssetTable table, std::string_view url, std::string_view origin);

// The bytes decide when they carry a known signature; otherwise the extension of `path` does.
std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view path);

// Percent escapes decoded; byte sequences that are not UTF-8 become U+FFFD.
std::string percentDecodeLossy(std::string_view text);

// nullopt when the data is not a complete Brotli stream of exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> data, std::size_t size);

}  // namespace pelmora
