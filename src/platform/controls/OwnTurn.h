#pragma once
// Where the user's input goes: the rules, each with what it is for and the file it lives in
// (the details below; the state the turns share is InputGate.h's; the window system's input is
// reached through SystemInput.h alone).
//  1. A road's turn (OwnTurn) holds the program: its own windows take their input and timers,
//     every window paints; the input to the other windows is kept, in order, and their timers,
//     sockets, put-off calls and activations wait. So nothing else of the program runs while a
//     road waits for or holds the archives. [OwnTurn.cpp; the gate's filter, InputGate.cpp]
//  2. While no window of the turn shows, all that input is kept; once one shows, clicks to the
//     other windows are refused (as a modal window refuses them), keys are still kept. So
//     nothing typed is lost. [InputGate.cpp]
//  3. The wait's window (kKeepsTyping) takes Escape, its buttons' access keys and the mouse;
//     every other key is typing for the field the user was in. So only a deliberate act gives
//     a wait up, never Enter. [InputGate.cpp]
//  4. What was kept is delivered once the turn's release (setRelease: the program's
//     transactions over) and the action of the event loop it waits for (setInputRelease) are
//     over, each key to its window's focused field, each click to its widget or nowhere. So
//     kept input never lands in the middle of the work that held it, nor on what came to a
//     widget's place. [KeptInput.cpp]
//  5. At most kKeptBound presses are kept; past it they are refused with the beep. So a held
//     or stuck key cannot fill the program. [KeptInput.cpp]
//  6. Every hold ends by itself: a turn whose road has not run the program for 2 s (the program
//     back at or below the event loop it began in) has ended; a release that has not come, or
//     kept input its window would take that nothing delivers, is let go after 4 looks 200 ms
//     apart while the program runs its events (what waits on a delivery that never comes is
//     delivered then, as what is typed then would be). So the program never stops answering,
//     and loses nothing typed. [OwnTurn.cpp]
//  7. The window system's connection is never held back, nor an object marked kPassesTurns
//     (the session's end). So input and painting always flow, and a logout ends the program.
//     [InputGate.cpp]
//  8. A key the window system brings goes where routeKey says: a key made before a modal
//     window was seen (before it came on screen, or in the tenth of a second after) never acts
//     on it (a window of work takes it as typing, a question never); a key sent to a window
//     under a modal window the user had seen is that window's; a key sent to a window gone is
//     typing for the window that has the keyboard, or waits for the window below. So a key
//     acts only on what the user saw, and a key at a question on screen answers it.
//     [KeyRoute.cpp]
//  9. A key typed ahead of a question that would have answered it (its letters, Enter, Escape,
//     Space) is dropped with the beep once the question is over. So it never becomes an entry
//     in the window below. [marked in KeyRoute.cpp, dropped in KeptInput.cpp]
// 10. A click made before a modal window came up goes nowhere, and so does a kept click made
//     before a window came up that is still up (the window of a command, a dialog). So it
//     never presses the new window's buttons, nor opens a menu that the user did not see.
//     [KeyRoute.cpp; a kept click, KeptInput.cpp]
// 11. When input was made is its window-system stamp plus the smallest difference seen between
//     the program's clock and a key's stamp. So rules 8 and 10 judge by the moment the user
//     acted, not by when the program read it. [KeyRoute.cpp]
// OwnTurn::state() tells what holds the input now.
//
// The turn of a road that lets the program run while it waits for the archives or holds
// them: a statement's shown wait, a save that shows its progress and takes a cancel between
// its rows. During the turn the road's own windows take their events (the user's "Annulla",
// their timers) and every window paints; nothing else of the program starts:
//  - the user's input to the other windows (mouse, keys, shortcuts, menus, their close box)
//    is kept while no window of a turn is shown (the moments before a statement's wait shows
//    its window, a wait that ends unseen) and delivered once the turn is over, in the order
//    it came, as a busy program takes it: each key in the window it was typed in, to the
//    field that has the focus there by then (the cell's editor that a key before it opened);
//    each click (and turn of the wheel) to the widget it was made on, where that widget is by
//    then (taking the focus only then), or nowhere when the widget went, hides, is off or lies
//    under another: never to what came to its place meanwhile; the close box to its window.
//    Input kept for a window that another window of the program blocks meanwhile (a box, a
//    question) waits until that window takes input again, but for the keys, which a window of
//    work that the action opened (a table, a form) takes as the user's next typing in its
//    fields; a key that would act on that window (press one of its buttons, its default one
//    by Enter, or close it) waits with the keys after it for the window typed in, so that a
//    key typed before a window showed never acts on it. A window that went takes nothing.
//    Once a window of a turn is shown (the wait's own, a save that shows its rows) the clicks
//    and the rest of the input to the other windows are refused, as a modal window refuses
//    them, but the keys: they are kept as before. A window of the turn that keeps the typing
//    (kKeepsTyping: the wait's window) takes only Escape, its buttons' access keys and the
//    mouse: any other key typed at it, Enter and Space included, is the user's typing for the
//    field he was in as the turns began, kept with the rest. The pointer's moves over other
//    windows are never kept (the next one tells where it is). What is kept has a bound
//    (kKeptBound presses): past it, the input is refused with the desktop's beep;
//  - the timers of other objects fire once the turn is over (a timer that falls due
//    meanwhile stays due: a single shot fires then, once);
//  - a process that ends meanwhile, and whatever else another object's socket notifier
//    tells, is taken once the turn is over;
//  - a call put off with Later() runs once the turn is over;
//  - another window's activation and focus (what a window does when it is activated or an
//    editor loses the focus: reading its data, storing what was typed) are told once the
//    turn is over, as things then stand.
// An object whose property kPassesTurns is true (the notifier of the session's end) is heard
// during a turn too.
// The turn is over when the last of the turns under way has ended and the release (see
// setRelease) has let it go: the program's release waits for its transactions to end, so
// that nothing put off runs while the road still holds the archives.
//
// Only on the thread of a widget application; elsewhere a turn runs the events as they come.
// Nothing here throws.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace fer::controls {

