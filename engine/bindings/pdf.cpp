// The interior and cover PDF builders for the engine worker. The worker runs a build to its end in
// one call; onProgress is called synchronously after every entry, and the worker turns each call
// into a progress message. An export worker may instead take the interior build a few entries at a
// call (beginInteriorBuild, addInteriorEntries, finishInteriorBuild), so that the copies resampled
// for the later entries can arrive between the calls. The file comes back as one Uint8Array
// outside the wasm heap, filled piece by piece, so the heap never holds a second copy of the
// embedded art.
#include <emscripten/bind.h>

#include <optional>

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

InteriorExportOptions interiorOptions(const val& options) {
    InteriorExportOptions o;
    if (given(options, "mode") && options["mode"].isString()) o.mode = options["mode"].as<std::string>();
    o.resample = resampleOption(options);
    return o;
}

std::function<void(int, int)> progressOption(const val& onProgress) {
    if (onProgress.isUndefined() || onProgress.isNull()) return {};
    return [onProgress](int done, int total) { onProgress(done, total); };
}

val jsBuildInteriorPdf(val book, val options) {
    return guarded([&] {
        InteriorExportOptions o = interiorOptions(options);
        if (given(options, "onProgress")) o.onProgress = progressOption(options["onProgress"]);
        // A copy: onProgress runs JS, which may hand the engine another Book meanwhile.
        const Book own = bookFromVal(book);
        return bytesToVal(buildInteriorPdf(own, o));
    });
}

// The one interior build of this instance that is taken in steps; an export worker makes one.
struct SteppedBuild {
    std::optional<InteriorBuild> build;
    val onProgress = val::undefined();  // the current step's
};

SteppedBuild& stepped() {
    static SteppedBuild current;
    return current;
}

// Starts the build of `book` ({mode, resample} as buildInteriorPdf takes them), in place of any
// build begun before; answers the number of entries.
int jsBeginInteriorBuild(val book, val options) {
    return guarded([&] {
        SteppedBuild& s = stepped();
        s.build.reset();
        InteriorExportOptions o = interiorOptions(options);
        o.onProgress = [](int done, int total) {
            if (const val& onProgress = stepped().onProgress; !onProgress.isUndefined()) onProgress(done, total);
        };
        // A copy of its own, as the build outlives this call.
        s.build.emplace(bookFromVal(book), std::move(o));
        return s.build->total();
    });
}

SteppedBuild& begun() {
    SteppedBuild& s = stepped();
    if (!s.build) throw std::logic_error("no interior build begun");
    return s;
}

// Adds the entries up to `upTo`, each heard by onProgress (when given); answers how many are done.
int jsAddInteriorEntries(int upTo, val onProgress) {
    return guarded([&] {
        SteppedBuild& s = begun();
        s.onProgress = onProgress.isNull() ? val::undefined() : onProgress;
        s.build->addEntries(upTo);
        return s.build->done();
    });
}

// The file, once every entry is added; the build is let go, and with it the art it held.
val jsFinishInteriorBuild() {
    return guarded([&] {
        SteppedBuild& s = begun();
        val file = bytesToVal(s.build->finish());
        s.build.reset();
        return file;
    });
}

val jsBuildCoverPdf(val book, val options) {
    return guarded([&] { return bytesToVal(buildCoverPdf(bookFromVal(book), {resampleOption(options)})); });
}

val jsBuildCoverPdfWithoutOptions(val book) { return jsBuildCoverPdf(book, val::undefined()); }

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_pdf) {
    emscripten::function("buildInteriorPdf", &jsBuildInteriorPdf);
    emscripten::function("beginInteriorBuild", &jsBeginInteriorBuild);
    emscripten::function("addInteriorEntries", &jsAddInteriorEntries);
    emscripten::function("finishInteriorBuild", &jsFinishInteriorBuild);
    registerConstant("pdfFileFilters", [] { return fileFiltersToVal(pdfFileFilters()); });
    // The cover's options may be left out: embind tells the two apart by their argument count.
    emscripten::function("buildCoverPdf", &jsBuildCoverPdf);
    emscripten::function("buildCoverPdf", &jsBuildCoverPdfWithoutOptions);
}

}  // namespace pelmora::engine
