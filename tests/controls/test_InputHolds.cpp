// Where the user's input goes, and that whatever holds it back lets go
// (platform/controls/OwnTurn.h): the way of a key the window system brings, rule by rule;
// every hold that nothing would end (a key kept after its window was unblocked, a release
// or a delivery that never comes, a turn that outlived its road) ends within its bound, the
// program answering the next key; a key made once a question was on screen answers it
// wherever the window system sent it; a key typed ahead of a question that would have
// answered it never reaches the window below.
#include "platform/controls/Desktop.h"
#include "platform/controls/OwnTurn.h"
#include "support/HeldKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fer::test {
namespace {

using controls::KeyFacts;
using controls::KeyWay;
using controls::OwnTurn;

struct Window {
    Window() {
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(field = new QLineEdit(&w));
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        field->setFocus();
        QCoreApplication::processEvents();
    }
    QWidget w;
    QLineEdit* field;
};

// How long a test waits at most for what the program does by itself (far beyond the bound).
constexpr int kPatienceMs = 20000;
// The time a user takes to read a window that came up before he types at it.
constexpr int kReadMs = 150;

HeldKey digit(char c) { return {Qt::Key(Qt::Key_0 + (c - '0')), QString(QChar(c))}; }

// A question over `parent` with the program's buttons "&Sì" and "&No".
struct Question {
    Question(const QString& text, QWidget* parent)
        : box(QMessageBox::Question, QStringLiteral("Ferlano: Prova."), text, QMessageBox::NoButton, parent) {
        yes = box.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    }
    QMessageBox box;
    QAbstractButton* yes;
    QAbstractButton* no;
};
const QString kRiporto = QStringLiteral("Si desidera il riporto sul Bilancio CEE?");

TEST(InputHolds, TheWayOfAKeyTheWindowSystemBrings) {
    struct Case {
        const char* what;
        KeyFacts facts;
        KeyWay way;
    };
    const auto facts = [](auto set) {
        KeyFacts f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"to the window it was typed at", {}, KeyWay::AsSent},
        {"to a box gone, another window has the keyboard",
         facts([](KeyFacts& f) { f.windowGone = f.focusShown = true; }), KeyWay::TypingInFocus},
        {"to a box gone, no window has the keyboard yet", facts([](KeyFacts& f) { f.windowGone = true; }),
         KeyWay::KeepForBelow},
        {"to a window under a question seen", facts([](KeyFacts& f) { f.blocked = f.seen = true; }),
         KeyWay::ToModal},
        {"to a window under a window of work seen",
         facts([](KeyFacts& f) { f.blocked = f.seen = f.modalIsWork = true; }), KeyWay::ToModal},
        {"to a window under the wait's window", facts([](KeyFacts& f) { f.blocked = f.seen = f.modalOwn = true; }),
         KeyWay::KeepForBelow},
        {"to a window under a question not yet seen", facts([](KeyFacts& f) { f.blocked = f.unseen = true; }),
         KeyWay::KeepForBelow},
        {"to a window under a question, the clocks not known", facts([](KeyFacts& f) { f.blocked = true; }),
         KeyWay::KeepForBelow},
        {"to a window under a window of work not yet seen",
         facts([](KeyFacts& f) { f.blocked = f.unseen = f.modalIsWork = true; }), KeyWay::TypingInModal},
        {"to a window under a window of work, keys for it waiting",
         facts([](KeyFacts& f) { f.blocked = f.modalIsWork = f.keptForBelow = true; }), KeyWay::KeepForBelow},
        {"to a question before it was seen", facts([](KeyFacts& f) { f.toModal = f.unseen = true; }),
         KeyWay::KeepForBelow},
        {"to a question seen", facts([](KeyFacts& f) { f.toModal = f.seen = true; }), KeyWay::AsSent},
        {"to a question, the clocks not known", facts([](KeyFacts& f) { f.toModal = true; }), KeyWay::AsSent},
        {"to a window of work before it was seen",
         facts([](KeyFacts& f) { f.toModal = f.unseen = f.modalIsWork = true; }), KeyWay::TypingInModal},
        {"to the wait's window as it came up", facts([](KeyFacts& f) { f.toModal = f.unseen = f.modalOwn = true; }),
         KeyWay::AsSent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controls::routeKey(c.facts), c.way) << c.what;
}

// Holds that nothing ends as the program stands: each lets go within its bound by itself, the
// input kept is delivered (when what its delivery waits for never comes, once the bound is
// past: never dropped), and the next key typed reaches the field at once, behind it.
TEST(InputHolds, WhateverHoldsTheInputLetsGoWithinItsBound) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    struct Case {
        const char* what;
        std::function<void(Window&)> hold; // leaves the input held, a key typed meanwhile
        QString field;                     // what the field holds, once "2" is typed after
        bool beep;                         // what was kept dropped with a beep
    };
    std::unique_ptr<OwnTurn> leaked;
    const Case cases[] = {
        {"a key read after its box went, no window with the keyboard",
         [](Window& win) {
             // Hidden, not yet gone.
             auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Ferlano: Prova."),
                                         QStringLiteral("Si desidera il riporto sul Bilancio CEE?"),
                                         QMessageBox::Yes | QMessageBox::No, &win.w);
             box->open();
             box->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(box));
             QTest::qWait(kReadMs);
             const QPointer<QWindow> typedAt = box->windowHandle();
             // Answered: the window below takes input again before the key behind the
             // answer is read (a letter of the box's, typed for the window below), the
             // window system not yet having given it the keyboard.
             box->done(QMessageBox::No);
             windowSystemActivates(nullptr);
             queueKeys(typedAt, {{Qt::Key_N, QStringLiteral("n")}});
             QCoreApplication::processEvents();
             win.w.activateWindow();
         },
         QStringLiteral("n2"), false},
        {"the release of the turns never comes",
         [](Window& win) {
             OwnTurn::setRelease([](const std::function<void()>&) {});
             {
                 OwnTurn turn({});
                 QTest::keyClicks(win.field, QStringLiteral("1"));
             }
             OwnTurn::setRelease(nullptr);
         },
         QStringLiteral("12"), false},
        {"the delivery of the input kept never comes",
         [](Window& win) {
             OwnTurn::setInputRelease([](int, const std::function<void()>&) {});
             {
                 OwnTurn turn({});
                 QTest::keyClicks(win.field, QStringLiteral("1"));
             }
             OwnTurn::setInputRelease(nullptr);
         },
         QStringLiteral("12"), false},
        {"a turn outlives its road",
         [&leaked](Window& win) {
             leaked = std::make_unique<OwnTurn>(QList<QObject*>{});
             QTest::keyClicks(win.field, QStringLiteral("1"));
         },
         QStringLiteral("12"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        const int beeps = OwnTurn::beeps();
        c.hold(win);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_TRUE(OwnTurn::state().holds()) << "nothing held: the case shows no hold";
        EXPECT_EQ(win.field->text(), QString());
        // Let go within the bound, by itself.
        EXPECT_TRUE(QTest::qWaitFor([] { return !OwnTurn::state().holds(); }, kPatienceMs));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win.w));
        win.field->setFocus();
        typeAtOnce(&win.w, {digit('2')});
        EXPECT_EQ(win.field->text(), c.field);
        EXPECT_EQ(OwnTurn::beeps() - beeps, c.beep ? 1 : 0);
        EXPECT_FALSE(OwnTurn::state().holds());
        leaked.reset();
    }
}

