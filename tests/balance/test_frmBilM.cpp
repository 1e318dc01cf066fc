// The balance editor and its account detail as a user reaches them: from the main
// window's menu, on the sample company, with the prompts answered from a script.
#include "BalanceFixture.h"

#include "balance/Register.h"
#include "balance/frmBilM.h"
#include "balance/frmDett.h"
#include "common/Conversions.h"
#include "common/grdComm.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "support/InView.h"
#include "support/Stations.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>
#include <optional>

namespace fer::test {
namespace {

const QString kRedMsg = QStringLiteral("Attenzione! Alcuni importi\r\n(evidenziati in rosso)\r\nnon "
                                       "corrispondono ai saldi\r\ndei relativi conti.");
const QString kPrevQ = QStringLiteral("Vuoi aggiornare anche gli importi dell'anno precedente?");

class BilMWindow : public BalanceTest {
protected:
    void openYear(const QString& code, const QString& year) {
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(code, year));
        SeleDitt();
        ASSERT_EQ(g_Annc, year);
        RegisterBalance();
        MainForm()->show();
        prompts.clear();
    }
    QAction* menu() { return MainForm()->item(QStringLiteral("mnuBilaEdit")); }
    // The balance editor of the sample company's year 2004, opened from the menu.
    frmBilM* open2004() {
        openYear(QStringLiteral("001"), QStringLiteral("2004"));
        return open();
    }
    frmBilM* open() {
        menu()->trigger();
        return MainForm()->findChild<frmBilM*>();
    }
    static int rowOf(frmBilM* w, const char* sigla) {
        const QVector<VoceBCEE>& v = w->bil.Voci[size_t(w->nSezi)];
        for (int i = 0; i < v.size(); ++i)
            if (v[i].sigla == QString::fromLatin1(sigla)) return i + 2;
        return -1;
    }
    Currency shownAmount; // the account's amount as the last detail showed it
    static QString cell(frmBilM* w, int row, int col) { return w->GRDBilM->TextMatrix(row, col); }
    static qint32 fore(controls::FlexGrid* g, int row, int col) {
        g->setRow(row);
        g->setCol(col);
        return g->CellForeColor();
    }
    static qint32 fore(QLabel* l) { return controls::vbColorValue(l->palette().color(QPalette::WindowText)); }
    Currency stored(const char* column, int codice, int anno) {
        db::Recordset rs = companyDb(g_cDit)->openRecordset(
            QStringLiteral("SELECT %1 FROM bilcee WHERE anno = ? AND codice = ?")
                .arg(QString::fromLatin1(column)),
            {anno, codice});
        return FldCurr(rs.field(0));
    }
    void closeWindow(frmBilM* w) {
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_NE(sub, nullptr);
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Types a value into an amount or code cell of the detail as the user would: the first key
// opens the editor on the cell, the rest goes into the editor.
void typeCell(frmDett* d, int row, int col, const QString& text) {
    d->clsDett->setRow(row);
    d->clsDett->setCol(col);
    QTest::keyClicks(d->grdDett, text.left(1));
    QWidget* ed = col == 2 ? static_cast<QWidget*>(d->txtDett0) : d->txtDett1;
    ASSERT_TRUE(ed->isVisible()) << col;
    QTest::keyClicks(ed, text.mid(1));
}

TEST_P(BilMWindow, TabsFiguresAndColours) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Modifica Bilancio CEE."));
    EXPECT_FALSE(menu()->isEnabled());
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(w->txtAnnc->text(), QStringLiteral("2004"));
    EXPECT_EQ(w->GRDBilM->Rows(), 2 + w->bil.nVoci(0) + 1);
    EXPECT_EQ(w->clsGrid->MaxRows(), w->GRDBilM->Rows());
    EXPECT_EQ(cell(w, 0, 4), QStringLiteral("IMPORTI ES. CORRENTE"));
    EXPECT_EQ(cell(w, 1, 5), QStringLiteral("Oltre Es. Succ"));
    const int r = rowOf(w, "B II 1");
    ASSERT_GT(r, 0);
    EXPECT_EQ(cell(w, r, 1), QString::number(r - 1));
    EXPECT_EQ(fore(w->GRDBilM, r, 4), 0);
    // Balanced year: the check and the results blue; totals of the tab shown.
    EXPECT_EQ(fore(w->lblBilM[4]), 0xFF0000);
    EXPECT_EQ(fore(w->lblBilM[0]), 0xFF0000);
    EXPECT_EQ(w->lblBilM[6]->text().trimmed(), Format(w->bil.Tota[0].att, QStringLiteral("###,###,##0.00")));
    EXPECT_TRUE(w->lbllabels[2]->isVisibleTo(w));

    // Conto Economico: the moved account leaves B 6 red, once said.
    prompts.answer(AnsOK);
    w->TabBilM->setCurrentIndex(2);
    EXPECT_EQ(prompts.texts(), QStringList{kRedMsg});
    const int b6 = rowOf(w, "B 6");
    ASSERT_GT(b6, 0);
    EXPECT_EQ(fore(w->GRDBilM, b6, 4), 255);
    EXPECT_EQ(cell(w, 0, 4), QStringLiteral("IMPORTI"));
    EXPECT_EQ(w->clsGrid->ColWidth(6), 0);
    EXPECT_FALSE(w->lbllabels[2]->isVisibleTo(w));
    EXPECT_FALSE(w->lblBilM[4]->isVisibleTo(w));
    w->TabBilM->setCurrentIndex(0);
    EXPECT_TRUE(w->lblBilM[4]->isVisibleTo(w));

    closeWindow(w);
    EXPECT_TRUE(menu()->isEnabled());
    EXPECT_EQ(FormAperCount(), 0);
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(BilMWindow, AnItemChangedThroughItsAccounts) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    const int r = rowOf(w, "B II 1");
    ASSERT_GT(r, 0);
    const VoceBCEE before = w->bil.Voci[0][r - 2];
    const Coppia totaBefore = w->bil.Tota[0];
    w->clsGrid->setRow(r);

    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* dlg = qobject_cast<frmDett*>(d);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Ferlano: Dettaglio Conti."));
        EXPECT_FALSE(dlg->cmdConf->isEnabled());
        ASSERT_GE(dlg->aRighe.size(), 4);
        EXPECT_EQ(dlg->aRighe[2].conto, QStringLiteral("020100001"));
        EXPECT_EQ(dlg->lblDett[0]->text().trimmed(),
                  Format(before.saldo_att, QStringLiteral("###,###,##0.00")));
        typeCell(dlg, 2, 4, QStringLiteral("910100"));
        click(dlg, QStringLiteral("cmdConf"));
    });
    prompts.answer(AnsNo).answer(AnsOK);
    click(w, QStringLiteral("cmdDett"));
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDett")});
    EXPECT_EQ(prompts.texts(), (QStringList{kPrevQ, kRedMsg}));

