// The notes tables window as a user reaches it: from the main window's section items, on
// the sample company, with the prompts answered from a script.
#include "../balance/BalanceFixture.h"

#include "common/grdComm.h"
#include "navbar/ctlVarco.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/edtCampo.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

namespace fer::test {
namespace {

const QString kConferma = QStringLiteral("Confermi le Modifiche?");

class QuadWindow : public BalanceTest {
protected:
    void openYear() {
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(QStringLiteral("001"), QStringLiteral("2004")));
        SeleDitt();
        ASSERT_EQ(g_Annc, QStringLiteral("2004"));
        RegisterNotesTables();
        MainForm()->show();
        prompts.clear();
        // The computation's own questions are answered No (or OK); the editor's are scripted.
        prompts.onAsk = [this](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text == kConferma || r.text.startsWith(QStringLiteral("Confermi le cancellazione"))) {
                if (editorAnswers.isEmpty()) return std::nullopt;
                PromptReply p;
                p.answer = editorAnswers.takeFirst();
                return p;
            }
            PromptReply p;
            p.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
            return p;
        };
    }
    // Opens section q from its menu item and runs `steps` on the window, then closes it.
    void section(int q, const std::function<void(frmQuad*)>& steps) {
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* w = qobject_cast<frmQuad*>(d);
            ASSERT_NE(w, nullptr);
            steps(w);
            if (w->isVisible()) w->done(0);
        });
        QAction* a = MainForm()->item(QStringLiteral("mnuNotaQuad(%1)").arg(q));
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmQuad")});
    }
    static void typeCell(frmQuad* w, int row, int col, const QString& text) {
        w->clsGrid->setRow(row);
        w->clsGrid->setCol(col);
        QTest::keyClicks(w->GRDNota, text.left(1));
        QWidget* ed = w->txtNota[0];
        ASSERT_TRUE(ed->isVisible());
        QTest::keyClicks(ed, text.mid(1));
    }
    int rows12() {
        return companyDb(g_cDit)
            ->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = 12 AND prospetto = 1"))
            .value(0)
            .toInt();
    }
    QList<MsgAnswer> editorAnswers;
};
INSTANTIATE_TEST_SUITE_P(Archivi, QuadWindow, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(QuadWindow, EverySectionWithTablesOpens) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    for (int q = 2; q <= 19; ++q) {
        SCOPED_TRACE(q);
        if (q == 13 || q == 17 || q == 18) continue;
        section(q, [&](frmQuad* w) {
            EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Ferlano: Nota Integrativa - Quadro %1 - ").arg(q)));
            ASSERT_NE(w->clsGrid, nullptr);
            EXPECT_GT(w->GRDNota->Rows(), 1);
            EXPECT_FALSE(w->lblPros->text().isEmpty());
            EXPECT_TRUE(w->cmdSave->isEnabled());
            EXPECT_EQ(w->cmdEla->isEnabled(), q != 16 && q != 19);
        });
    }
    // A section with one table hides the bar.
    section(5, [&](frmQuad* w) { EXPECT_FALSE(w->barPros->isVisibleTo(w)); });
    // A section without tables opens empty, the bar shown with its buttons disabled.
    section(13, [&](frmQuad* w) {
        EXPECT_EQ(w->editor->lista().size(), 0);
        EXPECT_TRUE(w->barPros->isVisibleTo(w));
    });
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(QuadWindow, PagingEditingAndThePendingChangesQuestion) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    section(3, [&](frmQuad* w) {
        ASSERT_EQ(w->editor->lista().size(), 2);
        EXPECT_TRUE(w->lblPros->text().startsWith(QStringLiteral("Prospetto 1 di 2:  ")));
        auto buttons = [w] {
            QString b;
            for (int i = 0; i < 4; ++i) b += w->barPros->button(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            return b;
        };
        EXPECT_EQ(buttons(), QStringLiteral("0011"));
        // Row 6 (acquisitions) takes 5 more through its editor; Esc drops a typed value.
        const Currency r6 = w->editor->rg[6].imp[0];
        typeCell(w, 6, 3, QStringLiteral("99"));
        QTest::keyClick(w->txtNota[0], Qt::Key_Escape);
        EXPECT_FALSE(w->txtNota[0]->isVisible());
        w->f_aggiorna_cella();
        EXPECT_EQ(w->editor->rg[6].imp[0], r6);
        typeCell(w, 6, 3, QString::number(r6.toUnits(Rounding::HalfEven) + 5));
        QTest::keyClick(w->txtNota[0], Qt::Key_Return);
        w->f_aggiorna_cella();
        EXPECT_EQ(w->editor->rg[6].imp[0], r6 + Currency::fromUnits(5));
        EXPECT_TRUE(w->editor->modificato());
        // Cancel stays on the table with its change.
        editorAnswers = {AnsCancel};
        w->barPros_Click(2);
        EXPECT_EQ(w->editor->posizione(), 1);
        EXPECT_EQ(w->editor->rg[6].imp[0], r6 + Currency::fromUnits(5));
        // No moves without saving.
        editorAnswers = {AnsNo};
        w->barPros_Click(2);
        EXPECT_EQ(w->editor->posizione(), 2);
        EXPECT_TRUE(w->lblPros->text().startsWith(QStringLiteral("Prospetto 2 di 2:  ")));
        EXPECT_EQ(buttons(), QStringLiteral("1100"));
        EXPECT_TRUE(w->barPros->armed());
        w->barPros_Click(0);
        EXPECT_EQ(w->editor->rg[6].imp[0], r6);
        // Yes saves (the closing balance follows, so that the rounding stays within 5).
        typeCell(w, 6, 3, QString::number(r6.toUnits(Rounding::HalfEven) + 5));
        QTest::keyClick(w->txtNota[0], Qt::Key_Return);
        w->f_aggiorna_cella();
        editorAnswers = {AnsYes};
        w->barPros_Click(3);
        EXPECT_EQ(w->editor->posizione(), 2);
        w->barPros_Click(0);
        EXPECT_EQ(w->editor->rg[6].imp[0], r6 + Currency::fromUnits(5));
    });
    EXPECT_EQ(editorAnswers.size(), 0);
    EXPECT_EQ(prompts.texts().count(kConferma), 3) << prompts.texts().join(u'|').toStdString();
}

TEST_P(QuadWindow, RowsByKeysClearingAndARefusedSave) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    section(12, [&](frmQuad* w) {
        ASSERT_EQ(w->editor->prospetto(), 1);
        EXPECT_EQ(w->lblHelp->text(), QStringLiteral(" Per inserire delle righe: INS - Per cancellare: CANC "));
        const int n = w->editor->n_righe;
        const int rows = w->clsGrid->Rows();
        const int line = w->editor->rg[2].riga_grid;
        // Insert before the second detail row.
        w->clsGrid->setRow(line);
        w->clsGrid->setCol(1);
        QTest::keyClick(w->GRDNota, Qt::Key_Insert);
        EXPECT_EQ(w->editor->n_righe, n + 1);
        EXPECT_EQ(w->clsGrid->Rows(), rows + 1);
        EXPECT_EQ(w->clsGrid->Row(), line);
        EXPECT_TRUE(w->editor->rg[2].des_riga.trimmed().isEmpty());
        // The empty row goes without a question; a row with text asks, and No keeps it.
        QTest::keyClick(w->GRDNota, Qt::Key_Delete);
        EXPECT_EQ(w->editor->n_righe, n);
        editorAnswers = {AnsNo};
        w->clsGrid->setRow(line);
        QTest::keyClick(w->GRDNota, Qt::Key_Delete);
        EXPECT_EQ(w->editor->n_righe, n);
        EXPECT_EQ(w->clsGrid->Rows(), rows);
        // Not on the summary line.
        w->clsGrid->setRow(1);
        QTest::keyClick(w->GRDNota, Qt::Key_Insert);
        EXPECT_EQ(w->editor->n_righe, n);
        // Azzera empties the detail on screen; the stored rows stay until a save.
        const int stored = rows12();
        click(w, QStringLiteral("cmdAzz"));
        EXPECT_TRUE(w->editor->modificato());
        EXPECT_EQ(rows12(), stored);
        // The cleared table misses the balance: the save is refused with the check's text.
        prompts.clear();
        click(w, QStringLiteral("cmdSave"));
        EXPECT_EQ(prompts.texts(),
                  QStringList{QStringLiteral("Arrotondamento Euro > 5. Verificare quadratura con BILANCIO")});
        EXPECT_EQ(rows12(), stored);
        editorAnswers = {AnsNo};
    });
}

TEST_P(QuadWindow, ALockedYearOpensReadOnly) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    g_fDefn = QStringLiteral("S");
    section(5, [&](frmQuad* w) {
        EXPECT_FALSE(w->cmdSave->isEnabled());
        EXPECT_FALSE(w->cmdAzz->isEnabled());
        EXPECT_FALSE(w->cmdEla->isEnabled());
        w->clsGrid->setRow(2);
        w->clsGrid->setCol(3);
        QTest::keyClicks(w->GRDNota, QStringLiteral("7"));
        EXPECT_FALSE(w->txtNota[0]->isVisible());
    });
    g_fDefn = QStringLiteral("N");
    EXPECT_EQ(prompts.texts().count(kConferma), 0);
}

} // namespace
} // namespace fer::test
