// The checks the user reads beside the book: the Book against KDP's rules for a printed book.
// Errors are what KDP refuses (they block the "kdp" interior export and nothing else); warnings
// are what will print poorly or differently from what the user may expect.
//
// preflight is pure and cheap: the page calls it on its main thread on every change of the Book.
// It reads only the pixel sizes of the image assets, never their bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"

namespace pelmora {

enum class CheckLevel { error, warn };

std::string_view checkLevelName(CheckLevel level);  // "error" or "warn"

struct Check {
    CheckLevel level;
    std::string text;  // the finished message, shown unchanged

    bool operator==(const Check&) const = default;
};

// The findings in rule order: page count (too few, too many, odd), resolution, proportion, margin
// shrink (only without bleed), title. At most six.
std::vector<Check> preflight(const Book& book);

// The title counts as missing when nothing but these is left: tab, line tabulation, form feed,
// space, no-break space, U+FEFF, the other space separators (Zs), LF, CR, U+2028 and U+2029.
bool isBlankTitle(std::string_view title);

}  // namespace pelmora
