/*
 * Checks the exact decimal arithmetic of Currency, an amount held as a 64-bit count of
 * ten-thousandths, and the day serials of DateValue. Amounts are mostly built from ticks and
 * compared as ticks, so that no binary fraction blurs a result. Cases that differ only in their
 * data sit in tables, and the failing row is named by the text or number streamed after the check.
 * Results out of range must raise ErrOverflow, which raisesOverflow tells apart from other errors.
 * Text parsing also serves as the reference for the conversion from double, so a fault in parse
 * shows in that test too.
 */
#include "types/AppError.h"
#include "types/Currency.h"
#include "types/DateValue.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using fer::AppError;
using fer::Currency;
using fer::DateValue;
using fer::Rounding;

namespace {

// The two ends of the tick count, 922337203685477.5807 and -922337203685477.5808 as amounts.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// True only for an AppError that carries ErrOverflow. A call that returns, or an AppError with
// another number, gives false. An exception of another type is not caught here and reaches the
// test framework.
bool raisesOverflow(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.number() == fer::ErrOverflow;
    }
    return false;
}

} // namespace

TEST(Currency, ArithmeticIsExact) {
    const Currency a = Currency::fromTicks(12345678); // 1234,5678
    const Currency b = Currency::fromTicks(1);
    EXPECT_EQ((a + b).ticks(), 12345679);
    EXPECT_EQ((a - b).ticks(), 12345677);
    EXPECT_EQ((-a).ticks(), -12345678);
    EXPECT_EQ((a * 3).ticks(), 37037034);
    Currency s;
    // In doubles, ten times 0.1 sums to a little less than 1; in ticks it is 10 * 1000 = 10000,
    // exactly one unit.
    for (int i = 0; i < 10; ++i) s += Currency::fromTicks(1000); // ten times 0,1
    EXPECT_EQ(s, Currency::fromUnits(1));
    EXPECT_LT(-a, a);
}

TEST(Currency, ArithmeticOverflowRaises) {
    const Currency max = Currency::fromTicks(kMax);
    const Currency min = Currency::fromTicks(kMin);
    const Currency one = Currency::fromTicks(1);
    EXPECT_TRUE(raisesOverflow([&] { (void)(max + one); }));
    EXPECT_TRUE(raisesOverflow([&] { (void)(min - one); }));
    // The lowest count has no positive counterpart: its magnitude is one more than kMax.
    EXPECT_TRUE(raisesOverflow([&] { (void)(-min); }));
    EXPECT_TRUE(raisesOverflow([&] { (void)(max * 2); }));
    EXPECT_TRUE(raisesOverflow([&] { Currency c = max; c += one; }));
    // kMax / 10000 is 922337203685477 whole units. One unit more needs 9223372036854780000 ticks,
    // above kMax, so the scaling itself has to be checked.
    EXPECT_TRUE(raisesOverflow([] { (void)Currency::fromUnits(kMax / 10000 + 1); }));
    // The order matters: taking one away first leaves room to add it back, so the sum ends on kMax
    // itself without overflowing.
    EXPECT_EQ((max - one + one).ticks(), kMax);
}