// A question over the window typed at: a key the window system brings to the window below
// (the desktop had not moved the keyboard) made once the question was on screen answers it;
// one made before it showed, that would have answered it, reaches nothing once the question
// is answered by a click (a beep says so), and the digits typed with it reach the field.
TEST(InputHolds, AKeyAtAQuestionSeenAnswersItOneTypedAheadNeverReachesTheWindowBelow) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    struct Case {
        const char* what;
        bool ahead;     // typed before the question showed, else once it was read
        HeldKey key;
        int answer;     // what answered the question
        QString field;  // what the field holds afterwards
        int beeps;
    };
    const Case cases[] = {
        {"its letter, once read", false, {Qt::Key_S, QStringLiteral("s")}, QMessageBox::Yes, QString(), 0},
        {"Enter, once read", false, {Qt::Key_Return, QStringLiteral("\r")}, QMessageBox::Yes, QString(), 0},
        {"its letter, typed ahead", true, {Qt::Key_S, QStringLiteral("s")}, QMessageBox::No, QStringLiteral("7"), 1},
        {"Enter, typed ahead", true, {Qt::Key_Return, QStringLiteral("\r")}, QMessageBox::No, QStringLiteral("7"), 1},
        {"a digit, typed ahead", true, digit('5'), QMessageBox::No, QStringLiteral("57"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        const int beeps = OwnTurn::beeps();
        int enters = 0;
        QObject::connect(win.field, &QLineEdit::returnPressed, [&] { ++enters; });
        typeAtOnce(&win.w, {{Qt::Key_Shift, {}}}); // the window system's clock, seen
        win.field->clear();
        const unsigned long before = windowSystemTime();
        QTest::qWait(20);
        Question question(kRiporto, &win.w);
        QMessageBox& box = question.box;
        QAbstractButton* no = question.no;
        box.setDefaultButton(qobject_cast<QPushButton*>(question.yes));
        int answered = -1;
        QObject::connect(&box, &QMessageBox::buttonClicked,
                         [&](QAbstractButton* b) { answered = b == no ? QMessageBox::No : QMessageBox::Yes; });
        box.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        if (c.ahead) {
            // Typed at the window below before the question showed, read now.
            queueKeys(win.w.windowHandle(), {c.key, digit('7')}, before);
            QTest::qWait(50);
            EXPECT_TRUE(box.isVisible());
            EXPECT_EQ(win.field->text(), QString());
            no->click();
        } else {
            QTest::qWait(kReadMs);
            // The desktop had left the keyboard with the window below.
            queueKeys(win.w.windowHandle(), {c.key});
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, kPatienceMs));
        EXPECT_EQ(answered, c.answer);
        EXPECT_TRUE(QTest::qWaitFor([] { return !OwnTurn::state().holds(); }, kPatienceMs));
        QTest::qWait(50);
        EXPECT_EQ(win.field->text(), c.field);
        EXPECT_EQ(enters, 0);
        EXPECT_EQ(OwnTurn::beeps() - beeps, c.beeps);
    }
}

