// The notes tables window as a user reaches it: "Nota Integrativa > Edita Prospetti/Commenti"
// on the sample company, a section chosen in the workbench and "&Modifica", with the
// prompts answered from a script.
#include "NotesDocsFixture.h"

#include "common/Conversions.h"
#include "common/FormRegistry.h"
#include "common/grdComm.h"
#include "navbar/ctlVarco.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_compute/Register.h"
#include "notes_docs/Register.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/edtCampo.h"
#include "shell/frmMain.h"
#include "shell/WindowFactories.h"
#include "shell/spNota.h"
#include "support/HeldKeys.h"
#include "support/Stations.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest/QTest>

namespace fer::test {
namespace {

const QString kConferma = QStringLiteral("Confermi le Modifiche?");

// A table of a sample year that another station changes while the window shows it: the
// window changes `mine` into the column of row `myRow`, the other station `theirs` into the
// same column of row `theirRow`.
struct ChangedTable {
    const char* year;
    int quadro;
    const char* column; // "des_riga" or "imp1"
    int theirRow, myRow;
    const char* mine;      // typed by the window
    const char* myStored;  // what the window's row holds once stored
    const char* theirs[2]; // stored by the other station, one after the other and at once
};

// Table 3.1 of a sample year, opened from the workbench: 3 more typed into its acquisitions
// (row 6) and "&Salva", every question of the save answered "Sì". The questions asked, and the
// balance of the year before and after the save.
struct SavedFixedAssets {
    QStringList asked;
    QStringList before, after;
    Currency acquisitions, cost, fund; // rows 6, 1 + 6 - 11 and 3 + 8 - 10 as saved
};

class QuadWindow : public NotesDocsTest {
protected:
    // A sample company's year (001, 2004 unless told) with its workbench open; `fDefn` the
    // stored definition flag.
    void openYear(const char* fDefn = "N", const QString& code = QStringLiteral("001"),
                  const QString& year = QStringLiteral("2004")) {
        openSampleYear(fDefn, code, year);
        ASSERT_EQ(g_Annc, year);
        RegisterNotesTables();
        // The computation's own questions are answered No (or OK); the editor's are scripted.
        prompts.onAsk = [this](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text == kConferma || r.text.startsWith(QStringLiteral("Confermi le cancellazione"))) {
                if (editorAnswers.isEmpty()) return std::nullopt;
                PromptReply p;
                p.answer = editorAnswers.takeFirst();
                return p;
            }
            PromptReply p;
            p.answer =
                (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
            return p;
        };
        MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
        nota = MainForm()->findChild<frmNota*>();
        ASSERT_NE(nota, nullptr);
    }
    // Chooses section q in the workbench, opens its tables with "&Modifica" and runs `steps`
    // on the editor, then closes it.
    void section(int q, const std::function<void(frmQuad*)>& steps) {
        nota->clsGrid->setRow(q);
        nota->clsGrid->setCol(1);
        ASSERT_TRUE(nota->cmdMPro->isEnabled());
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* w = qobject_cast<frmQuad*>(d);
            ASSERT_NE(w, nullptr);
            steps(w);
            if (w->isVisible()) w->done(0);
        });
        nota->cmdMPro->click();
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmQuad")});
    }
    static void typeCell(frmQuad* w, int row, int col, const QString& text) {
        w->clsGrid->setRow(row);
        w->clsGrid->setCol(col);
        QTest::keyClicks(w->GRDNota, text.left(1));
        QWidget* ed = nullptr; // the editor of the cell's kind
        for (QWidget* t : w->txtNota)
            if (t->isVisible()) ed = t;
        ASSERT_NE(ed, nullptr);
        QTest::keyClicks(ed, text.mid(1));
    }
    int rows12() {
        return companyDb(g_cDit)
            ->openRecordset(QStringLiteral(
                "SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = 12 AND prospetto = 1"))
            .value(0)
            .toInt();
    }
    // See its definition.
    void changedMeanwhile(const ChangedTable& t);
    SavedFixedAssets saveFixedAssets(frmQuad* w);
    QList<MsgAnswer> editorAnswers;
    frmNota* nota = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Archivi, QuadWindow, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(QuadWindow, EverySectionWithTablesOpens) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    for (int q = 2; q <= 19; ++q) {
        SCOPED_TRACE(q);
        if (q == 13 || q == 17 || q == 18) continue;
        section(q, [&](frmQuad* w) {
            EXPECT_TRUE(w->windowTitle().startsWith(
                QStringLiteral("Ferlano: Nota Integrativa - Quadro %1 - ").arg(q)));
            ASSERT_NE(w->clsGrid, nullptr);
            EXPECT_GT(w->GRDNota->Rows(), 1);
            EXPECT_FALSE(w->lblPros->text().isEmpty());
            EXPECT_TRUE(w->cmdSave->isEnabled());
            EXPECT_EQ(w->cmdEla->isEnabled(), q != 16 && q != 19);
        });
    }
    // A section with one table hides the bar.
    section(5, [&](frmQuad* w) { EXPECT_FALSE(w->barPros->isVisibleTo(w)); });
    // A section that the notes list offers but that has no tables opens empty, the bar
    // shown with its buttons disabled.
    g_QuadNota[13].StaPros = QStringLiteral("SI");
    nota->DispNota(13);
    section(13, [&](frmQuad* w) {
        EXPECT_EQ(w->editor->lista().size(), 0);
        EXPECT_TRUE(w->barPros->isVisibleTo(w));
    });
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(QuadWindow, OpensCentredOnTheMainWindowWithItsDescriptionsWhole) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    // Centred on the main window (one that the screen holds whole).
    const QRect screen = MainForm()->screen()->availableGeometry();
    MainForm()->setGeometry(screen.adjusted(screen.width() / 8, screen.height() / 8, -screen.width() / 16,
                                            -screen.height() / 16));
    section(3, [&](frmQuad* w) {
        const QPoint d = w->frameGeometry().center() - MainForm()->frameGeometry().center();
        EXPECT_LE(std::abs(d.x()), 20);
        EXPECT_LE(std::abs(d.y()), 40);
        EXPECT_TRUE(MainForm()->frameGeometry().contains(w->frameGeometry()));
        // Each command shows its caption with the button's margins.
        for (QPushButton* b : {w->cmdAzz, w->cmdEla, w->cmdSave, w->cmdEsci})
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    });
    MainForm()->setGeometry(0, 0, 1400, 900);
    for (int q : {3, 6, 14, 15, 19}) {
        SCOPED_TRACE(q);
        section(q, [&](frmQuad* w) {
            // Every table: each text fits its column (the descriptions, a leased asset's
            // name, the years' headings).
            for (int p = 1;; ++p) {
                for (int c = 1; c < w->GRDNota->Cols(); ++c)
                    for (int r = w->GRDNota->FixedRows(); r < w->GRDNota->Rows(); ++r) {
                        const QString text = w->GRDNota->TextMatrix(r, c).trimmed();
                        EXPECT_LE(w->GRDNota->fontMetrics().horizontalAdvance(text), w->GRDNota->columnWidth(c))
                            << "table " << p << " row " << r << " column " << c << ": " << text.toStdString();
                    }
                if (p >= int(w->editor->lista().size())) break;
                w->barPros_Click(2);
                ASSERT_EQ(w->editor->posizione(), p + 1);
            }
        });
    }
}

