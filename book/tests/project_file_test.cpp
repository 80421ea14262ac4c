// The project file: its text, reading it back, the imports in order with the missing ones counted,
// and the member each failure names.
#include <gtest/gtest.h>

#include <map>

#include "book/book_json.h"
#include "book/project_file.h"

namespace pelmora {
namespace {

// The exact text projectFileText gives for newBook(): two-space indents, version first, the cover
// nested at four spaces, and no newline after the closing brace. The first test pins it at 282
// bytes and 16 newlines, so 17 lines.
const std::string newBookText =
    "{\n"
    "  \"version\": 1,\n"
    "  \"title\": \"\",\n"
    "  \"subtitle\": \"\",\n"
    "  \"author\": \"\",\n"
    "  \"trim\": \"8.5x11\",\n"
    "  \"bleed\": false,\n"
    "  \"paper\": \"white\",\n"
    "  \"ink\": \"bw\",\n"
    "  \"blankAfterEach\": false,\n"
    "  \"pages\": [],\n"
    "  \"cover\": {\n"
    "    \"spineColor\": \"#1f2937\",\n"
    "    \"spineText\": \"\",\n"
    "    \"spineTextColor\": \"#ffffff\"\n"
    "  }\n"
    "}";

// The file text of a Book with the defaults but for the members given, each a finished line
// without its comma, placed where the writer puts them.
std::string fileWith(std::vector<std::string> before, std::string pages, std::vector<std::string> coverAfter,
                     std::vector<std::string> after) {
    // Each case states only where it differs from the defaults. The text is built as the `before`
    // lines, then pages, then the three default cover members followed by coverAfter, then the
    // `after` members. Every later member is preceded by a comma, so no comma ever stands before a
    // closing brace.
    std::string text = "{\n";
    for (const std::string& line : before) text += "  " + line + ",\n";
    text += "  \"pages\": " + pages +
            ",\n  \"cover\": {\n    \"spineColor\": \"#1f2937\",\n    \"spineText\": \"\",\n"
            "    \"spineTextColor\": \"#ffffff\"";
    // Cover extras continue the cover after spineTextColor at four spaces; with none, the cover
    // closes right after it.
    for (const std::string& line : coverAfter) text += ",\n    " + line;
    text += "\n  }";
    // Top-level extras follow the cover at two spaces, which is where the expected texts put
    // members the Book has no field for.
    for (const std::string& line : after) text += ",\n  " + line;
    return text + "\n}";
}

// The eight members that come after version in every expected text here. versionThenDefaults puts
// a chosen version line in front, so a case can vary only the version.
const std::vector<std::string> defaultsAfterVersion = {
    "\"title\": \"\"",  "\"subtitle\": \"\"",   "\"author\": \"\"", "\"trim\": \"8.5x11\"",
    "\"bleed\": false", "\"paper\": \"white\"", "\"ink\": \"bw\"",  "\"blankAfterEach\": false"};

std::vector<std::string> versionThenDefaults(const std::string& version) {
    std::vector<std::string> lines{"\"version\": " + version};
    lines.insert(lines.end(), defaultsAfterVersion.begin(), defaultsAfterVersion.end());
    return lines;
}

// The id carries the path, so a test can tell which import gave a page its image. The mime and
// pixel size are the same for every path. Each call makes a new object.
ImageRef assetFor(const std::string& path) {
    auto a = std::make_shared<ImageAsset>();
    a->id = "asset:" + path;
    a->mime = "image/jpeg";
    a->pxW = 2550;
    a->pxH = 3300;
    return a;
}

// An import operation over a fake disk: paths under /gone fail, the rest succeed; every call is
// recorded.
struct FakeImport {
    // Every path the import was asked for, in call order; tests read the import order from it.
    std::vector<std::string> calls;
    ImportImage operation() {
        // The lambda captures this, so the FakeImport must outlive every call of the returned
        // operation.
        return [this](const std::string& path) -> ImageRef {
            calls.push_back(path);
            // rfind at position 0 only tests for a prefix. "/gone/a.png" throws, while
            // "/art/b.png" returns an asset.
            if (path.rfind("/gone", 0) == 0) throw std::runtime_error("missing: " + path);
            return assetFor(path);
        };
    }
};

// The fake disk and its call record are dropped after the read. Tests that check calls build their
// own FakeImport.
OpenedProject open(std::string_view text) {
    FakeImport disk;
    return bookFromProjectText(text, disk.operation());
}

TEST(ProjectFile, NewBookIsTheSeventeenLineText) {
    const std::string text = projectFileText(newBook());
    EXPECT_EQ(text, newBookText);
    EXPECT_EQ(text.size(), 282u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);

    const OpenedProject opened = open(text);
    EXPECT_EQ(opened.missingImages, 0);
    Book expected = newBook();
    // The read Book holds version in extra, which newBook() lacks. It is added so that the two
    // compare equal through bookToJson.
    expected.extra["version"] = 1;
    EXPECT_EQ(bookToJson(opened.book), bookToJson(expected));
}

// A file read and written again: defaults laid under, other members kept in their places.
TEST(ProjectFile, ReadThenWritten) {
    // `what` labels the case in failure output, `file` is the text read, and `written` is the text
    // expected from writing the Book read.
    struct Case {
        const char* what;
        std::string file;
        std::string written;
    };
    // The pages array expected where a page carried extra members. Only id, kind, name and
    // template are written, in that order, at the indent of a member of the top-level object.
    const std::string pageLines =
        "[\n"
        "    {\n"
        "      \"id\": \"p1\",\n"
        "      \"kind\": \"template\",\n"
        "      \"name\": \"Blank\",\n"
        "      \"template\": \"blank\"\n"
        "    }\n"
        "  ]";
    // Numbers pass through as doubles and print the shortest way. For example, 2.50 gives 2.5, -0
    // gives 0, 1e21 gives 1e+21, and 9007199254740993 gives 9007199254740992. In the cover case,
    // spineColor replaces the default in place, the "front" object is dropped, and the other
    // members follow in file order.
    const Case rows[] = {
        {"an empty object gets version 1 in first place", "{}", newBookText},
        {"null pages and cover read as none and the default", R"({"pages": null, "cover": null})", newBookText},
        {"version 2 and a note", R"({"note": "keep me", "version": 2})",
         fileWith(versionThenDefaults("2"), "[]", {}, {"\"note\": \"keep me\""})},
        {"members in another order, extras in file order",
         R"({"z": 1, "cover": {}, "ink": "bw", "a": [], "title": "", "pages": [], "version": 1, "m": {}})",
         fileWith(versionThenDefaults("1"), "[]", {}, {"\"z\": 1", "\"a\": []", "\"m\": {}"})},
        {"numbers as a JavaScript writer prints them",
         R"({"n": [2.50, 1.0, -0, -0.0, 1e21, 1E-7, 0.000001, 12345678901234567890, 9007199254740993, 100, 1.5e300]})",
         fileWith(versionThenDefaults("1"), "[]", {},
                  {"\"n\": [\n    2.5,\n    1,\n    0,\n    0,\n    1e+21,\n    1e-7,\n    0.000001,\n"
                   "    12345678901234567000,\n    9007199254740992,\n    100,\n    1.5e+300\n  ]"})},
        {"a version of another type is kept", R"({"version": "beta"})",
         fileWith(versionThenDefaults("\"beta\""), "[]", {}, {})},
        {"nested other members", R"({"x": {"a": {"b": [true, null, {}]}}})",
         fileWith(versionThenDefaults("1"), "[]", {},
                  {"\"x\": {\n    \"a\": {\n      \"b\": [\n        true,\n        null,\n        {}\n      ]\n    }\n "
                   " }"})},
        {"a page keeps five members at most",
         R"({"pages": [{"extra": 1, "template": "blank", "name": "Blank", "kind": "template", "id": "p1", "image": 5}]})",
         fileWith(versionThenDefaults("1"), pageLines, {}, {})},
        {"cover members over the default, paths where the file had them",
         R"({"cover": {"frontPath": "/f.png", "note": 1, "spineColor": "#000000", "backPath": "/b.png", "front": {"id": "x"}}})",
         "{\n  \"version\": 1,\n  \"title\": \"\",\n  \"subtitle\": \"\",\n  \"author\": \"\",\n  \"trim\": "
         "\"8.5x11\",\n"
         "  \"bleed\": false,\n  \"paper\": \"white\",\n  \"ink\": \"bw\",\n  \"blankAfterEach\": false,\n  \"pages\": "
         "[],\n"
         "  \"cover\": {\n    \"spineColor\": \"#000000\",\n    \"spineText\": \"\",\n    \"spineTextColor\": "
         "\"#ffffff\",\n"
         "    \"frontPath\": \"/f.png\",\n    \"note\": 1,\n    \"backPath\": \"/b.png\"\n  }\n}"},
        {"back path before front path", R"({"cover": {"backPath": "/b.png", "frontPath": "/f.png"}})",
         fileWith(versionThenDefaults("1"), "[]", {"\"backPath\": \"/b.png\"", "\"frontPath\": \"/f.png\""}, {})},
        {"values the editor never offers stay", R"({"trim": "A4", "paper": "glossy", "ink": "gold"})",
         fileWith({"\"version\": 1", "\"title\": \"\"", "\"subtitle\": \"\"", "\"author\": \"\"", "\"trim\": \"A4\"",
                   "\"bleed\": false", "\"paper\": \"glossy\"", "\"ink\": \"gold\"", "\"blankAfterEach\": false"},
                  "[]", {}, {})},
    };
    // Each case is checked against its expected text, then for being a fixed point: writing what
    // the written text reads as must give that text again.
    for (const Case& c : rows) {
        const OpenedProject opened = open(c.file);
        const std::string written = projectFileText(opened.book);
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_EQ(projectFileText(open(written).book), written) << c.what << ": not stable";
    }
}

TEST(ProjectFile, ImportsInOrderAndMissingImagesCounted) {
    // Pages 5 and 6 have no path or an empty one, so no import is asked for them. Pages 1, 4 and 7
    // and the cover front are under /gone, so their imports fail.
    const std::string file = R"({
      "pages": [
        {"id": "1", "kind": "image", "name": "a.png", "path": "/gone/a.png"},
        {"id": "2", "kind": "template", "name": "Lined", "template": "lined"},
        {"id": "3", "kind": "image", "name": "b.png", "path": "/art/b.png", "note": "kept"},
        {"id": "4", "kind": "image", "name": "c.png", "path": "/gone/c.png"},
        {"id": "5", "kind": "image", "name": "no path"},
        {"id": "6", "kind": "image", "name": "empty path", "path": ""},
        {"id": "7", "kind": "image", "name": "d.png", "path": "/gone/d.png"}
      ],
      "cover": {"backPath": "/art/back.png", "frontPath": "/gone/front.png"}
    })";
    FakeImport disk;
    const OpenedProject opened = bookFromProjectText(file, disk.operation());
    // Page imports come first, in page order, then the cover front before the back, although the
    // file lists backPath first.
    EXPECT_EQ(disk.calls, (std::vector<std::string>{"/gone/a.png", "/art/b.png", "/gone/c.png", "/gone/d.png",
                                                    "/gone/front.png", "/art/back.png"}));
    // Four failures: three pages and the cover front.
    EXPECT_EQ(opened.missingImages, 4);

