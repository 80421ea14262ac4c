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
#include <map>
#include <vector>

#include "book/book_json.h"
#include "book/preflight.h"
#include "book/project_file.h"
#include "book/text.h"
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

// Opening in the engine worker, so that the page never parses, decodes or copies the file: the
// page hands the file's bytes over and gets the paths to import, then, once they are imported, the
// Book. The reading waits here between the two calls under a number (two opens may overlap).
std::map<int, ProjectReading>& pendingReadings() {
    static std::map<int, ProjectReading> readings;
    return readings;
}

bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The file's text as the page's UTF-8 decoder reads it: a leading byte-order mark dropped, every
// malformed sequence read as U+FFFD. A well-formed file (every file the writer made) is taken as
// it is; any other goes through that decoder itself, whose replacements the core's lenient
// reading does not follow sequence for sequence. The decoder reads the copy made here: a large
// read's bytes lie on a resizable buffer, a view of which TextDecoder refuses.
std::string projectTextOf(const val& bytes) {
    std::string text(bytes["length"].as<std::size_t>(), '\0');
    // Made just before each use: the memory may grow in between, which leaves an older view empty.
    const auto copy = [&] {
        return val(emscripten::typed_memory_view(text.size(), reinterpret_cast<std::uint8_t*>(text.data())));
    };
    if (!text.empty()) copy().call<void>("set", bytes);
    if (!isWellFormedUtf8(text)) {
        const val decoder = val::global("TextDecoder").new_(std::string("utf-8"));
        return decoder.call<std::string>("decode", copy());
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

val jsReadProjectFile(val bytes) {
    return guarded([&] {
        static int lastReading = 0;
        ProjectReading reading = readProjectText(projectTextOf(bytes));
        val imports = val::array();
        for (const ProjectImport& wanted : reading.imports) imports.call<void>("push", wanted.path);
        const int number = ++lastReading;
        pendingReadings().emplace(number, std::move(reading));
        val out = val::object();
        out.set("reading", number);
        out.set("imports", imports);
        return out;
    });
}

void jsForgetProjectReading(int reading) { pendingReadings().erase(reading); }

val bytesOfText(const std::string& text) {
    return bytesToJs({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The other top-level members of opened files, under a number the page's Book carries, until the
// page says no Book refers to them any more: a Save lays them into the file again from here, so
// that a large one never crosses to the page, nor back at every Save.
std::map<int, Json>& keptMembers() {
    static std::map<int, Json> kept;
    return kept;
}

// The Book of a pending reading with its imports' outcomes, taken from the pending ones. It comes
// without its pages and without the opened file's other top-level members, which would cross as
// values the page must copy: the pages follow as JSON texts of at most `pagesPerText` pages each,
// end to end in one UTF-8 buffer (`pageTextEnds` says where each ends), which the page reads one at
// a time between its frames; the other members stay here under the number `keptMembers` (null
// for none), which the page hands back to the writer.
val jsOpenProjectReading(int number, val outcomes, int pagesPerText) {
    return guarded([&] {
        auto pending = pendingReadings().extract(number);
        if (pending.empty()) throw std::invalid_argument("project file: no reading " + std::to_string(number));
        const auto count = outcomes["length"].as<unsigned>();
        std::vector<ImageRef> assets;
        for (unsigned i = 0; i < count; ++i) assets.push_back(assetFromOutcome(outcomes[i]));
        OpenedProject opened = applyProjectImports(std::move(pending.mapped()), assets);
        Json kept = Json::object();
        kept.swap(opened.book.extra);
        Json book = bookToJsonForPage(opened.book);
        Json pages = Json::array();
        book["pages"].swap(pages);
        std::string texts;
        val ends = val::array();
        const std::size_t step = pagesPerText > 0 ? static_cast<std::size_t>(pagesPerText) : pages.size() + 1;
        for (std::size_t at = 0; at < pages.size(); at += step) {
            Json part = Json::array();
            for (std::size_t i = at; i < std::min(pages.size(), at + step); ++i) part.push_back(std::move(pages[i]));
            texts += part.dump();
            ends.call<void>("push", texts.size());
        }
        val out = val::object();
        out.set("book", valFromJson(book));
        out.set("pageTexts", bytesOfText(texts));
        out.set("pageTextEnds", ends);
        static int lastKept = 0;
        val keptNumber = val::null();
        if (!kept.empty()) {
            keptMembers().emplace(++lastKept, std::move(kept));
            keptNumber = val(lastKept);
        }
        out.set("keptMembers", keptNumber);
        out.set("missingImages", opened.missingImages);
        return out;
    });
}

void jsForgetKeptMembers(int number) { keptMembers().erase(number); }

// The project file of a Book handed over in parts, as UTF-8 bytes: the Book without its pages, the
// pages as UTF-8 JSON texts of arrays (in book order), and the other members an opened file kept
// (the number openProjectReading gave, or null), laid in after the Book's own. Kept members that
// are gone fail the save rather than write a file without them.
val jsProjectFileBytes(val bookWithoutPages, val pageTexts, val keptNumber) {
    return guarded([&] {
        Json form = jsonFromVal(bookWithoutPages);
        if (!form.is_object()) throw std::invalid_argument("book: must be an object");
        Json pages = Json::array();
        const auto count = pageTexts["length"].as<unsigned>();
        for (unsigned i = 0; i < count; ++i) {
            const std::vector<std::uint8_t> text = bytesFromJs(pageTexts[i]);
            for (Json& page : Json::parse(text.begin(), text.end())) pages.push_back(std::move(page));
        }
        form["pages"] = std::move(pages);
        if (!keptNumber.isNull() && !keptNumber.isUndefined()) {
            const int number = keptNumber.as<int>();
            const auto kept = keptMembers().find(number);
            if (kept == keptMembers().end())
                throw std::invalid_argument("project file: no kept members " + std::to_string(number));
            for (const auto& [key, value] : kept->second.items())
                if (!form.contains(key)) form[key] = value;
        }
        return bytesOfText(projectFileText(bookFromJson(form)));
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
    function("readProjectFile", &jsReadProjectFile);
    function("forgetProjectReading", &jsForgetProjectReading);
    function("openProjectReading", &jsOpenProjectReading);
    function("projectFileBytes", &jsProjectFileBytes);
    function("forgetKeptMembers", &jsForgetKeptMembers);

    registerConstant("projectFileFilters", [] { return fileFiltersToVal(projectFileFilters()); });
}

}  // namespace pelmora::engine
