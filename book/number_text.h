// Number texts that do not depend on the locale or on the C library's rounding of ties.
#pragma once

#include <string>

namespace pelmora {

// The shortest decimal text that reads back as the same double, in the form a JavaScript number
// prints (and JSON.stringify writes): 2.5, 1, 0 for -0, 1e+21, 1e-7, 0.000001.
// Not-finite values give "null", as in JSON.
std::string shortestNumberText(double value);

// Exactly `decimals` decimals, rounded to the nearest multiple with a value exactly halfway taking
// the one further from zero. Ties are judged on the exact binary value: 0.0625 gives 0.063 with
// three decimals (printf's %.3f gives 0.062), while 7.645, which is stored a hair below 7.645,
// gives 7.645.
std::string fixedHalfUp(double value, int decimals);

// The nearest whole number, a value exactly halfway going up, as JavaScript's Math.round: the test
// is made on the exact difference, so 0.49999999999999994 gives 0 where floor(x + 0.5) gives 1.
double roundHalfUp(double value);

// A length in the editor's views: three decimals as fixedHalfUp, then trailing zeros and a bare
// decimal point dropped. 0.2252 gives "0.225", 11 gives "11".
std::string formatInches(double inches);

}  // namespace pelmora
