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
#include <span>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/book_json.h"

namespace pelmora::engine {

using emscripten::val;

Json jsonFromVal(const val& value);
val valFromJson(const Json& json);

// The Book of a plain object. The result is the engine's cached Book: valid until the next call,
// read in place by the main thread's cheap functions.
//
// The main thread may hand a summary of a Book instead, for the questions of print geometry and
// checks, which ask of a page only whether it is an image page and its image's pixel size: the
// Book's members without its pages, and a `pageSummary` Int32Array of three numbers a page (0 for
// a page of another kind, 1 for an image page without an image, 2 with one; then the image's pixel
// width and height), which JSON leaves out (it is not enumerable). A long book then costs no more
// to convert than a short one.
const Book& bookFromVal(const val& value);
// Drops that conversion: the assets it resolved may be found otherwise now (the store changed).
void forgetConvertedBook();
val bookToVal(const Book& book);
// The JSON form bookToVal gives, with the display handles of this instance.
Json bookToJsonForPage(const Book& book);

// The resolver bookFromVal uses for asset descriptions, and the display handles bookToVal writes
// (the worker's asset store sets both).
void setAssetResolver(AssetResolver resolver);
const AssetResolver& assetResolver();
void setDisplayHandles(DisplayHandleOf handleOf);

// The page's bytes (a Uint8Array or any array of byte values) copied into the heap in one go: the
// element-by-element conversion took longer than reading a large JPEG's size.
std::vector<std::uint8_t> bytesFromJs(const val& bytes);
// A copy of the bytes as a Uint8Array owned by JS.
val bytesToJs(std::span<const std::uint8_t> bytes);

// [{name, extensions: [...]}, ...] for a dialog.
val fileFiltersToVal(std::span<const FileFilter> filters);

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
