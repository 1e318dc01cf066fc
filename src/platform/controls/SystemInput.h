#pragma once
// The user's keys and clicks as the window system brings them, before Qt gives them to a
// window: the one place of the program that reaches them (through Qt's private interface).
// The kept input (OwnTurn.h) judges each of them here first: where it goes, or whether it is
// kept for later. Only on the thread of a widget application. Nothing here throws.
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <functional>

class QKeyEvent;

namespace fer::controls {

struct SystemInput {
    enum Kind { Key, Button };
    Kind kind = Key;
    QEvent::Type type = QEvent::None; // a key's press or release; a button's press, release, double click
    QPointer<QWindow> window;         // where the window system sends it (null: a window gone); may be changed
    unsigned long stamp = 0;          // when it was made, on the window system's clock
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    quint32 scanCode = 0, virtualKey = 0, nativeModifiers = 0;
    bool repeat = false;
    ushort repeatCount = 1;
    Qt::MouseButton button = Qt::NoButton;

    // The key as its window takes it.
    QKeyEvent keyEvent() const;
};

// `passOn` lets Qt go on with the input (to `in.window`, changed or not) and says whether a
// widget took it. The judge returns whether the input was taken.
using SystemInputJudge = std::function<bool(SystemInput& in, const std::function<bool()>& passOn)>;
// From now on every key press and release and every button press and release the window
// system brings to the program's thread goes to `judge` first (the last one set).
void judgeSystemInput(SystemInputJudge judge);

// The modal window of the program that blocks `window` now, or null.
QWindow* blockerOf(QWindow* window);

// The socket of the window system's connection (-1 when none is known): its news are the
// user's input and the windows' own, never held back.
int windowSystemSocket();

} // namespace fer::controls
