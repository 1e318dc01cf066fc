// The user's input that comes while a road's turn holds the program and no window of the turn
// is shown (platform/controls/OwnTurn.h): kept, and delivered once the turn is over, in the
// order it came, as a busy program takes it, each click to the button it was made on or
// nowhere; input kept for a window that a question of the program blocks meanwhile waits
// until the window takes input again, keys that a window of work blocks go into its fields
// but never act on it. Once a window of the turn shows, the keys are still kept, those typed
// at the wait's own window included (but Escape and its access key). Keys the window system
// sends to a blocked window are not dropped either. What is kept has a bound.
#include "platform/controls/Desktop.h"
#include "platform/controls/OwnTurn.h"
#include "support/HeldKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
// The mouse reaches the window as the desktop's does, which sorts it out to its widgets.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fer::test {
namespace {

struct Window {
    Window() {
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(field = new QLineEdit(&w));
        lay->addWidget(button = new QPushButton(QStringLiteral("&Conferma"), &w));
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        field->setFocus();
        QCoreApplication::processEvents();
    }
    QWidget w;
    QLineEdit* field;
    QPushButton* button;
    int clicks = 0;
};

// The time a user takes to read a window that came up before he types at it (the program takes
// a key typed sooner as meant for what was there before).
constexpr int kReadMs = 150;

bool delivered() {
    return QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 30000);
}

// A dialog of work: a field and "Conferma", its default button, which counts its presses.
struct ConfirmDialog {
    explicit ConfirmDialog(QWidget* parent = nullptr) : d(parent) {
        auto* lay = new QVBoxLayout(&d);
        lay->addWidget(edit = new QLineEdit(&d));
        lay->addWidget(conferma = new QPushButton(QStringLiteral("Con&ferma"), &d));
        conferma->setDefault(true);
        QObject::connect(conferma, &QPushButton::clicked, [this] { ++confirmed; });
    }
    // Shown over its parent, active, the field focused.
    void open() {
        d.open();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        edit->setFocus();
    }
    QDialog d;
    QLineEdit* edit;
    QPushButton* conferma;
    int confirmed = 0;
};

// Counts the Escapes that reach a window.
class EscapeCount : public QObject {
public:
    EscapeCount(QWidget* w, int& count) : m_count(count) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++m_count;
        return false;
    }

private:
    int& m_count;
};

// Keys typed, a click on a button, more keys: nothing reaches the window during the turn;
// afterwards the keys reach the field, the click the button, and the keys after the click the
// button the click gave the focus to, as when a busy program takes them.
TEST(KeptInput, KeysAndClicksArriveAfterTheTurnInOrder) {
    Window win;
    {
        controls::OwnTurn turn({});
        QTest::keyClicks(win.field, QStringLiteral("12"));
        QTest::mouseClick(win.button, Qt::LeftButton);
        QTest::keyClick(win.field, Qt::Key_Space);
        turn.run();
        EXPECT_EQ(win.field->text(), QString());
        EXPECT_EQ(win.clicks, 0);
        EXPECT_TRUE(win.field->hasFocus());
    }
    ASSERT_TRUE(delivered());
    EXPECT_EQ(win.field->text(), QStringLiteral("12"));
    EXPECT_TRUE(win.button->hasFocus());
    // The space reached the button the click had focused: it clicked it once more.
    EXPECT_EQ(win.clicks, 2);
}

