// The account reclassification window on the sample year 2004 of company 002.
#include "RiclWindowFixture.h"

#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"

#include <QMdiArea>

#include <QTimer>

namespace fer::test {
namespace {

using B = frmRicB;

class RicBTest : public RiclWindowTest {
protected:
    B* openB() {
        B* w = openWindow<B>("mnuRiclBila");
        EXPECT_NE(w, nullptr);
        return w;
    }
    int stored(const QString& where) {
        db::Recordset rs = query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE anno = 2004 AND ") + where);
        return rs.value(0).toInt();
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, RicBTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RicBTest, LoadsTheAccountRowsWithTheirPanel) {
    FER_USE_SAMPLE(GetParam());
    open002();
    B* w = openB();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Riclassificazione Bilancio."));
    EXPECT_FALSE(main()->item(QStringLiteral("mnuRiclBila"))->isEnabled());
    EXPECT_EQ(w->nRicl - B::Fixed + 1, stored(QStringLiteral("numero = '1' AND conto IS NOT NULL")));
    EXPECT_TRUE(w->Oper.isEmpty());
    EXPECT_FALSE(w->cmdConf->isEnabled());
    EXPECT_EQ(cell(w, 0, B::ColImp1Att), QStringLiteral("Periodo Attuale"));
    EXPECT_EQ(cell(w, 2, B::ColRiga), QStringLiteral("Riga  "));

    // An account on three rows: the same figures whichever row holds the cursor.
    const int first = rowOf(w, "050100001");
    ASSERT_GT(first, 0);
    QStringList panels;
    for (int r = first; r < first + 3; ++r) {
        at(w, r, B::ColImp1Att);
        QStringList p;
        for (int i = 0; i < 10; ++i)
            p << text(w, QStringLiteral("lblTota(%1)").arg(i));
        for (int i = 0; i < 5; ++i)
            p << text(w, QStringLiteral("lblQuad(%1)").arg(i));
        panels << p.join(u'|');
    }
    EXPECT_EQ(panels[0], panels[1]);
    EXPECT_EQ(panels[0], panels[2]);
    EXPECT_EQ(text(w, QStringLiteral("lblQuad(4)")), QStringLiteral("0"));
    EXPECT_EQ(text(w, QStringLiteral("lblFlds(0)")).left(12), QStringLiteral("050100001 - "));
    EXPECT_TRUE(text(w, QStringLiteral("lblHelp")).endsWith(QStringLiteral("INSerisce riga; CANCella riga.")));
    // The row without a notes row shows its account's description.
    const int noRow = rowOf(w, "080200001");
    at(w, noRow, B::ColN);
    EXPECT_EQ(text(w, QStringLiteral("lblFlds(4)")), w->aRicl[noRow].des_conto);
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(RicBTest, KeyCommitsAndTheirRefusals) {
    FER_USE_SAMPLE(GetParam());
    open002();
    B* w = openB();
    const int r = rowOf(w, "040100001");
    const Currency kept = w->aRicl[r].imp1_att;
    // An amount opened and confirmed unchanged keeps its decimals and is no change.
    at(w, r, B::ColImp1Att);
    key(Qt::Key_Space);
    ASSERT_TRUE(w->txtNota->isVisible());
    key(Qt::Key_Return);
    EXPECT_EQ(w->aRicl[r].imp1_att, kept);
    EXPECT_EQ(w->Oper, QString());
    EXPECT_FALSE(w->cmdConf->isEnabled());

    struct Case {
        const char* name;
        int col;
        const char* typed;
        const char* message; // nullptr: none
        const char* cells;   // quadro|prospetto|riga after the commit
    } cases[] = {
        {"a quadro not in the list", B::ColQuad, "99", "N. Quadro Errato!", "5|1|7"},
        {"a number no key can hold", B::ColQuad, "99999", "N. Quadro Errato!", "5|1|7"},
        {"the same quadro keeps table and row", B::ColQuad, "5", nullptr, "5|1|7"},
        {"row 0 clears the row", B::ColRiga, "0", nullptr, "5|1|0"},
        {"quadro 0 clears all three", B::ColQuad, "0", nullptr, "0|0|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        edit(w, r, c.col, QString::fromLatin1(c.typed));
        if (c.message) {
            ASSERT_EQ(prompts.texts(), QStringList{QString::fromLatin1(c.message)});
            EXPECT_EQ(prompts.requests()[0].title, w->windowTitle());
            EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::OKOnly);
            key(Qt::Key_Escape); // the combo stayed open: drop the text
        } else {
            EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'/').toStdString();
        }
        EXPECT_EQ(QStringList({cell(w, r, B::ColQuad), cell(w, r, B::ColPros), cell(w, r, B::ColRiga)}).join(u'|'),
                  QString::fromLatin1(c.cells));
    }
    EXPECT_EQ(w->aRicl[r].des_riga, w->aRicl[r].des_conto);
    // A table needs a quadro first.
    prompts.clear();
    at(w, r, B::ColPros);
    key(Qt::Key_Space);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Prima di indicare il prospetto\r\nè necessario indicare il quadro")});
    EXPECT_TRUE(w->TDBPros->isHidden());
    // A CEE code without section is refused after the list accepts nothing else.
    prompts.clear();
    edit(w, r, B::ColCodice, QStringLiteral("X"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Conto CEE Errato!")});
    key(Qt::Key_Escape);
    EXPECT_EQ(cell(w, r, B::ColCodice).trimmed(), QStringLiteral("A - C I"));
}

TEST_P(RicBTest, SplitDeleteSaveAndReload) {
    FER_USE_SAMPLE(GetParam());
    open002();
    B* w = openB();
    const int before = stored(QStringLiteral("numero = '1'"));
    const int marks = stored(QStringLiteral("numero IN ('V', 'P')"));
    const int r = rowOf(w, "060100001");
    // Insert: the row stays, a copy with no shares goes below it and becomes current.
    at(w, r, B::ColImp1Att);
    key(Qt::Key_Insert);
    EXPECT_EQ(w->clsGrid->Row(), r + 1);
    EXPECT_EQ(w->aRicl[r + 1].conto, QStringLiteral("060100001"));
    EXPECT_TRUE(allSharesZero(w->aRicl[r + 1]));
    EXPECT_EQ(cell(w, r + 1, B::ColImp1Att), QStringLiteral("0"));
    EXPECT_EQ(cell(w, r + 1, B::ColN), QString::number(r + 1 - B::Fixed + 1));
    EXPECT_EQ(cell(w, r + 2, B::ColN), QString::number(r + 2 - B::Fixed + 1));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    // Part of the current split moves to the copy.
    const Currency whole = w->aRicl[r].imp1_att;
    edit(w, r + 1, B::ColImp1Att, QStringLiteral("1000"));
    w->aRicl[r].imp1_att = whole - Currency::fromUnits(1000);
    EXPECT_EQ(w->aRicl[r + 1].imp1_att, Currency::fromUnits(1000));
    // Enter on the last row appends a copy of it; Delete removes it again after the question.
    at(w, w->nRicl, B::ColN);
    const int last = w->nRicl;
    key(Qt::Key_Return);
    EXPECT_EQ(w->nRicl, last + 1);
    EXPECT_EQ(w->aRicl[last + 1].conto, w->aRicl[last].conto);
    prompts.answer(AnsYes);
    at(w, last + 1, B::ColN);
    key(Qt::Key_Delete);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("Sei sicuro di voler cancellare la riga corrente?\r\n(Riga ")));
    EXPECT_EQ(w->nRicl, last);

    prompts.clear();
    okToChecks();
    w->cmdConf->click();
    EXPECT_TRUE(w->Oper.isEmpty());
    EXPECT_FALSE(w->cmdConf->isEnabled());
    EXPECT_EQ(stored(QStringLiteral("numero = '1'")), before + 1);
    EXPECT_EQ(stored(QStringLiteral("numero IN ('V', 'P')")), marks);
    EXPECT_EQ(stored(QStringLiteral("numero = '1' AND conto IS NULL")), 1);
    db::Recordset rs = query(QStringLiteral("SELECT imp1_att, utente FROM tempcee2 WHERE anno = 2004 AND numero = '1' AND "
                                            "conto = '060100001' ORDER BY imp1_att"));
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(FldCurr(rs.field(0)), Currency::fromUnits(1000));
    EXPECT_EQ(rs.value(1).toString(), g_Login.left(10));
    rs.moveNext();
    EXPECT_EQ(FldCurr(rs.field(0)), whole - Currency::fromUnits(1000));

    // A second save of the same rows replaces them.
    edit(w, r + 1, B::ColImp1Att, QStringLiteral("1000"));
    w->cmdConf->click();
    EXPECT_EQ(stored(QStringLiteral("numero = '1'")), before + 1);

    closeWindow(w);
    EXPECT_TRUE(main()->item(QStringLiteral("mnuRiclBila"))->isEnabled());
    B* again = openB();
    const int r2 = rowOf(again, "060100001");
    EXPECT_EQ(again->aRicl[r2 + 1].conto, QStringLiteral("060100001"));
    QList<Currency> shares{again->aRicl[r2].imp1_att, again->aRicl[r2 + 1].imp1_att};
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, (QList<Currency>{Currency::fromUnits(1000), whole - Currency::fromUnits(1000)}));
}

TEST_P(RicBTest, TheCheckCancelledAndAnnullaDuringTheSave) {
    FER_USE_SAMPLE(GetParam());
    open002();
    const QString currency = g_Valu;
    onCompany(QStringLiteral("002"),
              QStringLiteral("UPDATE tempcee2 SET descrizione = 'a mano', segno = 'S' WHERE conto = '040100001'"));
    B* w = openB();
    EXPECT_EQ(g_Valu, currency); // the year's state stays as the company year set it
    const int r = rowOf(w, "040100001");
    edit(w, r, B::ColImp1Att, QStringLiteral("7"));
    // Cancel at the check: nothing written, the row brought forward, the change pending.
    prompts.onAsk = [](const PromptRequest& q) -> std::optional<PromptReply> {
        if (q.text.startsWith(QStringLiteral("Attenzione!"))) return PromptReply{AnsCancel, {}};
        return std::nullopt;
    };
    at(w, B::Fixed, B::ColN);
    w->cmdConf->click();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Attenzione! Manca la quadratura.\r\n(Riga %1: Conto 040100001).")
                                      .arg(r - B::Fixed + 1));
    EXPECT_EQ(w->clsGrid->Row(), r);
    EXPECT_EQ(cell(w, r, 0), QStringLiteral(">>"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    EXPECT_EQ(stored(QStringLiteral("conto = '040100001' AND imp1_att = 7")), 0);

    // Annulla while the rows are written: no close, no second save meanwhile; everything
    // rolled back and the stored rows shown again.
    prompts.clear();
    okToChecks();
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    QTimer::singleShot(0, w, [w, sub] {
        EXPECT_TRUE(w->writing());
        sub->close();
        w->cmdConf->click();
        w->cmdAnnu->click();
    });
    w->cmdConf->click();
    EXPECT_FALSE(w->writing());
    EXPECT_EQ(main()->findChildren<B*>().size(), 1);
    EXPECT_TRUE(prompts.texts().contains(QStringLiteral("Aggiornamento annullato!")));
    EXPECT_EQ(stored(QStringLiteral("conto = '040100001' AND imp1_att = 7")), 0);
    EXPECT_NE(cell(w, r, B::ColImp1Att), QStringLiteral("7"));
    EXPECT_TRUE(w->Oper.isEmpty());

    // A completed save keeps the columns only the record editor shows.
    edit(w, r, B::ColImp1Att, QStringLiteral("7"));
    w->cmdConf->click();
    EXPECT_EQ(stored(QStringLiteral("conto = '040100001' AND imp1_att = 7 AND descrizione = 'a mano' AND segno = 'S'")), 1);
}

// While the save writes its rows, the archive held and the window taking Annulla between
// them, nothing else of the program starts: a click on another window's "Esci", whose pending
// changes would be asked about ("Confermi le Modifiche?") with the archive held, is refused,
// and a timer of the main window that falls due meanwhile fires once the save is over.
TEST_P(RicBTest, NothingElseStartsWhileTheSaveHoldsTheArchive) {
    FER_USE_SAMPLE(GetParam());
    open002();
    auto* other = openWindow<frmRicC>("mnuRiclBCEE");
    ASSERT_NE(other, nullptr);
    pick(other->TDBPCEE, QStringLiteral("A - C II   "));
    edit(other, rowOf(other, "060100001"), frmRicC::ColImp2Att, QStringLiteral("500"));
    ASSERT_EQ(other->Oper, QStringLiteral("M"));
    B* w = openB();
    const int r = rowOf(w, "040100001");
    edit(w, r, B::ColImp1Att, QStringLiteral("7"));
    okToChecks();
    prompts.clear();
    int firedHeld = 0, firedAfter = 0;
    bool clicked = false;
    // The save's window takes its own events meanwhile: from there the user clicks elsewhere.
    QTimer::singleShot(0, w, [&] {
        ASSERT_TRUE(w->writing());
        QTimer::singleShot(1, main(), [&] { ++(g_cnDitt->inTransaction() ? firedHeld : firedAfter); });
        QTest::mouseClick(other->cmdEsci, Qt::LeftButton);
        clicked = true;
    });
    w->cmdConf->click();
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(w->writing());
    QTest::qWaitFor([&] { return firedHeld + firedAfter > 0; }, 10000);
    EXPECT_EQ(firedHeld, 0);
    EXPECT_EQ(firedAfter, 1);
    EXPECT_FALSE(prompts.texts().contains(QStringLiteral("Confermi le Modifiche?")))
        << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(main()->findChildren<frmRicC*>().size(), 1) << "the other window stays, its changes pending";
    EXPECT_EQ(other->Oper, QStringLiteral("M"));
    EXPECT_EQ(stored(QStringLiteral("conto = '040100001' AND imp1_att = 7")), 1);
}

TEST_P(RicBTest, AnnullaAndClosingWithChanges) {
    FER_USE_SAMPLE(GetParam());
    open002();
    B* w = openB();
    const int r = rowOf(w, "040100001");
    const QString was = cell(w, r, B::ColImp1Att);
    edit(w, r, B::ColImp1Att, QStringLiteral("7"));
    EXPECT_EQ(cell(w, r, B::ColImp1Att), QStringLiteral("7"));
    w->cmdAnnu->click();
    EXPECT_EQ(cell(w, r, B::ColImp1Att), was);
    EXPECT_TRUE(w->Oper.isEmpty());

    edit(w, r, B::ColImp1Att, QStringLiteral("7"));
    prompts.answer(AnsCancel);
    closeWindow(w);
    ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Nota integrativa."));
    EXPECT_EQ(main()->findChildren<B*>().size(), 1);
    prompts.answer(AnsNo);
    closeWindow(w);
    EXPECT_EQ(main()->findChildren<B*>().size(), 0);
    EXPECT_EQ(stored(QStringLiteral("conto = '040100001' AND imp1_att = 7")), 0);
}

TEST_P(RicBTest, ADefinedYearIsReadOnly) {
    FER_USE_SAMPLE(GetParam());
    open002();
    g_fDefn = QStringLiteral("S");
    B* w = openB();
    const int rows = w->nRicl;
    at(w, B::Fixed, B::ColImp1Att);
    key(Qt::Key_Space);
    EXPECT_TRUE(w->txtNota->isHidden());
    key(Qt::Key_Insert);
    at(w, w->nRicl, B::ColN);
    key(Qt::Key_Return);
    EXPECT_EQ(w->nRicl, rows);
    EXPECT_TRUE(w->Oper.isEmpty());
    EXPECT_TRUE(text(w, QStringLiteral("lblHelp"))
                    .endsWith(QStringLiteral("Riclassificazione non modificabile: il Bilancio e la Nota Integrativa sono definiti.")));
    EXPECT_EQ(prompts.requests().size(), 0);
}

// Coming back to the window reads its lists again: a quadro titled meanwhile is offered, and
// the CEE item window lists an item that the account window has just given an account.
TEST_P(RicBTest, ListsReadAgainOnEachActivation) {
    FER_USE_SAMPLE(GetParam());
    open002();
    B* w = openB();
    const QStringList quadri = entries(w->TDBQuad);
    auto* c = openWindow<frmRicC>("mnuRiclBCEE");
    ASSERT_NE(c, nullptr);
    const QStringList items = entries(c->TDBPCEE);
    QString moved; // an item of the chart that no account row has yet
    for (const QString& e : entries(w->TDBPCEE))
        if (!items.contains(e) && e.startsWith(QStringLiteral("A - C II"))) {
            moved = e;
            break;
        }
    ASSERT_FALSE(moved.isEmpty()) << items.join(u'/').toStdString();
    g_cnComu->execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione) VALUES (98, 0, 0, 'Nuovo')"));

    QMdiArea* mdi = main()->mdiArea();
    mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QCoreApplication::processEvents();
    EXPECT_EQ(entries(w->TDBQuad), quadri + QStringList{QStringLiteral(" 98")});
    // The place in the grid stays where the user left it.
    const int r = rowOf(w, "040100001");
    at(w, r, B::ColCodice);
    okToChecks();
    const int cursor = w->clsGrid->Row();
    mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(c->parentWidget()));
    mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->clsGrid->Row(), cursor);

