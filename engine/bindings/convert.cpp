// Conversions between JS values and the core's records, and C++ failures thrown as JS errors.
#include "engine/bindings/convert.h"

#include <emscripten/bind.h>

#include <cstdint>
#include <map>

namespace pelmora::engine {
namespace {

AssetResolver& resolverSlot() {
    static AssetResolver resolver;
    return resolver;
}

DisplayHandleOf& displayHandleSlot() {
    static DisplayHandleOf handleOf;
    return handleOf;
}

std::map<std::string, std::function<val()>>& constants() {
    static std::map<std::string, std::function<val()>> table;
    return table;
}

val constantNames() {
    val names = val::array();
    for (const auto& entry : constants()) names.call<void>("push", entry.first);
    return names;
}

val constantValue(const std::string& name) {
    auto it = constants().find(name);
    return it == constants().end() ? val::undefined() : it->second();
}

}  // namespace

Json jsonFromVal(const val& value) {
    if (value.isUndefined()) return nullptr;
    const auto text = val::global("JSON").call<std::string>("stringify", value);
    return Json::parse(text);
}

val valFromJson(const Json& json) { return val::global("JSON").call<val>("parse", json.dump()); }

// The views ask several questions of one Book while drawing, and the editor never changes a Book
// in place (every change makes a new object), so the last object seen is converted once and each
// question reads that conversion: a question costs the same for 6 pages or 600.
struct ConvertedBook {
    val value = val::undefined();
    Book book;
};

ConvertedBook& lastConverted() {
    static ConvertedBook last;
    return last;
}

// The pages of a summary (see convert.h): three numbers a page.
std::vector<Page> pagesOfSummary(const val& summary) {
    std::vector<std::int32_t> numbers(summary["length"].as<std::size_t>());
    if (!numbers.empty()) val(emscripten::typed_memory_view(numbers.size(), numbers.data())).call<void>("set", summary);
    std::vector<Page> pages(numbers.size() / 3);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::int32_t* page = &numbers[3 * i];
        pages[i].kind = page[0] == 0 ? std::string(page_kind::templ) : std::string(page_kind::image);
        if (page[0] == 2) {
            auto image = std::make_shared<ImageAsset>();
            image->pxW = page[1];
            image->pxH = page[2];
            pages[i].image = std::move(image);
        }
    }
    return pages;
}

const Book& bookFromVal(const val& value) {
    ConvertedBook& last = lastConverted();
    if (!value.isUndefined() && value.strictlyEquals(last.value)) return last.book;
    // A malformed Book throws here and leaves the last conversion as it was.
    Book book = bookFromJson(jsonFromVal(value), resolverSlot());
    if (!value.isUndefined() && !value.isNull()) {
        const val summary = value["pageSummary"];
        if (summary.instanceof (val::global("Int32Array"))) book.pages = pagesOfSummary(summary);
    }
    last.book = std::move(book);
    last.value = value;
    return last.book;
}

void forgetConvertedBook() { lastConverted().value = val::undefined(); }

Json bookToJsonForPage(const Book& book) { return bookToJson(book, displayHandleSlot()); }

val bookToVal(const Book& book) { return valFromJson(bookToJsonForPage(book)); }

std::vector<std::uint8_t> bytesFromJs(const val& bytes) {
    std::vector<std::uint8_t> out(bytes["length"].as<std::size_t>());
    if (!out.empty()) val(emscripten::typed_memory_view(out.size(), out.data())).call<void>("set", bytes);
    return out;
}

val bytesToJs(std::span<const std::uint8_t> bytes) {
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

val fileFiltersToVal(std::span<const FileFilter> filters) {
    val out = val::array();
    for (const FileFilter& f : filters) {
        val extensions = val::array();
        for (std::string_view e : f.extensions) extensions.call<void>("push", std::string(e));
        val filter = val::object();
        filter.set("name", std::string(f.name));
        filter.set("extensions", extensions);
        out.call<void>("push", filter);
    }
    return out;
}

void setAssetResolver(AssetResolver resolver) { resolverSlot() = std::move(resolver); }

const AssetResolver& assetResolver() { return resolverSlot(); }

void setDisplayHandles(DisplayHandleOf handleOf) { displayHandleSlot() = std::move(handleOf); }

void throwJsError(const std::string& message) { val::global("Error").new_(val(message)).throw_(); }

void registerConstant(const std::string& name, std::function<val()> make) { constants()[name] = std::move(make); }

EMSCRIPTEN_BINDINGS(pelmora_constants) {
    emscripten::function("__constantNames", &constantNames);
    emscripten::function("__constant", &constantValue);
}

}  // namespace pelmora::engine
