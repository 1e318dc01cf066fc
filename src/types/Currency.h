#pragma once
// Money: a signed 64-bit count of ten-thousandths. Never a double.
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>

namespace fer {

// Named rounding rules used across the system.
enum class Rounding {
    HalfEven,         // an exact half goes to the even neighbour (text to number conversions)
    HalfAwayFromZero, // an exact half goes away from zero (SQL literals of whole amounts)
};

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromTicks(std::int64_t ticks) { Currency c; c.m_ticks = ticks; return c; }
    static Currency fromUnits(std::int64_t units);          // throws overflow
    // Nearest amount to a double, half-even at the fourth decimal; throws overflow.
    static Currency fromDouble(double value);
    // Parses a plain decimal text with a point ("-123.45678", "12", "1e3" not accepted),
    // rounding to four decimals by `rule`. Returns false on anything else. Throws overflow.
    static bool parse(QStringView text, Currency& out, Rounding rule = Rounding::HalfEven);

    constexpr std::int64_t ticks() const { return m_ticks; }
    double toDouble() const;
    // Whole units by the given rule (checked).
    std::int64_t toUnits(Rounding rule) const;
    Currency roundedToUnits(Rounding rule) const { return fromUnits(toUnits(rule)); }

    // "1234.5000": point, exactly four decimals, no thousands separators (SQL literal form).
    QString toSqlString() const;

    Currency operator+(Currency o) const; // all arithmetic throws overflow
    Currency operator-(Currency o) const;
    Currency operator-() const;
    Currency operator*(std::int64_t k) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool isZero() const { return m_ticks == 0; }

private:
    std::int64_t m_ticks = 0;
};

// The amount without its sign (checked, as unary minus).
inline Currency absolute(Currency c) { return c < Currency() ? -c : c; }

} // namespace fer

Q_DECLARE_METATYPE(fer::Currency)