    // 100 more: the item, the totals, the red pair, the tables.
    const VoceBCEE after = w->bil.Voci[0][r - 2];
    EXPECT_EQ(after.importo[0], before.importo[0] + cur("100"));
    EXPECT_EQ(w->bil.Tota[0].att, totaBefore.att + after.importo[0] - before.importo[0]);
    EXPECT_EQ(fore(w->GRDBilM, r, 4), 255);
    EXPECT_EQ(fore(w->GRDBilM, r, 5), 255);
    EXPECT_EQ(w->GRDBilM->Row(), r);
    EXPECT_EQ(stored("importo1", after.codice, 2004), after.importo[0]);
    db::Recordset rs = companyDb(g_cDit)->openRecordset(
        QStringLiteral("SELECT entro_att FROM tempcee WHERE anno = 2004 AND conto = '020100001'"));
    EXPECT_EQ(FldCurr(rs.field(0)), cur("910100"));

    // Closed and opened again: the change is there.
    closeWindow(w);
    prompts.clear();
    prompts.answer(AnsOK);
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->bil.Voci[0][r - 2].importo[0], after.importo[0]);
    EXPECT_EQ(cell(w, r, 4), Format(after.importo[0], QStringLiteral("###,###,##0.00")));
    EXPECT_EQ(prompts.texts(), QStringList{kRedMsg});
}