// A key typed ahead of a question and let go once the question was on screen: its press
// reaches nothing, its release went to the question; the same key pressed and let go later,
// while a turn holds the program, acts whole once the turn is over (a Space ticks the option).
TEST(InputHolds, TheReleaseOfAKeyTypedAheadOfAQuestionIsNeverTakenForALaterOne) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    Window win;
    auto* option = new QCheckBox(QStringLiteral("Opzione"), &win.w);
    win.w.layout()->addWidget(option);
    option->show();
    typeAtOnce(&win.w, {{Qt::Key_Shift, {}}}); // the window system's clock, seen
    const int beeps = OwnTurn::beeps();
    const unsigned long before = windowSystemTime();
    QTest::qWait(20);
    Question question(kRiporto, &win.w);
    QMessageBox& box = question.box;
    QAbstractButton* no = question.no;
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    queueKey(win.w.windowHandle(), QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), before);
    readQueued();
    QTest::qWait(kReadMs);
    queueKey(win.w.windowHandle(), QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    readQueued();
    EXPECT_TRUE(box.isVisible());
    no->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !OwnTurn::state().holds(); }, kPatienceMs));
    EXPECT_EQ(OwnTurn::beeps() - beeps, 1);
    option->setFocus();
    {
        OwnTurn turn({});
        queueKeys(win.w.windowHandle(), {{Qt::Key_Space, QStringLiteral(" ")}});
        readQueued();
        turn.run();
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !OwnTurn::state().holds(); }, kPatienceMs));
    QTest::qWait(50);
    EXPECT_TRUE(option->isChecked());
}

