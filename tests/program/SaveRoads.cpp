/*
 * Drives the program's real windows to the point of a save, one branch per road name, and notes
 * what the window shows afterwards. saveThroughTheWindow() picks the branch: it opens the window
 * from the main window's menu or the workbench, makes the edit the road needs, calls beforeTheSave
 * and then clicks the command. Callers measure from beforeTheSave, so it stands directly before
 * the click, after the checks that the edit was taken. The describe helpers turn a window's state
 * into plain text lines in RoadSeen. Modal editors are handled by a ModalDriver step queued before
 * the click that opens them.
 */
#include "SaveRoads.h"

#include "../company/CompanyFixture.h"
#include "../documents/BollFixture.h"
#include "ProgramStation.h"

#include "balance/frmBilM.h"
#include "balance/frmDett.h"
#include "chart/RecordForm.h"
#include "chart/frmDeNi.h"
#include "chart/frmOrdi.h"
#include "chart/frmPCEE.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "documents/frmBoll.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/edtCampo.h"
#include "reclass/frmRicB.h"
#include "support/OfficeWait.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QtTest/QTest>

namespace fer::test {

namespace {

// The cell of row `riga`'s first amount in the notes tables window.
std::pair<int, int> amountCell(frmQuad* w, int riga) {
    // Row and column 0 are skipped. A match must be an editable cell of type "i" whose trig is the
    // asked row and whose tcol is 1; places without a cell give null and are passed over. With no
    // match the result is {-1, -1}, which the caller catches by asking for a line above 0.
    for (int line = 1; line < w->GRDNota->Rows(); ++line)
        for (int k = 1; k < w->piano.colonne; ++k)
            if (const CellaQuad* x = w->piano.cella(line, k);
                x && x->edit && x->trig == riga && x->tipo == u"i" && x->tcol == 1)
                return {line, k};
    return {-1, -1};
}

// Triggers the menu item, lets pending events run, then takes the last W found under the main
// window. Null means that none opened, so each caller asserts the result before using it.
template <class W> W* openFrom(const char* item) {
    MainForm()->item(QString::fromLatin1(item))->trigger();
    QCoreApplication::processEvents();
    const QList<W*> found = MainForm()->findChildren<W*>();
    return found.isEmpty() ? nullptr : found.last();
}

// What the notes tables editor shows: its tables ("prospetti <n>"), the one shown
// ("prospetto <p> <sub> imp1 <the rows' first amounts>"), and "da rileggere" when it is to
// be read again.
void describeEditor(frmQuad* w, QStringList& shown) {
    const QuadEditor& e = *w->editor;
    if (e.daRileggere()) shown << QStringLiteral("da rileggere");
    shown << QStringLiteral("prospetti %1").arg(e.lista().size());
    if (e.haTabella()) {
        QStringList rows;
        // The rows count from 1, so rg[0] is left out. Both bounds are needed: with n_righe 5 and
        // an rg of 4 entries, only rows 1 to 3 are listed.
        for (int i = 1; i <= e.n_righe && i < int(e.rg.size()); ++i)
            rows << e.rg[size_t(i)].imp[0].toSqlString();
        shown << QStringLiteral("prospetto %1 %2 imp1 %3")
                     .arg(e.prospetto())
                     .arg(e.subProspetto())
                     .arg(rows.join(u' '));
    }
}

// Serves two roads: with save an amount is typed and cmdSave clicked, without it nothing is edited
// and cmdEla is clicked. All the work happens in the driver's step, while the editor is open.
void notesEditor(bool save, const std::function<void()>& beforeTheSave, RoadSeen& seen) {
    frmNota* nota = openWorkbench(3);
    ASSERT_NE(nota, nullptr);
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* w = qobject_cast<frmQuad*>(d);
        ASSERT_NE(w, nullptr);
        seen.quadShown = true;
        if (save) {
            const auto [line, col] = amountCell(w, 9);
            ASSERT_GT(line, 0);
            w->clsGrid->setRow(line);
            w->clsGrid->setCol(col);
            QTest::keyClicks(w->GRDNota, QStringLiteral("2"));
            // The typed cell is brought up to date before beforeTheSave, so this work stays out of
            // what is measured from the click.
            w->f_aggiorna_cella();
        }
        beforeTheSave();
        click(w, save ? QStringLiteral("cmdSave") : QStringLiteral("cmdEla"));
        describeEditor(w, seen.shown);
        // A second command is given only when the caller asked for it and the editor still has to
        // be read again. Its result goes to seen.after, leaving the lines in seen.shown as the
        // first save left them.
        if (seen.nextCommand && w->editor->daRileggere()) {
            click(w, QStringLiteral("cmdSave"));
            describeEditor(w, seen.after);
        }
        // Ends the modal editor, so that the click on cmdMPro below can return.
        w->done(0);
    });
    nota->cmdMPro->click();
}