TEST_P(QuadWindow, PagingEditingAndThePendingChangesQuestion) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    section(3, [&](frmQuad* w) {
        ASSERT_EQ(w->editor->lista().size(), 8);
        EXPECT_TRUE(w->lblPros->text().startsWith(QStringLiteral("Prospetto 1 di 8:  ")));
        auto buttons = [w] {
            QString b;
            for (int i = 0; i < 4; ++i)
                b += w->barPros->button(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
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
        EXPECT_TRUE(w->lblPros->text().startsWith(QStringLiteral("Prospetto 2 di 8:  ")));
        EXPECT_EQ(buttons(), QStringLiteral("1111"));
        EXPECT_TRUE(w->barPros->armed());
        w->barPros_Click(0);
        EXPECT_EQ(w->editor->rg[6].imp[0], r6);
        // Yes saves (the closing balance follows, so that the rounding stays within 5).
        typeCell(w, 6, 3, QString::number(r6.toUnits(Rounding::HalfEven) + 5));
        QTest::keyClick(w->txtNota[0], Qt::Key_Return);
        w->f_aggiorna_cella();
        editorAnswers = {AnsYes};
        w->barPros_Click(3);
        EXPECT_EQ(w->editor->posizione(), 8);
        EXPECT_EQ(buttons(), QStringLiteral("1100"));
        w->barPros_Click(0);
        EXPECT_EQ(w->editor->rg[6].imp[0], r6 + Currency::fromUnits(5));
    });
    EXPECT_EQ(editorAnswers.size(), 0);
    EXPECT_EQ(prompts.texts().count(kConferma), 3) << prompts.texts().join(u'|').toStdString();
}

TEST_P(QuadWindow, EscClosesAndAsksOnlyAfterAChange) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    // Moving through the cells, an editor opened and dropped, then Esc: closed without a
    // question.
    section(3, [&](frmQuad* w) {
        w->clsGrid->setRow(2);
        w->clsGrid->setCol(3);
        typeCell(w, 6, 3, QStringLiteral("99"));
        QTest::keyClick(w->txtNota[0], Qt::Key_Escape);
        EXPECT_FALSE(w->editor->modificato());
        QTest::keyClick(w->GRDNota, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(prompts.texts().count(kConferma), 0) << prompts.texts().join(u'|').toStdString();
    // After a typed amount Esc asks; No closes without saving.
    section(3, [&](frmQuad* w) {
        const Currency r6 = w->editor->rg[6].imp[0];
        typeCell(w, 6, 3, QString::number(r6.toUnits(Rounding::HalfEven) + 7));
        QTest::keyClick(w->txtNota[0], Qt::Key_Return);
        editorAnswers = {AnsNo};
        QTest::keyClick(w->GRDNota, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(prompts.texts().count(kConferma), 1) << prompts.texts().join(u'|').toStdString();
    EXPECT_TRUE(editorAnswers.isEmpty());
}

// The table opens with the grid focused on its first editable cell, and the grid takes every
// key, however fast they come: arrow keys typed at once (a held key) move one row each, in
// the description column as in the amount column, also right after an amount was entered and
// when the grid scrolls; the digits typed after them go into the cell reached.
TEST_P(QuadWindow, TheGridTakesEveryKeyFromTheTablesOpening) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    // A grid that shows part of the table, so that the moves scroll it.
    MainForm()->setGeometry(0, 0, 900, 400);
    section(3, [&](frmQuad* w) {
        editorAnswers = {AnsNo}; // the changes typed here are not kept
        QCoreApplication::processEvents(); // the window is up, as when the user starts typing
        controls::FlexGrid* g = w->GRDNota;
        EXPECT_EQ(w->focusWidget(), g) << (w->focusWidget() ? w->focusWidget()->objectName().toStdString() : "-"); // where the keys go
        const CellaQuad* first = w->piano.cella(g->Row(), g->Col());
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->edit);
        for (int r = g->FixedRows(); r <= g->Row(); ++r)
            for (int c = 1; c < g->Cols() && (r < g->Row() || c < g->Col()); ++c) {
                const CellaQuad* x = w->piano.cella(r, c);
                EXPECT_FALSE(x && x->edit) << "row " << r << " column " << c << " comes before";
            }
        const int amounts = g->Col();
        ASSERT_EQ(w->piano.cella(g->Row(), amounts)->tipo, QStringLiteral("i"));
        EXPECT_LT(g->viewport()->height(), g->rowViewportPosition(g->Rows() - 1)) << "the table fits the grid";
        auto editable = [&](int r) {
            const CellaQuad* x = w->piano.cella(r, amounts);
            return x && x->edit && x->tipo == QLatin1String("i");
        };
        // The last editable amount of the table, and the one before it with a gap between.
        int last = g->Rows() - 1;
        while (!editable(last)) --last;
        int from = last - 2;
        while (from > g->Row() && !editable(from)) --from;
        ASSERT_GT(from, g->Row());

        KeyTrail trail(g);
        auto moves = [&](Qt::Key key, int n, int col) {
            SCOPED_TRACE(testing::Message() << n << (key == Qt::Key_Down ? " Down" : " Up") << " in column " << col);
            const int start = g->Row();
            trail.rows.clear();
            typeAtOnce(w, key, n);
            QCoreApplication::processEvents();
            QList<int> expected;
            for (int i = 1; i <= n; ++i) expected << start + (key == Qt::Key_Down ? i : -i);
            EXPECT_EQ(trail.rows, expected);
            EXPECT_EQ(w->focusWidget(), g);
            EXPECT_EQ(g->Col(), col);
        };
        // Down from the first editable amount to the last one, digits typed there.
        moves(Qt::Key_Down, last - g->Row(), amounts);
        typeAtOnce(w, {{Qt::Key_1, "1"}, {Qt::Key_2, "2"}, {Qt::Key_3, "3"}, {Qt::Key_Return, "\r"}});
        EXPECT_EQ(g->TextMatrix(last, amounts), QStringLiteral("123"));
        const CellaQuad* stored = w->piano.cella(last, amounts);
        EXPECT_EQ(w->editor->rg[stored->trig].imp[stored->tcol - 1], Currency::fromUnits(123));
        // Up right after the edit, back to a row with a gap of rows between, and digits there.
        moves(Qt::Key_Up, last - from, amounts);
        typeAtOnce(w, {{Qt::Key_4, "4"}, {Qt::Key_Return, "\r"}});
        EXPECT_EQ(g->TextMatrix(from, amounts), QStringLiteral("4"));
        // The description column, after the amounts.
        g->setCol(1);
        moves(Qt::Key_Up, from - g->FixedRows(), 1);
        moves(Qt::Key_Down, g->Rows() - 1 - g->FixedRows(), 1);
        EXPECT_TRUE(trail.disagree.isEmpty()) << trail.disagree.join(u'|').toStdString();
    });
}

// Keys typed right after "Alt+M" in the workbench, before the table's window is up, are the
// user's first keys in the table: "Modifica" opens the section that was current when it was
// typed, and the Downs and digits typed after it reach the table's grid, in order.
TEST_P(QuadWindow, KeysTypedAheadOfTheTablesWindowReachItsGrid) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    nota->clsGrid->setRow(3);
    nota->clsGrid->setCol(1);
    MainForm()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm()));
    nota->GRDNota->setFocus();
    QCoreApplication::processEvents();
    ModalDriver driver;
    int row = -1, first = -1;
    QString title, typed;
    driver.then([&](QDialog* d) {
        auto* w = qobject_cast<frmQuad*>(d);
        ASSERT_NE(w, nullptr);
        editorAnswers = {AnsNo}; // what was typed is not kept
        QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 30000);
        QCoreApplication::processEvents();
        title = w->windowTitle();
        row = w->GRDNota->Row();
        first = w->piano.cella(1, w->GRDNota->Col()) && w->piano.cella(1, w->GRDNota->Col())->edit ? 1 : -1;
        typed = w->GRDNota->TextMatrix(row, w->GRDNota->Col());
        w->done(0);
    });
    const HeldKey down{Qt::Key_Down, {}};
    typeAtOnce(nota, {{Qt::Key_M, QStringLiteral("m"), Qt::AltModifier}, down, down, down, down, down, down,
                      {Qt::Key_7, QStringLiteral("7")}, {Qt::Key_Return, QStringLiteral("\r")}});
    QTest::qWaitFor([&] { return !driver.shown.isEmpty() && row >= 0; }, 30000);
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmQuad")});
    EXPECT_TRUE(title.startsWith(QStringLiteral("Ferlano: Nota Integrativa - Quadro 3 - "))) << title.toStdString();
    ASSERT_EQ(first, 1); // the table's first editable amount is on its first row
    EXPECT_EQ(row, 7);
    EXPECT_EQ(typed, QStringLiteral("7"));
    EXPECT_EQ(nota->clsGrid->Row(), 3);
}