// Keys for a window that a modal window blocks: kept during a turn and delivered once it is
// over, or sent by the window system to the blocked window (typed there before the modal
// window came up). A question waits, and the keys go to the window typed at when it has gone,
// never into it; a window of work (a table, a form) that the action opened takes them, as the
// user's next typing.
TEST(KeptInput, KeysForABlockedWindowGoToAWindowOfWorkNeverToAQuestion) {
    controls::keepKeysTypedAhead();
    for (const bool duringTurn : {true, false})
        for (const bool question : {true, false}) {
            SCOPED_TRACE(testing::Message() << (duringTurn ? "kept during a turn, " : "sent to the blocked window, ")
                                            << (question ? "question" : "window of work"));
            Window win;
            if (duringTurn) {
                controls::OwnTurn turn({});
                QTest::keyClicks(win.field, QStringLiteral("34"));
            }
            std::unique_ptr<QDialog> box;
            QLineEdit* edit = nullptr;
            if (question) {
                box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Ferlano: Prova."),
                                                    QStringLiteral("Confermi le Modifiche?"),
                                                    QMessageBox::Yes | QMessageBox::No);
            } else {
                box = std::make_unique<QDialog>();
                edit = new QLineEdit(box.get());
                edit->setFocus();
            }
            box->setModal(true);
            QString whileBlocked;
            QTimer::singleShot(0, box.get(), [&] {
                if (!duringTurn) typeAtOnce(&win.w, {{Qt::Key_3, QStringLiteral("3")}, {Qt::Key_4, QStringLiteral("4")}});
                // What was put off with the turn runs meanwhile: the delivery finds the window
                // blocked.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                whileBlocked = win.field->text();
                if (box->isVisible()) box->done(7);
            });
            EXPECT_EQ(box->exec(), 7); // the keys answered nothing
            EXPECT_EQ(whileBlocked, QString());
            ASSERT_TRUE(delivered());
            EXPECT_EQ(win.field->text(), question ? QStringLiteral("34") : QString());
            if (edit) {
                EXPECT_EQ(edit->text(), QStringLiteral("34"));
            }
        }
}

// A window of the turn shown (a wait's window, modal): keys typed at another window are kept
// as before it showed, and delivered after the turn in order; a click there goes nowhere.
TEST(KeptInput, OnceAWindowOfTheTurnShowsKeysAreStillKeptClicksRefused) {
    Window win;
    QWidget own;
    own.setWindowModality(Qt::ApplicationModal);
    {
        controls::OwnTurn turn({&own});
        QTest::keyClicks(win.field, QStringLiteral("5"));
        own.show();
        QTest::keyClicks(win.field, QStringLiteral("6"));
        QTest::mouseClick(win.button, Qt::LeftButton);
        turn.run();
        own.hide();
    }
    ASSERT_TRUE(delivered());
    EXPECT_EQ(win.field->text(), QStringLiteral("56"));
    EXPECT_EQ(win.clicks, 0);
}

// The wait's window (a window of the turn that keeps the typing): Escape and its button's
// access key act on it, a click on its button too; every other key typed at it, Enter and
// Space included, reaches the field the user was in when the turn began, after the turn, in
// order after the keys typed before the window showed. A lone modifier goes nowhere.
TEST(KeptInput, AWaitsWindowTakesOnlyEscapeItsAccessKeyAndClicks) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    struct Case {
        const char* what;
        QVector<HeldKey> keys; // typed at the wait's window
        bool click;            // then "Annulla" clicked
        QString field;         // what the field holds afterwards
        int enters;            // the Enters the field took
        int escapes, annulla;  // what acted on the wait's window
    };
    const Case cases[] = {
        {"Enter, Space, digits, arrows",
         {{Qt::Key_Return, QStringLiteral("\r")},
          {Qt::Key_3, QStringLiteral("3")},
          {Qt::Key_Space, QStringLiteral(" ")},
          {Qt::Key_Left, {}},
          {Qt::Key_Left, {}},
          {Qt::Key_4, QStringLiteral("4")},
          {Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier}},
         false,
         QStringLiteral("943 "),
         2,
         0,
         0},
        {"Escape among digits",
         {{Qt::Key_1, QStringLiteral("1")},
          {Qt::Key_Escape, QStringLiteral("\x1b")},
          {Qt::Key_2, QStringLiteral("2")}},
         false,
         QStringLiteral("912"),
         0,
         1,
         0},
        {"the access key",
         {{Qt::Key_Alt, {}, Qt::AltModifier},
          {Qt::Key_A, QStringLiteral("a"), Qt::AltModifier},
          {Qt::Key_7, QStringLiteral("7")}},
         false,
         QStringLiteral("97"),
         0,
         0,
         1},
        {"a click on Annulla", {{Qt::Key_8, QStringLiteral("8")}}, true, QStringLiteral("98"), 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        int enters = 0;
        QObject::connect(win.field, &QLineEdit::returnPressed, [&] { ++enters; });
        QWidget wait;
        wait.setProperty(controls::kKeepsTyping, true);
        wait.setWindowModality(Qt::ApplicationModal);
        auto* annulla = new QPushButton(QStringLiteral("&Annulla"), &wait);
        annulla->setFocusPolicy(Qt::NoFocus);
        int annulled = 0;
        QObject::connect(annulla, &QPushButton::clicked, [&] { ++annulled; });
        int escapes = 0;
        EscapeCount count(&wait, escapes);
        {
            controls::OwnTurn turn({&wait});
            QTest::keyClicks(win.field, QStringLiteral("9")); // before the window showed
            wait.show();
            wait.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&wait));
            typeAtOnce(&wait, c.keys);
            if (c.click) QTest::mouseClick(annulla, Qt::LeftButton);
            turn.run();
            EXPECT_EQ(win.field->text(), QString()) << "delivered during the turn";
            wait.hide();
        }
        win.w.activateWindow();
        ASSERT_TRUE(delivered());
        EXPECT_EQ(win.field->text(), c.field);
        EXPECT_EQ(enters, c.enters);
        EXPECT_EQ(escapes, c.escapes);
        EXPECT_EQ(annulled, c.annulla);
    }
}