TEST(Currency, ParseRoundsAtTheFourthDecimal) {
    struct Case {
        const char* text;
        Rounding rule;
        bool ok;
        std::int64_t ticks;
    };
    // The fifth decimal and all that follow decide the rounding: -123.45678 is -1234567.8 ticks
    // and gives -1234568, while 0.00015 is 1.5 ticks and gives 2 by either rule. Both ends of the
    // range must parse. Exponents, a decimal comma, blanks and a lone sign are refused.
    const Case cases[] = {
        {"12", Rounding::HalfEven, true, 120000},
        {"-123.45678", Rounding::HalfEven, true, -1234568},
        {"0.00005", Rounding::HalfEven, true, 0},           // half to even (0)
        {"0.00015", Rounding::HalfEven, true, 2},           // half to even (2)
        {"0.00015", Rounding::HalfAwayFromZero, true, 2},
        {"0.00005", Rounding::HalfAwayFromZero, true, 1},
        {"-0.00005", Rounding::HalfAwayFromZero, true, -1},
        {"0.000050000000000000001", Rounding::HalfEven, true, 1}, // just over the half
        {"1.23449999", Rounding::HalfEven, true, 12345},
        {"+5.", Rounding::HalfEven, true, 50000},
        {".5", Rounding::HalfEven, true, 5000},
        {"922337203685477.5807", Rounding::HalfEven, true, kMax},
        {"-922337203685477.5808", Rounding::HalfEven, true, kMin},
        {"1e3", Rounding::HalfEven, false, 0},
        {"1,5", Rounding::HalfEven, false, 0},
        {" 1", Rounding::HalfEven, false, 0},
        {"", Rounding::HalfEven, false, 0},
        {"-", Rounding::HalfEven, false, 0},
        {"1.2.3", Rounding::HalfEven, false, 0},
    };
    for (const Case& c : cases) {
        Currency out = Currency::fromTicks(-99);
        EXPECT_EQ(Currency::parse(QString::fromLatin1(c.text), out, c.rule), c.ok) << c.text;
        // The ticks of a refused text are not compared, so the table's 0 there promises nothing
        // about what `out` holds.
        if (c.ok) {
            EXPECT_EQ(out.ticks(), c.ticks) << c.text;
        }
    }
    Currency out;
    // A well-formed number out of range raises instead of returning false as a malformed text
    // does. This one is a single tick above kMax.
    EXPECT_TRUE(raisesOverflow([&] { Currency::parse(u"922337203685477.5808", out); }));
    EXPECT_TRUE(raisesOverflow([&] { Currency::parse(u"99999999999999999999", out); }));
}

TEST(Currency, SqlStringHasAPointAndFourDecimals) {
    EXPECT_EQ(Currency::fromTicks(12345000).toSqlString(), QStringLiteral("1234.5000"));
    EXPECT_EQ(Currency::fromTicks(-5000).toSqlString(), QStringLiteral("-0.5000"));
    EXPECT_EQ(Currency().toSqlString(), QStringLiteral("0.0000"));
    EXPECT_EQ(Currency::fromTicks(1).toSqlString(), QStringLiteral("0.0001"));
    // The lowest amount cannot be written by negating it first, since its positive value does not
    // fit the count.
    EXPECT_EQ(Currency::fromTicks(kMin).toSqlString(), QStringLiteral("-922337203685477.5808"));
}

TEST(Currency, ToUnitsByRule) {
    struct Case {
        std::int64_t ticks;
        std::int64_t halfEven;
        std::int64_t halfAway;
    };
    // 25000 ticks are 2.5 units, which go to 2 by half to even and to 3 away from zero; 35000 are
    // 3.5 and go to 4 by both. The rows one tick beside a half, such as 24999 and 25001, must not
    // depend on the rule.
    const Case cases[] = {
        {25000, 2, 3}, {35000, 4, 4}, {-25000, -2, -3}, {-15000, -2, -2},
        {24999, 2, 2}, {25001, 3, 3}, {-5001, -1, -1},  {4999, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Currency::fromTicks(c.ticks).toUnits(Rounding::HalfEven), c.halfEven) << c.ticks;
        EXPECT_EQ(Currency::fromTicks(c.ticks).toUnits(Rounding::HalfAwayFromZero), c.halfAway) << c.ticks;
    }
    // roundedToUnits gives an amount, not a count of units: 25000 ticks become 20000.
    EXPECT_EQ(Currency::fromTicks(25000).roundedToUnits(Rounding::HalfEven), Currency::fromUnits(2));
}