// What the balance editor shows of the item detailed: "voce <codice> importi <4 amounts>
// saldi <2 sums> rossi <red amounts of its row>", and "saldi da rileggere" when its sums
// were not read again.
void describeItem(frmBilM* w, QStringList& shown) {
    // With no current item, or an index past the section's end, no line is added at all; a reader
    // of `shown` must expect it to be empty.
    if (w->nVoce < 0 || w->nVoce >= w->bil.Voci[size_t(w->nSezi)].size()) return;
    const VoceBCEE& v = w->bil.Voci[size_t(w->nSezi)][w->nVoce];
    int red = 0;
    // Items start at grid row 2: item 0 is on row 2, item 5 on row 7. accountDetail() starts its
    // walk at the same row.
    const int row = 2 + w->nVoce;
    for (int col = 4; col < w->GRDBilM->columnCount(); ++col)
        if (QTableWidgetItem* it = w->GRDBilM->item(row, col); it && it->foreground().color() == Qt::red)
            ++red;
    // The first arg fills %1, the six-string arg fills %2 to %7 in one pass (four amounts, two
    // sums), and the last puts the red count in %8.
    shown << QStringLiteral("voce %1 importi %2 %3 %4 %5 saldi %6 %7 rossi %8")
                 .arg(v.codice)
                 .arg(v.importo[0].toSqlString(), v.importo[1].toSqlString(), v.importo[2].toSqlString(),
                      v.importo[3].toSqlString(), v.saldo_att.toSqlString(), v.saldo_pre.toSqlString())
                 .arg(red);
    if (!v.saldiLetti) shown << QStringLiteral("saldi da rileggere");
}

// Tries the items in turn, opening each one's detail until one has an account on its row 2.
// Details without one are closed with cmdEsci and the walk goes on; the first that has one is
// edited and confirmed, and ends the walk.
void accountDetail(const std::function<void()>& beforeTheSave, RoadSeen& seen) {
    auto* w = openFrom<frmBilM>("mnuBilaEdit");
    ASSERT_NE(w, nullptr);
    bool typed = false;
    for (int row = 2; row < w->GRDBilM->Rows() && !typed; ++row) {
        w->clsGrid->setRow(row);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* dlg = qobject_cast<frmDett*>(d);
            ASSERT_NE(dlg, nullptr);
            // The size is tested first, so that aRighe[2] exists when its account is read.
            if (dlg->aRighe.size() < 3 || dlg->aRighe[2].conto.trimmed().isEmpty()) {
                click(dlg, QStringLiteral("cmdEsci"));
                return;
            }
            dlg->clsDett->setRow(2);
            dlg->clsDett->setCol(4);
            // The first key goes to the grid and the remaining ones to the txtDett1 field.
            QTest::keyClicks(dlg->grdDett, QStringLiteral("9"));
            QTest::keyClicks(dlg->txtDett1, QStringLiteral("10100"));
            // Set before the click, so the loop stops after this item whatever the save's outcome,
            // and at most one save is made.
            typed = true;
            beforeTheSave();
            click(dlg, QStringLiteral("cmdConf"));
        });
        // An item whose command is disabled opens no dialog; its driver goes unused and the next
        // row is tried.
        if (w->cmdDett->isEnabled()) click(w, QStringLiteral("cmdDett"));
    }
    ASSERT_TRUE(typed);
    describeItem(w, seen.shown);
    if (seen.nextCommand && !w->bil.Voci[size_t(w->nSezi)].value(w->nVoce).saldiLetti) {
        const int tab = w->nSezi;
        // Setting a tab that is already current signals no change, so another one is shown in
        // between: from tab 0 it goes to 1 and back, from tab 2 to 0 and back.
        w->TabBilM->setCurrentIndex(tab == 0 ? 1 : 0);
        w->TabBilM->setCurrentIndex(tab);
        describeItem(w, seen.after);
    }
}

