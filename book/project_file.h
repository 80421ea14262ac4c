// The project file: the one thing that survives a session. A JSON text that records the Book's
// settings, its page list and its cover settings; images are referred to by absolute path, never
// stored.
//
// Writing is one call: projectFileText(book) gives the text byte for byte. Reading waits on image
// imports between two synchronous halves, so the page can await each import:
//
//   ProjectReading reading = readProjectText(text);     // parse, defaults laid under, imports listed
//   std::vector<ImageRef> outcomes;                     // one per import, nullptr where it failed
//   for (const ProjectImport& wanted : reading.imports) outcomes.push_back(load(wanted.path));
//   OpenedProject opened = applyProjectImports(std::move(reading), outcomes);
//
// bookFromProjectText(text, import) does all three with a synchronous import operation.
//
// Other members: a Book read from a file keeps the file's other top-level members (`version` among
// them) and other cover members, and the writer puts them back in the file's order; a page's other
// members stay on the page in memory but are not written.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"

namespace pelmora {

// A reading that failed: the text is not JSON, or a member has another type than the file format
// gives it. The message names the member: "project file: title must be a string".
struct ProjectFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file written for the Book: `version` first (the opened file's value, else 1), the Book's
// members, then the opened file's other members. Two-space layout, LF line ends, no final newline.
std::string projectFileText(const Book& book);

// One image the opened Book still needs, in the order they are to be made: image pages with a
// non-empty path in book order, then the front cover, then the back cover.
struct ProjectImport {
    enum class Target { page, front, back };
    Target target;
    std::size_t page = 0;  // index into the read Book's pages, for Target::page
    std::string path;
};

struct ProjectReading {
    Book book;  // image pages and cover images without their assets yet
    std::vector<ProjectImport> imports;
};

struct OpenedProject {
    Book book;
    int missingImages = 0;  // pages dropped and cover images left out because their import failed
};

// The synchronous first half: parse, lay the file over newBook() and its cover over the default
// cover. Throws ProjectFileError.
ProjectReading readProjectText(std::string_view text);

// The imports a read Book needs, as readProjectText lists them.
std::vector<ProjectImport> projectImports(const Book& book);

// The second half: one outcome per import, in order, nullptr for a failed one. A failed page import
// drops the page; a failed cover import leaves the image absent and keeps its path. Throws
// std::invalid_argument when the number of outcomes does not match.
OpenedProject applyProjectImports(ProjectReading reading, std::span<const ImageRef> outcomes);

// The image-import operation: an asset for an absolute path; it fails by throwing or by giving
// nullptr. The reading never fails because of it.
using ImportImage = std::function<ImageRef(const std::string& path)>;

OpenedProject bookFromProjectText(std::string_view text, const ImportImage& import);

// The name the save dialog proposes: the title unchanged (blanks, solidus and colon included),
// then ".pelmora"; "book.pelmora" for an empty title.
std::string defaultProjectFileName(const Book& book);

// The filters of the project save and open dialogs: "Pelmora project", pelmora.
std::span<const FileFilter> projectFileFilters();

// The deepest nesting of arrays and objects a reading accepts. The file itself is three deep;
// the bound keeps a hostile file from exhausting the stack when its values are copied.
inline constexpr int maxProjectNesting = 512;

}  // namespace pelmora
