#pragma once
// The window of a statement that waits (platform/db/LockWait.h): over every other window of the
// program, application-modal, so that the user's input reaches no other window (and through
// it the archives) while the statement waits; it says what is awaited ("Attendi per favore
// ...", the sentence the statement gives, said anew when the server tells what it waits for,
// the animated picture of the wait window) and offers "&Annulla", which gives the wait up
// (also Esc, its access key and the window's close box; never Enter or Space). Any other key
// typed at it is the user's typing for the window he works in: kept, and delivered there
// after the wait with the keys typed before the window showed. Once the wait is to end the
// window stays, saying what is being done (the statement stopped, the archive asked what it
// holds), "&Annulla" off, until the statement has ended: then the one box of the outcome
// follows. Meanwhile every
// window keeps painting and nothing else of the program starts: the wait is the road's turn
// (platform/controls/OwnTurn.h), its window the road's own. A statement that ends without a
// window (its road's waits had ended, a link that broke) takes the same turn, unseen, and so
// do the moments of a wait before its window shows. What the turns put off goes on once the
// program holds no transaction (db::Connection::whenNoTransactionHere); the user's input
// that they kept (what he typed before the window showed, or while none did) once, besides,
// the action that waited is over (db::Road::whenNoneIn), in the window he typed it in; so do
// the keys typed ahead of a question that a command asks: once that command is over.
//
// The program and the test programs install it once at their start. Without a widget
// application, or on another thread than the program's own, nothing is shown and the
// statement just waits. Nothing here throws.
//
// It is no dialog with a loop of its own: the statement's wait runs the program, and the
// window only takes the answer.
#include <QWidget>

class QLabel;
class QMovie;

namespace fer {

// Installs the window as the database layer's wait handler, and lets what a road's turn put
// off go on once the program holds no transaction.
void InstallLockWaitWindow();

class LockWaitWindow : public QWidget {
    Q_OBJECT
public:
    explicit LockWaitWindow(const QString& awaited);
    bool givenUp() const { return m_givenUp; }
    QLabel* lblAttesa() const { return m_awaited; }
    // "&Annulla" (a click or its access key), Esc and the close box.
    void giveUp() { m_givenUp = true; }
    // The wait is ending (given up, or too long): `text` says what is being done meanwhile, and
    // nothing more is asked of the user.
    void ending(const QString& text);
    QLabel* lblHelp() const { return m_help; }
    // What is awaited changes nothing in the archives (the opening of a connection): the help
    // says that Annulla leaves them as they are.
    void changesNothing();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* m_awaited;
    QLabel* m_help = nullptr;
    QMovie* m_movie;
    bool m_givenUp = false;
};

} // namespace fer
