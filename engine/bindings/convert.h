// Helpers shared by every binding source: plain JS values in and out, JS errors for C++ failures,
// and the page's constants.
//
// Values cross as JSON. A Book arrives as a plain object in the shape of the project file, image
// assets as {id, mime, pxW, pxH, url}; the worker resolves an asset's bytes from its store through
// the asset resolver, the main thread works with descriptions alone.
#pragma once

#include <emscripten/val.h>

#include <exception>
#include <functional>
#include <string>

#include "book/book.h"
#include "book/book_json.h"

namespace pelmora::engine {

using emscripten::val;

Json jsonFromVal(const val& value);
val valFromJson(const Json& json);

Book bookFromVal(const val& value);
val bookToVal(const Book& book);

// The resolver bookFromVal uses for asset descriptions (the worker's asset store sets it).
void setAssetResolver(AssetResolver resolver);
const AssetResolver& assetResolver();

[[noreturn]] void throwJsError(const std::string& message);

// Runs f; a C++ exception becomes a JS Error with the same message.
template <class F>
decltype(auto) guarded(F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        throwJsError(e.what());
    }
}

// A value the page reads as a plain member of the engine object (a table, a filter list, a number).
// Call from an EMSCRIPTEN_BINDINGS block.
void registerConstant(const std::string& name, std::function<val()> make);

}  // namespace pelmora::engine