// A wait that begins as a box has just closed, before the desktop has given the window of
// work below it the keyboard again (no window active, no field focused): the keys typed at
// the wait's window reach that window's field afterwards.
TEST(KeptInput, AWaitAfterABoxKeepsTheTypingForTheWindowOfWork) {
    QDialog work;
    auto* field = new QLineEdit(&work);
    (new QVBoxLayout(&work))->addWidget(field);
    work.open();
    work.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work));
    field->setFocus();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QWidget wait;
    wait.setProperty(controls::kKeepsTyping, true);
    wait.setWindowModality(Qt::ApplicationModal);
    {
        controls::OwnTurn turn({&wait});
        wait.show();
        wait.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wait));
        typeAtOnce(&wait, {{Qt::Key_7, QStringLiteral("7")}, {Qt::Key_Return, QStringLiteral("\r")}});
        turn.run();
        wait.hide();
    }
    work.activateWindow();
    ASSERT_TRUE(delivered());
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    EXPECT_TRUE(work.isVisible());
}

// A key typed ahead of a dialog (kept during a turn, or sent by the window system to the
// window it blocks) goes into the dialog's field as typing, but never acts on the dialog:
// Enter on its default button, Space on its focused button, its buttons' access keys and
// Escape are refused there. The refused key, and the keys after it, wait for the window they
// were typed in and reach it once the dialog has gone.
TEST(KeptInput, AKeyTypedAheadNeverActsOnADialog) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    struct Case {
        const char* what;
        QVector<HeldKey> keys;
        bool buttonFocused; // the dialog shows with the focus on its button
        QString edit;       // what the dialog's field takes
        QString field;      // what reaches the window typed in afterwards
        int enters;         // the Enters the window's field took
    };
    const Case cases[] = {
        {"Enter",
         {{Qt::Key_3, QStringLiteral("3")},
          {Qt::Key_Return, QStringLiteral("\r")},
          {Qt::Key_4, QStringLiteral("4")}},
         false,
         QStringLiteral("3"),
         QStringLiteral("4"),
         1},
        {"an access key",
         {{Qt::Key_5, QStringLiteral("5")}, {Qt::Key_F, {}, Qt::AltModifier}},
         false,
         QStringLiteral("5"),
         QString(),
         0},
        {"Escape",
         {{Qt::Key_Escape, QStringLiteral("\x1b")}, {Qt::Key_6, QStringLiteral("6")}},
         false,
         QString(),
         QStringLiteral("6"),
         0},
        {"Space on the focused button",
         {{Qt::Key_Space, QStringLiteral(" ")}},
         true,
         QString(),
         QStringLiteral(" "),
         0},
    };
    for (const bool duringTurn : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (duringTurn ? "kept during a turn, " : "sent to the blocked window, ") << c.what);
            Window win;
            int enters = 0;
            QObject::connect(win.field, &QLineEdit::returnPressed, [&] { ++enters; });
            if (duringTurn) {
                controls::OwnTurn turn({});
                typeAtOnce(&win.w, c.keys);
            }
            ConfirmDialog confirm;
            QDialog& dialog = confirm.d;
            dialog.setModal(true);
            (c.buttonFocused ? static_cast<QWidget*>(confirm.conferma) : confirm.edit)->setFocus();
            QString whileOpen;
            bool openAfterKeys = false;
            QTimer::singleShot(0, &dialog, [&] {
                if (!duringTurn) typeAtOnce(&win.w, c.keys);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                whileOpen = confirm.edit->text();
                openAfterKeys = dialog.isVisible();
                if (dialog.isVisible()) dialog.done(7);
            });
            EXPECT_EQ(dialog.exec(), 7);
            EXPECT_TRUE(openAfterKeys);
            EXPECT_EQ(confirm.confirmed, 0);
            EXPECT_EQ(whileOpen, c.edit);
            ASSERT_TRUE(delivered());
            EXPECT_EQ(win.field->text(), c.field);
            EXPECT_EQ(enters, c.enters);
            EXPECT_EQ(win.clicks, 0);
        }
}

