// Preflight and the project file, under the names the page uses.
//
// Reading a project waits on image imports. The page awaits each import between the two halves:
//   const reading = engine.readProjectText(text);          // {book, imports: [path, ...]}
//   const outcomes = [];                                    // an asset, or null where it failed
//   for (const path of reading.imports) outcomes.push(await importOrNull(path));
//   const { book, missingImages } = engine.applyProjectImports(reading, outcomes);
// bookFromProjectText(text, importFn) does the same with a synchronous importFn (node, tests).
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>

#include <vector>

#include "book/book_json.h"
#include "book/preflight.h"
#include "book/project_file.h"
#include "engine/bindings/convert.h"

namespace {

// Calls fn(path) on the JS side. A JS exception cannot cross C++ frames safely, so a throwing import
// answers null here; a promise answers undefined, which the caller refuses.
// The body is JavaScript, which the C++ layout would break ("===" read as "== =").
// clang-format off
EM_JS(emscripten::EM_VAL, pelmora_try_import, (emscripten::EM_VAL fn, const char* path), {
    try {
        const asset = Emval.toValue(fn)(UTF8ToString(path));
        if (asset && typeof asset.then === "function") return Emval.toHandle(undefined);
        return Emval.toHandle(asset === undefined ? null : asset);
    } catch (e) {
        return Emval.toHandle(null);
    }
});
// clang-format on

}  // namespace

namespace pelmora::engine {
namespace {

val checksToVal(const std::vector<Check>& checks) {
    val out = val::array();
    for (const Check& c : checks) {
        val check = val::object();
        check.set("level", std::string(checkLevelName(c.level)));
        check.set("text", c.text);
        out.call<void>("push", check);
    }
    return out;
}

val openedToVal(const OpenedProject& opened) {
    val out = val::object();
    out.set("book", bookToVal(opened.book));
    out.set("missingImages", opened.missingImages);
    return out;
}

// An import's answer: an asset description (resolved as the Book's assets are), or null.
ImageRef assetFromOutcome(const val& outcome) {
    if (outcome.isNull() || outcome.isUndefined()) return nullptr;
    const Json description = jsonFromVal(outcome);
    if (!description.is_object()) return nullptr;
    const AssetResolver& resolve = assetResolver();
    return resolve ? resolve(description) : assetFromJson(description);
}

val jsPreflight(val book) {
    return guarded([&] { return checksToVal(preflight(bookFromVal(book))); });
}

std::string jsProjectFileText(val book) {
    return guarded([&] { return projectFileText(bookFromVal(book)); });
}

std::string jsDefaultProjectFileName(val book) {
    return guarded([&] { return defaultProjectFileName(bookFromVal(book)); });
}

val jsReadProjectText(std::string text) {
    return guarded([&] {
        const ProjectReading reading = readProjectText(text);
        val imports = val::array();
        for (const ProjectImport& wanted : reading.imports) imports.call<void>("push", wanted.path);
        val out = val::object();
        out.set("book", bookToVal(reading.book));
        out.set("imports", imports);
        return out;
    });
}

// The reading comes back as readProjectText gave it; its imports follow from its Book again.
val jsApplyProjectImports(val reading, val outcomes) {
    return guarded([&] {
        ProjectReading read{bookFromVal(reading["book"]), {}};
        read.imports = projectImports(read.book);
        const auto count = outcomes["length"].as<unsigned>();
        std::vector<ImageRef> assets;
        for (unsigned i = 0; i < count; ++i) assets.push_back(assetFromOutcome(outcomes[i]));
        return openedToVal(applyProjectImports(std::move(read), assets));
    });
}

val jsBookFromProjectText(std::string text, val importFn) {
    return guarded([&] {
        ProjectReading reading = readProjectText(text);
        std::vector<ImageRef> assets;
        for (const ProjectImport& wanted : reading.imports) {
            const val outcome = val::take_ownership(pelmora_try_import(importFn.as_handle(), wanted.path.c_str()));
            if (outcome.isUndefined())
                throw std::invalid_argument(
                    "bookFromProjectText: the import answered a promise; await each import between "
                    "readProjectText and applyProjectImports instead");
            ImageRef asset;
            try {
                asset = assetFromOutcome(outcome);
            } catch (const std::exception&) {
                // an answer that is no asset counts as a failed import, like any other failure
            }
            assets.push_back(std::move(asset));
        }
        return openedToVal(applyProjectImports(std::move(reading), assets));
    });
}

}  // namespace

EMSCRIPTEN_BINDINGS(pelmora_project) {
    using emscripten::function;
    function("preflight", &jsPreflight);
    function("projectFileText", &jsProjectFileText);
    function("defaultProjectFileName", &jsDefaultProjectFileName);
    function("readProjectText", &jsReadProjectText);
    function("applyProjectImports", &jsApplyProjectImports);
    function("bookFromProjectText", &jsBookFromProjectText);

    registerConstant("projectFileFilters", [] { return fileFiltersToVal(projectFileFilters()); });
}

}  // namespace pelmora::engine