    const Book& book = opened.book;
    std::vector<std::string> ids;
    for (const Page& p : book.pages) ids.push_back(p.id);
    // A page whose import failed is removed. The template page and the pages without a path stay.
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "5", "6"}));
    ASSERT_TRUE(book.pages[1].image);
    EXPECT_EQ(book.pages[1].image->id, "asset:/art/b.png");
    // Page 3's unknown member is held in extra here. The search for "kept" further down shows it
    // is not written out again.
    EXPECT_EQ(book.pages[1].extra, Json({{"note", "kept"}}));
    EXPECT_FALSE(book.pages[2].image);
    EXPECT_FALSE(book.pages[3].image);
    EXPECT_FALSE(book.cover.front);
    // A failed cover import leaves no asset but keeps its path, so the written file still names
    // it.
    EXPECT_EQ(book.cover.frontPath, "/gone/front.png");
    ASSERT_TRUE(book.cover.back);
    EXPECT_EQ(book.cover.back->id, "asset:/art/back.png");

    const std::string text = projectFileText(book);
    EXPECT_NE(text.find("\"frontPath\": \"/gone/front.png\""), std::string::npos);
    EXPECT_EQ(text.find("kept"), std::string::npos);
    // No image object is written for a page; only its path goes into the file.
    EXPECT_EQ(text.find("\"image\": {"), std::string::npos);
    EXPECT_EQ(projectFileText(open(text).book), text);
}

