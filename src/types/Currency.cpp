#include "types/Currency.h"

#include "types/AppError.h"
#include "types/Decimal.h"

#include <cmath>
#include <cstdlib>

namespace fer {

namespace {

// Runs a checked 64-bit operation (a GCC/Clang overflow builtin) and makes the amount.
template <typename Op>
Currency checked(Op op) {
    std::int64_t ticks = 0;
    if (op(&ticks)) throw AppError::overflow();
    return Currency::fromTicks(ticks);
}

Currency fromNumber(const decimal::Number& n, Rounding rule) {
    std::int64_t ticks = 0;
    if (!decimal::toScaled(n, 4, rule, ticks)) throw AppError::overflow();
    return Currency::fromTicks(ticks);
}

} // namespace

Currency Currency::fromUnits(std::int64_t units) {
    return checked([&](std::int64_t* r) { return __builtin_mul_overflow(units, Scale, r); });
}

Currency Currency::fromDouble(double value) {
    if (!std::isfinite(value)) throw AppError::overflow();
    // The amount is the double's shortest decimal text rounded at the fourth decimal. That
    // text lies within half a unit of the double's last place, so it rounds to the same
    // count as the product by 10000 whenever the product stands clear of a half by more
    // than the two roundings can move it: the amounts that archives hold, read without the
    // text. Products near a half, and large ones, take the decimal road.
    const double t = value * double(Scale);
    const double r = std::round(t);
    if (std::fabs(t - r) < 0.5 - (std::fabs(t) + 1.0) * 0x1p-50) return fromTicks(static_cast<std::int64_t>(r));
    return fromNumber(decimal::fromDouble(value), Rounding::HalfEven);
}

bool Currency::parse(QStringView text, Currency& out, Rounding rule) {
    const QByteArray ascii = text.toLatin1();
    decimal::Number n;
    if (!decimal::parsePlain(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())), n,
                             false))
        return false;
    out = fromNumber(n, rule);
    return true;
}

double Currency::toDouble() const { return static_cast<double>(m_ticks) / static_cast<double>(Scale); }

std::int64_t Currency::toUnits(Rounding rule) const {
    const std::int64_t whole = m_ticks / Scale; // truncated toward zero
    const std::int64_t rest = m_ticks % Scale;  // same sign as m_ticks
    const std::int64_t away = m_ticks < 0 ? -1 : 1;
    const std::int64_t half = Scale / 2;
    const std::int64_t absRest = rest < 0 ? -rest : rest;
    if (absRest > half) return whole + away;
    if (absRest == half) {
        if (rule == Rounding::HalfAwayFromZero || (whole % 2 != 0)) return whole + away;
    }
    return whole;
}

QString Currency::toSqlString() const {
    // Magnitude as unsigned, so that the most negative count prints too.
    const bool negative = m_ticks < 0;
    const std::uint64_t mag =
        negative ? static_cast<std::uint64_t>(-(m_ticks + 1)) + 1 : static_cast<std::uint64_t>(m_ticks);
    QString s = QString::number(mag / Scale) + QLatin1Char('.') +
                QStringLiteral("%1").arg(mag % Scale, 4, 10, QLatin1Char('0'));
    if (negative) s.prepend(QLatin1Char('-'));
    return s;
}

Currency Currency::operator+(Currency o) const {
    return checked([&](std::int64_t* r) { return __builtin_add_overflow(m_ticks, o.m_ticks, r); });
}

Currency Currency::operator-(Currency o) const {
    return checked([&](std::int64_t* r) { return __builtin_sub_overflow(m_ticks, o.m_ticks, r); });
}

Currency Currency::operator-() const {
    return checked([&](std::int64_t* r) { return __builtin_sub_overflow(std::int64_t{0}, m_ticks, r); });
}

Currency Currency::operator*(std::int64_t k) const {
    return checked([&](std::int64_t* r) { return __builtin_mul_overflow(m_ticks, k, r); });
}

} // namespace fer
