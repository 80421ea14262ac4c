// Bindings for exports that run beside other work:
//   on the export worker: putAsset (the Book's assets, by the engine worker's ids),
//     interiorResamples (which images the interior build will resample, and to what size),
//     putResampledAsset (each such copy, made ahead), and the interior build (pdf.cpp, whole or
//     in steps between which the copies arrive), which takes the copies handed in and resamples
//     anything else itself;
//   on each resampling worker: resampleBytes, which keeps nothing.
// A copy made ahead is byte for byte the one the build would make: the same resampleImage of the
// same bytes to the same size.
#include "engine/bindings/export_worker.h"

#include <emscripten/bind.h>

#include <map>
#include <set>
#include <tuple>

#include "artwork/image_import.h"
#include "book/geometry.h"
#include "engine/bindings/asset_store.h"
#include "engine/bindings/convert.h"
#include "pdf/embedding.h"
#include "pdf/interior.h"

namespace pelmora::engine {
namespace {

using ResampleKey = std::tuple<std::string, int, int>;

std::map<ResampleKey, ImageRef>& prepared() {
    static std::map<ResampleKey, ImageRef> copies;
    return copies;
}

ImageRef assetWithBytes(const val& description, const val& bytes) {
    ImageRef described = assetFromJson(jsonFromVal(description));
    if (!described) throw std::invalid_argument("an asset needs a description");
    auto asset = std::make_shared<ImageAsset>(*described);
    asset->bytes = bytesFromJs(bytes);
    return asset;
}

val describe(const ImageAsset& asset) { return valFromJson(assetToJson(asset)); }

void jsPutAsset(val description, val bytes) {
    guarded([&] { assetStore().put(assetWithBytes(description, bytes)); });
}

void jsPutResampledAsset(std::string sourceId, int w, int h, val description, val bytes) {
    guarded([&] { prepared()[{sourceId, w, h}] = assetWithBytes(description, bytes); });
}

// {total, resamples: [{id, w, h, entry}]}: every image the interior build of `book` in `mode` will
// resample, once per asset, in the order the build meets them, with the position of the entry
// that first shows it. The build's own rule: an image page's art contained in its box
// (imagePageBox), reduced when more than 5 % wider than printDpi needs. Should the two ever differ, the build resamples what it was not handed.
val jsInteriorResamples(val book, std::string mode) {
    return guarded([&] {
        const Book& b = bookFromVal(book);
        const bool kdp = mode == "kdp";
        const int count = printPageCount(b);
        const std::vector<PrintEntry> entries = printSequence(b);
        std::set<std::string> seen;
        val resamples = val::array();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Page* page = entries[i].page;
            if (!page || !page->isImage() || !page->image || !seen.insert(page->image->id).second) continue;
            const PageSide side = sideOfPosition(i);
            const Rect box = imagePageBox(b, count, side, kdp);
            const ImageAsset& art = *page->image;
            const double scale = std::min(inchesToPoints(box.w) / art.pxW, inchesToPoints(box.h) / art.pxH);
            const ResampleTarget target = resampleTarget(art, scale);
            if (!target.needed) continue;
            val job = val::object();
            job.set("id", art.id);
            job.set("w", static_cast<int>(target.w));
            job.set("h", static_cast<int>(target.h));
            job.set("entry", static_cast<int>(i));
            resamples.call<void>("push", job);
        }
        val out = val::object();
        out.set("total", static_cast<int>(entries.size()));
        out.set("resamples", resamples);
        return out;
    });
}

// {asset, bytes}: resampleImage of the described asset with these bytes, nothing kept.
val jsResampleBytes(val description, val bytes, int w, int h) {
    return guarded([&] {
        const ImageRef reduced = resampleImage(*assetWithBytes(description, bytes), w, h);
        val out = val::object();
        out.set("asset", describe(*reduced));
        out.set("bytes", bytesToJs(reduced->bytes));
        return out;
    });
}

}  // namespace

ImageRef takePreparedResample(const std::string& sourceId, int w, int h) {
    auto& copies = prepared();
    const auto it = copies.find({sourceId, w, h});
    if (it == copies.end()) return nullptr;
    ImageRef copy = std::move(it->second);
    copies.erase(it);
    return copy;
}

EMSCRIPTEN_BINDINGS(pelmora_export_worker) {
    emscripten::function("putAsset", &jsPutAsset);
    emscripten::function("putResampledAsset", &jsPutResampledAsset);
    emscripten::function("interiorResamples", &jsInteriorResamples);
    emscripten::function("resampleBytes", &jsResampleBytes);
}

}  // namespace pelmora::engine
