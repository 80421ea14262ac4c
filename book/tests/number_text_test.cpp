// Number texts: shortest round trips as JavaScript prints them, and three decimals rounded half
// up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "book/number_text.h"

namespace pelmora {
namespace {

// The rows pin JavaScript's number printing: no decimal point on whole values, -0 as "0", plain
// digits up to 1e20 and down to 0.000001, exponents with an explicit "+" from 1e21 up and a bare
// "-" below 1e-6; NaN and infinity print "null", as JSON would.
TEST(NumberText, ShortestRoundTripAsJavaScriptPrintsIt) {
    const std::pair<double, const char*> rows[] = {
        {2.50, "2.5"},
        {1, "1"},
        {-0.0, "0"},
        {0, "0"},
        {0.375, "0.375"},
        {24, "24"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {-1.5, "-1.5"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.2252, "0.2252"},
        {17.4752, "17.4752"},
        {1.5e-10, "1.5e-10"},
        {-2.5e25, "-2.5e+25"},
    };
    for (auto [value, text] : rows) EXPECT_EQ(shortestNumberText(value), text) << text;
    EXPECT_EQ(shortestNumberText(std::nan("")), "null");
    EXPECT_EQ(shortestNumberText(std::numeric_limits<double>::infinity()), "null");
}

// Negative values round on their magnitude, so -0.0625 gives "-0.063", and a value that rounds to
// zero drops its sign, as -0.0001 shows; 9.9995 gives "9.999" because the decimal is stored just
// below its text.
TEST(NumberText, ThreeDecimalsRoundHalfUpOnTheExactValue) {
    const std::pair<double, const char*> rows[] = {
        {10.5, "10.500"},     {7.645, "7.645"},    {0.0625, "0.063"},   {7.8125, "7.813"},      {0.0005, "0.001"},
        {0.0004999, "0.000"}, {9.9995, "9.999"},   {9.99951, "10.000"}, {0, "0.000"},           {2.675, "2.675"},
        {1.0005, "1.000"},    {-0.0625, "-0.063"}, {-0.0001, "0.000"},  {999.9999, "1000.000"},
    };
    // 1.0005 is stored a hair below its text, 0.0005 a hair above: the exact value decides.
    for (auto [value, text] : rows) EXPECT_EQ(fixedHalfUp(value, 3), text) << value;
    EXPECT_EQ(fixedHalfUp(2.5, 0), "3");
    EXPECT_EQ(fixedHalfUp(0.35, 1), "0.3");  // 0.35 is stored below 0.35
}

// Here halves go toward positive infinity, so -0.5 gives 0 and -1.5 gives -1, while
// 0.49999999999999994, just below a half, gives 0.
TEST(NumberText, WholeNumbersRoundHalfUpOnTheExactValue) {
    const std::pair<double, double> rows[] = {
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {-0.5, 0},
        {-1.5, -1},
        {-2.6, -3},
        {0.49999999999999994, 0},
        {4503599627370495.5, 4503599627370496},
        {97.99, 98},
        {3, 3},
    };
    for (auto [value, whole] : rows) EXPECT_EQ(roundHalfUp(value), whole) << value;
}

// Three decimals rounded half up, then trailing zeros and a bare point are dropped: 0.2252 gives
// "0.225", 8.5 stays "8.5", 9.9996 gives "10", 0.0004 gives "0".
TEST(NumberText, FormatInches) {
    const std::pair<double, const char*> rows[] = {
        {8.5, "8.5"},      {11, "11"}, {8.625, "8.625"}, {0.2252, "0.225"}, {17.4752, "17.475"},
        {0.0625, "0.063"}, {0, "0"},   {0.0004, "0"},    {9.9996, "10"},
    };
    for (auto [value, text] : rows) EXPECT_EQ(formatInches(value), text) << value;
}

}  // namespace
}  // namespace pelmora
