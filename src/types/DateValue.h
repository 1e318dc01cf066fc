#pragma once
// A date with time of day, where day zero (30 December 1899, 00:00) stands for "no date"
// wherever a date cannot be null.
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>

namespace fer {

// A date as the program shows it everywhere: dd/mm/yyyy ("" for an invalid date).
inline QString italianDate(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

class DateValue {
public:
    DateValue() = default; // day zero
    explicit DateValue(QDate d, QTime t = QTime(0, 0)) : m_date(d), m_time(t) {}

    static DateValue dayZero() { return DateValue(); }
    bool isDayZero() const { return m_date == QDate(1899, 12, 30) && m_time == QTime(0, 0); }

    QDate date() const { return m_date; }
    QTime time() const { return m_time; }
    QDateTime toDateTime() const { return QDateTime(m_date, m_time); }
    // Serial as the platform's date value: days since day zero, time as the fraction.
    double serial() const;
    // The date value of a serial (days since day zero; the fraction, always counted forward
    // from the day's midnight, is the time of day, to the nearest second). Throws overflow
    // when the serial lies outside the years 100 to 9999.
    static DateValue fromSerial(double serial);

    bool operator==(const DateValue&) const = default;

private:
    QDate m_date = QDate(1899, 12, 30);
    QTime m_time = QTime(0, 0);
};

} // namespace fer

Q_DECLARE_METATYPE(fer::DateValue)