TEST(Currency, FromDoubleTakesTheNearestAmount) {
    EXPECT_EQ(Currency::fromDouble(1234.5678).ticks(), 12345678);
    // The double sum is 0.30000000000000004, and its excess must vanish in the rounding to ticks.
    EXPECT_EQ(Currency::fromDouble(0.1 + 0.2).ticks(), 3000);
    EXPECT_EQ(Currency::fromDouble(-0.00015).ticks(), -2); // half to even
    EXPECT_EQ(Currency::fromDouble(1.03125).ticks(), 10312); // exact binary half: to even
    EXPECT_DOUBLE_EQ(Currency::fromTicks(12345).toDouble(), 1.2345);
    EXPECT_TRUE(raisesOverflow([] { (void)Currency::fromDouble(1e300); }));
    EXPECT_TRUE(raisesOverflow([] { (void)Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()); }));
}

// The quick road of fromDouble gives what the double's shortest text gives, also next to a
// half of the fourth decimal, for large amounts and for values that need every digit.
TEST(Currency, FromDoubleAgreesWithTheShortestText) {
    std::vector<double> values{0.00005,       -0.00005,          0.00015,     2.00025,   0.12345,
                               1234.56785,    -98765.43215,      1e-300,      5e-5 + 1e-20, 123456789.00005,
                               4.5e11 + 0.25, 9.007199254740993e11, 0.1 + 0.7, 1.0 / 3.0,  -2.0 / 3.0};
    // The fixed seed gives the same values at each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937_64 gen(34);
    // In ticks: amounts up to ten million units on either side of zero.
    std::uniform_int_distribution<std::int64_t> ticks(-100000000000, 100000000000);
    std::uniform_int_distribution<int> digits(0, 8);
    for (int i = 0; i < 20000; ++i) {
        // Amounts of four decimals and a little beside them, as sums and products of doubles leave them.
        const double v = double(ticks(gen)) / 10000.0;
        values.push_back(v);
        // Half a tick beside the amount, where the smallest error in the double would change the
        // rounding.
        values.push_back(v + 0.00005);
        values.push_back(v * std::pow(10.0, -digits(gen)));
        // The neighbouring double on the side of zero, one step from the value pushed above for
        // the half.
        values.push_back(std::nextafter(v + 0.00005, 0.0));
    }
    for (const double v : values) {
        // The longest text is that of 1e-300, which in fixed notation takes 302 characters.
        char text[400];
        // Without a precision, to_chars writes the shortest digits that read back as the same
        // double. The fixed format is needed because parse refuses an exponent.
        const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
        Currency expected;
        ASSERT_TRUE(Currency::parse(QString::fromLatin1(text, end - text), expected)) << text;
        EXPECT_EQ(Currency::fromDouble(v).ticks(), expected.ticks()) << text;
    }
}

TEST(DateValue, SerialCountsDaysFromDayZero) {
    struct Case {
        QDate date;
        QTime time;
        double serial;
    };
    // The whole part counts days from 30 December 1899 and the fraction is the time of day, also
    // before day zero: 6:00 on the 29th is -1 day and 0.25 written after it, -1.25, not -0.75.
    const Case cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(2006, 12, 31), QTime(0, 0), 39082.0},
        {QDate(2006, 12, 31), QTime(18, 0), 39082.75},
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(100, 1, 1), QTime(0, 0), -657434.0},
    };
    for (const Case& c : cases) {
        const DateValue d(c.date, c.time);
        EXPECT_DOUBLE_EQ(d.serial(), c.serial) << c.date.toString().toStdString();
        EXPECT_EQ(DateValue::fromSerial(c.serial), d) << c.serial;
    }
    EXPECT_TRUE(DateValue().isDayZero());
    // The serial is 0.864 milliseconds short of midnight, so it rounds up into the next day rather
    // than staying at the end of day zero.
    EXPECT_EQ(DateValue::fromSerial(0.99999999), DateValue(QDate(1899, 12, 31)));
    // Three million days lead past the year 9999.
    EXPECT_TRUE(raisesOverflow([] { (void)DateValue::fromSerial(3e6); }));
}
