// What a user does at the notes tables window, in random cycles: section 3 of the
// cooperative's year opened from the workbench, the acquisitions of its first table typed,
// "Salva" (Alt+S or a click), the question of the write-back to the balance ("Si desidera il
// riporto sul Bilancio CEE?", asked at a window's first save) answered by its letter, by
// Enter or by a click, a moment after it shows; letters typed ahead of the question, digits
// typed right behind the answer; the archive held by another connection at random, and its
// wait let go (before or after the wait's window shows) or given up (Escape, Alt+A, a click on
// "Annulla"), with digits typed and clicks made meanwhile; the window closed at times by an
// Escape typed behind the answer. After every cycle:
//  - the program takes a key within a second (a probe key moves the grid's current row);
//  - what is stored is what the answers said: the acquisitions typed stored unless the wait
//    was given up, the balance's item written back only after "Sì";
//  - no key typed is lost, none acts on a window shown after it was typed: the question is
//    answered by the planned answer alone, a wait goes on until it is let go or given up on
//    purpose, the digits typed meanwhile reach the grid's editor in the order typed, a letter
//    typed ahead of the question never reaches the grid.
// The cycles come from a seed (FER_CYCLES_SEED, a fixed one by default), their number from
// FER_CYCLES; a failure names the seed and the cycle, which the same seed brings back
// (FER_CYCLES_TELL tells each cycle's plan as it begins).
#include "NotesDocsFixture.h"
#include "QuestionBox.h"

#include "common/LockWaitWindow.h"
#include "common/grdComm.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/edtCampo.h"
#include "support/HeldKeys.h"
#include "support/WaitWindowProbe.h"
#include "support/WhileUnseen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <cstdio>
#include <random>

namespace fer::test {
namespace {

const QString kQuestion = QStringLiteral("Si desidera il riporto sul Bilancio CEE?");

// How the question is answered.
enum class Answer { LetterS, LetterN, Enter, ClickSi, ClickNo };
// How the archive's wait ends: none (the archive free), let go before its window shows or
// once it shows, given up by Escape, by Alt+A or by a click on "Annulla".
enum class WaitEnd { None, LetGoUnseen, LetGo, Escape, AltA, ClickAnnulla };

bool yes(Answer a) {
    return a == Answer::LetterS || a == Answer::Enter || a == Answer::ClickSi;
}
bool givenUp(WaitEnd w) {
    return w == WaitEnd::Escape || w == WaitEnd::AltA || w == WaitEnd::ClickAnnulla;
}

// One cycle: what the user types and does, and when.
struct Plan {
    qint64 amount = 0;      // the acquisitions typed
    bool clickSave = false; // "Salva" clicked, else Alt+S
    QString ahead;          // letters typed right behind the gesture, before the question shows
    Answer answer = Answer::LetterS;
    int answerMs = 150;        // the answer's moment after the question shows
    QString behind;            // digits typed right behind the answer
    bool escapeBehind = false; // Escape typed right behind the answer (or the gesture, where
                               // nothing is asked): the window closes once the save is over
    WaitEnd wait = WaitEnd::None;
    bool clickUnseen = false;  // a click on another cell of the column in the wait's first moments
    int clickRow = 7;          // its row (7 and 4 in turn: two clicks on one cell in a row are a
                               // double click, which opens the cell's editor)
    QString unseen;            // digits typed then
    bool clickShown = false;   // a click on another cell once the wait's window shows
    QString atWindow;          // digits typed once it shows
    bool atWaitWindow = false; // typed at the wait's window, else at the grid