// The property of an object that a turn never holds back (its socket's news are taken at once).
inline constexpr char kPassesTurns[] = "ferPassaTurni";
// The property of a window of a turn that only says what the road waits for: it keeps the
// keys typed at it for the window the user works in, but Escape and its access keys.
inline constexpr char kKeepsTyping[] = "ferTieneBattitura";
// How many presses (of a key or a button, turns of the wheel, shortcuts, closes) the kept input
// holds at most: far more than a wait's typing, a bound for a key held down or a stuck one.
inline constexpr int kKeptBound = 2000;

class OwnTurn {
public:
    // `own`: the road's windows (with their children) and any object of its own.
    explicit OwnTurn(const QList<QObject*>& own);
    ~OwnTurn();
    OwnTurn(const OwnTurn&) = delete;
    OwnTurn& operator=(const OwnTurn&) = delete;

    // Runs the program a moment, as the turn lets it.
    void run();
    // Whether a road's turn holds the program now (from its start until it is over).
    static bool held();
    // How the end of the turns is let go: `release` gets the work that lets go of what was
    // put off and runs it when the program may go on (by default at once).
    using Release = std::function<void(std::function<void()> letGo)>;
    static void setRelease(Release release);
    // How the input kept during the turns is let go: `release` gets the level of the event
    // loop whose actions the input waits for (the loop it is let go in; for keys that a
    // question kept from their window, the loop the question came up in, whose action asked
    // it) and the work that delivers it, and runs that work once the program may take it (by
    // default at once: at its next events).
    using InputRelease = std::function<void(int loopLevel, std::function<void()> deliver)>;
    static void setInputRelease(InputRelease release);
    // Whether input is kept for delivery.
    static bool inputKept();
    // Whether `o` is one of the own objects of a turn under way (or a child of one).
    static bool isOwn(const QObject* o);

    // Whether a window of a turn under way is shown (then the input to other windows but the
    // keys is refused).
    static bool windowShown();

