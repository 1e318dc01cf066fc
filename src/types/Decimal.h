#pragma once
// Exact decimal numbers read from text: the amounts, the whole numbers read from texts and
// the numeric formats all round from the decimal digits themselves, never through a double.
#include "types/Currency.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fer::decimal {

// digits × 10^exponent with a sign; `digits` holds no leading zeros ("" is zero).
struct Number {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    // Builds a number from a sign, the whole digits, the decimal digits and a power of ten
    // (any of them may be empty/0); drops leading and trailing zeros.
    static Number fromParts(bool negative, std::string_view whole, std::string_view fraction, long exponent);
};

// Reads "[+|-]digits[.digits]" (and with `allowExponent` a following "e|E[+|-]digits"),
// ASCII, point decimal, nothing before or after. At least one digit.
bool parsePlain(std::string_view text, Number& out, bool allowExponent);

// The shortest decimal that reads back as `value` (which must be finite).
Number fromDouble(double value);

// A number rounded to a count of decimals: `whole` without leading zeros ("" for zero),
// `fraction` exactly `decimals` digits. `negative` is false when the rounded value is zero.
struct Rounded {
    bool negative = false;
    std::string whole;
    std::string fraction;
    bool isZero() const;
};
Rounded round(const Number& n, int decimals, Rounding rule);

// The number rounded to `decimals` decimals as a scaled 64-bit integer; false when it does
// not fit.
bool toScaled(const Number& n, int decimals, Rounding rule, std::int64_t& out);

// The nearest double; false when the magnitude is beyond the double range (tiny values give 0).
bool toDouble(const Number& n, double& out);

} // namespace fer::decimal
