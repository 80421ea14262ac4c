// KDP asks for every font of a print file embedded: every PDF the builders write is read back by
// qpdf (each font dictionary has a font program) and by poppler's pdffonts ("emb yes").
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "artwork/templates.h"
#include "pdf/cover.h"
#include "pdf/interior.h"
#include "pdf/tests/builder_fixtures.h"

namespace pelmora {
namespace {

using testing::Bytes;

// The rows pdffonts lists, each with whether its "emb" column says yes.
std::vector<std::pair<std::string, bool>> pdffontsRows(const Bytes& pdf) {
    const std::string path = testing::writeTemp(pdf, "fonts.pdf");
    const testing::CommandOutput run = testing::runCommand("pdffonts '" + path + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line, header, rule;
    std::getline(lines, header);
    std::getline(lines, rule);
    // The columns are as wide as the dashes under their names: emb is the fourth.
    std::size_t emb = 0;
    for (int column = 0; column < 3; ++column) emb = rule.find(' ', rule.find('-', emb)) + 1;
    std::vector<std::pair<std::string, bool>> rows;
    while (std::getline(lines, line))
        if (!line.empty()) rows.emplace_back(line, line.compare(emb, 3, "yes") == 0);
    return rows;
}

// The font dictionaries of the file that carry no font program.
std::vector<std::string> fontsWithoutProgram(testing::ReadPdf& pdf) {
    std::vector<std::string> out;
    for (QPDFObjectHandle& obj : pdf.qpdf().getAllObjects()) {
        if (!obj.isDictionary() || !obj.getKey("/Type").isNameAndEquals("/Font")) continue;
        QPDFObjectHandle descriptor = obj.getKey("/FontDescriptor");
        const bool embedded = descriptor.isDictionary() && (descriptor.getKey("/FontFile").isStream() ||
                                                            descriptor.getKey("/FontFile2").isStream() ||
                                                            descriptor.getKey("/FontFile3").isStream());
        if (!embedded) out.push_back(obj.getKey("/BaseFont").unparse());
    }
    return out;
}

TEST(EmbeddedFonts, EveryPdfTheBuildersWriteEmbedsEveryFont) {
    struct Case {
        const char* name;
        const char* mode;  // nullptr: the cover
        bool bleed;
        int fonts;
    };
    for (const Case& c : {Case{"kdp", "kdp", false, 0},
                          {"kdp, bleed", "kdp", true, 0},
                          {"digital", "digital", false, 0},
                          {"digital, bleed", "digital", true, 0},
                          {"cover with spine text", nullptr, true, 1}}) {
        SCOPED_TRACE(c.name);
        Book book = testing::bookOfEmptyPages(120);
        book.bleed = c.bleed;
        book.title = "Owls \xE2\x80\x94 Caf\xC3\xA9";
        book.pages[0] = testing::templatePage("title");
        book.pages[1] = testing::templatePage("copyright");
        book.pages[2] = testing::imagePage(testing::jpegAsset(850, 1100));
        book.cover.spineText = "OWLS \xE2\x80\x94 Caf\xC3\xA9";
        book.cover.front = testing::jpegAsset(690, 900);
        setLocalYearClock([] { return 2026; });
        const Bytes bytes =
            testing::checkedBytes(c.mode ? buildInteriorPdf(book, {c.mode, {}, {}}) : buildCoverPdf(book));
        testing::ReadPdf pdf(bytes);
        EXPECT_EQ(fontsWithoutProgram(pdf), std::vector<std::string>{});
        const auto rows = pdffontsRows(bytes);
        EXPECT_EQ(static_cast<int>(rows.size()), c.fonts);
        for (const auto& [row, embedded] : rows) EXPECT_TRUE(embedded) << row;
    }
}

// The spine text drawn by the embedded font: white capitals on the red band, where the layout puts
// them (300 printed pages: a 21.6 pt size, baseline x 637.7616 pt, centred on the half height).
TEST(EmbeddedFonts, SpineTextRendersFromTheEmbeddedFont) {
    Book book = testing::bookOfEmptyPages(300);
    book.cover.spineColor = "#ff0000";
    book.cover.spineText = "HELLO";
    book.cover.spineTextColor = "#ffffff";
    const testing::Rendering r = testing::renderPage(testing::checkedBytes(buildCoverPdf(book)), 1, 72);
    int minX = r.w, maxX = -1, minY = r.h, maxY = -1;
    for (int y = 0; y < r.h; ++y)
        for (int x = 621; x < 669; ++x)
            if (r.at(x, y)[1] > 128) {  // white, not red
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no text on the band";
    // Turned clockwise, the capitals (0.718 of the size high) rise from the baseline at x 637.76
    // towards the front panel.
    EXPECT_NEAR(minX, 637.7616, 2);
    EXPECT_NEAR(maxX - minX, 0.718 * 21.6, 2);
    // "HELLO" is 3.389 sizes long (722 + 667 + 611 + 611 + 778 thousandths), centred on 405.
    EXPECT_NEAR((minY + maxY) / 2.0, 405, 2);
    EXPECT_NEAR(maxY - minY, 3.389 * 21.6, 4);
}

}  // namespace
}  // namespace pelmora
