#include "common/EditModes.h"

#include "platform/controls/edtCampo.h"

#include <QAbstractButton>
#include <QEvent>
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

PendingChanges::PendingChanges(QObject* parent, QString& mode, QAbstractButton* conf, QAbstractButton* annu,
                               std::function<bool()> differs)
    : QObject(parent), m_mode(mode), m_conf(conf), m_annu(annu), m_differs(std::move(differs)) {}

void PendingChanges::watch(QWidget* editor) {
    if (!editor || m_editors.contains(editor)) return;
    m_editors << editor;
    editor->installEventFilter(this);
}

bool PendingChanges::isChanged() const { return m_changed || (m_differs && m_differs()); }

void PendingChanges::changed() {
    m_changed = true;
    InitOper(QStringLiteral("M"), m_mode, m_conf, m_annu);
}

void PendingChanges::cleared() {
    m_changed = false;
    InitOper(QString(), m_mode, m_conf, m_annu);
}

void PendingChanges::review() {
    bool typing = false;
    for (const QPointer<QWidget>& e : std::as_const(m_editors)) typing = typing || (e && !e->isHidden());
    InitOper(typing || isChanged() ? QStringLiteral("M") : QString(), m_mode, m_conf, m_annu);
}

bool PendingChanges::eventFilter(QObject* watched, QEvent* e) {
    auto* editor = qobject_cast<QWidget*>(watched);
    // Shown or hidden by itself: the window shown or hidden around it changes nothing.
    if (editor && e->type() == QEvent::Show && !editor->isHidden())
        InitOper(QStringLiteral("M"), m_mode, m_conf, m_annu);
    else if (editor && e->type() == QEvent::Hide && editor->isHidden())
        review();
    return false;
}

} // namespace fer