    // What holds the program's input now.
    struct State {
        int turns = 0;              // turns under way
        bool releasing = false;     // the last one ended, its release not yet come
        int kept = 0;               // input kept for delivery
        int answers = 0;            // of it, keys typed ahead of a question that would have answered it
        bool deliveryAsked = false; // its delivery asked, not yet run
        int notifiersOff = 0;       // other objects' socket notifiers turned off by the turns
        int later = 0;              // calls put off until the turns are over
        bool clockSet = false;      // the window system's clock seen beside the program's
        qint64 clockOffsetMs = 0;
        bool bounded = false;       // the bound looks at what is held
        int beeps = 0;              // input refused or dropped with the desktop's beep, since the start
        bool holds() const { return turns || releasing || kept || notifiersOff || later; }
    };
    static State state();
    // How many times input was refused or dropped with the desktop's beep (State::beeps).
    static int beeps();

private:
    QList<QPointer<QObject>> m_own;
};

// From now on a key typed before a modal window of the program came up never acts on it:
//  - one that the window system sends to the window below, which the modal window blocks
//    (the desktop still sent the keys there), is not dropped; made once the user had seen the
//    modal window, it is that window's, and acts there;
//  - one that it sends to the modal window itself, stamped before the user can have seen it
//    (before it came on screen, or in the tenth of a second after), was typed at the window
//    below as well;
//  - one sent to a window that has gone since (a box that the key before it answered) goes
//    where Qt sends it, the window that has the keyboard now, as such a key; but when that is
//    the window below the one gone, a key that would act on it (Escape typed right behind the
//    answer) is the user's next key for it: it waits for it as below.
// A window of work (a table, a form) takes such keys as the user's next typing in its fields;
// one that would act on it (press a button of it, its default one by Enter, an access key, or
// close it) waits, with the keys after it, for the window below (or goes nowhere when that
// window is gone); for a question, a notice or a window of a turn they are kept until the
// window below takes input again and the action that showed it is over (a question asked in
// the middle of a command: they reach the window once the command has ended, never in the
// middle of its work), but for a key typed ahead of a question that would have answered it:
// dropped with the desktop's beep once the question is over. What waits for the window below
// goes there on the same terms. A key the window system sends to a window that went, while no
// window has the keyboard back yet, waits for the window below the one gone. A click
// made before a modal window came up goes nowhere.
// Called after the application's other filters of keys are installed: the turns' filter goes
// ahead of them.
void keepKeysTypedAhead();

// Where a key the window system brings goes, from what is known of it (the rules of
// keepKeysTypedAhead; KeyRoute.cpp gathers the facts and does what the way says).
struct KeyFacts {
    bool windowGone = false;   // sent to a window that has gone or hides (a box the key before answered)
    bool focusShown = false;   // then: a shown window has the keyboard now
    bool blocked = false;      // sent to a window that a modal window of the program blocks
    bool toModal = false;      // sent to the active modal window itself
    bool modalOwn = false;     // that modal window is a turn's (the wait's)
    bool seen = false;         // made once the modal window had been on screen a tenth of a second
    bool unseen = false;       // made before that (both known from the clocks; else neither)
    bool modalIsWork = false;  // the modal window is one of work (a table, a form), not a question
    bool keptForBelow = false; // input for the window below waits already
};
enum class KeyWay {
    AsSent,        // where the window system sent it
    ToModal,       // to the modal window, as typed at it: it acts there
    TypingInModal, // into the modal window's fields; what would act on it waits for the window below
    KeepForBelow,  // kept for the window below, after the action that showed the modal window
                   // (a key that would have answered a question is dropped then, with a beep)
    TypingInFocus, // into the fields of the window that has the keyboard now, never acting on it
                   // then (a key that would act on the window below the one gone waits for it)
};
KeyWay routeKey(const KeyFacts& facts);

// The window the user works in: the active one, or the modal one the program goes back to
// when a box has just closed and the desktop has not yet activated it again.
QWidget* workingWindow();

// Runs `fn` from the events of `context`'s thread once no road's turn holds the program
// (at the next events when none does); nothing when `context` is gone by then.
void Later(QObject* context, std::function<void()> fn);

} // namespace fer::controls