TEST(ProjectFile, PagesThatSharedAnAssetAreImportedOneByOne) {
    // Both pages point at one asset. They are written by path and each path is imported again on
    // reading.
    Book book = newBook();
    const Page original{
        .id = "p-0", .kind = "image", .name = "a.png", .path = "/art/a.png", .image = assetFor("/art/a.png")};
    Page duplicate = original;
    duplicate.id = "p-1";
    book.pages = {original, duplicate};
    FakeImport disk;
    const OpenedProject opened = bookFromProjectText(projectFileText(book), disk.operation());
    EXPECT_EQ(disk.calls.size(), 2u);
    ASSERT_EQ(opened.book.pages.size(), 2u);
    // Two imports give two objects, so the pages no longer share an asset after reading.
    EXPECT_NE(opened.book.pages[0].image, opened.book.pages[1].image);
}

TEST(ProjectFile, TheTwoHalvesMatchTheWholeReading) {
    const std::string file =
        R"({"pages": [{"id": "1", "kind": "image", "name": "a", "path": "/a"}, {"id": "2", "kind": "image", "name": "b", "path": "/b"}],
            "cover": {"frontPath": "/f"}})";
    // The reading lists its imports before any is run: two pages, then the cover front. Each
    // import records its target, and page imports record their page index.
    ProjectReading reading = readProjectText(file);
    ASSERT_EQ(reading.imports.size(), 3u);
    EXPECT_EQ(reading.imports[0].target, ProjectImport::Target::page);
    EXPECT_EQ(reading.imports[1].page, 1u);
    EXPECT_EQ(reading.imports[2].target, ProjectImport::Target::front);
    // Outcomes pair with the imports by position. The null first outcome makes page "1" missing,
    // so only page "2" stays and missingImages is 1.
    const std::vector<ImageRef> outcomes{nullptr, assetFor("/b"), assetFor("/f")};
    // Two outcomes for three imports are refused with std::invalid_argument.
    EXPECT_THROW(applyProjectImports(reading, std::span(outcomes).first(2)), std::invalid_argument);
    const OpenedProject opened = applyProjectImports(std::move(reading), outcomes);
    EXPECT_EQ(opened.missingImages, 1);
    ASSERT_EQ(opened.book.pages.size(), 1u);
    EXPECT_EQ(opened.book.pages[0].id, "2");
    EXPECT_EQ(opened.book.cover.front->id, "asset:/f");
}

