#include "types/DateValue.h"

#include "types/AppError.h"

#include <cmath>

namespace fer {

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr double kSecondsPerDay = 86400.0;
// The serials of 1 January 100 and 31 December 9999, the range of the platform's dates.
constexpr double kFirstSerial = -657434.0;
constexpr double kLastSerial = 2958466.0;
} // namespace

double DateValue::serial() const {
    const double days = static_cast<double>(kDayZero.daysTo(m_date));
    const double fraction = m_time.isValid() ? m_time.msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0) : 0.0;
    // Before day zero the time still counts forward from midnight, so the fraction is
    // subtracted from the (negative) day: 29/12/1899 06:00 is -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

DateValue DateValue::fromSerial(double serial) {
    if (!std::isfinite(serial) || serial <= kFirstSerial - 1.0 || serial >= kLastSerial) throw AppError::overflow();
    const double days = std::trunc(serial);
    auto seconds = static_cast<qint64>(std::llround(std::fabs(serial - days) * kSecondsPerDay));
    QDate date = kDayZero.addDays(static_cast<qint64>(days));
    if (seconds >= static_cast<qint64>(kSecondsPerDay)) {
        date = date.addDays(1);
        seconds = 0;
    }
    return DateValue(date, QTime(0, 0).addSecs(static_cast<int>(seconds)));
}

} // namespace fer