TEST_P(BilMWindow, ARefusedWriteChangesNothing) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    const int r = rowOf(w, "B II 1");
    const VoceBCEE before = w->bil.Voci[0][r - 2];
    const Coppia totaBefore = w->bil.Tota[0];
    w->clsGrid->setRow(r);
    // Meanwhile the item is gone from the balance.
    onCompany(g_cDit, QStringLiteral("DELETE FROM bilcee WHERE anno = 2004 AND codice = ?"), {before.codice});
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* dlg = qobject_cast<frmDett*>(d);
        typeCell(dlg, 2, 4, QStringLiteral("1"));
        click(dlg, QStringLiteral("cmdConf"));
    });
    prompts.answer(AnsOK).answer(AnsOK);
    click(w, QStringLiteral("cmdDett"));
    // Nothing written, the user told before being asked about the previous year's amounts,
    // and the balance shown as stored now: without the item.
    EXPECT_EQ(prompts.texts(), QStringList{StoredChangedText()});
    for (const VoceBCEE& v : w->bil.Voci[0])
        EXPECT_NE(v.codice, before.codice);
    EXPECT_EQ(w->bil.Tota[0].att, totaBefore.att - before.importo[0] - before.importo[1]);
    db::Recordset rs = companyDb(g_cDit)->openRecordset(
        QStringLiteral("SELECT entro_att FROM tempcee WHERE anno = 2004 AND conto = '020100001'"));
    EXPECT_EQ(FldCurr(rs.field(0)), cur("910000"));
}

TEST_P(BilMWindow, YearChangeAndDefinedYear) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    w->TabBilM->setCurrentIndex(1);
    prompts.clear();
    struct Case {
        const char* typed;
        bool cancel;
        const char* message;
    } refused[] = {{"1999", true, "Attenzione! Mancano i parametri dell'esercizio indicato."},
                   {"", true, "Attenzione! Indicare l'anno dell'esercizio."},
                   {"2004", false, nullptr}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        if (c.message) prompts.answer(AnsOK);
        w->txtAnnc->setText(QString::fromLatin1(c.typed));
        bool cancel = false;
        Q_EMIT w->txtAnnc->Validate(cancel);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(prompts.texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        EXPECT_EQ(w->bil.nAnnc, 2004);
    }

    // The defined year 2003: shown, on the tab that was current, with the definition line.
    w->txtAnnc->setText(QStringLiteral("2003"));
    bool cancel = false;
    Q_EMIT w->txtAnnc->Validate(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(w->bil.nAnnc, 2003);
    EXPECT_EQ(w->TabBilM->currentIndex(), 1);
    EXPECT_EQ(w->lblHelp->text(), QStringLiteral("Nota definita il 18/05/2004 dall'utente ferlano   "));
    const QVector<VoceBCEE> before = w->bil.Voci[1];
    const int r = 2 + int(std::find_if(before.begin(), before.end(),
                                       [](const VoceBCEE& v) { return !v.saldo_att.isZero(); }) -
                          before.begin());
    w->clsGrid->setRow(r);
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* dlg = qobject_cast<frmDett*>(d);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->readOnly());
        EXPECT_FALSE(dlg->cmdConf->isEnabled());
        EXPECT_EQ(dlg->lblHelp->text(), QStringLiteral("Nota definita il 18/05/2004 dall'utente ferlano   "));
        dlg->clsDett->setRow(2);
        dlg->clsDett->setCol(4);
        QTest::keyClicks(dlg->grdDett, QStringLiteral("7"));
        EXPECT_FALSE(dlg->txtDett1->isVisible());
        QTest::keyClick(dlg->grdDett, Qt::Key_Delete);
        EXPECT_GE(dlg->aRighe.size(), 3);
        EXPECT_FALSE(dlg->aRighe[2].vuota());
        click(dlg, QStringLiteral("cmdEsci"));
        EXPECT_FALSE(dlg->Ok);
    });
    prompts.clear();
    click(w, QStringLiteral("cmdDett"));
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDett")});
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(w->bil.Voci[1][r - 2].importo, before[r - 2].importo);
}

