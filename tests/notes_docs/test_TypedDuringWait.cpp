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
#include "support/WhileUnseen.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

namespace fer::test {
namespace {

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
    // Section 3 of the year opened from the workbench (001's 2004 holds 8 tables in it, -1: any);
    // `steps` runs on its window with the first table shown, the grid focused on the
    // acquisitions' amount (row 6), then the window closes without saving what was typed. The
    // dialogs that `steps` shows are answered through `driver`.
    void inSection3(const std::function<void(frmQuad*)>& steps, int tables = 8) {
        inSectionWindow(nota, 3, [&](frmQuad* w, ModalDriver& modal) {
            const QScopedValueRollback on(driver, &modal);
            if (tables >= 0) {
                ASSERT_EQ(w->editor->lista().size(), tables);
            }
            steps(w);
        });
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
        nota = openWorkbench();
        ASSERT_NE(nota, nullptr);
    }
    // Whether the keys kept during the command have all been delivered.
    static bool delivered() {
        return QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 60000);
    }
    frmNota* nota = nullptr;
    ModalDriver* driver = nullptr;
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
        QList<int> marked;
        int current = -1;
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
            QCoreApplication::processEvents();
            for (int r = w->GRDNota->FixedRows(); r < w->GRDNota->Rows(); ++r)
                if (!w->GRDNota->TextMatrix(r, 0).isEmpty()) marked << r;
            current = w->GRDNota->Row();
        });
        // The row marker stays on the current row, as it was.
        EXPECT_EQ(current, 6);
        EXPECT_EQ(marked, QList<int>{current});
        QStringList titles;
        for (const PromptRequest& r : prompts.requests())
            titles << r.title;
        EXPECT_TRUE(titles.contains(QStringLiteral("Ferlano: Operazione annullata.")))
            << titles.join(u'|').toStdString();
        EXPECT_EQ(cellAfter, QStringLiteral("5"));
    }
}

// On the cooperative's year, whose table 1 of section 3 writes its totals back to B I's item
// 1: an amount typed, "Salva", and the question of the write-back answered with Enter (its
// "Sì"), the user typing digits at once behind it, while the box's window still has the
// keyboard. The save stores the
// table and the balance, then the digits reach the cell current on the table the save shows,
// in order, as when they are typed once the save is over.
TEST_P(TypedDuringWait, KeysTypedBehindTheAnswerToTheSavesQuestionReachTheCellAfterTheSave) {
    FER_USE_SAMPLE(GetParam());
    openSampleYear("N", QStringLiteral("002"), QStringLiteral("2004"));
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> {
        PromptReply p;
        p.answer = AnsNo; // "Lettura saldi ...?", "Confermi le Modifiche?" as the window closes
        return p;
    };
    MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
    nota = MainForm()->findChild<frmNota*>();
    ASSERT_NE(nota, nullptr);
    const QString question = QStringLiteral("Si desidera il riporto sul Bilancio CEE?");
    const QVector<HeldKey> digits{{Qt::Key_4, QStringLiteral("4")}, {Qt::Key_5, QStringLiteral("5")}};
    // The table saved with the write-back, `answer` giving it; what the window shows afterwards
    // (the grid, the editor and its text) and the acquisitions stored.
    QString typedAmount;
    const auto save = [&](const std::function<void(QMessageBox*)>& answer, bool digitsAfter) {
        struct Result {
            QStringList shown;
            QString typed;
            QStringList asked;
        } out;
        inSection3([&](frmQuad* w) {
            ASSERT_EQ(w->editor->prospetto(), 1);
            QTest::qWait(150); // seen by the user
            // The same amount at each save, the year's acquisitions and 3.
            if (typedAmount.isEmpty())
                typedAmount = QString::number(w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven) + 3);
            QVector<HeldKey> amount;
            for (QChar c : typedAmount)
                amount.push_back({Qt::Key(Qt::Key_0 + (c.unicode() - u'0')), QString(c)});
            amount.push_back({Qt::Key_Return, QStringLiteral("\r")});
            typeAtOnce(w, amount);
            // The question as a box of its own, its answer typed or clicked.
            PromptHandler* scripted = setPromptHandler(nullptr);
            driver->then([&](QDialog* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                ASSERT_NE(box, nullptr);
                out.asked << box->text();
                EXPECT_TRUE(QTest::qWaitForWindowActive(box));
                QTest::qWait(150); // seen by the user
                answer(box);
                // The desktop gives the table's window the keyboard back.
                QTimer::singleShot(0, w, [w] { w->activateWindow(); });
            });
            typeAtOnce(w, {{Qt::Key_S, QStringLiteral("s"), Qt::AltModifier}});
            QTest::qWait(300);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !controls::OwnTurn::inputKept() && w->isActiveWindow(); }, 60000));
            setPromptHandler(scripted);
            QCoreApplication::processEvents();
            EXPECT_FALSE(w->editor->modificato());
            if (digitsAfter) typeAtOnce(w, digits);
            QTest::qWait(50);
            out.shown = shown(w);
            for (QWidget* e : w->txtNota)
                if (e->isVisible()) out.typed = static_cast<controls::edtCampo*>(e)->text();
        }, -1);
        return out;
    };
    // Answered by a click on "Sì", the digits typed after the save.
    const auto after = save([&](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&Sì")) b->click();
    }, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(after.asked, QStringList{question});
    EXPECT_EQ(after.typed, QStringLiteral("45"));
    // Answered with Enter (its default button) or with its letter, the digits typed behind it
    // at once.
    const struct {
        const char* how;
        HeldKey answer;
    } cases[] = {{"Enter", {Qt::Key_Return, QStringLiteral("\r")}}, {"S", {Qt::Key_S, QStringLiteral("s")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const auto during = save([&](QMessageBox* box) { typeAtOnce(box, QVector<HeldKey>{c.answer} + digits); }, false);
        EXPECT_EQ(during.asked, QStringList{question});
        EXPECT_EQ(during.typed, QStringLiteral("45"));
        EXPECT_EQ(during.shown, after.shown);
    }
}

} // namespace
} // namespace fer::test
