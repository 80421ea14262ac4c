// The file scope: path patterns, and judging a path against the scope where it really is.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/src/lib/files/file_scope.h"
#include "shell/src/lib/files/path_pattern.h"
#include "shell/src/lib/files/real_location.h"
#include "shell/tests/files/home_fixture.h"

namespace pelmora::testing {
namespace {

// glob takes its first argument literally and its second as a pattern: `*` and `?` stay within one
// name, `**` spans any number of names including none, no wildcard matches a name's leading dot
// though a dot written in the pattern may, and matching is case-sensitive; literal matches only
// its exact text.
TEST(PathPattern, WildcardsStayInsideNamesAndNeverTakeALeadingDot) {
    struct Row {
        PathPattern pattern;
        const char* path;
        bool matches;
    };
    const Row rows[] = {
        {PathPattern::glob("/home/ann", "/**"), "/home/ann/Documents/book.pdf", true},
        {PathPattern::glob("/home/ann", "/**"), "/home/ann/book.pdf", true},
        {PathPattern::glob("/home/ann", "/**"), "/home/ann/.config/book.pdf", false},
        {PathPattern::glob("/home/ann", "/**"), "/home/ann/Documents/.book.pdf", false},
        {PathPattern::glob("/home/ann", "/**"), "/home/anna/book.pdf", false},
        {PathPattern::glob("/home/ann", "/**"), "/home/Ann/book.pdf", false},  // another folder here
        {PathPattern::glob("", "/media/**"), "/media/ann/CARD/DCIM/page.png", true},
        {PathPattern::glob("", "/media/**"), "/media/ann/CARD/.hidden/page.png", false},
        {PathPattern::glob("", "/run/media/**"), "/run/media/ann/CARD/page.png", true},
        {PathPattern::glob("", "/Volumes/**"), "/Volumes/Card/DCIM/page.png", true},
        {PathPattern::glob("", "/Volumes/**"), "/volumes/Card/DCIM/page.png", false},
        {PathPattern::glob("", "/d/*.pdf"), "/d/book.pdf", true},
        {PathPattern::glob("", "/d/*"), "/d/.pdf", false},
        {PathPattern::glob("", "/d/*.pdf"), "/d/.pdf", true},  // the "." is the pattern's own
        {PathPattern::glob("", "/d/*.pdf"), "/d/sub/book.pdf", false},
        {PathPattern::glob("", "/d/b*k.pdf"), "/d/b.o.o.k.pdf", true},
        {PathPattern::glob("", "/d/?.png"), "/d/\xC3\xA9.png", true},  // one character, two bytes
        {PathPattern::glob("", "/d/?.png"), "/d/ab.png", false},
        {PathPattern::glob("", "/d/?png"), "/d/.png", false},
        {PathPattern::glob("", "/d/.*"), "/d/.profile", true},  // a literal "." may
        {PathPattern::glob("", "/d/**/x"), "/d/x", true},
        {PathPattern::glob("", "/d/**/x"), "/d/a/b/x", true},
        {PathPattern::glob("", "/d/**/x"), "/d/a/.b/x", false},
        {PathPattern::glob("/home/a*nn", "/**"), "/home/a*nn/x", true},  // the home folder is no pattern
        {PathPattern::glob("/home/a*nn", "/**"), "/home/annn/x", false},
        {PathPattern::literal("/tmp/a*b?.pdf"), "/tmp/a*b?.pdf", true},
        {PathPattern::literal("/tmp/a*b?.pdf"), "/tmp/axxbc.pdf", false},
        {PathPattern::literal("/home/ann/.config/book.pdf"), "/home/ann/.config/book.pdf", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.pattern.matches(row.path), row.matches) << row.pattern.text() << " " << row.path;
}

using Judging = HomeFixture;

// One fresh scope per row keeps a dialog addition from carrying over. The rows show that a path is
// judged where its links lead, that ".." is refused before the scope is consulted, even when the
// dialog returned that very text, and that a dialog addition admits that one file and not its
// neighbours. They also show that file URLs pass only with no host or with localhost, in any case,
// with query and fragment dropped and escapes decoded first.
TEST_F(Judging, EdgeCases) {
    const std::string H = home;
    const std::string R = root;
    const std::string parentText = "path may not step up into a parent folder: write it without \"..\"";
    struct Row {
        std::string given;
        std::string dialogReturned;  // added to the scope first when not empty
        std::string error;           // empty: accepted
    };
    const Row rows[] = {
        {H + "/Documents/page.png", "", ""},
        {H + "/Documents/book.pdf", "", ""},  // a new file in the home tree
        {H + "/Documents/New/book.pdf", "", ""},
        {H + "/.config/book.pdf", "", "forbidden path: " + H + "/.config/book.pdf"},
        {H + "/.config/book.pdf", H + "/.config/book.pdf", ""},
        {H + "/.config/app.conf", H + "/.config/book.pdf", "forbidden path: " + H + "/.config/app.conf"},
        {H + "/.profile", "", "forbidden path: " + H + "/.profile"},
        {H + "/Documents/.hidden/page.png", "", "forbidden path: " + H + "/Documents/.hidden/page.png"},
        {H + "/Documents/.hidden/page.png", H + "/Documents/.hidden/page.png", ""},
        {H + "/hosts", "", "forbidden path: " + H + "/hosts"},  // a link to /etc/hosts
        {R + "/outside/inside.png", "", ""},                    // a link from outside to a file inside
        {H + "/Linked/book.pdf", "", "forbidden path: " + H + "/Linked/book.pdf"},
        {H + "/dangling.pdf", "", "forbidden path: " + H + "/dangling.pdf"},
        {H + "/Documents/../Documents/page.png", "", parentText},
        {H + "/Documents/../Documents/page.png", H + "/Documents/../Documents/page.png", parentText},
        {R + "/outside/page.png", "", "forbidden path: " + R + "/outside/page.png"},
        {R + "/outside/page.png", R + "/outside/page.png", ""},
        {R + "/outside/page.png", R + "/outside/inside.png", "forbidden path: " + R + "/outside/page.png"},
        {R + "/outside/./page.png", R + "/outside/page.png", ""},
        {R + "/outside//page.png", R + "/outside/page.png", ""},
        {"/etc/hosts", "", "forbidden path: /etc/hosts"},
        {"/", "", "forbidden path: /"},
        {"Documents/page.png", "", "forbidden path: Documents/page.png"},
        {R + "/HOME/ann/Documents/page.png", "", "forbidden path: " + R + "/HOME/ann/Documents/page.png"},
        {"file://" + H + "/Documents/page.png", "", ""},
        {"file://localhost" + H + "/Documents/page.png", "", ""},
        {"FILE://LOCALHOST" + H + "/Documents/page%2Epng?x=1#top", "", ""},
        {"file://" + H + "/Documents/%2E%2E/Documents/page.png", "", parentText},
        {"file://" + H + "/.config/app.conf", "", "forbidden path: file://" + H + "/.config/app.conf"},
        {"file://server/share/page.png", "", "URL is not a valid path"},
        {"https://example.org/page.png", "", "URL is not a valid path"},
        {"mailto:ann@example.org", "", "URL is not a valid path"},
    };
    for (const Row& row : rows) {
        // $HOME is replaced by the fixture's home folder; the other three patterns are taken as
        // written.
        FileScope fresh({"$HOME/**", "/Volumes/**", "/media/**", "/run/media/**"}, home);
        if (!row.dialogReturned.empty()) fresh.addDialogPath(row.dialogReturned);
        EXPECT_EQ(errorOf([&] { judgePath(fresh, row.given); }), row.error) << row.given;
    }
}

// The real field holds the location after links are followed and "." names and a trailing slash
// are dropped; realLocation follows links for the part that exists and keeps the rest, so a path
// under a linked folder, or a dangling link, ends at the link's destination.
TEST_F(Judging, AnswersTheFileItJudged) {
    EXPECT_EQ(judgePath(scope, root + "/outside/inside.png").real, home + "/Documents/page.png");
    EXPECT_EQ(judgePath(scope, home + "/Documents/New/./book.pdf/").real, home + "/Documents/New/book.pdf");
    // Linked leads to outside/folder, and a/b.pdf is kept beneath it as given.
    EXPECT_EQ(realLocation(home + "/Linked/a/b.pdf"), root + "/outside/folder/a/b.pdf");
    EXPECT_EQ(realLocation(home + "/dangling.pdf"), root + "/outside/new.pdf");
}

// A home folder given through a link yields two patterns, the link's spelling first and its
// destination second, ahead of the other patterns in their given order, so a path in either
// spelling is judged inside the home tree.
TEST_F(Judging, HomeAndMountRootsAreHeldAsWrittenAndWhereTheyReallyAre) {
    // A home folder reached through a link: the link's own spelling and its destination both count.
    const std::string linkedHome = root + "/outside/home-link";
    std::filesystem::create_symlink(home, linkedHome);
    FileScope linked({"$HOME/**", "/Volumes/**"}, linkedHome);
    EXPECT_EQ(linked.patternTexts(), (std::vector<std::string>{linkedHome + "/**", home + "/**", "/Volumes/**"}));
    EXPECT_EQ(errorOf([&] { judgePath(linked, linkedHome + "/Documents/page.png"); }), "");
    EXPECT_EQ(errorOf([&] { judgePath(linked, home + "/Documents/book.pdf"); }), "");
    std::filesystem::remove(linkedHome);
}

// addDialogPath records the path as given and then its real location, here the file the link leads
// to; adding the same path again appends nothing, so the list grows by exactly two.
TEST_F(Judging, DialogAdditionsAreOneFileEachInBothForms) {
    const auto before = scope.patternTexts();
    scope.addDialogPath(root + "/outside/inside.png");
    scope.addDialogPath(root + "/outside/inside.png");
    auto expected = before;
    expected.push_back(root + "/outside/inside.png");
    expected.push_back(home + "/Documents/page.png");
    EXPECT_EQ(scope.patternTexts(), expected);
}

}  // namespace
}  // namespace pelmora::testing