// "Dettaglio Conti" looked at and left: Esc, or Alt+E ("&Esci"), closes it at once when
// nothing was changed, also after a cell was opened and left with Esc or with its value as
// it was, or a key fell on a cell that takes no typing; "Con&ferma" and "Ann&ulla" come on only while a cell is being typed into or after
// a change. Alt+E acts in the dialog, not on "Conto &Economico" of the editor behind it.
TEST_P(BilMWindow, TheDetailLeftUnchangedClosesWithoutAQuestion) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    const int r = rowOf(w, "B II 1");
    ASSERT_GT(r, 0);
    const QVector<VoceBCEE> before = w->bil.Voci[0];
    auto openCell = [](frmDett* d, Qt::Key key) {
        d->clsDett->setRow(2);
        d->clsDett->setCol(4);
        QTest::keyClick(d->grdDett, key);
        EXPECT_TRUE(d->txtDett1->isVisible());
        EXPECT_TRUE(d->cmdConf->isEnabled());
    };
    // A key as the window system brings it: to the dialog's window, where its focus is (the
    // grid, or a cell's editor), after the access keys had their turn.
    auto key = [](frmDett* d, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(d->windowHandle(), k, m);
    };
    auto esc = [&](frmDett* d) { key(d, Qt::Key_Escape); };
    auto altE = [&](frmDett* d) { key(d, Qt::Key_E, Qt::AltModifier); };
    // A cell opened and left with Esc (its text dropped) or Enter (its value as it was).
    auto leftAsItWas = [&](Qt::Key k) {
        return [&, k](frmDett* d) {
            openCell(d, Qt::Key_Space);
            QTest::keyClick(d->txtDett1, k);
            EXPECT_FALSE(d->txtDett1->isVisible());
        };
    };
    // A key on a cell that is not typed into: the description, a stored row's account.
    auto keyOn = [](int col) {
        return [col](frmDett* d) {
            d->clsDett->setRow(2);
            d->clsDett->setCol(col);
            QTest::keyClick(d->grdDett, Qt::Key_A);
        };
    };
    auto typed = [](frmDett* d) { typeCell(d, 2, 4, QStringLiteral("1")); };
    auto changed = [&](frmDett* d) {
        typed(d);
        d->clsDett->setCol(5);
    };
    const struct {
        const char* name;
        std::function<void(frmDett*)> look;
        std::function<void(frmDett*)> leave;
        bool asked;
    } cases[] = {
        {"Esc", [](frmDett*) {}, esc, false},
        {"Alt+E", [](frmDett*) {}, altE, false},
        {"a cell opened, Esc there, Esc", leftAsItWas(Qt::Key_Escape), esc, false},
        {"a cell opened and left as it was, Alt+E", leftAsItWas(Qt::Key_Return), altE, false},
        {"a key on the description, Esc", keyOn(3), esc, false},
        {"a key on a stored account, Alt+E", keyOn(2), altE, false},
        {"a value changed, Esc", changed, esc, true},
        {"a value changed, Alt+E", changed, altE, true},
        {"Alt+E while a value is typed", typed, altE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        if (c.asked) prompts.answer(AnsNo);
        w->clsGrid->setRow(r);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* dlg = qobject_cast<frmDett*>(d);
            ASSERT_NE(dlg, nullptr);
            dlg->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
            c.look(dlg);
            EXPECT_EQ(dlg->cmdConf->isEnabled(), c.asked);
            EXPECT_EQ(dlg->cmdAnnu->isEnabled(), c.asked);
            c.leave(dlg);
            // An access key clicks its button the way a click looks: a moment later.
            EXPECT_TRUE(QTest::qWaitFor([dlg] { return !dlg->isVisible(); }, 2000));
            EXPECT_FALSE(dlg->Ok);
            if (dlg->isVisible()) dlg->done(0);
        });
        click(w, QStringLiteral("cmdDett"));
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDett")});
        EXPECT_EQ(prompts.texts(),
                  c.asked ? QStringList{QStringLiteral("Confermi le Modifiche?")} : QStringList{});
        EXPECT_EQ(w->TabBilM->currentIndex(), 0);
        EXPECT_EQ(w->bil.Voci[0][r - 2].importo, before[r - 2].importo);
    }
    EXPECT_EQ(prompts.unexpected(), 0);
}

