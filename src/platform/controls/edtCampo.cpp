#include "platform/controls/edtCampo.h"

#include "common/types/Currency.h"
#include "common/types/DateValue.h"

#include <QLocale>

namespace fer::controls {

edtCampo::edtCampo(QWidget* parent) : QLineEdit(parent) {}

void edtCampo::setUpdatable(bool on) {
    m_updatable = on;
    if (!on) {
        setEnabled(false);
        setFocusPolicy(Qt::NoFocus);
    }
}

void edtCampo::setInputMask_(const QString& mask) { m_mask = mask; }

void edtCampo::Display(const Value& v) {
    const QLocale it(QLocale::Italian, QLocale::Italy);
    if (!v.isValid() || v.isNull()) {
        setText(QString());
        return;
    }
    if (v.canConvert<fer::DateValue>() && v.metaType() == QMetaType::fromType<fer::DateValue>()) {
        setText(v.value<fer::DateValue>().date().toString(QStringLiteral("dd/MM/yyyy")));
        return;
    }
    if (v.metaType() == QMetaType::fromType<QDate>()) {
        setText(v.toDate().toString(QStringLiteral("dd/MM/yyyy")));
        return;
    }
    if (v.metaType() == QMetaType::fromType<fer::Currency>()) {
        setText(it.toString(v.value<fer::Currency>().toDouble(), 'f', 2));
        return;
    }
    setText(v.toString());
}

} // namespace fer::controls
