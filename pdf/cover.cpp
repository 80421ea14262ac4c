// The cover PDF builder: the panels, the spine band and its text, and the art placed and clipped.
#include "pdf/cover.h"

#include <algorithm>

#include "book/color.h"
#include "pdf/writer/standard_font.h"

namespace pelmora {

PdfImage embedCoverImage(PdfDocument& document, const ImageRef& asset, EmbedCache& cache, std::optional<PageSize> panel,
                         const ResampleOperation& resample) {
    if (auto hit = cache.find(asset); hit != cache.end()) return hit->second;
    ImageRef toEmbed = asset;
    if (panel && resample) {
        // The points per pixel at which the art covers its panel.
        const double scale = std::max(inchesToPoints(panel->w) / asset->pxW, inchesToPoints(panel->h) / asset->pxH);
        const ResampleTarget target = resampleTarget(*asset, scale);
        if (target.needed) toEmbed = resample(*asset, static_cast<int>(target.w), static_cast<int>(target.h));
    }
    return cache.emplace(asset, embedAsset(document, toEmbed)).first->second;
}

PdfBytes buildCoverPdf(const Book& book, const CoverExportOptions& options) {
    PdfDocument doc;
    doc.setInfo("Title", (book.title.empty() ? std::string("Untitled") : book.title) + " \xE2\x80\x94 cover");
    doc.setInfo("Producer", "Pelmora");

    const int count = printPageCount(book);
    const CoverLayout layout = coverLayout(book, count);
    const TrimSize& trim = trimSizeOf(book);
    const Cover& cover = book.cover;
    PdfPage& page = doc.addPage(inchesToPoints(layout.w), inchesToPoints(layout.h));

    // The band first; each panel's art is clipped to its panel, as the Cover tab shows it, so the band
    // always prints whole.
    page.fillRectangle(inchesToPoints(layout.spineX), 0, inchesToPoints(layout.spine), inchesToPoints(layout.h),
                       parseCoverColor(cover.spineColor));

    const PageSize panel = pdfPageSize(trim, true);
    const double panelW = inchesToPoints(panel.w);
    const double panelH = inchesToPoints(panel.h);
    EmbedCache cache;
    const auto drawPanel = [&](const ImageRef& art, double panelX, const PdfBox& clip) {
        if (!art) return;
        const PdfImage image = embedCoverImage(doc, art, cache, panel, options.resample);
        const double scale = std::max(panelW / image.pxW, panelH / image.pxH);
        const double drawnW = image.pxW * scale;
        const double drawnH = image.pxH * scale;
        page.drawImageClipped(image, panelX + (panelW - drawnW) / 2, (panelH - drawnH) / 2, drawnW, drawnH, clip);
    };
    const double spineX = inchesToPoints(layout.spineX);
    const double frontX = inchesToPoints(layout.spineX + layout.spine);
    const double coverW = inchesToPoints(layout.w);
    const double coverH = inchesToPoints(layout.h);
    drawPanel(cover.back, 0, {0, 0, spineX, coverH});
    drawPanel(cover.front, frontX, {frontX, 0, coverW - frontX, coverH});

    if (!cover.spineText.empty() && count >= minSpineTextPages) {
        const double size = std::min(inchesToPoints(layout.spine - 2 * spineTextInset) * 0.8, inchesToPoints(0.3));
        const double textWidth = helveticaBoldWidth(cover.spineText, size);
        // Rotated clockwise about the baseline start: the text reads from top to bottom, centred on
        // the half height, its capitals (0.718 of the size high) across the spine's centre line.
        page.drawText(cover.spineText, inchesToPoints(layout.spineX + layout.spine / 2) - 0.35 * size,
                      inchesToPoints(layout.h / 2) + textWidth / 2, {size, parseCoverColor(cover.spineTextColor), -90});
    }
    return doc.save();
}

}  // namespace pelmora
