// Number texts as JavaScript prints them and rounded halves up, whatever the locale.
#include "book/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pelmora {
namespace {

// printf honours LC_NUMERIC; the texts here always use a decimal point.
void useDecimalPoint(std::string& text) {
    for (char& c : text)
        if (c == ',') c = '.';
}

}  // namespace

std::string shortestNumberText(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) return "0";

    // The fewest significant digits that read back as the same value. printf rounds correctly, so
    // at that precision its digits are the closest ones, which is also what JavaScript chooses.
    char buf[64];
    int precision = 1;
    for (; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
        std::string text(buf);
        useDecimalPoint(text);
        if (std::strtod(text.c_str(), nullptr) == value) break;
    }
    std::string sci(buf);
    useDecimalPoint(sci);

    // sci is [-]d[.ddd]e[+-]xx: split it into digits and a decimal exponent.
    const bool negative = sci[0] == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (sci[i] != '.') digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exponent = std::atoi(sci.c_str() + ePos + 1);  // value = 0.d1d2... × 10^(exponent+1)
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // position of the decimal point relative to the digits

    std::string out = negative ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        const int e = n - 1;
        out += e < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(e));
    }
    return out;
}

std::string fixedHalfUp(double value, int decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    // A double's exact decimal expansion ends within 1074 fraction digits, and glibc and musl print
    // it exactly, so the digit after the last kept one decides the rounding on the exact value.
    const bool negative = std::signbit(value);
    static thread_local char buf[1500];
    std::snprintf(buf, sizeof buf, "%.1074f", std::fabs(value));
    std::string exact(buf);
    useDecimalPoint(exact);
    const std::size_t point = exact.find('.');
    std::string intPart = exact.substr(0, point);
    std::string frac = exact.substr(point + 1);
    const bool roundUp = frac[static_cast<std::size_t>(decimals)] >= '5';
    std::string kept = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    if (roundUp) {
        std::size_t i = kept.size();
        while (i > 0) {
            --i;
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
            if (i == 0) kept.insert(kept.begin(), '1');
        }
    }
    const std::size_t intLen = kept.size() - static_cast<std::size_t>(decimals);
    std::string out = kept.substr(0, intLen);
    if (decimals > 0) out += "." + kept.substr(intLen);
    const bool isZero = out.find_first_not_of("0.") == std::string::npos;
    return (negative && !isZero ? "-" : "") + out;
}

double roundHalfUp(double value) {
    const double whole = std::floor(value);
    return value - whole >= 0.5 ? whole + 1 : whole;
}

std::string formatInches(double inches) {
    std::string text = fixedHalfUp(inches, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace pelmora