TEST_P(QuadWindow, RowsByKeysClearingAndARefusedSave) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    section(12, [&](frmQuad* w) {
        ASSERT_EQ(w->editor->prospetto(), 1);
        EXPECT_EQ(w->lblHelp->text(),
                  QStringLiteral(" Per inserire delle righe: INS - Per cancellare: CANC "));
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
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral(
                                       "Arrotondamento Euro > 5. Verificare quadratura con BILANCIO\r\n\r\n"
                                       "Il prospetto non è stato registrato.")});
        EXPECT_EQ(rows12(), stored);
        editorAnswers = {AnsNo};
    });
}

TEST_P(QuadWindow, ARefusedSaveOnClosingOffersLeavingWithoutSaving) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    section(12, [](frmQuad*) {}); // computed when first opened
    const int stored = rows12();
    ASSERT_GT(stored, 0);
    // "Esci", "Confermi le Modifiche?" Yes, on a table that fails its check: the refusal says
    // nothing was saved and asks whether to leave; No stays, Yes leaves and stores nothing.
    QList<MsgAnswer> leave = {AnsNo, AnsYes};
    QStringList refusals;
    const auto answer = prompts.onAsk;
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.text.contains(QStringLiteral("Il prospetto non è stato registrato."))) {
            refusals << r.text;
            EXPECT_EQ(r.buttons, MsgButtons::YesNo);
            PromptReply p;
            p.answer = leave.isEmpty() ? AnsNo : leave.takeFirst();
            return p;
        }
        return answer(r);
    };
    bool stayed = false;
    section(12, [&](frmQuad* w) {
        click(w, QStringLiteral("cmdAzz"));
        editorAnswers = {AnsYes, AnsYes};
        click(w, QStringLiteral("cmdEsci"));
        stayed = w->isVisible();
        EXPECT_TRUE(w->editor->modificato());
        click(w, QStringLiteral("cmdEsci"));
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_TRUE(stayed);
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_EQ(refusals[0],
              QStringLiteral("Arrotondamento Euro > 5. Verificare quadratura con BILANCIO\r\n\r\n"
                             "Il prospetto non è stato registrato.\r\n"
                             "Abbandonare le modifiche senza registrarle?"));
    EXPECT_TRUE(leave.isEmpty());
    EXPECT_EQ(rows12(), stored);
}

TEST_P(QuadWindow, RielaboraIsCancelledByClosingTheCarryForwardQuestion) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    // A description typed by the user, which a new computation would replace.
    auto table8 = [] {
        QStringList out;
        db::Recordset rs =
            g_cnDitt->openRecordset(QStringLiteral("SELECT prospetto, sub_prospetto, riga, des_riga, imp4, "
                                                   "imp5, imp6 FROM notaimp WHERE anno = 2004 AND "
                                                   "quadro = 8 ORDER BY prospetto, sub_prospetto, riga"));
        for (; !rs.eof(); rs.moveNext()) {
            QStringList f;
            for (int i = 0; i < 7; ++i)
                f << rs.value(i).toString();
            out << f.join(u'|');
        }
        return out;
    };
    section(8, [](frmQuad*) {}); // computed when first opened
    g_cnDitt->execute(
        QStringLiteral("UPDATE notaimp SET des_riga = 'Cassa della sede (a mano)' WHERE anno = 2004 "
                       "AND quadro = 8 AND prospetto = 1 AND riga = 2"));
    const QStringList before = table8();
    ASSERT_TRUE(before.join(u' ').contains(QStringLiteral("Cassa della sede (a mano)")));
    QList<PromptRequest> asked;
    const auto answer = prompts.onAsk;
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.text == u"Lettura saldi Nota Integrativa Precedenti?") {
            asked << r;
            PromptReply p;
            p.answer = AnsCancel; // Esc or the close box
            return p;
        }
        return answer(r);
    };
    section(8, [&](frmQuad* w) {
        ASSERT_TRUE(w->cmdEla->isEnabled());
        const int tables = int(w->editor->lista().size());
        prompts.clear();
        click(w, QStringLiteral("cmdEla"));
        // Asked once, then nothing more: the computation stopped.
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Lettura saldi Nota Integrativa Precedenti?")});
        EXPECT_EQ(int(w->editor->lista().size()), tables);
        EXPECT_TRUE(w->cmdEla->isEnabled());
    });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(table8(), before);
}

