// The interior and cover PDF builders for the engine worker. The worker runs a build to its end in
// one call; onProgress is called synchronously after every entry, and the worker turns each call
// into a progress message. The file comes back as one Uint8Array outside the wasm heap, filled
// piece by piece, so the heap never holds a second copy of the embedded art.
#include <emscripten/bind.h>

#include "artwork/image_import.h"
#include "engine/bindings/convert.h"
#include "engine/bindings/export_worker.h"
#include "pdf/cover.h"
#include "pdf/interior.h"

namespace pelmora::engine {
namespace {

val bytesToVal(const PdfBytes& pdf) {
    val out = val::global("Uint8Array").new_(pdf.size());
    std::size_t at = 0;
    pdf.writeTo([&](const std::uint8_t* data, std::size_t size) {
        out.call<void>("set", val(emscripten::typed_memory_view(size, data)), at);
        at += size;
    });
    return out;
}

bool given(const val& options, const char* key) {
    return !options.isUndefined() && !options.isNull() && !options[key].isUndefined() && !options[key].isNull();
}

// {resample: true} asks for the core's resampleImage, or for the copy another worker made ahead
// when one was handed in (export workers); anything falsy resamples nothing.
ResampleOperation resampleOption(const val& options) {
    if (!given(options, "resample") || !options["resample"].as<bool>()) return {};
    return [](const ImageAsset& asset, int w, int h) {
        if (ImageRef ahead = takePreparedResample(asset.id, w, h)) return ahead;
        return resampleImage(asset, w, h);
    };
}

val jsBuildInteriorPdf(val book, val options) {
    return guarded([&] {
        InteriorExportOptions o;
        if (given(options, "mode") && options["mode"].isString()) o.mode = options["mode"].as<std::string>();
        o.resample = resampleOption(options);
        if (given(options, "onProgress")) {
            val onProgress = options["onProgress"];
            o.onProgress = [onProgress](int done, int total) { onProgress(done, total); };
        }
        // A copy: onProgress runs JS, which may hand the engine another Book meanwhile.
        const Book own = bookFromVal(book);
        return bytesToVal(buildInteriorPdf(own, o));
    });
}

val jsBuildCoverPdf(val book, val options) {
    return guarded([&] { return bytesToVal(buildCoverPdf(bookFromVal(book), {resampleOption(options)})); });
}

val jsBuildCoverPdfWithoutOptions(val book) { return jsBuildCoverPdf(book, val::undefined()); }

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_pdf) {
    emscripten::function("buildInteriorPdf", &jsBuildInteriorPdf);
    registerConstant("pdfFileFilters", [] { return fileFiltersToVal(pdfFileFilters()); });
    // The cover's options may be left out: embind tells the two apart by their argument count.
    emscripten::function("buildCoverPdf", &jsBuildCoverPdf);
    emscripten::function("buildCoverPdf", &jsBuildCoverPdfWithoutOptions);
}

}  // namespace pelmora::engine