// "&Esci" while an amount is being typed, answered "Sì": the amount typed is stored with the
// detail, as shown in its cell when the question came.
TEST_P(BilMWindow, AnAmountBeingTypedIsStoredWhenEsciIsAnsweredYes) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    w->clsGrid->setRow(rowOf(w, "B II 1"));
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* dlg = qobject_cast<frmDett*>(d);
        ASSERT_NE(dlg, nullptr);
        typeCell(dlg, 2, 4, QStringLiteral("1234"));
        click(dlg, QStringLiteral("cmdEsci"));
    });
    prompts.answer(AnsYes).answer(AnsNo).answer(AnsOK);
    click(w, QStringLiteral("cmdDett"));
    EXPECT_EQ(prompts.texts().value(0), QStringLiteral("Confermi le Modifiche?"));
    db::Recordset rs = companyDb(g_cDit)->openRecordset(
        QStringLiteral("SELECT entro_att FROM tempcee WHERE anno = 2004 AND conto = '020100001'"));
    EXPECT_EQ(FldCurr(rs.field(0)), cur("1234"));
}

// The balance editor beside two other windows, in each arrangement of "&Finestra" in a
// maximised main window and in one of 700 px (tiled side by side, a third of the width
// each), on each tab: the figures of both years with their captions, "&Dettaglio Conti"
// and "&Esci" whole in the window, which the client area shows or scrolls to.
TEST_P(BilMWindow, TheFiguresOfBothYearsShowOrTheAreaScrollsToThem) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    frmMain* m = MainForm();
    QMdiArea* mdi = m->mdiArea();
    for (int i = 0; i < 2; ++i) mdi->addSubWindow(new QWidget)->show();
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, std::nullopt}; };
    for (const char* item : {"mnuWindowTileVertical", "mnuWindowTileHorizontal", "mnuWindowCascade"}) {
        for (QSize size : {QSize(1366, 740), QSize(700, 700)}) {
            m->resize(size);
            QCoreApplication::processEvents();
            m->item(QString::fromLatin1(item))->trigger();
            QCoreApplication::processEvents();
            for (int tab = 0; tab < 3; ++tab) {
                SCOPED_TRACE(std::string(item) + " " + std::to_string(size.width()) + " tab " + std::to_string(tab));
                w->TabBilM->setCurrentIndex(tab);
                QList<QWidget*> shown{w->cmdDett, w->cmdEsci};
                for (QWidget* x : w->lblBilM) shown << x;
                for (QWidget* x : w->lbllabels) shown << x;
                for (QWidget* x : shown)
                    if (x->isVisibleTo(w)) {
                        EXPECT_TRUE(inReach(mdi, x)) << x->objectName().toStdString();
                    }
                // The figures stand under the columns of their year.
                EXPECT_LE(w->lblBilM[7]->geometry().right(), w->GRDBilM->geometry().right());
            }
            w->TabBilM->setCurrentIndex(0);
        }
    }
    prompts.onAsk = nullptr;
}