// A question asked once a turn has ended but before its release (the road's work not yet
// over): the user answers it with its letter at once; the release still waits, and comes.
TEST(InputHolds, AQuestionAskedBeforeTheTurnsReleaseTakesItsKeys) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    Window win;
    std::function<void()> letGo;
    OwnTurn::setRelease([&letGo](std::function<void()> go) { letGo = std::move(go); });
    { OwnTurn turn({}); }
    OwnTurn::setRelease(nullptr);
    ASSERT_TRUE(OwnTurn::held());
    Question question(QStringLiteral("Sei sicuro di voler cancellare il documento esistente (Word)?"), &win.w);
    QMessageBox& box = question.box;
    QAbstractButton* yes = question.yes;
    QAbstractButton* answer = nullptr;
    QObject::connect(&box, &QMessageBox::buttonClicked, [&](QAbstractButton* b) { answer = b; });
    box.open();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QTest::qWait(kReadMs);
    typeAtOnce(&box, {{Qt::Key_S, QStringLiteral("s")}});
    EXPECT_EQ(answer, yes);
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(OwnTurn::held()) << "the release came before the road's work was over";
    ASSERT_TRUE(letGo);
    letGo();
    EXPECT_TRUE(QTest::qWaitFor([] { return !OwnTurn::state().holds(); }, kPatienceMs));
}

// A key typed right behind the answer to a question, at the question's window, is the user's
// next key for the window below: read once the question is gone, whether the desktop has given
// that window the keyboard back or not yet, at once or while a turn that the answer's work
// began holds the program, it reaches that window (once the turn is over) and acts there
// (Escape closes it).
TEST(InputHolds, AKeyTypedBehindTheAnswerActsOnTheWindowBelowOnceTheTurnIsOver) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    struct Case {
        const char* what;
        bool keyboardBack; // the desktop gave the window below the keyboard before the key was read
        bool turn;         // read while a turn holds the program
        HeldKey key;
        bool closes;       // the window below closed by it
        QString field;     // what its field holds afterwards
    };
    const Case cases[] = {
        {"Escape, the keyboard back, in a turn", true, true, {Qt::Key_Escape, QStringLiteral("\x1b")}, true, {}},
        {"Escape, no window with the keyboard, in a turn", false, true, {Qt::Key_Escape, QStringLiteral("\x1b")},
         true, {}},
        {"Escape, the keyboard back, at once", true, false, {Qt::Key_Escape, QStringLiteral("\x1b")}, true, {}},
        {"Escape, no window with the keyboard, at once", false, false, {Qt::Key_Escape, QStringLiteral("\x1b")},
         true, {}},
        {"a digit, the keyboard back, in a turn", true, true, digit('4'), false, QStringLiteral("4")},
        {"a digit, no window with the keyboard, at once", false, false, digit('4'), false, QStringLiteral("4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog below;
        auto* lay = new QVBoxLayout(&below);
        QLineEdit* field = new QLineEdit(&below);
        lay->addWidget(field);
        below.show();
        below.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&below));
        field->setFocus();
        QMessageBox box(QMessageBox::Question, QStringLiteral("Ferlano: Prova."),
                        QStringLiteral("Si desidera il riporto sul Bilancio CEE?"), QMessageBox::Yes | QMessageBox::No,
                        &below);
        box.open();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        QTest::qWait(kReadMs);
        const QPointer<QWindow> typedAt = box.windowHandle();
        // Answered; the key behind the answer, typed at the question, read once it is gone
        // (at once, or while the answer's work holds the program).
        box.done(QMessageBox::No);
        windowSystemActivates(c.keyboardBack ? below.windowHandle() : nullptr);
        if (c.turn) {
            OwnTurn turn({});
            queueKeys(typedAt, {c.key});
            turn.run();
            readQueued();
            turn.run();
            EXPECT_TRUE(below.isVisible()) << "acted in the middle of the work";
        } else {
            queueKeys(typedAt, {c.key});
            readQueued();
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return !OwnTurn::state().holds(); }, kPatienceMs));
        QTest::qWait(50);
        EXPECT_EQ(below.isVisible(), !c.closes);
        EXPECT_EQ(field->text(), c.field);
    }
}

} // namespace
} // namespace fer::test