// The sample's equity section as the accountant completed it (001/2025, 002/2004): it opens
// without a computation and so without a difference box, and 14.8 shows the year's result
// carried to the reserves.
TEST_P(QuadWindow, TheSampleEquitySectionOpensWithTheYearsMovements) {
    const struct {
        const char* code;
        const char* year;
        int sub;           // the sub-table of 14.8 of the reserve
        const char* title; // its item
        const char* moved; // the result carried to it this year
    } cases[] = {{"001", "2025", 4, "riserva straordinaria o facoltativa", "188.230"},
                 {"002", "2004", 3, "Altre riserve", "11.029"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        FER_USE_SAMPLE(GetParam());
        openYear("N", QString::fromLatin1(c.code), QString::fromLatin1(c.year));
        prompts.clear();
        section(14, [&](frmQuad* w) {
            EXPECT_EQ(prompts.texts(), QStringList()) << prompts.texts().join(u'|').toStdString();
            const auto& lista = w->editor->lista();
            int at = -1;
            for (int i = 0; i < int(lista.size()); ++i)
                if (lista[i].prospetto == 8 && lista[i].sub_prospetto == c.sub) at = i + 1;
            ASSERT_GT(at, 0);
            while (w->editor->posizione() < at)
                w->barPros_Click(2);
            ASSERT_EQ(w->editor->posizione(), at);
            EXPECT_EQ(lista[at - 1].des_subprospetto, QString::fromLatin1(c.title));
            // Rows 5 and 11 ("Altre destinazioni"): last year's and this year's result.
            QStringList destinazioni;
            for (int r = w->GRDNota->FixedRows(); r < w->GRDNota->Rows(); ++r)
                if (w->GRDNota->TextMatrix(r, 1).trimmed() == u"Altre destinazioni")
                    destinazioni << w->GRDNota->TextMatrix(r, 3).trimmed();
            ASSERT_EQ(destinazioni.size(), 2);
            EXPECT_EQ(destinazioni[1], QString::fromLatin1(c.moved));
        });
        EXPECT_EQ(prompts.texts(), QStringList());
    }
}

TEST_P(QuadWindow, ALockedYearOpensReadOnly) {
    FER_USE_SAMPLE(GetParam());
    openYear("S");
    EXPECT_EQ(nota->cmdMPro->text(), QStringLiteral("&Visualizza"));
    section(5, [&](frmQuad* w) {
        EXPECT_FALSE(w->cmdSave->isEnabled());
        EXPECT_FALSE(w->cmdAzz->isEnabled());
        EXPECT_FALSE(w->cmdEla->isEnabled());
        w->clsGrid->setRow(2);
        w->clsGrid->setCol(3);
        QTest::keyClicks(w->GRDNota, QStringLiteral("7"));
        EXPECT_FALSE(w->txtNota[0]->isVisible());
    });
    EXPECT_EQ(prompts.texts().count(kConferma), 0);
}

// Another station stores the table while the window shows its older copy: before the
// window's "&Salva", and (on the server) at the same moment, its save made under the
// section's lock and committed while the window waits for that lock. The window stores
// nothing, says so and shows the table as stored; typed again, its change is stored beside
// the other station's.
void QuadWindow::changedMeanwhile(const ChangedTable& t) {
    openYear("N", QStringLiteral("001"), QString::fromLatin1(t.year));
    section(t.quadro, [](frmQuad*) {}); // computed when first opened
    const bool text = QLatin1String(t.column) == QLatin1String("des_riga");
    const QString where = QStringLiteral(" WHERE anno = %1 AND quadro = %2 AND prospetto = 1 AND riga = ?")
                              .arg(QString::fromLatin1(t.year))
                              .arg(t.quadro);
    const QString change =
        QStringLiteral("UPDATE notaimp SET %1 = ?").arg(QString::fromLatin1(t.column)) + where;
    auto amountOf = [](const char* v) {
        Currency c;
        Currency::parse(QString::fromLatin1(v), c);
        return c;
    };
    auto value = [&](const char* v) {
        return text ? QVariant(QString::fromLatin1(v)) : QVariant::fromValue(amountOf(v));
    };
    auto stored = [&](int riga, const char* v) {
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM notaimp") + where +
            (text ? QStringLiteral(" AND TRIM(des_riga) = ?") : QStringLiteral(" AND imp1 = ?"));
        return companyDb(g_cDit)->openRecordset(sql, {riga, value(v)}).value(0).toInt() == 1;
    };
    const QVariant myBefore =
        companyDb(g_cDit)
            ->openRecordset(QStringLiteral("SELECT %1 FROM notaimp").arg(QString::fromLatin1(t.column)) +
                                where,
                            {t.myRow})
            .value(0);
    // The grid cell of a row's value in the column.
    auto cell = [&](frmQuad* w, int riga) {
        for (int line = 1; line < w->GRDNota->Rows(); ++line)
            for (int k = 1; k < w->piano.colonne; ++k)
                if (const CellaQuad* x = w->piano.cella(line, k); x && x->edit && x->trig == riga &&
                                                                  x->tipo == (text ? u"s" : u"i") &&
                                                                  (text || x->tcol == 1))
                    return qMakePair(line, k);
        ADD_FAILURE() << "no cell of row " << riga;
        return qMakePair(1, 1);
    };
    auto shows = [&](frmQuad* w, int riga, const char* v) {
        const auto [line, col] = cell(w, riga);
        const QString shown = w->clsGrid->TextMatrix(line, col).trimmed();
        return text ? shown == QString::fromLatin1(v) : CCurText(shown) == amountOf(v);
    };
    auto type = [&](frmQuad* w) {
        const auto [line, col] = cell(w, t.myRow);
        typeCell(w, line, col, QString::fromLatin1(t.mine));
        w->f_aggiorna_cella();
    };
    for (int atOnce = 0; atOnce < 2; ++atOnce) {
        if (atOnce && GetParam() != Backend::PostgreSQL) continue;
        SCOPED_TRACE(atOnce ? "at the same moment" : "one after the other");
        const char* theirs = t.theirs[atOnce];
        section(t.quadro, [&](frmQuad* w) {
            type(w);
            ASSERT_TRUE(w->editor->modificato());
            std::optional<SaveElsewhere> other;
            if (atOnce)
                other.emplace([this] { return companyDb(g_cDit); },
                              bloccoQuadroNota(QString::fromLatin1(t.year).toInt(), t.quadro), change,
                              QVariantList{value(theirs), t.theirRow});
            else
                onCompany(g_cDit, change, {value(theirs), t.theirRow});
            prompts.clear();
            click(w, QStringLiteral("cmdSave"));
            EXPECT_EQ(other && other->join(), bool(atOnce));
            // (Table 3.1 asks first whether its totals go to the balance: answered No.)
            const int told = int(prompts.texts().indexOf(StoredChangedText()));
            ASSERT_TRUE(told >= 0 && told == prompts.texts().size() - 1)
                << prompts.texts().join(u'|').toStdString();
            EXPECT_EQ(prompts.requests()[told].title, QStringLiteral("Ferlano: Registrazione prospetto."));
            EXPECT_TRUE(stored(t.theirRow, theirs));
            EXPECT_FALSE(stored(t.myRow, t.myStored));
            EXPECT_FALSE(w->editor->modificato());
            EXPECT_TRUE(shows(w, t.theirRow, theirs));
            // Shown as stored, the change typed again is stored beside the other station's.
            type(w);
            prompts.clear();
            click(w, QStringLiteral("cmdSave"));
            EXPECT_EQ(prompts.texts().filter(StoredChangedText()), QStringList());
            EXPECT_TRUE(stored(t.myRow, t.myStored));
            EXPECT_TRUE(stored(t.theirRow, theirs));
        });
        // The window's row as it was, for the next case to change it again.
        onCompany(g_cDit, change, {myBefore, t.myRow});
    }
}

TEST_P(QuadWindow, ASaveOfATableChangedMeanwhileStoresNothing) {
    FER_USE_SAMPLE(GetParam());
    // Two text cells of section 12 table 1 (the box takes capitals).
    changedMeanwhile({"2004",
                      12,
                      "des_riga",
                      1,
                      2,
                      "Mia postazione",
                      "MIA POSTAZIONE",
                      {"Altra postazione", "Terza postazione"}});
}

TEST_P(QuadWindow, TheFixedAssetsTableChangedMeanwhileStoresNothing) {
    FER_USE_SAMPLE(GetParam());
    // Table 3.1 of the recent year: amounts of rows 6 and 9.
    changedMeanwhile({"2025", 3, "imp1", 6, 9, "2", "2", {"3", "4"}});
}

SavedFixedAssets QuadWindow::saveFixedAssets(frmQuad* w) {
    SavedFixedAssets out;
    auto balance = [&] { return balanceRows(*companyDb(g_cDit), g_Annc.toInt()); };
    EXPECT_EQ(w->editor->prospetto(), 1);
    for (int line = 1; line < w->GRDNota->Rows(); ++line)
        for (int k = 1; k < w->piano.colonne; ++k)
            if (const CellaQuad* x = w->piano.cella(line, k); x && x->edit && x->trig == 6 && x->tcol == 1) {
                const Currency now = w->editor->rg[6].imp[0];
                typeCell(w, line, k, QString::number(now.toUnits(Rounding::HalfEven) + 3));
                w->f_aggiorna_cella();
            }
    out.before = balance();
    const auto answer = prompts.onAsk;
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        out.asked << r.text;
        if (r.buttons != MsgButtons::YesNo && r.buttons != MsgButtons::YesNoCancel) return answer(r);
        PromptReply p;
        p.answer = AnsYes;
        return p;
    };
    click(w, QStringLiteral("cmdSave"));
    prompts.onAsk = answer;
    EXPECT_FALSE(w->editor->modificato());
    auto R = [&](int n) { return w->editor->rg[size_t(n)].imp[0]; };
    out.acquisitions = R(6);
    out.cost = R(1) + R(6) - R(11);
    out.fund = R(3) + R(8) - R(10);
    out.after = balance();
    return out;
}

