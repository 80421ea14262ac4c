// Writing a Book as the project file's text, and reading a Book back from it with the imports it
// names.
#include "book/project_file.h"

#include <algorithm>

#include "book/book_json.h"
#include "book/json_text.h"

namespace pelmora {
namespace {

// nlohmann's messages read "[json.exception.parse_error.101] parse error at line 1, column 2:
// syntax error ..."; the user sees only what follows the bracketed tag and "parse error at ".
std::string withoutTag(std::string_view what) {
    if (const auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string_view::npos)
        what.remove_prefix(close + 2);
    if (what.rfind("parse error at ", 0) == 0) what.remove_prefix(15);
    return std::string(what);
}

// How deep the text's arrays and objects nest, brackets inside strings passed over. For a text
// that is JSON this is the depth its value has; for any other text the parse says what is wrong.
int nestingOf(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

Json parse(std::string_view text) {
    // nlohmann's reader takes a NUL byte for the end of the input; in JSON it can stand nowhere.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw ProjectFileError("project file: not JSON \u2014 NUL character at byte " + std::to_string(nul + 1));
    // The depth is measured before the parse rather than in a parse callback, whose discarding
    // walks the members of every object it closes (quadratic in the number of pages). A text that
    // is not JSON still reads as such, however deep it nests.
    const bool tooDeep = nestingOf(text) > maxProjectNesting;
    try {
        if (tooDeep && Json::accept(text))
            throw ProjectFileError("project file: values nested deeper than " + std::to_string(maxProjectNesting) +
                                   " levels");
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw ProjectFileError("project file: not JSON \u2014 " + withoutTag(e.what()));
    } catch (const Json::exception& e) {
        throw ProjectFileError("project file: " + withoutTag(e.what()));
    }
}

}  // namespace

std::string projectFileText(const Book& book) {
    // The boundary form already has the Book's members and the file's others in file order; the
    // file differs in `version` first, pages of five members at most and a cover without images.
    Json form = bookToJson(book);
    Json file = Json::object();
    const auto version = book.extra.find("version");
    file["version"] = version != book.extra.end() ? *version : Json(1);
    for (auto& [key, value] : form.items()) {
        if (key == "version") continue;
        if (key == "pages") {
            // Neither the image nor what a file carried beyond these five is written.
            Json pages = Json::array();
            for (const Json& page : value) {
                Json stored = Json::object();
                for (const char* member : {"id", "kind", "name", "path", "template"})
                    if (const auto it = page.find(member); it != page.end()) stored[member] = *it;
                pages.push_back(std::move(stored));
            }
            file[key] = std::move(pages);
        } else if (key == "cover") {
            value.erase("front");
            value.erase("back");
            file[key] = std::move(value);
        } else {
            file[key] = std::move(value);
        }
    }
    return jsonText(file);
}

ProjectReading readProjectText(std::string_view text) {
    const Json json = parse(text);
    ProjectReading reading;
    try {
        reading.book = bookFromStoredJson(json);
    } catch (const std::invalid_argument& e) {
        throw ProjectFileError(e.what());
    }
    reading.imports = projectImports(reading.book);
    return reading;
}

std::vector<ProjectImport> projectImports(const Book& book) {
    std::vector<ProjectImport> imports;
    for (std::size_t i = 0; i < book.pages.size(); ++i) {
        const Page& page = book.pages[i];
        if (page.isImage() && page.path && !page.path->empty())
            imports.push_back({ProjectImport::Target::page, i, *page.path});
    }
    const Cover& cover = book.cover;
    if (cover.frontPath && !cover.frontPath->empty())
        imports.push_back({ProjectImport::Target::front, 0, *cover.frontPath});
    if (cover.backPath && !cover.backPath->empty())
        imports.push_back({ProjectImport::Target::back, 0, *cover.backPath});
    return imports;
}

OpenedProject applyProjectImports(ProjectReading reading, std::span<const ImageRef> outcomes) {
    if (outcomes.size() != reading.imports.size())
        throw std::invalid_argument("project file: " + std::to_string(reading.imports.size()) + " imports, " +
                                    std::to_string(outcomes.size()) + " outcomes");
    OpenedProject opened{std::move(reading.book), 0};
    Book& book = opened.book;
    std::vector<bool> dropped(book.pages.size(), false);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const ProjectImport& wanted = reading.imports[i];
        const ImageRef& asset = outcomes[i];
        if (!asset) ++opened.missingImages;
        switch (wanted.target) {
            case ProjectImport::Target::page:
                if (wanted.page >= book.pages.size())
                    throw std::invalid_argument("project file: no page for an import");
                if (asset)
                    book.pages[wanted.page].image = asset;
                else
                    dropped[wanted.page] = true;
                break;
            case ProjectImport::Target::front: book.cover.front = asset; break;
            case ProjectImport::Target::back: book.cover.back = asset; break;
        }
    }
    std::vector<Page> kept;
    kept.reserve(book.pages.size());
    for (std::size_t i = 0; i < book.pages.size(); ++i)
        if (!dropped[i]) kept.push_back(std::move(book.pages[i]));
    book.pages = std::move(kept);
    return opened;
}

OpenedProject bookFromProjectText(std::string_view text, const ImportImage& import) {
    ProjectReading reading = readProjectText(text);
    std::vector<ImageRef> outcomes;
    outcomes.reserve(reading.imports.size());
    for (const ProjectImport& wanted : reading.imports) {
        ImageRef asset;
        try {
            asset = import(wanted.path);
        } catch (...) {
            // any failure of an import only counts as a missing image; its text is not kept
        }
        outcomes.push_back(std::move(asset));
    }
    return applyProjectImports(std::move(reading), outcomes);
}

std::string defaultProjectFileName(const Book& book) {
    return (book.title.empty() ? std::string("book") : book.title) + ".pelmora";
}

std::span<const FileFilter> projectFileFilters() {
    static constexpr std::string_view extensions[] = {"pelmora"};
    static constexpr FileFilter filters[] = {{"Pelmora project", extensions}};
    return filters;
}

}  // namespace pelmora