// Every Book the tests build is written, read back and written to the same text.
TEST(ProjectFile, WrittenBooksReadBackToTheSameText) {
    // Covers escapes and non-ASCII text, every setting changed from its default, and an image
    // page, a template page and an image page without a path. It also has a back asset, a front
    // path without an asset, backFirst, and extras that include version 3.
    Book full = newBook();
    full.title = "Mandalas: Vol. 1/2";
    full.subtitle = "\"Calm\" \u2014 \\ pages";
    full.author = "Zo\u00eb";
    full.trim = "6x9";
    full.bleed = true;
    full.paper = "cream";
    full.ink = "color-premium";
    full.blankAfterEach = true;
    full.pages = {
        Page{
            .id = "a-0", .kind = "image", .name = "one.png", .path = "/art/one.png", .image = assetFor("/art/one.png")},
        Page{.id = "a-1", .kind = "template", .name = "Title page", .templateKind = "title"},
        Page{.id = "a-2", .kind = "image", .name = "loose"}};
    full.cover.spineText = "Mandalas";
    full.cover.backPath = "/art/back.jpg";
    full.cover.back = assetFor("/art/back.jpg");
    full.cover.frontPath = "/art/front.jpg";
    full.cover.backFirst = true;
    full.extra = Json::parse(R"({"version": 3, "note": [1.25, "x"]})");

    Book userPicked = newBook();  // a cover of an opened file, a path picked afterwards goes last
    userPicked.cover.extra = Json::parse(R"({"theme": "dark"})");
    userPicked.cover.frontPath = "/art/front.jpg";

    for (const Book& book : {newBook(), full, userPicked}) {
        const std::string text = projectFileText(book);
        EXPECT_EQ(projectFileText(open(text).book), text) << text;
    }
    const std::string picked = projectFileText(userPicked);
    // A front path set after the cover's extras is written after them.
    EXPECT_LT(picked.find("theme"), picked.find("frontPath"));
    const std::string fullText = projectFileText(full);
    // With backFirst set, backPath is written before frontPath.
    EXPECT_LT(fullText.find("backPath"), fullText.find("frontPath"));
    // Offset 4 is just past "{\n  ", so an extra version of 3 takes the first place that the
    // default version holds.
    EXPECT_EQ(fullText.find("\"version\": 3"), 4u);
}

