#pragma once
// The dynamic value that fields, list sources and controls exchange.
//
// It is a QVariant with three conventions:
//  - empty  (a cell never written): an invalid QVariant,          isEmptyValue()
//  - null   (no value, a database NULL): valid but isNull(),      isNullValue()
//  - a value: a number (int/qlonglong/double), fer::Currency, fer::DateValue or QDate,
//    QString, bool.
#include <QVariant>

namespace fer {

using Value = QVariant;

inline Value emptyValue() { return QVariant(); }
inline Value nullValue() { return QVariant::fromValue(nullptr); }
inline bool isEmptyValue(const Value& v) { return !v.isValid(); }
inline bool isNullValue(const Value& v) { return v.isValid() && v.isNull(); }

} // namespace fer