// On the sample's recent year, whose Attivo B I holds item 4 alone (no item 1, no fund), the
// save asks nothing of the balance and leaves it as it was.
TEST_P(QuadWindow, TheFixedAssetsTableOfAnotherItemAsksNothingOfTheBalance) {
    FER_USE_SAMPLE(GetParam());
    openYear("N", QStringLiteral("001"), QStringLiteral("2025"));
    SavedFixedAssets saved;
    section(3, [&](frmQuad* w) { saved = saveFixedAssets(w); });
    EXPECT_EQ(saved.asked, QStringList());
    EXPECT_EQ(saved.after, saved.before);
    EXPECT_EQ(companyDb(g_cDit)
                  ->openRecordset(QStringLiteral("SELECT imp1 FROM notaimp WHERE anno = 2025 AND quadro = 3 AND "
                                                 "prospetto = 1 AND riga = 6"))
                  .value(0)
                  .value<Currency>(),
              saved.acquisitions);
}

// On the cooperative's year, whose B I is item 1 with its fund (the abbreviated form), the
// save asks whether the totals go to the balance, and "Sì" writes the cost and the fund into
// the item, nothing else.
TEST_P(QuadWindow, TheFixedAssetsTableOfTheOneItemWritesItsCostAndFundBack) {
    FER_USE_SAMPLE(GetParam());
    openYear("N", QStringLiteral("002"), QStringLiteral("2004"));
    SavedFixedAssets saved;
    section(3, [&](frmQuad* w) { saved = saveFixedAssets(w); });
    EXPECT_EQ(saved.asked, QStringList{QStringLiteral("Si desidera il riporto sul Bilancio CEE?")});
    ASSERT_EQ(saved.after.size(), saved.before.size());
    for (int i = 0; i < saved.before.size(); ++i) {
        const QString& key = saved.before[i];
        if (key.startsWith(QStringLiteral("1 B 1 1 0 ")))
            EXPECT_TRUE(saved.after[i].startsWith(QStringLiteral("1 B 1 1 0 ") + saved.cost.toSqlString() + u' '))
                << saved.after[i].toStdString();
        else if (key.startsWith(QStringLiteral("1 B 1 1 1 ")))
            EXPECT_TRUE(saved.after[i].startsWith(QStringLiteral("1 B 1 1 1 ") + (-saved.fund).toSqlString() + u' '))
                << saved.after[i].toStdString();
        else
            EXPECT_EQ(saved.after[i], key);
    }
}

