// Image files into ImageAssets (a JPEG kept as read, anything else encoded once as a JPEG), and
// the resampling of an asset to a pixel size.
#include "artwork/image_import.h"

#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "artwork/asset_id.h"
#include "artwork/raster/codec.h"
#include "artwork/raster/jpeg_reader.h"

namespace pelmora {
namespace {

constexpr std::array<std::string_view, 3> kImageExtensions{"png", "jpg", "jpeg"};
constexpr std::array<FileFilter, 1> kImageFilters{{{"Images", kImageExtensions}}};

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != suffix[i]) return false;
    return true;
}

std::vector<std::uint8_t> encodeOrFail(const Raster& raster, double quality) {
    auto jpeg = encodeJpeg(raster, quality);
    if (!jpeg) throw std::runtime_error("encode failed");
    return std::move(*jpeg);
}

ImageRef jpegAsset(std::vector<std::uint8_t> bytes, int w, int h, std::string url = {}) {
    auto asset = std::make_shared<ImageAsset>();
    asset->id = newAssetId();
    asset->mime = "image/jpeg";
    asset->pxW = w;
    asset->pxH = h;
    asset->url = std::move(url);
    asset->bytes = std::move(bytes);
    return asset;
}

}  // namespace

std::span<const FileFilter> imageFileFilters() { return kImageFilters; }

bool isJpegName(std::string_view path) {
    return endsWithIgnoringCase(path, ".jpg") || endsWithIgnoringCase(path, ".jpeg");
}

std::optional<std::vector<std::uint8_t>> checkImageBytes(std::string_view path, std::span<const std::uint8_t> bytes) {
    if (!isJpegName(path)) return std::nullopt;
    const JpegLayout jpeg = readJpeg(bytes);
    if (!jpeg.slack.any()) return std::nullopt;
    return withoutSlack(bytes, jpeg.slack);
}

ImageRef importImageBytes(std::string_view path, std::vector<std::uint8_t> bytes, ImportCheck check) {
    if (isJpegName(path)) {
        // Taken at its name: the bytes are read only to learn the size and to refuse damaged
        // data, then kept as they are, whatever their format. Once checked, the frame header
        // alone gives the size.
        if (check == ImportCheck::checkedBefore) {
            const JpegLayout frame = readJpegFrameHeader(bytes);
            return jpegAsset(std::move(bytes), frame.width, frame.height);
        }
        // Slack that libjpeg passes over with a warning is left out of the kept copy, which is what
        // the PDF embeds: poppler draws a progressive file without its end marker wrongly and
        // reports bytes between scans as corrupt data; the copy reads alike everywhere.
        const JpegLayout jpeg = readJpeg(bytes);
        if (jpeg.slack.any()) bytes = withoutSlack(bytes, jpeg.slack);
        return jpegAsset(std::move(bytes), jpeg.width, jpeg.height);
    }
    std::vector<std::uint8_t> jpeg;
    int w = 0, h = 0;
    {
        const Raster flat = decodeOnWhite(bytes, "image/png");
        w = flat.width();
        h = flat.height();
        jpeg = encodeOrFail(flat, importQuality);
    }
    return jpegAsset(std::move(jpeg), w, h);
}

ImageRef resampleImage(const ImageAsset& asset, int w, int h) {
    if (w < 1 || h < 1) throw std::invalid_argument("resample size below one pixel");
    // Laying the picture on white before scaling gives what scaling it onto white gives: the
    // filter's weights sum to one.
    auto jpeg = encodeScaledJpeg(asset.bytes, asset.mime, w, h, resampleQuality);
    if (!jpeg) throw std::runtime_error("encode failed");
    return jpegAsset(std::move(*jpeg), w, h, asset.url);
}

}  // namespace pelmora
