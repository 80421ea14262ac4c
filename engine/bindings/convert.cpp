#include "engine/bindings/convert.h"

#include <emscripten/bind.h>

#include <map>

namespace pelmora::engine {
namespace {

AssetResolver& resolverSlot() {
    static AssetResolver resolver;
    return resolver;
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

Book bookFromVal(const val& value) {
    // The views ask several questions of one Book while drawing, and the editor never changes a
    // Book in place (every change makes a new object), so the last object seen is converted once.
    static val lastValue = val::undefined();
    static Book lastBook;
    if (!value.isUndefined() && value.strictlyEquals(lastValue)) return lastBook;
    Book book = bookFromJson(jsonFromVal(value), resolverSlot());
    lastBook = book;
    lastValue = value;
    return book;
}

val bookToVal(const Book& book) { return valFromJson(bookToJson(book)); }

void setAssetResolver(AssetResolver resolver) { resolverSlot() = std::move(resolver); }

const AssetResolver& assetResolver() { return resolverSlot(); }

void throwJsError(const std::string& message) { val::global("Error").new_(val(message)).throw_(); }

void registerConstant(const std::string& name, std::function<val()> make) { constants()[name] = std::move(make); }

EMSCRIPTEN_BINDINGS(pelmora_constants) {
    emscripten::function("__constantNames", &constantNames);
    emscripten::function("__constant", &constantValue);
}

}  // namespace pelmora::engine