// The due-date and contract dialogs of sections 16 and 19, opened from the workbench on a
// year without stored loans or contracts: after "Non ci sono ..." the dialog says that a new
// value is typed in its box, shows its label, box and buttons whole inside the window and
// the window on the screen, has the focus in the box, and Enter there confirms what was
// typed, which the section then holds.
TEST_P(QuadWindow, TheDueDateAndContractDialogsTakeANewValueTyped) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    RegisterNotesCompute();
    const struct {
        int quadro;
        QString missing, label, help, typed, stored;
    } cases[] = {
        {16, QStringLiteral("Non ci sono date di versamento!"), QStringLiteral("Data Scadenza:"),
         QStringLiteral(
             "Scegliere una data di scadenza dall'elenco, oppure scriverne una nuova nella casella."),
         QStringLiteral("31/12/2026"), QStringLiteral("20261231")},
        {19, QStringLiteral("Non ci sono contratti!"), QStringLiteral("Contratto:"),
         QStringLiteral(
             "Scegliere un contratto dall'elenco, oppure scriverne uno nuovo nella casella: il numero nei "
             "primi 20 caratteri, poi il bene locato."),
         QStringLiteral("LS/2026/0001"), QStringLiteral("LS/2026/0001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quadro);
        g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = ?"), {c.quadro});
        prompts.clear();
        nota->clsGrid->setRow(c.quadro);
        nota->clsGrid->setCol(1);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            const auto whole = [d](QWidget* w) {
                EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
                EXPECT_TRUE(d->rect().contains(QRect(w->mapTo(d, QPoint(0, 0)), w->size())))
                    << w->objectName().toStdString();
            };
            auto* label = d->findChild<QLabel*>(QStringLiteral("lblSlct"));
            auto* box = d->findChild<controls::edtCampo*>(QStringLiteral("txtSlct"));
            ASSERT_TRUE(label && box);
            EXPECT_EQ(label->text(), c.label);
            EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lblHelp"))->text(), c.help);
            whole(label);
            EXPECT_TRUE(d->rect().contains(box->geometry()));
            EXPECT_GT(box->x(), label->geometry().right());
            for (const char* b : {"cmdConf", "cmdAnnu"})
                whole(d->findChild<QPushButton*>(QString::fromLatin1(b)));
            EXPECT_TRUE(d->screen()->availableGeometry().contains(d->frameGeometry()));
            EXPECT_EQ(d->focusWidget(), box);
            QTest::keyClicks(box, c.typed);
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_FALSE(d->isVisible()) << "Enter did not confirm";
            if (d->isVisible()) d->reject();
        });
        driver.then([&](QDialog* d) {
            ASSERT_NE(qobject_cast<frmQuad*>(d), nullptr);
            d->done(0);
        });
        nota->cmdMPro->click();
        EXPECT_EQ(driver.shown, (QStringList{QStringLiteral("frmSlct"), QStringLiteral("frmQuad")}));
        EXPECT_TRUE(prompts.texts().contains(c.missing)) << prompts.texts().join(u'|').toStdString();
        EXPECT_GT(g_cnDitt
                      ->openRecordset(
                          QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = ? AND "
                                         "des_subprospetto = ?"),
                          {c.quadro, c.stored})
                      .value(0)
                      .toInt(),
                  0);
    }
}

