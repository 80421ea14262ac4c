// Page ids, the trim sizes and a new Book.
#include <gtest/gtest.h>

#include "book/book.h"

namespace pelmora {
namespace {

// Lookup matches ids exactly, case included: "a5" finds its own row, while "A5", the empty string
// and "letter" match no id, so all three get the first row's 8.5 × 11, the row whose id is
// "8.5x11".
TEST(TrimSizes, LookupIsExactAndFallsBackToTheFirstRow) {
    struct Case {
        const char* trim;
        double w, h;
    };
    for (const Case& c :
         {Case{"a5", 5.83, 8.27}, Case{"A5", 8.5, 11}, Case{"", 8.5, 11}, Case{"6x9", 6, 9}, Case{"letter", 8.5, 11}}) {
        Book book = newBook();
        book.trim = c.trim;
        const TrimSize& t = trimSizeOf(book);
        EXPECT_EQ(t.w, c.w) << c.trim;
        EXPECT_EQ(t.h, c.h) << c.trim;
    }
}

TEST(TrimSizes, TableOrderAndLabels) {
    auto rows = trimSizes();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.front().id, "8.5x11");
    EXPECT_EQ(rows.front().label, "8.5 \u00d7 11\" (US Letter)");
    EXPECT_EQ(rows[7].label, "A4 (8.27 \u00d7 11.69\")");
    EXPECT_EQ(rows.back().id, "a5");
}

// Two calls must share no state: pages and cover changed on one leave the other as new, and the
// remaining checks pin each default field.
TEST(NewBook, DefaultsAndIndependence) {
    Book a = newBook();
    Book b = newBook();
    a.pages.push_back(Page{.id = "x", .kind = "template", .name = "Blank", .templateKind = "blank"});
    a.cover.spineText = "changed";
    EXPECT_TRUE(b.pages.empty());
    EXPECT_EQ(b.cover.spineText, "");
    EXPECT_EQ(b.trim, "8.5x11");
    EXPECT_FALSE(b.bleed);
    EXPECT_EQ(b.paper, "white");
    EXPECT_EQ(b.ink, "bw");
    EXPECT_EQ(b.cover.spineColor, "#1f2937");
    EXPECT_EQ(b.cover.spineTextColor, "#ffffff");
    EXPECT_FALSE(b.cover.front || b.cover.back || b.cover.frontPath || b.cover.backPath);
    EXPECT_TRUE(b.extra.empty());
}

// The counter piece after the hyphen starts at 0 and prints in base 36; `run` is padded with two
// empty strings so run[k] is the (k+1)th id: the 11th has counter 10, printed "a", the 36th has
// 35, "z", and the 37th carries to "10".
TEST(PageIds, WorkedExampleAndCounterPieces) {
    // 16:00:00.000 UTC on 14 December 2026.
    constexpr std::int64_t ms = 1797264000000;
    PageIdGenerator ids;
    EXPECT_EQ(ids.next(ms), "mxngkxs0-0");
    EXPECT_EQ(ids.next(ms), "mxngkxs0-1");
    std::vector<std::string> run{"", ""};
    for (int i = 3; i <= 37; ++i) run.push_back(ids.next(ms));
    auto counterPiece = [](const std::string& id) { return id.substr(id.find('-') + 1); };
    EXPECT_EQ(counterPiece(run[10]), "a");   // 11th
    EXPECT_EQ(counterPiece(run[35]), "z");   // 36th
    EXPECT_EQ(counterPiece(run[36]), "10");  // 37th
}

// Both calls pass the same millisecond, so only the shared counter can make them differ; the time
// piece for 5 is "5", hence the "5-" prefix on both.
TEST(PageIds, ProcessWideCounterKeepsIdsApartWithinOneMillisecond) {
    const std::string a = newPageId(5);
    const std::string b = newPageId(5);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 2), "5-");
    EXPECT_EQ(b.substr(0, 2), "5-");
}

TEST(PageIds, Base36) {
    EXPECT_EQ(toBase36(0), "0");
    EXPECT_EQ(toBase36(35), "z");
    EXPECT_EQ(toBase36(36), "10");
}

}  // namespace
}  // namespace pelmora