// Keys typed at a box that the key before them answered (the window system had them for the
// box, which has gone, or hides, by the time they are read) reach the dialog that came up
// since as typing in its field, but never act on it: Enter does not press its default button.
TEST(KeptInput, KeysTypedAtABoxThatWentNeverActOnTheDialogAfterIt) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "the box destroyed" : "the box hidden");
        Window win;
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Ferlano: Prova."),
                                    QStringLiteral("Sovrascrivo il file già esistente?"),
                                    QMessageBox::Yes | QMessageBox::No, &win.w);
        box->setDefaultButton(QMessageBox::Yes);
        box->open();
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        QTest::qWait(kReadMs);
        QPointer<QWindow> typedAt = box->windowHandle();
        typeAtOnce(box, {{Qt::Key_Return, QStringLiteral("\r")}});
        ASSERT_FALSE(box->isVisible());
        EXPECT_EQ(box->result(), int(QMessageBox::Yes));

        ConfirmDialog confirm(&win.w);
        confirm.open();
        // The keys typed right after the Enter that answered the box, read now.
        queueKeys(typedAt, {{Qt::Key_5, QStringLiteral("5")}, {Qt::Key_Return, QStringLiteral("\r")}});
        if (destroyed) delete box;
        QTest::qWait(50);
        EXPECT_TRUE(confirm.d.isVisible());
        EXPECT_EQ(confirm.confirmed, 0);
        EXPECT_EQ(confirm.edit->text(), QStringLiteral("5"));
        EXPECT_EQ(win.field->text(), QString());
        EXPECT_EQ(win.clicks, 0);
    }
}

// Keys typed at the window before a dialog came up (or in the moment after, before anyone can
// have read it), that the window system gives to the dialog (it had moved the keyboard there
// by the time they were read): they go into the dialog's field as typing, but the Enter never
// presses its default button: it reaches the window below once the dialog has gone. A click
// made before the dialog came up goes nowhere. Typed once the dialog has been read, the
// same Enter confirms it.
TEST(KeptInput, InputMadeBeforeADialogShowedNeverActsOnIt) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    Window win;
    int enters = 0;
    QObject::connect(win.field, &QLineEdit::returnPressed, [&] { ++enters; });
    typeAtOnce(&win.w, {{Qt::Key_1, QStringLiteral("1")}}); // the window system's clock, seen
    const unsigned long typed = windowSystemTime();
    QTest::qWait(20);
    ConfirmDialog confirm(&win.w);
    confirm.open();
    QWindow* dialog = confirm.d.windowHandle();
    queueKeys(dialog, {{Qt::Key_5, QStringLiteral("5")}, {Qt::Key_Return, QStringLiteral("\r")}}, typed);
    queueClick(dialog, confirm.conferma->mapTo(&confirm.d, confirm.conferma->rect().center()), typed);
    QTest::qWait(50);
    EXPECT_TRUE(confirm.d.isVisible());
    EXPECT_EQ(confirm.confirmed, 0);
    EXPECT_EQ(confirm.edit->text(), QStringLiteral("5"));
    // Typed once the user has the dialog before him, the same Enter confirms it.
    QTest::qWait(kReadMs);
    queueKeys(dialog, {{Qt::Key_Return, QStringLiteral("\r")}});
    QTest::qWait(50);
    EXPECT_EQ(confirm.confirmed, 1);
    confirm.d.done(0);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(win.field->text(), QStringLiteral("1"));
}