TEST_P(BilMWindow, DetailRowsAddedRemovedAndRestored) {
    FER_USE_SAMPLE(GetParam());
    frmBilM* w = open2004();
    ASSERT_NE(w, nullptr);
    const int r = rowOf(w, "B II 1");
    ASSERT_GT(r, 0);
    const int codice = w->bil.Voci[0][r - 2].codice;
    auto detail = [&](std::function<void(frmDett*)> steps) {
        w->clsGrid->setRow(r);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* dlg = qobject_cast<frmDett*>(d);
            ASSERT_NE(dlg, nullptr);
            steps(dlg);
            if (dlg->isVisible()) dlg->done(0);
        });
        click(w, QStringLiteral("cmdDett"));
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDett")});
    };
    auto appendRow = [](frmDett* dlg) {
        dlg->clsDett->setRow(dlg->clsDett->Rows() - 1);
        QTest::keyClick(dlg->grdDett, Qt::Key_Return);
        return dlg->clsDett->Rows() - 1;
    };
    auto stored = [&](const char* conto) {
        db::Recordset rs = companyDb(g_cDit)->openRecordset(
            QStringLiteral(
                "SELECT f_cee, entro_att FROM tempcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'B' "
                "AND sotto_titolo = 2 AND progressivo = 1 AND conto = ?"),
            {QString::fromLatin1(conto)});
        return rs.eof() ? QString()
                        : rs.value(0).toString() + QLatin1Char('/') +
                              Format(FldCurr(rs.field(1)), QStringLiteral("0"));
    };

    // An account of no chart account ("*"), a code the chart does not know, a known one, a
    // removed row; confirmed, then answered No to the previous-year question.
    prompts.answer(AnsOK).answer(AnsNo).answer(AnsOK);
    detail([&](frmDett* dlg) {
        ASSERT_EQ(dlg->aRighe.size(), 4);
        int row = appendRow(dlg);
        ASSERT_EQ(row, 4);
        EXPECT_EQ(dlg->clsDett->Col(), 4);
        typeCell(dlg, row, 2, QStringLiteral("*"));
        typeCell(dlg, row, 4, QStringLiteral("500"));
        dlg->clsDett->setCol(5);
        EXPECT_EQ(dlg->aRighe[row].imp[0], cur("500"));
        EXPECT_TRUE(dlg->aRighe[row].descrizione.isEmpty());
        row = appendRow(dlg);
        typeCell(dlg, row, 2, QStringLiteral("ZZZ"));
        dlg->clsDett->setCol(3);
        EXPECT_TRUE(dlg->aRighe[row].conto.isEmpty());
        typeCell(dlg, row, 2, QStringLiteral("020100002"));
        typeCell(dlg, row, 4, QStringLiteral("7"));
        dlg->clsDett->setCol(5);
        EXPECT_EQ(dlg->aRighe[row].descrizione, QStringLiteral("Impianti e macchinari"));
        // A stored row keeps its account: its code cell opens no editor.
        dlg->clsDett->setRow(2);
        dlg->clsDett->setCol(2);
        QTest::keyClicks(dlg->grdDett, QStringLiteral("1"));
        EXPECT_FALSE(dlg->txtDett0->isVisible());
        dlg->clsDett->setRow(3);
        QTest::keyClick(dlg->grdDett, Qt::Key_Delete);
        EXPECT_EQ(dlg->aRighe.size(), 5);
        EXPECT_EQ(dlg->x_eAtt, cur("910507"));
        EXPECT_EQ(dlg->lblDett[0]->text().trimmed(), QStringLiteral("910.507,00"));
        click(dlg, QStringLiteral("cmdConf"));
        EXPECT_TRUE(dlg->Ok);
    });
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Codice conto errato!"), kPrevQ, kRedMsg}));
    EXPECT_EQ(stored("020100001"), QStringLiteral("0/910000"));
    EXPECT_EQ(stored("020200001"), QStringLiteral("2/-204000"));
    EXPECT_EQ(stored("020100002"), QStringLiteral("1/7"));
    EXPECT_EQ(stored("*"), QString());
    EXPECT_EQ(this->stored("importo1", codice, 2004), cur("910507"));

    // Closing with a change asks: Cancel stays, No leaves everything as it was.
    prompts.clear();
    prompts.answer(AnsCancel).answer(AnsNo);
    detail([&](frmDett* dlg) {
        ASSERT_EQ(dlg->aRighe.size(), 4);
        typeCell(dlg, 2, 4, QStringLiteral("1"));
        click(dlg, QStringLiteral("cmdEsci"));
        EXPECT_TRUE(dlg->isVisible());
        click(dlg, QStringLiteral("cmdEsci"));
        EXPECT_FALSE(dlg->Ok);
    });
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Confermi le Modifiche?"),
                                            QStringLiteral("Confermi le Modifiche?")}));
    EXPECT_EQ(stored("020100001"), QStringLiteral("0/910000"));

    // The computed values brought back and stored: the removed row returns, the user's row goes.
    prompts.clear();
    prompts.answer(AnsYes).answer(AnsYes).answer(AnsYes);
    detail([&](frmDett* dlg) {
        click(dlg, QStringLiteral("cmdRESET"));
        ASSERT_EQ(dlg->aRighe.size(), 4);
        EXPECT_EQ(dlg->aRighe[3].conto, QStringLiteral("020200001"));
        click(dlg, QStringLiteral("cmdEsci"));
        EXPECT_TRUE(dlg->Ok);
    });
    EXPECT_EQ(prompts.texts(),
              (QStringList{QStringLiteral("RIpristino dei valori calcolati dalla riclassificazione di "
                                          "bilancio.\r\nSei sicuro?"),
                           QStringLiteral("Confermi le Modifiche?"), kPrevQ}));
    EXPECT_EQ(stored("020200001"), QStringLiteral("0/-204000"));
    EXPECT_EQ(stored("020100002"), QString());
    EXPECT_EQ(this->stored("importo1", codice, 2004), cur("706000"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(BilMWindow, EmptyTabAndLireYear) {
    FER_USE_SAMPLE(GetParam());
    onCompany(QStringLiteral("002"), QStringLiteral("DELETE FROM bilcee WHERE anno = 2001 AND sezione = 3"));
    openYear(QStringLiteral("002"), QStringLiteral("2002"));
    frmBilM* w = open();
    ASSERT_NE(w, nullptr);
    prompts.clear();
    w->txtAnnc->setText(QStringLiteral("2001"));
    bool cancel = false;
    Q_EMIT w->txtAnnc->Validate(cancel);
    ASSERT_FALSE(cancel);
    EXPECT_EQ(w->txtBilM0->outformat(), QStringLiteral("##,###,###,##0"));
    const VoceBCEE& v = w->bil.Voci[0].value(0);
    EXPECT_EQ(cell(w, 2, 4), Format(v.importo[0], QStringLiteral("##,###,###,##0")));
    EXPECT_FALSE(cell(w, 2, 4).contains(u','));
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();

    // The year has no Conto Economico item: said, and no detail can be asked.
    prompts.answer(AnsOK);
    w->TabBilM->setCurrentIndex(2);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Attenzione! Non ho trovato alcun conto.")});
    EXPECT_FALSE(w->cmdDett->isEnabled());
    EXPECT_EQ(w->GRDBilM->Rows(), 3);
    w->TabBilM->setCurrentIndex(0);
    EXPECT_TRUE(w->cmdDett->isEnabled());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Another station confirms the detail of account 010100002 (45.600) while this window's
// "Dettaglio Conti" is open on the older copy: before this window's confirmation, and (on
// the server) at the same moment, its save made under the detail's lock and committed while
// this window waits for that lock. This window's 45.700 is not written, the user is told and
// the balance is shown as stored; the detail opened again shows 45.600, and 45.700 typed
// there is stored.
TEST_P(BilMWindow, ADetailConfirmedOnAnOlderCopyWritesNothing) {
    FER_USE_SAMPLE(GetParam());
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply p; // the previous year's amounts stay
        p.answer = r.buttons == MsgButtons::YesNo ? AnsNo : AnsOK;
        return p;
    };
    frmBilM* w = open();
    ASSERT_NE(w, nullptr);
    const QString conto = QStringLiteral("010100002");
    db::Recordset k = companyDb(g_cDit)->openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM tempcee "
                       "WHERE anno = 2025 AND conto = ? AND f_cee <> 2"),
        {conto});
    ASSERT_FALSE(k.eof());
    const VoceKey key{qint16(k.value(0).toInt()), k.value(1).toString(), qint16(k.value(2).toInt()),
                      qint16(k.value(3).toInt()), qint16(k.value(4).toInt())};
    w->TabBilM->setCurrentIndex(key.sezione - 1);
    const QVector<VoceBCEE>& voci = w->bil.Voci[size_t(w->nSezi)];
    const auto it =
        std::find_if(voci.begin(), voci.end(), [&](const VoceBCEE& v) { return v.key(w->nSezi) == key; });
    ASSERT_NE(it, voci.end());
    const int r = 2 + int(it - voci.begin());
    const int codice = it->codice;
    auto amount = [&] {
        db::Recordset rs = companyDb(g_cDit)->openRecordset(
            QStringLiteral("SELECT entro_att FROM tempcee WHERE anno = 2025 AND conto = ?"), {conto});
        return FldCurr(rs.field(0));
    };
    // The other station's confirmation: the account's amount and the item with it.
    const QString account =
        QStringLiteral("UPDATE tempcee SET entro_att = 45600 WHERE anno = 2025 AND conto = '010100002'");
    const QString item =
        QStringLiteral("UPDATE bilcee SET importo1 = importo1 + ? WHERE anno = 2025 AND codice = ?");
    // Opens the detail on the item, runs `meanwhile`, types `typed` into the account's
    // amount and confirms.
    auto detail = [&](const std::function<void()>& meanwhile, const char* typed) {
        w->clsGrid->setRow(r);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* dlg = qobject_cast<frmDett*>(d);
            ASSERT_NE(dlg, nullptr);
            int row = -1;
            for (int i = 0; i < dlg->aRighe.size() && row < 0; ++i)
                if (dlg->aRighe[i].conto == conto) row = i;
            ASSERT_GT(row, 0);
            shownAmount = dlg->aRighe[row].imp[0];
            meanwhile();
            typeCell(dlg, row, 4, QString::fromLatin1(typed));
            click(dlg, QStringLiteral("cmdConf"));
        });
        click(w, QStringLiteral("cmdDett"));
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDett")});
    };

    struct Case {
        const char* name;
        bool atOnce;
    } cases[] = {{"one after the other", false}, {"at the same moment", true}};
    for (const Case& c : cases) {
        if (c.atOnce && GetParam() != Backend::PostgreSQL) continue;
        SCOPED_TRACE(c.name);
        std::optional<SaveElsewhere> other;
        const QVariantList delta{QVariant::fromValue(cur("45600") - amount()), codice};
        prompts.clear();
        detail(
            [&] {
                if (c.atOnce)
                    other.emplace([this] { return companyDb(g_cDit); }, BloccoDett(2025),
                                  QStringLiteral("WITH t AS (") + account + QStringLiteral(" RETURNING 1) ") +
                                      item,
                                  delta);
                else {
                    onCompany(g_cDit, account);
                    onCompany(g_cDit, item, delta);
                }
            },
            "45700");
        EXPECT_EQ(other && other->join(), c.atOnce);
        ASSERT_EQ(prompts.texts().filter(StoredChangedText()).size(), 1)
            << prompts.texts().join(u'|').toStdString();
        // A confirmation stored before this one was typed is found before the question on the
        // previous year's amounts; one still under way is found by the save, after it.
        EXPECT_EQ(prompts.texts().contains(kPrevQ), c.atOnce) << prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(prompts.requests()[prompts.texts().indexOf(StoredChangedText())].title,
                  QStringLiteral("Ferlano: Aggiornamento Bilancio CEE."));
        EXPECT_EQ(amount(), cur("45600"));
        // The balance as stored now: the other station's item.
        EXPECT_EQ(w->bil.Voci[size_t(w->nSezi)][r - 2].importo[0], stored("importo1", codice, 2025));
        EXPECT_EQ(cell(w, r, 4), Format(stored("importo1", codice, 2025), QStringLiteral("###,###,##0.00")));

        // Opened again, the detail shows the stored amount; 45.700 typed there is stored.
        prompts.clear();
        detail([] {}, "45700");
        EXPECT_EQ(shownAmount, cur("45600"));
        EXPECT_TRUE(prompts.texts().filter(StoredChangedText()).isEmpty())
            << prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(amount(), cur("45700"));
        EXPECT_EQ(w->bil.Voci[size_t(w->nSezi)][r - 2].importo[0], stored("importo1", codice, 2025));
    }
}

INSTANTIATE_TEST_SUITE_P(Archivi, BilMWindow, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

} // namespace
} // namespace fer::test