// The boundary form carries the order in which the user picked the cover images.
TEST(ProjectFile, CoverPathsInTheOrderThePageSetThem) {
    const Json form = Json::parse(R"({"cover": {"spineColor": "#1f2937", "spineText": "", "spineTextColor": "#ffffff",
        "theme": "dark", "back": {"id": "b"}, "backPath": "/b.jpg", "front": {"id": "f"}, "frontPath": "/f.jpg"}})");
    const std::string text = projectFileText(bookFromJson(form));
    // The form lists back before front; the written cover keeps that order, after the extra
    // "theme".
    EXPECT_NE(text.find("\"theme\": \"dark\",\n    \"backPath\": \"/b.jpg\",\n    \"frontPath\": \"/f.jpg\"\n"),
              std::string::npos)
        << text;
    // One pass through bookFromJson and bookToJson already gives the form that further passes
    // keep.
    EXPECT_EQ(bookToJson(bookFromJson(bookToJson(bookFromJson(form)))), bookToJson(bookFromJson(form)));
}

TEST(ProjectFile, StringEscapes) {
    std::map<char, std::string> named{{'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};
    std::string title, escaped;
    for (int c = 0; c < 0x20; ++c) {
        title += static_cast<char>(c);
        const auto it = named.find(static_cast<char>(c));
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        escaped += it != named.end() ? it->second : std::string(hex);
    }
    // Quote and backslash are escaped. Slash, DEL and characters beyond ASCII are written as their
    // own UTF-8 bytes.
    title += "\"\\/\x7f\u00e9\u20ac\U0001F600 ";
    escaped += "\\\"\\\\/\x7f\u00e9\u20ac\U0001F600 ";
    Book book = newBook();
    book.title = title;
    const std::string text = projectFileText(book);
    EXPECT_NE(text.find("  \"title\": \"" + escaped + "\",\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u001F"), std::string::npos);
    // Reading the text back gives every byte of the title again.
    EXPECT_EQ(open(text).book.title, title);

    // Bytes that are not UTF-8 (only a native caller can make them) are written as U+FFFD.
    book.title =
        "a\xff"
        "b\xc3"
        "c\xed\xa0\x80";
    // Each byte that starts no well-formed sequence becomes one U+FFFD. The \xc3 is cut short by
    // "c", and ED A0 80 is rejected byte by byte, which gives three.
    EXPECT_NE(projectFileText(book).find("\"a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD\""), std::string::npos);
}

TEST(ProjectFile, FailuresNameTheMember) {
    // Type errors name the member by its path, with the index for pages and "cover." for cover
    // members. Depth errors name the limit of 512.
    const std::pair<std::string, std::string> rows[] = {
        {"null", "project file: the top-level value must be an object"},
        {"[]", "project file: the top-level value must be an object"},
        {"\"x\"", "project file: the top-level value must be an object"},
        {R"({"title": 5})", "project file: title must be a string"},
        {R"({"author": null})", "project file: author must be a string"},
        {R"({"bleed": "yes"})", "project file: bleed must be a boolean"},
        {R"({"blankAfterEach": 0})", "project file: blankAfterEach must be a boolean"},
        {R"({"pages": {}})", "project file: pages must be an array"},
        {R"({"pages": [null]})", "project file: pages[0] must be an object"},
        {R"({"pages": [{"id": "a", "kind": "template", "name": "B", "template": "blank"}, 7]})",
         "project file: pages[1] must be an object"},
        {R"({"pages": [{"kind": 1}]})", "project file: pages[0].kind must be a string"},
        {R"({"pages": [{"kind": "image", "path": ["/a"]}]})", "project file: pages[0].path must be a string"},
        {R"({"cover": []})", "project file: cover must be an object"},
        {R"({"cover": {"frontPath": null}})", "project file: cover.frontPath must be a string"},
        {R"({"cover": {"spineColor": 0}})", "project file: cover.spineColor must be a string"},
        {R"({"n": 1e400})", "project file: number overflow parsing '1e400'"},
        {"{\"x\": " + std::string(600, '[') + std::string(600, ']') + "}",
         "project file: values nested deeper than 512 levels"},
        {"[" + std::string(100000, '[') + std::string(100000, ']') + "]",
         "project file: values nested deeper than 512 levels"},
    };
    // Each text must throw ProjectFileError with exactly its message; a text that reads without
    // error is reported as a failure.
    for (const auto& [text, message] : rows) {
        try {
            open(text);
            ADD_FAILURE() << text.substr(0, 60) << " was read";
        } catch (const ProjectFileError& e) {
            EXPECT_EQ(e.what(), message) << text.substr(0, 60);
        }
    }
    // 511 arrays inside the object still read, so the limit is not reached there.
    EXPECT_NO_THROW(open("{\"x\": " + std::string(511, '[') + std::string(511, ']') + "}"));
}

TEST(ProjectFile, NotJson) {
    // Each text fails to parse: empty, unclosed, a trailing comma, a bare word, two values, single
    // quotes, an unknown escape, and a NUL byte after a whole object.
    for (const std::string& text : std::vector<std::string>{"", "{", "{\"title\": \"a\",}", "not json", "{} {}",
                                                            "{'a': 1}", "\"\\x\"", std::string("{}\0{", 3)}) {
        try {
            open(text);
            ADD_FAILURE() << text << " was read";
        } catch (const ProjectFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("project file: not JSON \u2014 ", 0), 0u) << e.what();
        }
    }
    // A text that is not JSON reads as such even where it nests too deep.
    try {
        open(std::string(1000, '['));
        ADD_FAILURE();
    } catch (const ProjectFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("project file: not JSON", 0), 0u) << e.what();
    }
}

TEST(ProjectFile, DefaultFileNameAndFilters) {
    const std::pair<const char*, const char*> rows[] = {
        {"", "book.pelmora"}, {"My Book", "My Book.pelmora"}, {"a/b: c", "a/b: c.pelmora"}, {" ", " .pelmora"}};
    for (auto [title, name] : rows) EXPECT_EQ(defaultProjectFileName(Book{.title = title}), name);
    ASSERT_EQ(projectFileFilters().size(), 1u);
    EXPECT_EQ(projectFileFilters()[0].name, "Pelmora project");
    ASSERT_EQ(projectFileFilters()[0].extensions.size(), 1u);
    EXPECT_EQ(projectFileFilters()[0].extensions[0], "pelmora");
}

}  // namespace
}  // namespace pelmora
