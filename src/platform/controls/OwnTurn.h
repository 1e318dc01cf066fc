#pragma once
// The turn of a road that lets the program run while it waits for the archives or holds
// them: a statement's shown wait, a save that shows its progress and takes a cancel between
// its rows. During the turn the road's own windows take their events (the user's "Annulla",
// their timers) and every window paints; nothing else of the program starts:
//  - the user's input to the other windows (mouse, keys, shortcuts, menus, their close box)
//    is kept while no window of a turn is shown (the moments before a statement's wait shows
//    its window, a wait that ends unseen) and delivered once the turn is over, in the order
//    it came, as a busy program takes it: each key in the window it was typed in, to the
//    field that has the focus there by then (the cell's editor that a key before it opened);
//    each click (and turn of the wheel) to the window it was made in, where the pointer was,
//    the widget there then taking it (and the focus, only then); the close box to its window.
//    Input kept for a window that another window of the program blocks meanwhile (a box, a
//    question) waits until that window takes input again, but for the keys, which a window of
//    work that the action opened (a table, a form) takes as the user's next typing; a window
//    that went takes nothing.
//    Once a window of a turn is shown (the wait's own, a save that shows its rows) the input
//    to the other windows is refused, as a modal window refuses it; what was kept before stays
//    kept, so that a key typed before the wait's window showed never acts on it. The pointer's
//    moves over other windows are never kept (the next one tells where it is);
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

namespace fer::controls {

// The property of an object that a turn never holds back (its socket's news are taken at once).
inline constexpr char kPassesTurns[] = "ferPassaTurni";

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
    // How the input kept during the turns is let go: `release` gets the work that delivers it
    // and runs it once the program may take it (by default at once: at its next events).
    static void setInputRelease(Release release);
    // Whether input is kept for delivery.
    static bool inputKept();
    // Whether `o` is one of the own objects of a turn under way (or a child of one).
    static bool isOwn(const QObject* o);

    // Whether a window of a turn under way is shown (then the input to other windows is refused).
    static bool windowShown();

private:
    QList<QPointer<QObject>> m_own;
};

// From now on a key that the window system sends to a window that a modal window of the
// program blocks (typed before that window came up, while the desktop still sent the keys to
// the window typed at) is not dropped: a window of work (a table, a form) takes it as the
// user's next typing; for a question or a notice it is kept until the window typed at takes
// input again. A window of a turn refuses it.
void keepKeysTypedAhead();

// Runs `fn` from the events of `context`'s thread once no road's turn holds the program
// (at the next events when none does); nothing when `context` is gone by then.
void Later(QObject* context, std::function<void()> fn);

} // namespace fer::controls
