// The Book as JSON: a round trip that keeps values, order and unknown members, and the asset
// sizes it refuses.
#include <gtest/gtest.h>

#include "book/book_json.h"

namespace pelmora {
namespace {

// The boundary form the page hands the engine: a Book with assets, other members and a cover
// whose back image was set first.
const char* const kBoundaryBook =
    R"({"title":"Owls","subtitle":"","author":"","trim":"A5","bleed":true,)"
    R"("paper":"glossy","ink":"bw","blankAfterEach":false,"pages":[)"
    R"({"id":"p1","kind":"image","name":"owl.png","path":"/a/owl.png",)"
    R"("image":{"id":"a1","mime":"image/jpeg","pxW":2550,"pxH":3300,"url":"blob:x"},"tag":1}],)"
    R"("cover":{"spineColor":"#000000","spineText":"","spineTextColor":"#ffffff",)"
    R"("backPath":"/a/back.png","frontPath":"/a/front.png","finish":"matte"},)"
    R"("version":1,"app":{"theme":"dark"}})";

TEST(BookJson, RoundTripKeepsValuesOrderAndOtherMembers) {
    const Json in = Json::parse(kBoundaryBook);
    const Book book = bookFromJson(in);
    EXPECT_EQ(book.trim, "A5");  // kept as stored; the rules treat it as the first row
    EXPECT_EQ(book.paper, "glossy");
    ASSERT_EQ(book.pages.size(), 1u);
    ASSERT_TRUE(book.pages[0].image);
    EXPECT_EQ(book.pages[0].image->pxW, 2550);
    EXPECT_EQ(bookToJson(book).dump(), in.dump());
}

TEST(BookJson, AssetPixelSizesMustBeWholeAndInRange) {
    const std::pair<const char*, bool> rows[] = {
        {"2550", true},  {"0", true},     {"2550.0", true},    {"2147483647", true}, {"-1", false},
        {"12.5", false}, {"1e12", false}, {"\"2550\"", false}, {"null", false},
    };
    for (auto [pxW, ok] : rows) {
        const Json d = Json::parse(std::string(R"({"id":"a","mime":"image/jpeg","pxW":)") + pxW + R"(,"pxH":10})");
        if (ok) {
            EXPECT_NO_THROW(assetFromJson(d)) << pxW;
        } else {
            EXPECT_THROW(assetFromJson(d), std::invalid_argument) << pxW;
        }
    }
}

}  // namespace
}  // namespace pelmora
