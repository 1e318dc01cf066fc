// Keys typed in the notes tables window while one of its statements waits for the archive (a
// table of the section opened with the bar, "Salva"), another connection holding what the
// statement wants. While the wait shows no window the keys are kept, and once the command is
// over they reach the window in order, to the field that has the focus there: the grid ends as
// it ends when the same keys are typed after the command (its current row moved, the digits in
// the cell, the editor closed by Enter). Once the wait's window shows, the keys typed at the
// grid, or at the wait's window itself, are kept the same way; neither they nor a key typed
// before it showed (an Enter meant for the cell) act on it: the wait goes on until the archive
// answers, and the keys reach the cell afterwards. Escape, or a click on "Annulla", gives the
// wait up.
#include "NotesDocsFixture.h"

#include "common/LockWaitWindow.h"
#include "common/grdComm.h"
#include "navbar/ctlVarco.h"
#include "notes_compute/Register.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "support/HeldKeys.h"
#include "support/WaitWindowProbe.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

namespace fer::test {
namespace {

// Runs `type` once, in the first moment of a statement's wait in which the program keeps the
// user's input and shows no window (the wait's unseen turn), then `meanwhile` at each moment
// of it. With `noWindow` the waits show none at all: a slow machine cannot then make the
// window show before the keys are typed, and the input is kept as in the moments before it
// does.
class WhileUnseen {
public:
    WhileUnseen(std::function<void()> type, std::function<void()> meanwhile, bool noWindow)
        : m_type(std::move(type)), m_meanwhile(std::move(meanwhile)) {
        m_quiet = db::setQuietHandler([this]() -> std::unique_ptr<db::WaitShown> {
            return std::make_unique<Turn>(*this, m_quiet ? m_quiet() : nullptr);
        });
        if (noWindow) {
            m_shown = db::setWaitHandler([](const QString&) { return std::unique_ptr<db::WaitShown>(); });
            m_restoreShown = true;
        }
    }
    ~WhileUnseen() {
        db::setQuietHandler(m_quiet);
        if (m_restoreShown) db::setWaitHandler(m_shown);
    }
    bool typed = false;
    bool shownMeanwhile = false; // a window of the program was shown when the keys were typed

private:
    struct Turn : db::WaitShown {
        Turn(WhileUnseen& w, std::unique_ptr<db::WaitShown> inner) : m_w(w), m_inner(std::move(inner)) {}
        bool goOn() override { return m_inner ? m_inner->goOn() : true; }
        void meanwhile() override {
            if (m_inner) m_inner->meanwhile();
            if (!m_w.typed) {
                m_w.typed = true;
                m_w.shownMeanwhile = controls::OwnTurn::windowShown();
                m_w.m_type();
            }
            if (m_w.m_meanwhile) m_w.m_meanwhile();
        }
        WhileUnseen& m_w;
        std::unique_ptr<db::WaitShown> m_inner;
    };
    std::function<void()> m_type, m_meanwhile;
    db::QuietHandler m_quiet;
    db::WaitHandler m_shown;
    bool m_restoreShown = false;
};

// What the window shows: the grid's cells, its current cell, the editor open or not.
QStringList shown(frmQuad* w) {
    QStringList out;
    for (int r = 0; r < w->GRDNota->Rows(); ++r)
        for (int c = 0; c < w->GRDNota->Cols(); ++c) out << w->GRDNota->TextMatrix(r, c);
    out << QStringLiteral("cella %1 %2").arg(w->GRDNota->Row()).arg(w->GRDNota->Col());
    bool editing = false;
    for (QWidget* e : w->txtNota) editing = editing || e->isVisible();
    out << (editing ? QStringLiteral("editor aperto") : QStringLiteral("editor chiuso"));
    return out;
}

// Types `keys` as the user does: each where the focus is in the window.
void typeIn(frmQuad* w, const QList<Qt::Key>& keys) {
    for (Qt::Key k : keys) {
        QWidget* at = w->focusWidget() ? w->focusWidget() : w->GRDNota;
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            QTest::keyClicks(at, QString(QChar(u'0' + (k - Qt::Key_0))));
        else
            QTest::keyClick(at, k);
    }
}

// The commands that wait: the next table of the section (its rows read), and "Salva".
enum class Command { NextTable, Save };

class TypedDuringWait : public NotesDocsTest {
protected:
    void SetUp() override {
        NotesDocsTest::SetUp();
        RegisterNotesTables();
    }
    // Section 3 of the sample's 2004 opened from the workbench; `steps` runs on its window with
    // the first table shown, the grid focused on the acquisitions' amount (row 6), then the
    // window closes without saving what was typed.
    void inSection3(const std::function<void(frmQuad*)>& steps) {
        nota->clsGrid->setRow(3);
        nota->clsGrid->setCol(1);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* w = qobject_cast<frmQuad*>(d);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->editor->lista().size(), 8);
            w->activateWindow();
            w->GRDNota->setFocus();
            w->clsGrid->setRow(6);
            w->clsGrid->setCol(3);
            QCoreApplication::processEvents();
            steps(w);
            if (w->isVisible()) w->done(0);
        });
        nota->cmdMPro->click();
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmQuad")});
    }
    void run(frmQuad* w, Command c) {
        if (c == Command::NextTable)
            w->barPros->button(2)->click();
        else
            w->cmdSave->click();
    }
    // Another connection holds what the command's statement wants: on a file the company
    // archive's write lock, on the server the notes tables.
    std::unique_ptr<db::Connection> hold() {
        std::unique_ptr<db::Connection> h = companyDb(QStringLiteral("001"));
        h->setAnotherStation(true);
        h->beginTrans();
        if (GetParam() == Backend::PostgreSQL)
            h->execute(QStringLiteral("LOCK TABLE notaimp IN ACCESS EXCLUSIVE MODE"));
        else
            h->execute(QStringLiteral("UPDATE parditta SET codval = codval"));
        return h;
    }
    void openYear() {
        openSampleYear("N");
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            PromptReply p;
            p.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
            return p;
        };
        MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
        nota = MainForm()->findChild<frmNota*>();
        ASSERT_NE(nota, nullptr);
    }
    // Whether the keys kept during the command have all been delivered.
    static bool delivered() {
        return QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 60000);
    }
    frmNota* nota = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Archivi, TypedDuringWait, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// An amount typed into the acquisitions of the year (the cell current as the command ends),
