#pragma once
// The one-letter edit modes of data-entry windows and the enabling of their controls.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QRadioButton;
class QWidget;

namespace fer {

// "" idle, "D" shown, "I" new, "M" change, "S" search criteria, "R" search.
void InitOper(const QString& newMode, QString& currentMode, QAbstractButton* b1 = nullptr,
              QAbstractButton* b2 = nullptr, QAbstractButton* b3 = nullptr, QAbstractButton* b4 = nullptr);
void EnblFlds(QWidget* control, bool enabled, const QList<QRadioButton*>& optionButtons = {});
void EnblButt(bool enabled, QAbstractButton* button);

// The edit mode of a window whose changes wait for "Con&ferma" and are asked about when it
// closes ("Confermi le modifiche?"): "M", with the buttons given enabled, while one of its
// cell editors is open (the user is typing) and while something really changed; idle
// otherwise. A cell opened and left as it was (Enter, Esc, a click elsewhere), a key or a
// double click that opens nothing, browsing: idle again, and closing asks nothing.
//
// What really changed the window tells in either way: each change as it happens (a value
// that differs from what its cell held, a row inserted or deleted), kept until the data is
// loaded or stored again; or a test of its data against what it loaded, asked whenever an
// editor closes and after each command. The mode is the window's own text, kept through
// InitOper.
class PendingChanges : public QObject {
public:
    PendingChanges(QObject* parent, QString& mode, QAbstractButton* conf, QAbstractButton* annu,
                   std::function<bool()> differs = {});

    // A cell editor: shown, the user is typing ("M"); hidden, idle unless something changed.
    void watch(QWidget* editor);
    // A real change: "M" until cleared.
    void changed();
    // Loaded again or stored: idle, nothing changed.
    void cleared();
    // After a command: "M" while an editor is open or something changed, else idle.
    void review();
    bool isChanged() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString& m_mode;
    QPointer<QAbstractButton> m_conf;
    QPointer<QAbstractButton> m_annu;
    std::function<bool()> m_differs;
    QList<QPointer<QWidget>> m_editors;
    bool m_changed = false;
};

} // namespace fer
