// The keys at the program's questions, shown in their real boxes: the question of a table's
// save ("Si desidera il riporto sul Bilancio CEE?", on the cooperative's year, section 3) and
// the one of a comment's deletion ("Sei sicuro di voler cancellare il documento esistente
// (Word)?", on the workbench). A key typed once the question has been on screen for a moment
// (150 ms, 200 ms, 2 s) answers it, every time: its letter or Enter, its default button. A
// letter typed ahead of the question, meant for it, never answers it, and when the question is
// answered another way (a click on the other button) the letter does not become an entry in
// the window below: it is dropped with the desktop's beep, the cell's amount stays, the table
// is not changed, and the next save is not refused.
#include "NotesDocsFixture.h"
#include "QuestionBox.h"

#include "common/grdComm.h"
#include "notes_docs/frmNota.h"
#include "notes_docs/spNotaWork.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/edtCampo.h"
#include "support/HeldKeys.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QtTest/QTest>

namespace fer::test {
namespace {

const QString kRiporto = QStringLiteral("Si desidera il riporto sul Bilancio CEE?");
const QString kWordComment = QStringLiteral("Sei sicuro di voler cancellare il documento esistente (Word)?");

// What the window shows: the grid's cells, the editor open or not.
QStringList shown(frmQuad* w) {
    QStringList out;
    for (int r = 0; r < w->GRDNota->Rows(); ++r)
        for (int c = 0; c < w->GRDNota->Cols(); ++c)
            out << w->GRDNota->TextMatrix(r, c);
    bool editing = false;
    for (QWidget* e : w->txtNota)
        editing = editing || e->isVisible();
    out << (editing ? QStringLiteral("editor aperto") : QStringLiteral("editor chiuso"));
    return out;
}

// Whether the program has done with the keys of the gesture: nothing kept, the window of
// work active again.
bool settled(QWidget* w) {
    return QTest::qWaitFor(
        [w] {
            return !controls::OwnTurn::held() && !controls::OwnTurn::inputKept() &&
                   QApplication::activeModalWidget() == w;
        },
        30000);
}

class QuestionKeys : public NotesDocsTest {
protected:
    void SetUp() override {
        NotesDocsTest::SetUp();
        RegisterNotesTables();
    }
    // The workbench of the year open (a document it shows is not opened).
    frmNota* workbench(const QString& company) {
        frmNota* nota = openWorkbench(company);
        if (nota) nota->showDocument = [](const QString&) { return true; };
        return nota;
    }
    // Section 3's window opened from the workbench, its first table shown; `steps` runs on it
    // with the acquisitions (row 6) current, then the window closes without saving.
    void inSection3(frmNota* nota, const std::function<void(frmQuad*)>& steps) {
        inSectionWindow(nota, 3, [&](frmQuad* w, ModalDriver& driver) {
            const QScopedValueRollback on(modal, &driver);
            ASSERT_EQ(w->editor->prospetto(), 1);
            steps(w);
        });
    }
    ModalDriver* modal = nullptr; // the driver of section 3's window while it is open
    qint64 sample = -1;           // the acquisitions of the sample's table
    // The acquisitions typed as the sample's and `more` euros (within the table's rounding of 5
    // euros), Enter.
    void typeAcquisitions(frmQuad* w, int more) {
        if (sample < 0) sample = w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven);
        const QString amount = QString::number(sample + more);
        QVector<HeldKey> keys;
        for (QChar c : amount)
            keys.push_back({Qt::Key(Qt::Key_0 + (c.unicode() - u'0')), QString(c)});
        keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
        typeAtOnce(w, keys);
    }
    // The cost of the balance's item the table writes back to.
    Currency storedCost() {
        return companyDb(QStringLiteral("002"))
            ->openRecordset(
                QStringLiteral("SELECT importo1 FROM bilcee WHERE anno = 2004 AND sezione = 1 AND "
                               "titolo = 'B' AND sotto_titolo = 1 AND progressivo = 1 AND "
                               "sub_progressivo = 0"))
            .value(0)
            .value<Currency>();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, QuestionKeys, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// The moments after the question shows at which the key is typed, and the keys: its letter
// and Enter, which presses its default button "Sì".
const int kMoments[] = {150, 200, 2000};
const HeldKey kAnswers[] = {{Qt::Key_S, QStringLiteral("s")}, {Qt::Key_Return, QStringLiteral("\r")}};

// The question of a table's save: each key at each moment answers it "Sì", and the save writes
// the table's cost back to the balance.
TEST_P(QuestionKeys, AKeyTypedOnceTheSavesQuestionShowsAnswersIt) {
    FER_USE_SAMPLE(GetParam());
    frmNota* nota = workbench(QStringLiteral("002"));
    ASSERT_NE(nota, nullptr);
    QuestionUser user;
    DesktopFocus desktop;
    int more = 0;
    for (const int ms : kMoments)
        for (const HeldKey& key : kAnswers) {
            SCOPED_TRACE(testing::Message()
                         << (key.key == Qt::Key_Return ? "Invio" : "s") << " a " << ms << " ms");
            more = more % 4 + 1; // a new amount each time, within the table's rounding
            Currency cost;
            inSection3(nota, [&](frmQuad* w) {
                typeAcquisitions(w, more);
                const auto R = [&](int n) { return w->editor->rg[size_t(n)].imp[0]; };
                cost = (R(1) + R(6) - R(11)).roundedToUnits(Rounding::HalfAwayFromZero);
                RealQuestions real({kRiporto}, &prompts);
                user.start(
                    kRiporto, ms, [&](QMessageBox* box) { QuestionUser::press(box, {}, {key}); }, modal);
                typeAtOnce(w, {{Qt::Key_S, QStringLiteral("s"), Qt::AltModifier}});
                ASSERT_TRUE(settled(w));
                EXPECT_EQ(user.asked, 1);
                EXPECT_TRUE(user.upAtAnswer);
                EXPECT_EQ(real.answers, QList<MsgAnswer>{AnsYes});
                EXPECT_FALSE(w->editor->modificato());
            });
            EXPECT_EQ(storedCost(), cost);
        }
}

// The question of a comment's deletion on the workbench: each key at each moment answers it
// "Sì", and the comment's document goes.
TEST_P(QuestionKeys, AKeyTypedOnceTheDeletionsQuestionShowsAnswersIt) {
    FER_USE_SAMPLE(GetParam());
    frmNota* nota = workbench(QStringLiteral("001"));
    ASSERT_NE(nota, nullptr);
    // Section 5's comment made as a document (each time anew: the "Sì" deletes it).
    const int section = 5;
    QuestionUser user;
    DesktopFocus desktop;
    for (const int ms : kMoments)
        for (const HeldKey& key : kAnswers) {
            SCOPED_TRACE(testing::Message()
                         << (key.key == Qt::Key_Return ? "Invio" : "s") << " a " << ms << " ms");
            const QString path = CommentDocumentPath(section);
            {
                QFile doc(path);
                ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
                doc.write("commento");
            }
            g_QuadNota[section].StaComm = QStringLiteral("WORD");
            nota->clsGrid->setTextMatrix(section, 4, QStringLiteral("WORD"));
            nota->clsGrid->setRow(section);
            nota->clsGrid->setCol(1);
            nota->AbilBott();
            ASSERT_TRUE(nota->cmdCCom->isEnabled());
            RealQuestions real({kWordComment}, &prompts);
            user.start(kWordComment, ms, [&](QMessageBox* box) { QuestionUser::press(box, {}, {key}); });
            nota->cmdCCom->click();
            EXPECT_TRUE(QTest::qWaitFor(
                [] { return !controls::OwnTurn::held() && !controls::OwnTurn::inputKept(); }, 30000));
            EXPECT_EQ(user.asked, 1);
            EXPECT_TRUE(user.upAtAnswer);
            EXPECT_EQ(real.answers, QList<MsgAnswer>{AnsYes});
            EXPECT_FALSE(QFileInfo::exists(path));
        }
}

// A letter typed right behind "Salva" (Alt+S), ahead of the question: it answers nothing;
// the question answered by a click on its other button, or by the other letter once it shows,
// the letter typed ahead goes nowhere (the desktop's beep): the window shows the table as the
// save left it, no cell opened nor changed, and the next save stores the table as typed,
// without a refusal.
TEST_P(QuestionKeys, ALetterTypedAheadOfTheQuestionNeverReachesTheCell) {
    FER_USE_SAMPLE(GetParam());
    frmNota* nota = workbench(QStringLiteral("002"));
    ASSERT_NE(nota, nullptr);
    const struct {
        const char* what;
        HeldKey ahead;
        QString click;     // the button clicked, or
        HeldKey otherwise; // the key typed
        MsgAnswer answer;
    } cases[] = {
        {"'s' ahead, a click on No", {Qt::Key_S, QStringLiteral("s")}, QStringLiteral("&No"), {}, AnsNo},
        {"'n' ahead, a click on Sì", {Qt::Key_N, QStringLiteral("n")}, QStringLiteral("&Sì"), {}, AnsYes},
        {"'s' ahead, then 'n'",
         {Qt::Key_S, QStringLiteral("s")},
         {},
         {Qt::Key_N, QStringLiteral("n")},
         AnsNo},
    };
    QuestionUser user;
    DesktopFocus desktop;
    int more = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        more = more % 4 + 1;
        QStringList after;
        qint64 next = 0;
        inSection3(nota, [&](frmQuad* w) {
            typeAcquisitions(w, more);
            RealQuestions real({kRiporto}, &prompts);
            prompts.clear();
            user.start(
                kRiporto, 200,
                [&](QMessageBox* box) {
                    QuestionUser::press(
                        box, c.click, c.click.isEmpty() ? QVector<HeldKey>{c.otherwise} : QVector<HeldKey>{});
                },
                modal);
            const int beeps = controls::OwnTurn::beeps();
            typeAtOnce(w, {{Qt::Key_S, QStringLiteral("s"), Qt::AltModifier}, c.ahead});
            ASSERT_TRUE(settled(w));
            QTest::qWait(50);
            EXPECT_EQ(controls::OwnTurn::beeps() - beeps, 1) << "the letter was not dropped with a beep";
            EXPECT_EQ(user.asked, 1);
            EXPECT_TRUE(user.upAtAnswer) << "the letter typed ahead answered the question";
            EXPECT_EQ(real.answers, QList<MsgAnswer>{c.answer});
            // Nothing opened nor changed by the letter.
            after = shown(w);
            EXPECT_FALSE(w->editor->modificato());
            EXPECT_EQ(prompts.texts(), QStringList()) << "a refusal or a notice";
        });
        ASSERT_FALSE(HasFatalFailure());
        // The window shows the table as stored, as a window opened now shows it; the next
        // save, of another amount, goes through.
        inSection3(nota, [&](frmQuad* w) {
            EXPECT_EQ(shown(w), after);
            const qint64 stored = w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven);
            typeAcquisitions(w, 1 + more % 2);
            next = w->editor->rg[6].imp[0].toUnits(Rounding::HalfEven);
            EXPECT_NE(next, stored);
            RealQuestions real({kRiporto}, &prompts);
            prompts.clear();
            user.start(
                kRiporto, 200, [&](QMessageBox* box) { QuestionUser::press(box, QStringLiteral("&No")); },
                modal);
            typeAtOnce(w, {{Qt::Key_S, QStringLiteral("s"), Qt::AltModifier}});
            ASSERT_TRUE(settled(w));
            EXPECT_FALSE(w->editor->modificato());
            EXPECT_EQ(real.answers, QList<MsgAnswer>{AnsNo});
            EXPECT_EQ(prompts.texts(), QStringList()) << "a refusal or a notice";
        });
        std::unique_ptr<db::Connection> c2 = companyDb(QStringLiteral("002"));
        EXPECT_EQ(
            c2->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = 3 "
                                             "AND prospetto = 1 AND imp1 = ?"),
                              {QVariant::fromValue(Currency::fromUnits(next))})
                .value(0)
                .toInt(),
            1);
    }
}

} // namespace
} // namespace fer::test