// The main window active, as the window system leaves it for the user's keys.
void activateMain() {
    frmMain* main = MainForm();
    main->raise();
    main->activateWindow();
    QApplication::setActiveWindow(main);
    // A failed ASSERT returns from this function only, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 5000));
}

void reclassification(const std::function<void()>& beforeTheSave) {
    ASSERT_NO_FATAL_FAILURE(activateMain());
    auto* w = openFrom<frmRicB>("mnuRiclBila");
    ASSERT_NE(w, nullptr);
    int row = -1;
    // nRicl is itself a valid row, hence the `<=`. The walk ends at the first match, and a row
    // left at -1 fails the check below.
    for (int r = w->clsGrid->FixedRows(); r <= w->nRicl && row < 0; ++r)
        if (w->aRicl[r].conto == QLatin1String("040100001")) row = r;
    ASSERT_GT(row, 0);
    // An amount typed into the account's cell and confirmed with Enter, the grid focused.
    if (QApplication::activeWindow() != MainForm()) {
        // Opening the window may have moved the activation, and without an active window there is
        // no focus widget to receive the keys.
        ASSERT_NO_FATAL_FAILURE(activateMain());
    }
    w->GRDNota->setFocus();
    QCoreApplication::processEvents();
    w->clsGrid->setRow(row);
    w->clsGrid->setCol(frmRicB::ColImp1Att);
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), '7');
    // The focus widget is asked for again, since the first key may have moved the focus to another
    // widget.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // Proves that the edit was taken before the save is announced; otherwise the click could have
    // nothing to store.
    ASSERT_EQ(w->Oper, QStringLiteral("M"));
    beforeTheSave();
    w->cmdConf->click();
}

// What the memorandum accounts window shows: "modo <mode>", its chart "pdc <number>" and
// "conti <conto:id ...>".
void describeOrdi(frmOrdi* w, RoadSeen& seen) {
    // Rows with a blank column 2 are left out. A row with "A" in column 2 and "5" in column 4
    // gives "A:5".
    grdComm* g = w->clsOrdi();
    QStringList rows;
    for (int r = g->FixedRows(); r < g->Rows(); ++r)
        if (!g->TextMatrix(r, 2).trimmed().isEmpty())
            rows << g->TextMatrix(r, 2).trimmed() + u':' + g->TextMatrix(r, 4).trimmed();
    seen.shown << QStringLiteral("modo ") + w->mode() << QStringLiteral("pdc ") + g_nPdc.trimmed()
               << QStringLiteral("conti ") + rows.join(u' ');
}

// What a record form shows: "record <count> <position> <key>".
void describeForm(RecordForm& f, RoadSeen& seen) {
    seen.shown << QStringLiteral("record %1 %2 %3").arg(f.recordCount()).arg(f.position()).arg(f.rowKey());
}

} // namespace

// Must agree with roadYear(): the one exception is 002 with 2004. An unknown name gets the default
// here and fails only in saveThroughTheWindow().
QString roadCompany(const QString& road) {
    return road == QLatin1String("riclassificazione") ? QStringLiteral("002") : QStringLiteral("001");
}

QString roadYear(const QString& road) {
    return road == QLatin1String("riclassificazione") ? QStringLiteral("2004") : QStringLiteral("2025");
}