// A click kept during a turn goes to the button it was made on, wherever that button is by
// the time it is delivered, or nowhere: never to the button that came to its place meanwhile.
TEST(KeptInput, AKeptClickGoesToItsButtonOrNowhere) {
    struct Case {
        const char* what;
        std::function<void(QPushButton* salva, QPushButton* elimina)> meanwhile;
        int salva, elimina;
    };
    const Case cases[] = {
        {"left in place", [](QPushButton*, QPushButton*) {}, 1, 0},
        {"the two buttons swapped",
         [](QPushButton* s, QPushButton* e) {
             const QRect r = s->geometry();
             s->setGeometry(e->geometry());
             e->setGeometry(r);
         },
         1, 0},
        {"hidden, the other in its place",
         [](QPushButton* s, QPushButton* e) {
             e->setGeometry(s->geometry());
             s->hide();
         },
         0, 0},
        {"turned off", [](QPushButton* s, QPushButton*) { s->setEnabled(false); }, 0, 0},
        {"under the other",
         [](QPushButton* s, QPushButton* e) {
             e->setGeometry(s->geometry());
             e->raise();
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget w;
        w.resize(300, 200);
        auto* salva = new QPushButton(QStringLiteral("&Salva"), &w);
        auto* elimina = new QPushButton(QStringLiteral("&Elimina"), &w);
        salva->setGeometry(10, 10, 100, 30);
        elimina->setGeometry(10, 100, 100, 30);
        int saved = 0, deleted = 0;
        QObject::connect(salva, &QPushButton::clicked, [&] { ++saved; });
        QObject::connect(elimina, &QPushButton::clicked, [&] { ++deleted; });
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        {
            controls::OwnTurn turn({});
            QTest::mouseClick(salva, Qt::LeftButton);
            turn.run();
            c.meanwhile(salva, elimina);
        }
        ASSERT_TRUE(delivered());
        EXPECT_EQ(saved, c.salva);
        EXPECT_EQ(deleted, c.elimina);
    }
}

// A click kept during a turn in which a window came up (the window of the command the user
// chose, a dialog) goes nowhere: it was made at what the screen showed before. A click on a
// menu's title made while a command opens its window never opens that menu afterwards; made
// while nothing comes up, it opens it once the turn is over, as a busy program takes it.
TEST(KeptInput, AClickMadeBeforeAWindowCameUpGoesNowhere) {
    enum class Comes { Nothing, AWindowOfTheArea, ADialog };
    for (const Comes comes : {Comes::Nothing, Comes::AWindowOfTheArea, Comes::ADialog}) {
        SCOPED_TRACE(int(comes));
        QMainWindow main;
        QMenu* menu = main.menuBar()->addMenu(QStringLiteral("&Bilancio CEE"));
        menu->addAction(QStringLiteral("&Prospetto"));
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(500, 400);
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        QWidget dialog(&main, Qt::Dialog);
        {
            controls::OwnTurn turn({});
            QTest::mouseClick(main.menuBar(), Qt::LeftButton, {},
                              main.menuBar()->actionGeometry(menu->menuAction()).center());
            turn.run();
            if (comes == Comes::AWindowOfTheArea) area->addSubWindow(new QWidget)->show();
            if (comes == Comes::ADialog) dialog.show();
            turn.run();
        }
        ASSERT_TRUE(delivered());
        QTest::qWait(50);
        EXPECT_EQ(menu->isVisible(), comes == Comes::Nothing);
        menu->close();
    }
}

// The input kept has a bound: the presses past it are refused (with their releases), those
// before it are delivered.
TEST(KeptInput, TheKeptInputHasABound) {
    Window win;
    win.field->setMaxLength(3 * controls::kKeptBound);
    {
        controls::OwnTurn turn({});
        QTest::keyClicks(win.field, QString(controls::kKeptBound + 25, u'1'));
        turn.run();
    }
    ASSERT_TRUE(delivered());
    EXPECT_EQ(win.field->text().size(), controls::kKeptBound);
}

} // namespace
} // namespace fer::test
