#pragma once
// The input gate of the program's thread: what the turns of OwnTurn.h share, in one object
// whose state can be read, and what the files that do the work declare for each other.
// Internal to the controls: no other part of the program includes it.
//  - OwnTurn.cpp: a turn's start and end, the release, the bound, Later, the public statics;
//  - KeptInput.cpp: the input kept, where it is aimed, its delivery, the activations told;
//  - KeyRoute.cpp: the window system's keys and clicks judged, the clocks, the windows' moments,
//    the questions that kept keys would have answered;
//  - InputGate.cpp: the gate's filter, the typing at a wait's window.
// Only on the program's thread. Nothing here throws.
#include "platform/controls/OwnTurn.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QKeyEvent;
class QTimer;
class QWindow;

namespace fer::controls {

struct SystemInput;

namespace gate {

// The user's input kept during a turn: the event, the object it was sent to (the widget typed
// at or aimed at, a shortcut's owner) and the window it was typed in (a top-level window, or
// a window of the multiple-document area). A click (or a turn of the wheel) keeps the widget
// it was made on and where on it: it goes to that widget or nowhere. A key that would have
// acted on a window of work it was typed ahead of (pressed a button of it, closed it) stays
// for its own window. A key that a modal window kept from its window (typed before a question
// came up in the middle of a command) keeps the event loop that window came up in: the input
// waits for the action under way in that loop, as it waits for the action of a turn.
struct Kept {
    Kept(std::unique_ptr<QEvent> e, QObject* o, QWidget* w) : event(std::move(e)), to(o), place(w) {}
    std::unique_ptr<QEvent> event;
    QPointer<QObject> to;
    QPointer<QWidget> place;
    QPointer<QWidget> target;
    QPointF at;
    bool stays = false;
    int level = -1; // -1: the loop that lets the input go
    // A key typed ahead of a question that it would have answered (its letter, Enter, Escape,
    // Space): meant for the question, it never reaches the window below; nor does the release
    // of such a key, kept with it.
    bool answers = false;
    // Typed at the wait's window, or while it showed: the user's typing for his field.
    bool atWait = false;
    // When it was kept (read as it came: a turn runs the events), in the order of moments.
    quint64 keptAt = 0;
};

// A change of the active window or of the focus held back during a turn, with the reason the
// focus moved (a field left for another, or its window no longer the active one).
struct Held {
    QPointer<QWidget> widget;
    QEvent::Type type;
    Qt::FocusReason reason = Qt::OtherFocusReason;
};

} // namespace gate

// What the turns of the program's thread share, grouped by the rule of OwnTurn.h each serves.
class InputGate {
public:
    // The gate of the program's thread (made at its first use).
    static InputGate& current();

    // The turns under way and their release (rules 1, 4, 6).
    struct Turns {
        QList<OwnTurn*> active;
        // Each turn under way: the level of the event loop it began in, and when it last ran
        // the program.
        QHash<const OwnTurn*, std::pair<int, qint64>> life;
        bool releasing = false; // the last turn ended; the release has not let go yet
        bool releaseAsked = false;
        OwnTurn::Release release;
        QList<QPointer<QSocketNotifier>> notifiers; // turned off during a turn, on again after
        QList<QPair<QPointer<QObject>, std::function<void()>>> later;
    } turns;

    // The kept input and its delivery (rules 2, 4, 5, 9).
    struct Input {
        std::deque<gate::Kept> kept;
        OwnTurn::InputRelease release;
        const QEvent* delivering = nullptr; // the kept event being delivered now
        bool inDelivery = false;
        // The delivery of the input kept has been asked (the level of the event loop whose
        // actions it waits for) and has not run yet.
        bool deliveryAsked = false;
        int askedLevel = 0;
        // Past the bound: the keys and buttons whose press was refused (so is their release).
        // A kept press delivered nowhere (its widget went): its release goes nowhere either.
        // Each holds only while input is kept: a release that came once nothing was kept went
        // where the window system sent it, and a later press's release is never taken for it.
        QList<int> refusedKeys;
        Qt::MouseButtons refusedButtons;
        bool pressDropped = false;
    } input;

    // The activation and focus events held back from other windows' widgets: the last one of
    // each kind for each widget (rule 1).
    struct Activations {
        QList<gate::Held> activations;
        QList<gate::Held> focus;
    } held;

