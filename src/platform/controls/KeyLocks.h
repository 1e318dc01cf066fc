#pragma once
// The Caps Lock state for the status bar's indicator. Qt tells no lock state: it is read
// from the keyboard's indicators where the desktop offers them (X11), and followed through
// the key events (their native state carries the lock) wherever the program has the focus.
// Nothing here throws.
#include <QObject>

namespace fer::controls {

class KeyLocks : public QObject {
    Q_OBJECT
public:
    // The one instance, watching the application's key events from its first use.
    static KeyLocks& instance();
    bool capsLock() const { return m_caps; }
    // Sets the state as a key event or the keyboard told it (tests use it too).
    void setCapsLock(bool on);

Q_SIGNALS:
    void capsLockChanged(bool on);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    explicit KeyLocks(QObject* parent);
    void readKeyboard();
    bool m_caps = false;
};

} // namespace fer::controls
