// Books and operations for the builder tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pdf/embedding.h"
#include "pdf/tests/pdf_reading.h"

namespace pelmora::testing {

// A book of `count` printed pages that show nothing (image pages without an image).
Book bookOfEmptyPages(int count);

Page imagePage(ImageRef image, const std::string& id = "p");
Page templatePage(const std::string& kind, const std::string& id = "t");

// A resample operation that makes a grey JPEG of the asked size and remembers every call.
struct RecordingResample {
    std::vector<std::pair<int, int>> calls;
    ResampleOperation operation();
};

// The file's bytes, after qpdf --check has passed on them.
Bytes checkedBytes(const PdfBytes& pdf);

}  // namespace pelmora::testing
