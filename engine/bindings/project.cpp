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

#include <algorithm>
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

// Opening in the engine worker, so that the page never parses: the paths to import, then the Book
// once they are imported, from the text again (parsed twice in the worker rather than the reading
// carried to the page and back). The Book comes without its pages; they follow as JSON texts of at
// most `pagesPerText` pages each, which the page reads one at a time between its frames.
val jsProjectImportPaths(std::string text) {
    return guarded([&] {
        val imports = val::array();
        for (const ProjectImport& wanted : readProjectText(text).imports) imports.call<void>("push", wanted.path);
        return imports;
    });
}

val jsOpenProjectText(std::string text, val outcomes, int pagesPerText) {
    return guarded([&] {
        ProjectReading reading = readProjectText(text);
        std::string().swap(text);
        const auto count = outcomes["length"].as<unsigned>();
        std::vector<ImageRef> assets;
        for (unsigned i = 0; i < count; ++i) assets.push_back(assetFromOutcome(outcomes[i]));
        OpenedProject opened = applyProjectImports(std::move(reading), assets);
        Json book = bookToJsonForPage(opened.book);
        Json pages = Json::array();
        book["pages"].swap(pages);
        val texts = val::array();
        const std::size_t step = pagesPerText > 0 ? static_cast<std::size_t>(pagesPerText) : pages.size() + 1;
        for (std::size_t at = 0; at < pages.size(); at += step) {
            Json part = Json::array();
            for (std::size_t i = at; i < std::min(pages.size(), at + step); ++i) part.push_back(std::move(pages[i]));
            texts.call<void>("push", part.dump());
        }
        val out = val::object();
        out.set("book", valFromJson(book));
        out.set("pageTexts", texts);
        out.set("missingImages", opened.missingImages);
        return out;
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
    function("projectImportPaths", &jsProjectImportPaths);
    function("openProjectText", &jsOpenProjectText);

    registerConstant("projectFileFilters", [] { return fileFiltersToVal(projectFileFilters()); });
}

}  // namespace pelmora::engine
