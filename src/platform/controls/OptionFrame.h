#pragma once
// A frame of option buttons whose value is its `Tag`: each option carries the code it
// stands for in its own `Tag`, and choosing an option (by the user or by code) makes the
// frame's `Tag` that code. `setValue` chooses the option whose `Tag` equals a code (none
// when no option has it). Check boxes keep their value as 0 (clear), 1 (ticked) or
// 2 (grayed).
#include <QGroupBox>
#include <QList>

class QCheckBox;
class QRadioButton;

namespace fer::controls {

class OptionFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit OptionFrame(QWidget* parent = nullptr);

    // Adds an option button with its caption and code (the frame lays it out).
    QRadioButton* addOption(const QString& caption, const QString& tag, const QString& objectName = QString());
    // The option buttons inside the frame, in the order they were added.
    QList<QRadioButton*> options() const;

    QString Value() const;
    void setValue(const QString& tag);

Q_SIGNALS:
    // The user or code chose another option.
    void Click();

protected:
    void childEvent(QChildEvent* e) override;

private:
    void watch(QRadioButton* option);
};

int checkValue(const QCheckBox* box);
void setCheckValue(QCheckBox* box, int value);

} // namespace fer::controls