void saveThroughTheWindow(const QString& road, const std::function<void()>& beforeTheSave, RoadSeen& seen) {
    if (road == QLatin1String("prospetto") || road == QLatin1String("rielabora")) {
        notesEditor(road == QLatin1String("prospetto"), beforeTheSave, seen);
    } else if (road == QLatin1String("elaborazione")) {
        // A section not computed yet is computed before the editor opens.
        frmNota* nota = openWorkbench(3);
        ASSERT_NE(nota, nullptr);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            // Whatever dialog comes first is closed, so the click returns; quadShown tells whether
            // it was the editor.
            seen.quadShown = qobject_cast<frmQuad*>(d) != nullptr;
            if (seen.quadShown) describeEditor(qobject_cast<frmQuad*>(d), seen.shown);
            d->done(0);
        });
        // There is no edit here: the computing happens inside the click, so the announcement comes
        // before the editor is opened.
        beforeTheSave();
        nota->cmdMPro->click();
    } else if (road == QLatin1String("archivio")) {
        auto* w = openFrom<frmDeNi>("mnuArchDeNI");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->form().hasRecord());
        w->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(3)"))->setText(QStringLiteral("Seconda"));
        ASSERT_EQ(w->form().mode(), QStringLiteral("M"));
        beforeTheSave();
        w->form().cmdConf()->click();
        describeForm(w->form(), seen);
    } else if (road == QLatin1String("pcee")) {
        auto* w = openFrom<frmPCEE>("mnuArchPCEEPostNAbb");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->form().hasRecord());
        w->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(4)"))->setText(QStringLiteral("VOCE RINOMINATA"));
        ASSERT_EQ(w->form().mode(), QStringLiteral("M"));
        beforeTheSave();
        w->form().cmdConf()->click();
        describeForm(w->form(), seen);
    } else if (road == QLatin1String("dettaglio")) {
        accountDetail(beforeTheSave, seen);
    } else if (road == QLatin1String("stati")) {
        frmNota* nota = openWorkbench(7);
        ASSERT_NE(nota, nullptr);
        nota->clsGrid->setCol(3);
        QTest::keyClicks(nota->GRDNota, QStringLiteral("n"));
        // The current cell is moved off the typed one before the mode is checked.
        nota->clsGrid->setCol(4);
        ASSERT_EQ(nota->Oper, QStringLiteral("M"));
        beforeTheSave();
        nota->cmdConf->click();
    } else if (road == QLatin1String("riclassificazione")) {
        reclassification(beforeTheSave);
    } else if (road == QLatin1String("ordine")) {
        auto* w = openFrom<frmOrdi>("mnuArchOrdi");
        ASSERT_NE(w, nullptr);
        w->clsOrdi()->setRow(1);
        w->findChild<QAbstractButton*>(QStringLiteral("cmdTass(1)"))->click();
        ASSERT_EQ(w->mode(), QStringLiteral("M"));
        beforeTheSave();
        w->findChild<QAbstractButton*>(QStringLiteral("cmdConf"))->click();
        describeOrdi(w, seen);
    } else if (road == QLatin1String("registro")) {
        // The document is written before the window opens, so that the window finds it.
        writeBilancio(g_PthEser);
        auto* w = openFrom<frmBoll>("mnuBilaStamInv");
        ASSERT_NE(w, nullptr);
        auto* create = w->findChild<QAbstractButton*>(QStringLiteral("cmd_Create"));
        // A click on a disabled button does nothing, so the road waits for the command to be
        // enabled before it announces the save.
        ASSERT_TRUE(QTest::qWaitFor([&] { return create->isEnabled(); }, kOfficeWaitMs));
        beforeTheSave();
        create->click();
    } else if (road == QLatin1String("cancella")) {
        auto* w = openFrom<frmPCEE>("mnuArchPCEEPostNAbb");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->form().hasRecord());
        w->form().ctlVarco_Click(3);
        // Checked again after the move, because the deletion needs a current record.
        ASSERT_TRUE(w->form().hasRecord());
        beforeTheSave();
        w->form().cmdCanc()->click();
        describeForm(w->form(), seen);
    } else if (road == QLatin1String("tassonomia")) {
        // The menu item is itself the command that starts the update, so nothing is opened
        // beforehand.
        beforeTheSave();
        MainForm()->item(QStringLiteral("mnuArchOrdi"))->trigger();
        QCoreApplication::processEvents();
        const QList<frmOrdi*> open = MainForm()->findChildren<frmOrdi*>();
        // The window may not open here, so the count is recorded, as "finestra 0", instead of
        // being asserted.
        seen.shown << QStringLiteral("finestra %1").arg(open.size());
        if (!open.isEmpty()) describeOrdi(open.last(), seen);
    } else {
        FAIL() << "road " << road.toStdString();
    }
}

} // namespace fer::test
