/*
 * Keeps a number as sign, digits and power of ten, and rounds on the digits, so that no binary
 * fraction enters the rounding. Text and doubles both pass through parsePlain into
 * Number::fromParts, which strips the zeros at both ends; round counts on that form, and toScaled
 * makes its integer from what round returns. Zero has a single form: no digits, no sign, exponent
 * 0.
 */
#include "types/Decimal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace fer::decimal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one to a string of decimal digits ("" counts as zero).
void increment(std::string& s) {
    // The carry runs from the last digit: "199" becomes "200". When every digit is a nine the loop
    // runs out and a 1 goes in front, "99" to "100"; "" becomes "1".
    for (auto i = s.size(); i-- > 0;) {
        if (s[i] != '9') {
            ++s[i];
            return;
        }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
}

// Exponents far beyond any double or amount are kept bounded, so that the arithmetic on
// them never overflows; such numbers are overflows or zero anyway.
constexpr long ExponentLimit = 100000000;

} // namespace

Number Number::fromParts(bool negative, std::string_view whole, std::string_view fraction, long exponent) {
    Number n;
    std::string d;
    d.reserve(whole.size() + fraction.size());
    d.append(whole);
    d.append(fraction);
    exponent = std::clamp(exponent, -ExponentLimit, ExponentLimit);
    // The point is dropped by lowering the exponent: "12" and "50" become "1250" with -2, then
    // "125" with -1 once the trailing zero is cut.
    long exp = exponent - static_cast<long>(fraction.size());
    const auto first = d.find_first_not_of('0');
    if (first == std::string::npos) return n; // zero
    d.erase(0, first);
    const auto last = d.find_last_not_of('0');
    exp += static_cast<long>(d.size() - 1 - last);
    d.erase(last + 1);
    n.negative = negative;
    n.digits = std::move(d);
    n.exponent = static_cast<int>(exp);
    return n;
}

bool parsePlain(std::string_view text, Number& out, bool allowExponent) {
    // One pass from left to right; `out` is written only after the whole text has been read, so a
    // refusal leaves it alone. "5." and ".5" are accepted, "." is not.
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t wholeStart = i;
    while (i < n && isDigit(text[i])) ++i;
    const std::string_view whole = text.substr(wholeStart, i - wholeStart);
    std::string_view fraction;
    if (i < n && text[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < n && isDigit(text[i])) ++i;
        fraction = text.substr(fracStart, i - fracStart);
    }
    if (whole.empty() && fraction.empty()) return false;
    long exponent = 0;
    if (allowExponent && i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i >= n || !isDigit(text[i])) return false;
        while (i < n && isDigit(text[i])) {
            // The value stops at the limit but the loop still consumes the remaining digits, so a
            // very long exponent is read without overflowing.
            exponent = std::min(exponent * 10 + (text[i] - '0'), ExponentLimit);
            ++i;
        }
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return false;
    out = Number::fromParts(negative, whole, fraction, exponent);
    return true;
}

Number fromDouble(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    Number n;
    // to_chars may choose the scientific form, such as "1e+23", so the exponent must be allowed.
    parsePlain(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), n, true);
    return n;
}

bool Rounded::isZero() const {
    return whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
}

Rounded round(const Number& n, int decimals, Rounding rule) {
    Rounded r;
    if (n.isZero()) {
        r.fraction.assign(static_cast<std::size_t>(decimals), '0');
        return r;
    }
    // The digits are shifted so that the wanted decimals become whole digits. For 1.005 at two
    // decimals, "1005" with exponent -3 gives shift -1 and cut 3: "100" is kept and '5' dropped,
    // so HalfEven gives 1.00 and HalfAwayFromZero 1.01.
    const long shift = static_cast<long>(n.exponent) + decimals;
    const long len = static_cast<long>(n.digits.size());
    std::string scaled;
    if (shift >= 0) {
        scaled = n.digits;
        scaled.append(static_cast<std::size_t>(shift), '0');
    } else {
        // Zero or negative when no digit is kept: 0.006 at two decimals has cut 0, and the '6'
        // lifts the empty string to "1", that is 0.01.
        const long cut = len + shift; // digits kept
        if (cut > 0) scaled = n.digits.substr(0, static_cast<std::size_t>(cut));
        // The first dropped digit (an implied zero when the cut lies before the digits);
        // trailing zeros are never stored, so anything after it is nonzero.
        const char first = cut >= 0 ? n.digits[static_cast<std::size_t>(cut)] : '0';
        const bool restNonZero = cut + 1 < len;
        bool up = false;
        if (first > '5') {
            up = true;
        } else if (first == '5') {
            if (restNonZero || rule == Rounding::HalfAwayFromZero) {
                up = true;
            } else {
                // On an exact half the last kept digit decides, odd going up; an empty string
                // counts as zero, hence even, so 0.005 gives 0.00 at two decimals.
                up = !scaled.empty() && ((scaled.back() - '0') % 2 == 1);
            }
        }
        if (up) increment(scaled);
    }
    const auto firstNonZero = scaled.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        scaled.clear();
    } else {
        scaled.erase(0, firstNonZero);
    }
    const auto dec = static_cast<std::size_t>(decimals);
    if (scaled.size() > dec) {
        r.whole = scaled.substr(0, scaled.size() - dec);
        r.fraction = scaled.substr(scaled.size() - dec);
    } else {
        r.fraction = std::string(dec - scaled.size(), '0') + scaled;
    }
    // Taken after rounding, so that -0.001 at two decimals loses its sign.
    r.negative = n.negative && !scaled.empty();
    return r;
}

bool toScaled(const Number& n, int decimals, Rounding rule, std::int64_t& out) {
    out = 0;
    if (n.isZero()) return true;
    // Digits before the point once scaled; beyond 19 no 64-bit integer holds it.
    if (static_cast<long>(n.digits.size()) + n.exponent + decimals > 19) return false;
    // Rounding may carry into one more digit, so the limits are tested again on the result.
    const Rounded r = round(n, decimals, rule);
    std::uint64_t mag = 0;
    for (const std::string* part : {&r.whole, &r.fraction}) {
        for (char c : *part) {
            const auto d = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, because the unsigned product would wrap round silently.
            if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
            mag = mag * 10 + d;
        }
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (r.negative) {
        if (mag > maxPositive + 1) return false;
        // The lowest integer has a magnitude one above the highest, so it cannot be reached by
        // negating a positive value.
        out = mag == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
    } else {
        if (mag > maxPositive) return false;
        out = static_cast<std::int64_t>(mag);
    }
    return true;
}

bool toDouble(const Number& n, double& out) {
    out = 0.0;
    if (n.isZero()) return true;
    std::string text;
    if (n.negative) text += '-';
    text += n.digits;
    text += 'e';
    text += std::to_string(n.exponent);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars gives the same code for both ends of the range; digits plus exponent places the
    // leading digit, and 0 or less means a value below 1.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large for a double is an overflow; too small is zero.
        return static_cast<long>(n.digits.size()) + n.exponent <= 0;
    }
    out = v;
    return res.ec == std::errc();
}

} // namespace fer::decimal
