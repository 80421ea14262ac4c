#include "shell/src/lib/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace pelmora {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 (Unicode's table of well-formed
// byte sequences: no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
  auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned b0 = byte(i);
  auto inRange = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  if (b0 < 0x80) return 1;
  if (inRange(b0, 0xC2, 0xDF)) return inRange(byte(i + 1), 0x80, 0xBF) ? 2 : 0;
  if (inRange(b0, 0xE0, 0xEF)) {
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return inRange(byte(i + 1), lo, hi) && inRange(byte(i + 2), 0x80, 0xBF) ? 3 : 0;
  }
  if (inRange(b0, 0xF0, 0xF4)) {
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return inRange(byte(i + 1), lo, hi) && inRange(byte(i + 2), 0x80, 0xBF) &&
                   inRange(byte(i + 3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

const EmbeddedAsset* find(AssetTable table, std::string_view key) {
  for (const auto& asset : table)
    if (asset.key == key) return &asset;
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> load(AssetTable table, const std::string& key) {
  const EmbeddedAsset* asset = find(table, key);
  if (!asset) return std::nullopt;
  return brotliDecompress(asset->brotli, asset->size);
}

bool startsWith(std::span<const std::uint8_t> b, std::string_view sig) {
  return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin(),
                                              [](char c, std::uint8_t x) { return static_cast<std::uint8_t>(c) == x; });
}

// The HTML signatures of the WHATWG sniffing rules: after white space, one of these tags
// (any letter case) followed by a blank or ">".
bool looksLikeHtml(std::span<const std::uint8_t> b) {
  static constexpr std::array<std::string_view, 17> tags = {
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table",
      "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--"};
  std::size_t i = 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
  for (auto tag : tags) {
    if (b.size() < i + tag.size() + 1) continue;
    bool same = true;
    for (std::size_t k = 0; k < tag.size() && same; ++k)
      same = std::tolower(b[i + k]) == tag[k];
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
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (std::size_t n = utf8SequenceLength(bytes, i)) {
      out.append(bytes, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> data,
                                                          std::size_t size) {
  // One spare byte shows whether the stream holds more than it should.
  std::vector<std::uint8_t> out(size + 1);
  std::size_t decoded = out.size();
  if (BrotliDecoderDecompress(data.size(), data.data(), &decoded, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != size)
    return std::nullopt;
  out.resize(size);
  return out;
}

std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view path) {
  struct Signature { std::string_view magic; const char* type; };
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
  if (looksLikeHtml(bytes)) return "text/html";
  for (const auto& s : signatures)
    if (startsWith(bytes, s.magic)) return s.type;
  if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && startsWith(bytes.subspan(8), "WEBP")) return "image/webp";

  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string ext = lower(path.substr(dot + 1));
  struct Extension { std::string_view ext; const char* type; };
  static constexpr std::array<Extension, 18> extensions = {{
      {"css", "text/css"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
      {"html", "text/html"}, {"htm", "text/html"}, {"json", "application/json"},
      {"wasm", "application/wasm"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
      {"txt", "text/plain"}, {"pdf", "application/pdf"},
  }};
  for (const auto& e : extensions)
    if (e.ext == ext) return e.type;
  return "text/html";
}

AssetResponse answerAssetRequest(AssetTable table, std::string_view url, std::string_view origin) {
  std::string_view rest = url.substr(0, url.find_first_of("?#"));
  if (rest.substr(0, origin.size()) == origin) rest.remove_prefix(origin.size());
  else rest = {};
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string path = percentDecodeLossy(rest);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  std::optional<std::vector<std::uint8_t>> bytes;
  for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                 std::string("/index.html")})
    if ((bytes = load(table, key))) break;

  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  if (!bytes) {
    response.status = 500;
    response.contentType = "text/plain";
    const std::string text = "asset not found: " + path;
    response.body.assign(text.begin(), text.end());
    return response;
  }
  response.contentType = contentTypeFor(*bytes, path);
  response.body = std::move(*bytes);
  return response;
}

}  // namespace pelmora