// Section 16: a due date typed without its slashes is read as the box shows it once left
// ("30062026" is 30/06/2026); a date that is no date gets "Data errata!" and the dialog
// again, holding what was typed to be corrected, without the box about the missing dates
// a second time.
TEST_P(QuadWindow, ADueDateTypedWithoutSlashesIsReadAndAWrongOneStaysToBeCorrected) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    RegisterNotesCompute();
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 16"));
    nota->clsGrid->setRow(16);
    nota->clsGrid->setCol(1);
    prompts.clear();
    QStringList atOpening; // what each dialog's box held when it opened
    const auto typeAndConfirm = [&](const QString& text) {
        return [&atOpening, text](QDialog* d) {
            auto* box = d->findChild<controls::edtCampo*>(QStringLiteral("txtSlct"));
            ASSERT_NE(box, nullptr);
            atOpening << box->text();
            box->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_FALSE(d->isVisible()) << "Enter did not confirm";
            if (d->isVisible()) d->reject();
        };
    };
    ModalDriver driver;
    driver.then(typeAndConfirm(QStringLiteral("31/13/2026")));
    driver.then(typeAndConfirm(QStringLiteral("30062026")));
    driver.then([](QDialog* d) { d->done(0); });
    nota->cmdMPro->click();
    EXPECT_EQ(driver.shown,
              (QStringList{QStringLiteral("frmSlct"), QStringLiteral("frmSlct"), QStringLiteral("frmQuad")}));
    EXPECT_EQ(atOpening, (QStringList{QString(), QStringLiteral("31/13/2026")}));
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Non ci sono date di versamento!"),
                                            QStringLiteral("Data errata!")}));
    EXPECT_EQ(
        g_cnDitt
            ->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = 16 "
                                           "AND des_subprospetto = '20260630'"))
            .value(0)
            .toInt(),
        4);
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

