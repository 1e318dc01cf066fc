#include "common/EditModes.h"

#include "platform/controls/edtCampo.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVariant>

namespace fer {
namespace {

// The focus policy a control had before it was taken out of the tab order.
const char* const SavedFocus = "ferTabStopFocusPolicy";

// Puts a control in or out of the tab order. Out of it, the control keeps no focus at all;
// back in, it gets again the policy it had, or `whenNoneSaved` when it was never taken out
// and is not in the tab order now (a field that was not updatable).
void setTabStop(QWidget* w, bool on, Qt::FocusPolicy whenNoneSaved) {
    const QVariant saved = w->property(SavedFocus);
    if (on) {
        if (saved.isValid()) {
            w->setFocusPolicy(Qt::FocusPolicy(saved.toInt()));
            w->setProperty(SavedFocus, QVariant());
        } else if (!(w->focusPolicy() & Qt::TabFocus)) {
            w->setFocusPolicy(whenNoneSaved);
        }
        return;
    }
    if (!saved.isValid() && (w->focusPolicy() & Qt::TabFocus)) w->setProperty(SavedFocus, int(w->focusPolicy()));
    w->setFocusPolicy(Qt::NoFocus);
}

bool isFrame(const QWidget* w) {
    return qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QFrame::staticMetaObject;
}

} // namespace

void InitOper(const QString& newMode, QString& currentMode, QAbstractButton* b1, QAbstractButton* b2,
              QAbstractButton* b3, QAbstractButton* b4) {
    if (newMode == currentMode) return;
    if (newMode == QLatin1String("M") && !currentMode.isEmpty()) return;
    currentMode = newMode;
    const bool editing = !(newMode.isEmpty() || newMode == QLatin1String("D"));
    for (QAbstractButton* b : {b1, b2, b3, b4}) EnblButt(editing, b);
}

void EnblFlds(QWidget* control, bool enabled, const QList<QRadioButton*>& optionButtons) {
    if (!control || qobject_cast<QLabel*>(control)) return;
    if (isFrame(control)) {
        for (QRadioButton* opt : optionButtons)
            if (opt && opt->parentWidget() == control) opt->setEnabled(enabled);
        return;
    }
    if (auto* field = qobject_cast<controls::edtCampo*>(control)) {
        const bool on = enabled && field->Updatable();
        field->setEnabled(on);
        setTabStop(field, on, Qt::StrongFocus);
        return;
    }
    control->setEnabled(enabled);
    setTabStop(control, enabled, control->focusPolicy()); // a control that takes no focus stays so
}

void EnblButt(bool enabled, QAbstractButton* button) {
    if (button) button->setEnabled(enabled);
}

} // namespace fer