// Enter, then Downs.
const QList<Qt::Key> kKeys{Qt::Key_7, Qt::Key_3, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down};

TEST_P(TypedDuringWait, KeysTypedWhileNoWindowShowsArriveAfterwardsInOrder) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    // On a file a read never waits for another connection's writes.
    const QList<Command> commands = GetParam() == Backend::PostgreSQL ? QList<Command>{Command::NextTable, Command::Save}
                                                                     : QList<Command>{Command::Save};
    for (Command c : commands) {
        SCOPED_TRACE(c == Command::NextTable ? "next table" : "Salva");
        // The keys typed once the command is over.
        QStringList after;
        inSection3([&](frmQuad* w) {
            run(w, c);
            typeIn(w, kKeys);
            after = shown(w);
        });
        ASSERT_FALSE(HasFatalFailure());
        // The digits reached a cell through its editor, which Enter closed.
        EXPECT_TRUE(after.contains(QStringLiteral("73"))) << after.join(u'|').toStdString();
        EXPECT_EQ(after.last(), QStringLiteral("editor chiuso"));

        // The same keys typed while the command waits, no window shown.
        QStringList during;
        inSection3([&](frmQuad* w) {
            std::unique_ptr<db::Connection> holder = hold();
            WhileUnseen typing(
                [&] {
                    typeIn(w, kKeys);
                    // Kept: nothing of them reached the window yet.
                    EXPECT_EQ(w->GRDNota->Row(), 6);
                    holder->rollbackTrans();
                },
                {}, true);
            run(w, c);
            EXPECT_TRUE(typing.typed) << "the command did not wait";
            EXPECT_FALSE(typing.shownMeanwhile);
            ASSERT_TRUE(delivered());
            during = shown(w);
        });
        EXPECT_EQ(during, after);
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

// A key typed before the wait's window showed (a digit and the Enter meant for the cell) is
// kept for the cell: it never acts on the window (the wait goes on until the archive answers,
// no "Annulla"); the keys typed at the grid once the window shows, sent to the grid and typed
// through the window system, are kept as well and come after them. Afterwards the grid ends
// as when the same keys are typed after the save.
// On the server, whose wait shows its window once the server has told what the statement
// awaits: the keys are typed in the moments before.
TEST_P(TypedDuringWait, AKeyTypedBeforeTheWaitsWindowShowedNeverActsOnIt) {
    if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "on the server";
    FER_USE_SAMPLE(GetParam());
    openYear();
    const QList<Qt::Key> keys{Qt::Key_7, Qt::Key_Return};
    QStringList after;
    inSection3([&](frmQuad* w) {
        run(w, Command::Save);
        typeIn(w, keys + QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down});
        after = shown(w);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(after.contains(QStringLiteral("7"))) << after.join(u'|').toStdString();

    QStringList during;
    prompts.clear();
    inSection3([&](frmQuad* w) {
        std::unique_ptr<db::Connection> holder = hold();
        WhileUnseen typing([&] { typeIn(w, keys); }, {}, false);
        bool keptWhileShown = false;
        WaitWindowProbe probe([&](LockWaitWindow* window) {
            const int row = w->GRDNota->Row();
            QTest::keyClick(w->GRDNota, Qt::Key_Down);
            typeAtOnce(w, {{Qt::Key_Down, {}}});
            keptWhileShown = window->isVisible() && w->GRDNota->Row() == row;
            holder->rollbackTrans();
        });
        run(w, Command::Save);
        EXPECT_TRUE(typing.typed);
        EXPECT_FALSE(typing.shownMeanwhile);
        ASSERT_TRUE(probe.answered) << "no wait window";
        EXPECT_TRUE(keptWhileShown);
        ASSERT_TRUE(delivered());
        during = shown(w);
    });
    EXPECT_EQ(during, after);
    // The save went through: no box but the question of the change typed, as the window
    // closes.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
}

// Keys typed while the wait's window shows: at the grid (sent to it), at the wait's window
// (a digit, Enter, an arrow: the window takes none of them, the save goes on) and at the
// table's window that the wait's window blocks, as the desktop sends them while it moves the
// keyboard. Nothing of them reaches the table during the wait; once the save has stored the
// table they arrive in the order typed, and the grid ends as when the same keys are typed
// after the save.
TEST_P(TypedDuringWait, KeysTypedWhileTheWaitsWindowShowsArriveAfterTheSaveInOrder) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    QStringList after;
    inSection3([&](frmQuad* w) {
        run(w, Command::Save);
        typeIn(w, {Qt::Key_7, Qt::Key_3, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_4});
        after = shown(w);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(after.contains(QStringLiteral("73"))) << after.join(u'|').toStdString();
    EXPECT_EQ(after.last(), QStringLiteral("editor aperto"));

    QStringList during, whileShown, before;
    bool goesOn = false;
    prompts.clear();
    inSection3([&](frmQuad* w) {
        before = shown(w);
        std::unique_ptr<db::Connection> holder = hold();
        WaitWindowProbe probe([&](LockWaitWindow* window) {
            QTest::keyClicks(w->GRDNota, QStringLiteral("7"));
            typeAtOnce(window, {{Qt::Key_3, QStringLiteral("3")},
                                {Qt::Key_Return, QStringLiteral("\r")},
                                {Qt::Key_Down, {}}});
            typeAtOnce(w, {{Qt::Key_Down, {}}, {Qt::Key_4, QStringLiteral("4")}});
            goesOn = window->isVisible() && !window->givenUp();
            whileShown = shown(w);
            holder->rollbackTrans();
        });
        run(w, Command::Save);
        ASSERT_TRUE(probe.answered) << "no wait window";
        ASSERT_TRUE(delivered());
        during = shown(w);
    });
    EXPECT_TRUE(goesOn);
    EXPECT_EQ(whileShown, before);
    EXPECT_EQ(during, after);
    // The save stored the table: no box but the question of the change typed after it, as the
    // window closes.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
}

// Escape typed at the wait's window, or a click on its "Annulla", gives the save up (the box
// says so); a digit typed at the window before still reaches the grid afterwards.
TEST_P(TypedDuringWait, EscapeOrAClickOnAnnullaGivesTheSaveUp) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "a click on Annulla" : "Escape");
        prompts.clear();
        QString cellAfter;
        inSection3([&](frmQuad* w) {
            std::unique_ptr<db::Connection> holder = hold();
            WaitWindowProbe probe([&](LockWaitWindow* window) {
                typeAtOnce(window, {{Qt::Key_5, QStringLiteral("5")}});
                if (click)
                    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdAnnu")),
                                      Qt::LeftButton);
                else
                    typeAtOnce(window, {{Qt::Key_Escape, QStringLiteral("\x1b")}});
            });
            run(w, Command::Save);
            holder->rollbackTrans();
            ASSERT_TRUE(probe.answered) << "no wait window";
            ASSERT_TRUE(delivered());
            for (QWidget* e : w->txtNota)
                if (e->isVisible()) cellAfter = static_cast<controls::edtCampo*>(e)->text();
        });
        QStringList titles;
        for (const PromptRequest& r : prompts.requests())
            titles << r.title;
        EXPECT_TRUE(titles.contains(QStringLiteral("Ferlano: Operazione annullata.")))
            << titles.join(u'|').toStdString();
        EXPECT_EQ(cellAfter, QStringLiteral("5"));
    }
}

} // namespace
} // namespace fer::test