bool pointerIsBusy() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// The due-date and contract dialogs wait for the user under the normal pointer; Esc, or
// Enter on an empty box, cancels: the section does not open and nothing is written.
TEST_P(QuadWindow, TheDueDateAndContractDialogsWaitUnderTheArrowAndCancel) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    RegisterNotesCompute();
    for (int quadro : {16, 19}) {
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE(quadro * 1000 + int(key == Qt::Key_Escape));
            g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = ?"), {quadro});
            nota->clsGrid->setRow(quadro);
            nota->clsGrid->setCol(1);
            bool busy = true;
            ModalDriver driver;
            driver.then([&](QDialog* d) {
                busy = pointerIsBusy();
                auto* box = d->findChild<controls::edtCampo*>(QStringLiteral("txtSlct"));
                ASSERT_NE(box, nullptr);
                QTest::keyClick(box, key);
                EXPECT_FALSE(d->isVisible()) << "the key did not close the dialog";
                if (d->isVisible()) d->reject();
            });
            driver.then([](QDialog* d) { d->done(0); });
            nota->cmdMPro->click();
            EXPECT_FALSE(busy) << "the dialog waited under the hourglass";
            EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmSlct")});
            EXPECT_EQ(g_cnDitt
                          ->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = ?"),
                                          {quadro})
                          .value(0)
                          .toInt(),
                      0);
            EXPECT_FALSE(pointerIsBusy());
        }
    }
    EXPECT_EQ(FormAperCount(), 1); // the workbench alone
}

// What reads the archives shows the hourglass meanwhile: opening a section from the
// workbench (those that are computed at their opening, and those read as stored) and the
// generation of its documents; the window that then waits for the user has the arrow.
TEST_P(QuadWindow, OpeningSectionsAndGeneratingTheirDocumentsShowTheHourglass) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    RegisterNotesCompute();
    QList<bool> atOpening, waiting;
    WindowFactories::set(WindowKey::frmQuad, [&](const WindowArgs& a) {
        atOpening << pointerIsBusy();
        auto* w = new frmQuad;
        w->quadro = qint16(a.quadro);
        return w;
    });
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro IN (4, 6)"));
    for (int q : {4, 6, 12}) {
        SCOPED_TRACE(q);
        nota->clsGrid->setRow(q);
        nota->clsGrid->setCol(1);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            waiting << pointerIsBusy();
            d->done(0);
        });
        nota->cmdMPro->click();
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmQuad")});
    }
    EXPECT_EQ(atOpening, (QList<bool>{true, true, true}));
    EXPECT_EQ(waiting, (QList<bool>{false, false, false}));
    QList<bool> generating;
    nota->showDocument = [&](const QString&) {
        generating << pointerIsBusy();
        return true;
    };
    nota->clsGrid->setRow(5);
    nota->clsGrid->setCol(1);
    nota->AbilBott();
    ASSERT_TRUE(nota->cmdGPro->isEnabled());
    nota->cmdGPro->click();
    EXPECT_EQ(generating, QList<bool>{true});
    EXPECT_FALSE(pointerIsBusy());
    RegisterNotesTables();
}

} // namespace
} // namespace fer::test