    edit(w, r, B::ColCodice, moved.section(QStringLiteral("   "), 0, 0).trimmed());
    ASSERT_EQ(w->aRicl[r].codice_cee.trimmed(), moved.section(QStringLiteral("   "), 0, 0).trimmed())
        << prompts.texts().join(u'/').toStdString();
    w->cmdConf->click();
    ASSERT_TRUE(w->Oper.isEmpty());
    mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(c->parentWidget()));
    QCoreApplication::processEvents();
    // The item gained its account; the one the account left has none now.
    const QStringList now = entries(c->TDBPCEE);
    EXPECT_TRUE(now.contains(moved)) << now.join(u'/').toStdString();
    EXPECT_EQ(now.size(), items.size());
    pick(c->TDBPCEE, moved.section(QStringLiteral("   "), 0, 0));
    EXPECT_EQ(c->nRicl - frmRicC::Fixed + 1, 1);
    EXPECT_EQ(c->aRicl[frmRicC::Fixed].conto, QStringLiteral("040100001"));
}

// Cascaded by the main window, each grid window keeps the size it is drawn for.
TEST_P(RicBTest, CascadedWindowsKeepTheirSize) {
    FER_USE_SAMPLE(GetParam());
    open002();
    for (const char* menu : {"mnuRiclBila", "mnuRiclBCEE", "mnuRiclProsPadr", "mnuRiclProsFigl"}) {
        SCOPED_TRACE(menu);
        auto* w = openWindow<frmRiclGrid>(menu);
        ASSERT_NE(w, nullptr);
        main()->mdiArea()->cascadeSubWindows();
        QCoreApplication::processEvents();
        EXPECT_GE(w->width(), controls::twipsToPx(8880) - 20);
        EXPECT_GE(w->height(), controls::twipsToPx(6225) - 40);
        closeWindow(w);
    }
}

} // namespace
} // namespace fer::test
