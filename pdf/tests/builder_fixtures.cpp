// Books, images and resample operations for the interior and cover builder tests.
#include "pdf/tests/builder_fixtures.h"

#include <gtest/gtest.h>

namespace pelmora::testing {

// Each page is an image page with no image, so every printed entry draws nothing; the ids e0, e1
// and so on keep the pages apart.
Book bookOfEmptyPages(int count) {
    Book book = newBook();
    for (int i = 0; i < count; ++i) {
        Page page;
        page.id = "e" + std::to_string(i);
        page.kind = "image";
        book.pages.push_back(page);
    }
    return book;
}

Page imagePage(ImageRef image, const std::string& id) {
    Page page;
    page.id = id;
    page.kind = "image";
    page.image = std::move(image);
    return page;
}

Page templatePage(const std::string& kind, const std::string& id) {
    Page page;
    page.id = id;
    page.kind = "template";
    page.templateKind = kind;
    return page;
}

// The lambda captures this, so the RecordingResample must outlive every build given its operation;
// each call is recorded in order.
ResampleOperation RecordingResample::operation() {
    return [this](const ImageAsset&, int w, int h) {
        calls.emplace_back(w, h);
        return jpegAsset(w, h, "resampled");
    };
}

// Uses EXPECT, not ASSERT, so the bytes still come back for the caller's own checks after a failed
// check.
Bytes checkedBytes(const PdfBytes& pdf) {
    Bytes bytes = pdf.toVector();
    const CheckResult check = qpdfCheck(bytes);
    EXPECT_TRUE(check.ok) << check.output;
    EXPECT_TRUE(ReadPdf(bytes).classicXrefOnly());
    return bytes;
}

}  // namespace pelmora::testing