    // The typing at a window of a turn that keeps it (rule 3).
    struct WaitTyping {
        // Where the user was typing when the turns began: the keys typed at a window of a turn
        // that keeps the typing go there.
        QPointer<QWidget> typingAt;
        // The key last offered to it as a shortcut, and the keys whose press acted on it (their
        // release stays there).
        int offered = 0;
        QList<int> acted;
    } wait;

    // The input made ahead of a modal window (rules 8, 10).
    struct Ahead {
        // A key typed ahead into a window of work, being delivered there: the window, the
        // event loop's level it is delivered at, and whether it met a button or the window
        // itself.
        QPointer<QWidget> into;
        int level = 0;
        bool acted = false;
        // The buttons whose press went nowhere, made before the window under it showed.
        Qt::MouseButtons droppedButtons;
    } ahead;

    // The bound of what holds input back: a timer of its own that looks, while anything is
    // held, how many of its looks in a row found the same hold (rule 6).
    struct Bound {
        QTimer* timer = nullptr;
        int releaseLooks = 0;
        int keptLooks = 0;
    } bound;

    // The program's clock, the window system's beside it (seeInput), and the order of moments
    // in which input is kept and windows come up (rule 11).
    struct Clocks {
        QElapsedTimer clock;
        bool set = false;
        qint64 offset = 0;
        quint64 moment = 0;
    } clocks;

    // The filter that holds back what the turns let no other object start.
    QObject* filter = nullptr;
    // Input refused or dropped with the desktop's beep, since the start.
    int beeps = 0;
};

namespace gate {

// OwnTurn.cpp
bool onProgramThread();        // on the thread of a widget application
void armBound();               // the bound looks at what is held, from now on while anything is
void turnEnded(OwnTurn* turn); // the last turn's end asks the release
void letGo();                  // what the turns put off goes on, once none is under way

// InputGate.cpp
void installGate(); // the gate's filter on the application (once)
bool isClick(QEvent::Type t);
bool isRelease(QEvent::Type t);
QWidget* fieldOf(QWidget* w); // the field of a window that takes what is typed at it
QWidget* typingNow();         // where the user types now, never a window of a turn

// KeptInput.cpp
void hold(QList<Held>& held, QWidget* w, const QEvent* e); // an activation or focus held back
void tellActivation(QList<Held> activations, QList<Held> focus);
QWidget* placeOf(QWidget* w);                  // the window a widget is in, as the user sees it
QWidget* placeOf(QObject* o, const QEvent* e); // the window the input came in
bool blocked(const QWidget* place);            // another window of the program blocks it
bool keptFor(const QWidget* place);            // input kept for its window waits
QWidget* typedAheadInto(const Kept& k);        // the window of work that takes a kept key now
void deliverKept();
void askDelivery();
bool keep(QObject* o, QEvent* e, QWidget* place, bool stays = false, int level = -1);

// KeyRoute.cpp
qint64 nowMs(); // the program's clock
int loopLevel();
// The property of a window (a top-level one, or one of a multiple-document area): when it was
// last shown, in the order of moments in which input is kept and windows come up.
inline constexpr char kCameAt[] = "ferComparsaAlle";
QWidget* widgetOf(const QWindow* window);
bool askedInRelease(const QObject* o);       // its window came up while the release waits
void noteShown(QObject* o, const QEvent* e); // a window's moments, as it comes up
void markAnswers(QWidget* box);              // the kept keys a question would have taken
bool takesTypedAhead(const QWidget* modal);  // a modal window of work, not a question
bool judgeKey(SystemInput& in, const std::function<bool()>& passOn);
bool judgeButton(SystemInput& in, const std::function<bool()>& passOn);

// While a key typed ahead is delivered into `into`: whether it met what acts on that window.
class AheadDelivery {
public:
    explicit AheadDelivery(QWidget* into);
    ~AheadDelivery();
    AheadDelivery(const AheadDelivery&) = delete;
    AheadDelivery& operator=(const AheadDelivery&) = delete;
    static bool acted();

    // Whether `e` to `o` is what a key typed ahead makes of it on its window's buttons or on
    // the window itself: a shortcut, or a key that reaches a button (not an option or a check
    // box, which are fields) or, passed on by the fields, the window. Only at the event loop's
    // level of the delivery: a box that the key's work opens is the user's own to answer.
    static bool acts(QObject* o, const QEvent* e);

private:
    QPointer<QWidget> m_into;
    int m_level;
    bool m_acted;
};

} // namespace gate

} // namespace fer::controls
