/*
 * Keeps a group of radio buttons and the frame's tag in step, and maps check box states to
 * numbers. A button that becomes checked runs the handler set by watch, which copies its tag to
 * the frame and raises Click; setValue works the other way, from tag to button.
 */
#include "platform/controls/OptionFrame.h"

#include "platform/controls/Tag.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QRadioButton>

namespace fer::controls {

OptionFrame::OptionFrame(QWidget* parent) : QGroupBox(parent) {
    setTag(this, QString());
    setFlat(true);
}

QRadioButton* OptionFrame::addOption(const QString& caption, const QString& tag, const QString& objectName) {
    if (!layout()) {
        auto* l = new QHBoxLayout(this);
        l->setContentsMargins(2, 0, 2, 0);
    }
    auto* option = new QRadioButton(caption, this);
    if (!objectName.isEmpty()) option->setObjectName(objectName);
    setTag(option, tag);
    // The handler reads the option's tag when it is toggled, so a tag changed later still counts.
    watch(option);
    layout()->addWidget(option);
    return option;
}

QList<QRadioButton*> OptionFrame::options() const {
    QList<QRadioButton*> list;
    for (QObject* o : children())
        if (auto* r = qobject_cast<QRadioButton*>(o)) list.append(r);
    return list;
}

void OptionFrame::childEvent(QChildEvent* e) {
    QGroupBox::childEvent(e);
    // Polished, not added: when a child is added its constructor has not finished, and the cast to
    // QRadioButton would fail.
    if (e->type() == QEvent::ChildPolished)
        if (auto* r = qobject_cast<QRadioButton*>(e->child())) watch(r);
}

void OptionFrame::watch(QRadioButton* option) {
    // An option can come here from addOption, childEvent and setValue; a second connection would
    // raise Click twice.
    if (option->property("ferWatched").toBool()) return;
    option->setProperty("ferWatched", true);
    connect(option, &QRadioButton::toggled, this, [this, option](bool on) {
        if (!on) return;
        setTag(this, tagOf(option));
        Q_EMIT Click();
    });
}

QString OptionFrame::Value() const { return tagOf(this); }

void OptionFrame::setValue(const QString& tag) {
    // The frame keeps the code even when no option has it: with options "1" and "2", setting "9"
    // leaves both clear and Value() gives "9".
    setTag(this, tag);
    for (QRadioButton* r : options()) {
        // Options not yet polished get their handler here, so that checking one below raises
        // Click.
        watch(r);
        if (tagOf(r) == tag && !tag.isEmpty()) {
            r->setChecked(true);
            return;
        }
    }
    for (QRadioButton* r : options()) { // no option has the code: none is chosen
        // An exclusive group does not let its checked button be cleared, so exclusivity is off for
        // that moment.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
}

int checkValue(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void setCheckValue(QCheckBox* box, int value) {
    if (value == 2) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        return;
    }
    // Values other than 1 and 2 clear the box, -1 included.
    box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
}

} // namespace fer::controls