    QString describe() const {
        static const char* answers[] = {"s", "n", "Invio", "clic su Sì", "clic su No"};
        static const char* waits[] = {"archivio libero", "lasciato prima della finestra",
                                      "lasciato",        "Esc",
                                      "Alt+A",           "clic su Annulla"};
        return QStringLiteral("importo %1, %2, avanti '%3', risposta %4 a %5 ms, dietro '%6'%7, attesa: %8, "
                              "senza finestra '%9'%10, con la finestra '%11'%12%13")
            .arg(amount)
            .arg(clickSave ? QStringLiteral("clic su Salva") : QStringLiteral("Alt+S"))
            .arg(ahead)
            .arg(QLatin1String(answers[int(answer)]))
            .arg(answerMs)
            .arg(behind)
            .arg(escapeBehind ? QStringLiteral(" Esc") : QString())
            .arg(QLatin1String(waits[int(wait)]))
            .arg(unseen)
            .arg(clickUnseen ? QStringLiteral(" e un clic sulla riga %1").arg(clickRow) : QString())
            .arg(atWindow)
            .arg(atWaitWindow ? QStringLiteral(" alla finestra d'attesa") : QStringLiteral(" alla griglia"))
            .arg(clickShown ? QStringLiteral(", un clic su un'altra cella") : QString());
    }
};

QVector<HeldKey> keysOf(const QString& digits) {
    QVector<HeldKey> out;
    for (QChar c : digits) {
        if (c.isDigit())
            out.push_back({Qt::Key(Qt::Key_0 + (c.unicode() - u'0')), QString(c)});
        else
            out.push_back({Qt::Key(Qt::Key_A + (c.toLower().unicode() - u'a')), QString(c)});
    }
    return out;
}

// The stored amounts the cycles change: the acquisitions of table 3.1 (the row described as
// the window's row 6) and the cost and fund of the balance's item that the table writes back
// to (B I 1).
struct Stored {
    Currency acquisitions, cost, fund;
    bool operator==(const Stored&) const = default;
    std::string text() const {
        return QStringLiteral("acquisizioni %1, costo %2, fondo %3")
            .arg(acquisitions.toSqlString(), cost.toSqlString(), fund.toSqlString())
            .toStdString();
    }
};

// Another station's connection to an archive: a thread of its own, outside the roads of the
// program's thread (a wait the user gave up there refuses the rest of his command's work, never
// another station's). What it runs, it runs at once, the program's thread waiting for it.
class AnotherStation {
public:
    explicit AnotherStation(const std::function<std::unique_ptr<db::Connection>()>& open) {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([&] {
            m_cn = open();
            m_cn->setAnotherStation(true);
        });
    }
    ~AnotherStation() {
        run([&] { m_cn.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    AnotherStation(const AnotherStation&) = delete;
    AnotherStation& operator=(const AnotherStation&) = delete;
    // Runs `fn` with the station's connection; a failure of it fails the test.
    void run(const std::function<void()>& fn) {
        QString failed;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                try {
                    fn();
                } catch (const std::exception& e) {
                    failed = QString::fromUtf8(e.what());
                }
            },
            Qt::BlockingQueuedConnection);
        if (!failed.isEmpty()) ADD_FAILURE() << "another station: " << failed.toStdString();
    }
    db::Connection& cn() { return *m_cn; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<db::Connection> m_cn;
};

class InputCycles : public NotesDocsTest {
protected:
    void SetUp() override {
        NotesDocsTest::SetUp();
        RegisterNotesTables();
    }
    Stored stored(AnotherStation& station, const QString& acquisitions) {
        Stored s;
        station.run([&] {
            db::Recordset r = station.cn().openRecordset(
                QStringLiteral(
                    "SELECT imp1 FROM notaimp WHERE anno = 2004 AND quadro = 3 AND prospetto = 1 AND "
                    "RTRIM(des_riga) = ?"),
                {acquisitions.trimmed()});
            s.acquisitions = r.value(0).value<Currency>();
            for (int sub : {0, 1}) {
                db::Recordset b = station.cn().openRecordset(
                    QStringLiteral(
                        "SELECT importo1 FROM bilcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'B' "
                        "AND sotto_titolo = 1 AND progressivo = 1 AND sub_progressivo = ?"),
                    {sub});
                (sub == 0 ? s.cost : s.fund) = b.value(0).value<Currency>();
            }
        });
        return s;
    }
    // The station holds what the save's statements want: on a file the archive's write lock,
    // on the server the notes tables.
    void hold(AnotherStation& station) {
        station.run([&] {
            station.cn().beginTrans();
            if (GetParam() == Backend::PostgreSQL)
                station.cn().execute(QStringLiteral("LOCK TABLE notaimp IN ACCESS EXCLUSIVE MODE"));
            else
                station.cn().execute(QStringLiteral("UPDATE parditta SET codval = codval"));
        });
    }
    static void letGo(AnotherStation& station) {
        station.run([&] {
            if (station.cn().inTransaction()) station.cn().rollbackTrans();
        });
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, InputCycles, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// The text of the grid's editor open, or nothing.
QString editorText(frmQuad* w) {
    for (controls::edtCampo* e : w->txtNota)
        if (e && e->isVisible()) return e->text();
    return QString();
}
bool editorOpen(frmQuad* w) {
    for (controls::edtCampo* e : w->txtNota)
        if (e && e->isVisible()) return true;
    return false;
}

// Where a cell of the grid is, in its window.
QPointF cellAt(frmQuad* w, int row, int col) {
    const QRect r = w->GRDNota->visualRect(w->GRDNota->model()->index(row, col));
    EXPECT_TRUE(w->GRDNota->viewport()->rect().contains(r.center())) << "row " << row << " is not in view";
    return QPointF(w->GRDNota->viewport()->mapTo(w, r.center()));
}

// A key typed at `w`, the window of work, reaches it at once: the grid's current row moves
// down (and back).
bool takesAKey(controls::FlexGrid* grid) {
    const int row = grid->currentIndex().row();
    typeAtOnce(grid, {{Qt::Key_Down, {}}});
    const bool moved = QTest::qWaitFor([&] { return grid->currentIndex().row() != row; }, 1000);
    typeAtOnce(grid, {{Qt::Key_Up, {}}});
    return moved;
}

TEST_P(InputCycles, RandomCyclesOfSavesQuestionsAndWaitsLeaveTheProgramAnsweringAndStoreWhatWasAnswered) {
    FER_USE_SAMPLE(GetParam());
    const quint64 seed = qEnvironmentVariableIsSet("FER_CYCLES_SEED")
                             ? qEnvironmentVariable("FER_CYCLES_SEED").toULongLong()
                             : 20261218;
    const int cycles =
        qEnvironmentVariableIsSet("FER_CYCLES") ? qEnvironmentVariableIntValue("FER_CYCLES") : 20;
    SCOPED_TRACE(testing::Message() << "FER_CYCLES_SEED=" << seed << " FER_CYCLES=" << cycles);
    std::mt19937_64 rng(seed);
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const auto chance = [&](int percent) { return below(100) < percent; };
    const auto digits = [&](int most) {
        QString s;
        for (int i = below(most + 1); i > 0; --i)
            s += QChar(u'0' + below(10));
        return s;
    };

    // "Confermi le Modifiche?" as a window closes answered "No", the notices (the save given
    // up) "OK".
    frmNota* nota = openWorkbench(QStringLiteral("002"));
    ASSERT_NE(nota, nullptr);

    AnotherStation station([this] { return companyDb(QStringLiteral("002")); });
    QuestionUser user;
    DesktopFocus desktop;
    int done = 0;
    int clicks = 0;     // the clicks made in the waits' first moments
    qint64 sample = -1; // the sample's acquisitions
    QString acquisitionsRow;
    Currency r1, r3, r8, r10, r11;
    Stored model;
    bool first = true;
    while (done < cycles && !HasFatalFailure() && !HasFailure()) {
        bool closed = false;
        inSectionWindow(nota, 3, [&](frmQuad* w, ModalDriver& modal) {
            ASSERT_EQ(w->editor->prospetto(), 1);
            if (first) {
                first = false;
                sample = w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven);
                acquisitionsRow = w->editor->rg[6].des_riga;
                const auto R = [&](int n) { return w->editor->rg[size_t(n)].imp[0]; };
                r1 = R(1), r3 = R(3), r8 = R(8), r10 = R(10), r11 = R(11);
                model = stored(station, acquisitionsRow);
            }
            QString flag; // the answer the window remembers: asked once per window
            for (int inWindow = 0, n = 1 + below(3); inWindow < n && done < cycles; ++inWindow, ++done) {
                SCOPED_TRACE(testing::Message() << "ciclo " << done);
                // A long run tells how far it is.
                if (done > 0 && done % 250 == 0) std::fprintf(stderr, "%d cicli\n", done);
                // The plan.
                Plan plan;
                // Within the table's rounding of 5 euros, another than the window shows (the
                // same typed again changes nothing, and there is nothing to save).
                const qint64 showing = w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven);
                do
                    plan.amount = sample + 1 + below(4);
                while (plan.amount == showing);
                plan.clickSave = chance(25);
                plan.answer = Answer(below(5));
                static const int moments[] = {150, 200, 300, 500};
                plan.answerMs = chance(3) ? 2000 : moments[below(4)];
                plan.wait = chance(40) ? WaitEnd::None : WaitEnd(1 + below(5));
                // A letter meant for the question, typed before it shows: where it is asked before
                // anything waits (on the server the archive held makes the save's first read wait).
                const bool askedFirst = plan.wait == WaitEnd::None || GetParam() == Backend::SQLite;
                if (flag.isEmpty() && askedFirst && chance(35))
                    plan.ahead = chance(50) ? QStringLiteral("s") : QStringLiteral("n");
                plan.escapeBehind = inWindow == n - 1 && chance(30);
                // A click on "Salva" leaves the keyboard on the button: no digits typed after it.
                if (!plan.escapeBehind && !plan.clickSave) {
                    plan.behind = chance(40) ? digits(2) : QString();
                    if (plan.wait != WaitEnd::None) {
                        plan.unseen = chance(50) ? digits(2) : QString();
                        // (a click after digits typed behind the answer would end their editing)
                        plan.clickUnseen = plan.behind.isEmpty() && chance(30);
                        if (plan.clickUnseen) plan.clickRow = clicks++ % 2 ? 4 : 7;
                        plan.atWindow =
                            plan.wait != WaitEnd::LetGoUnseen && chance(50) ? digits(2) : QString();
                        plan.atWaitWindow = chance(50);
                        plan.clickShown = plan.wait != WaitEnd::LetGoUnseen && chance(30);
                    }
                }
                SCOPED_TRACE(plan.describe().toStdString());
                // FER_CYCLES_TELL: each cycle's plan told as it begins (a replay's steps).
                if (qEnvironmentVariableIsSet("FER_CYCLES_TELL"))
                    std::fprintf(stderr, "ciclo %d (finestra %d): %s\n", done, inWindow,
                                 qPrintable(plan.describe()));

                // The acquisitions typed, reached with the arrows as the user does.
                w->GRDNota->setFocus();
                QVector<HeldKey> toAcquisitions;
                for (int r = w->GRDNota->Row(); r < 6; ++r)
                    toAcquisitions.push_back({Qt::Key_Down, {}});
                for (int r = w->GRDNota->Row(); r > 6; --r)
                    toAcquisitions.push_back({Qt::Key_Up, {}});
                typeAtOnce(w, toAcquisitions);
                w->clsGrid->setCol(3);
                ASSERT_EQ(w->GRDNota->Row(), 6);
                QVector<HeldKey> amount = keysOf(QString::number(plan.amount));
                amount.push_back({Qt::Key_Return, QStringLiteral("\r")});
                typeAtOnce(w, amount);
                ASSERT_EQ(w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven), plan.amount)
                    << "focus "
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                    : "none")
                    << " active "
                    << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                                     : "none")
                    << " editor " << editorText(w).toStdString() << " row " << w->GRDNota->Row() << " col "
                    << w->GRDNota->Col();
                ASSERT_FALSE(editorOpen(w));

                // What the user types in the order typed, for the grid.
                QString typed;
                if (plan.wait != WaitEnd::None) hold(station);
                const auto letGo = [&] { InputCycles::letGo(station); };
                bool sawUnseen = false;
                std::optional<WhileUnseen> unseen;
                if (plan.wait != WaitEnd::None)
                    unseen.emplace(
                        [&] {
                            sawUnseen = true;
                            if (plan.clickUnseen)
                                queueClick(w->windowHandle(), cellAt(w, plan.clickRow, 3),
                                           windowSystemTime());
                            typeAtOnce(w, keysOf(plan.unseen));
                            typed += plan.unseen;
                            if (plan.wait == WaitEnd::LetGoUnseen) letGo();
                        },
                        std::function<void()>(), plan.wait == WaitEnd::LetGoUnseen);
                bool goesOn = true; // the wait still on when it was let go or given up
                std::optional<WaitWindowProbe> probe;
                if (plan.wait != WaitEnd::None && plan.wait != WaitEnd::LetGoUnseen)
                    probe.emplace([&](LockWaitWindow* window) {
                        if (plan.clickShown)
                            queueClick(w->windowHandle(), cellAt(w, 5, 3), windowSystemTime());
                        typeAtOnce(plan.atWaitWindow ? static_cast<QWidget*>(window) : w,
                                   keysOf(plan.atWindow));
                        typed += plan.atWindow;
                        goesOn = window->isVisible() && !window->givenUp();
                        switch (plan.wait) {
                        case WaitEnd::Escape:
                            queueKeys(window->windowHandle(), {{Qt::Key_Escape, QStringLiteral("\x1b")}});
                            break;
                        case WaitEnd::AltA:
                            queueKeys(window->windowHandle(),
                                      {{Qt::Key_A, QStringLiteral("a"), Qt::AltModifier}});
                            break;
                        case WaitEnd::ClickAnnulla: {
                            auto* annulla = window->findChild<QPushButton*>(QStringLiteral("cmdAnnu"));
                            queueClick(window->windowHandle(),
                                       annulla->mapTo(window, annulla->rect().center()), windowSystemTime());
                            break;
                        }
                        default:
                            letGo();
                            break;
                        }
                    });

                // The gesture, the letters typed ahead right behind it.
                RealQuestions shown({kQuestion}, &prompts);
                bool escapedBehind = false;
                user.start(
                    kQuestion, plan.answerMs,
                    [&](QMessageBox* box) {
                        QVector<HeldKey> keys;
                        switch (plan.answer) {
                        case Answer::LetterS:
                            keys.push_back({Qt::Key_S, QStringLiteral("s")});
                            break;
                        case Answer::LetterN:
                            keys.push_back({Qt::Key_N, QStringLiteral("n")});
                            break;
                        case Answer::Enter:
                            keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
                            break;
                        default:
                            break;
                        }
                        keys += keysOf(plan.behind);
                        typed += plan.behind;
                        if (plan.escapeBehind) keys.push_back({Qt::Key_Escape, QStringLiteral("\x1b")});
                        escapedBehind = plan.escapeBehind;
                        const QString button = plan.answer == Answer::ClickSi   ? QStringLiteral("&Sì")
                                               : plan.answer == Answer::ClickNo ? QStringLiteral("&No")
                                                                                : QString();
                        QuestionUser::press(box, button, keys);
                    },
                    &modal);
                prompts.clear();
                QVector<HeldKey> gesture;
                if (plan.clickSave)
                    queueClick(w->windowHandle(), QPointF(w->cmdSave->mapTo(w, w->cmdSave->rect().center())),
                               windowSystemTime());
                else
                    gesture.push_back({Qt::Key_S, QStringLiteral("s"), Qt::AltModifier});
                gesture += keysOf(plan.ahead);
                // Where nothing will be asked, the Escape comes right behind the gesture.
                bool escaped = false;
                if (plan.escapeBehind && !flag.isEmpty()) {
                    gesture.push_back({Qt::Key_Escape, QStringLiteral("\x1b")});
                    escaped = true;
                }
                const int beeps = controls::OwnTurn::beeps();
                typeAtOnce(w, gesture);
                // The command over, the input it kept delivered, the window of work active again;
                // or the window closed (what is kept for the window below waits for the command
                // that opened it, which ends once this returns).
                const bool settled = QTest::qWaitFor(
                    [&] {
                        return !controls::OwnTurn::held() &&
                               (!w->isVisible() ||
                                (!controls::OwnTurn::inputKept() && QApplication::activeModalWidget() == w));
                    },
                    30000);
                letGo();
                ASSERT_TRUE(settled) << "the program still holds the input: turn "
                                     << controls::OwnTurn::held() << ", kept "
                                     << controls::OwnTurn::inputKept() << ", on top "
                                     << (QApplication::activeModalWidget()
                                             ? QApplication::activeModalWidget()->metaObject()->className()
                                             : "nothing")
                                     << ", asked " << user.asked << ", answered " << user.answered;
                if (probe) {
                    EXPECT_TRUE(probe->answered)
                        << "the save showed no wait: " << (sawUnseen ? "it waited, " : "")
                        << prompts.texts().join(u'|').toStdString();
                }
                unseen.reset();
                probe.reset();

                // The question: asked at the window's first save (unless the wait before it was
                // given up), answered by the planned answer alone.
                const bool asked = user.asked > 0;
                if (!flag.isEmpty()) {
                    EXPECT_FALSE(asked) << "asked again in the same window";
                } else if (!givenUp(plan.wait) || GetParam() == Backend::SQLite) {
                    EXPECT_TRUE(asked) << "the question was not asked";
                }
                if (asked) {
                    EXPECT_EQ(user.asked, 1);
                    EXPECT_TRUE(user.answered && user.upAtAnswer)
                        << "the question was gone before its answer: a key typed ahead answered it";
                    EXPECT_EQ(shown.answers, QList<MsgAnswer>{yes(plan.answer) ? AnsYes : AnsNo});
                    flag = yes(plan.answer) ? QStringLiteral("S") : QStringLiteral("N");
                }
                // A letter typed ahead of it, meant for it, is dropped with the desktop's beep.
                if (asked) {
                    EXPECT_EQ(controls::OwnTurn::beeps() - beeps, plan.ahead.size())
                        << "a letter typed ahead of the question was not dropped with a beep";
                }
                // The wait went on until it was let go or given up on purpose.
                EXPECT_TRUE(goesOn) << "a key typed before the wait's window showed acted on it";
                if (plan.wait == WaitEnd::LetGoUnseen) {
                    EXPECT_TRUE(sawUnseen) << "the save did not wait";
                }

                // What is stored is what the answers said.
                const bool storedNow = !givenUp(plan.wait);
                if (storedNow) {
                    model.acquisitions = Currency::fromUnits(plan.amount);
                    if (flag == u"S") {
                        const auto whole = [](Currency c) {
                            return c.roundedToUnits(Rounding::HalfAwayFromZero);
                        };
                        model.cost = whole(r1 + model.acquisitions - r11);
                        model.fund = whole(-(r3 + r8 - r10));
                    }
                }
                const Stored now = stored(station, acquisitionsRow);
                EXPECT_EQ(now, model) << now.text() << " stored, " << model.text() << " answered";
                model = now; // the next cycle from what is there
                EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
                for (const QString& t : prompts.texts())
                    EXPECT_FALSE(t.contains(QStringLiteral("Arrotondamento")))
                        << "the save was refused: " << t.toStdString();

                if (escaped || escapedBehind) {
                    // The Escape typed behind the answer (or the gesture) closed the window once
                    // the save was over.
                    EXPECT_FALSE(w->isVisible()) << "the Escape typed behind the answer was lost";
                    closed = true;
                    ++done;
                    break;
                }
                // No key lost, none where it was not typed: the digits typed meanwhile in the
                // grid's editor, in order; no letter.
                // The click made before the wait's window showed reached its cell, the one made
                // once it showed went nowhere.
                EXPECT_EQ(w->GRDNota->Row(), plan.clickUnseen ? plan.clickRow : 6)
                    << "a click was lost or reached the grid";
                EXPECT_EQ(editorText(w), typed);
                EXPECT_EQ(editorOpen(w), !typed.isEmpty()) << "a key opened the grid's editor";
                if (editorOpen(w)) typeAtOnce(w, {{Qt::Key_Escape, QStringLiteral("\x1b")}});
                EXPECT_FALSE(editorOpen(w));
                EXPECT_TRUE(w->isVisible());
                // The program takes a key within a second.
                EXPECT_TRUE(takesAKey(w->GRDNota)) << "the program did not take a key";
                if (HasFailure()) break;
            }
        });
        // The workbench takes a key within a second too.
        EXPECT_TRUE(QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 30000));
        nota->activateWindow();
        nota->GRDNota->setFocus();
        EXPECT_TRUE(takesAKey(nota->GRDNota)) << (closed ? "after the window closed by Escape" : "");
    }
    EXPECT_EQ(done, cycles);
}

} // namespace
} // namespace fer::test
