// The record editor of the reclassification archive on the sample year 2004 of company 002,
// alone and beside the other windows that write the company's archives.
#include "RiclWindowFixture.h"

#include "balance/Register.h"
#include "balance/frmBilM.h"
#include "balance/frmDett.h"
#include "common/grdComm.h"
#include "navbar/ctlVarco.h"
#include "reclass/frmRicB.h"
#include "reclass/frmRicl.h"

#include "support/Stations.h"

#include <QTimer>

namespace fer::test {
namespace {

class RiclTest : public RiclWindowTest {
protected:
    // Opens the editor through its menu item, answering the warning.
    frmRicl* openRicl(MsgAnswer warning = AnsYes) {
        prompts.answer(warning);
        frmRicl* w = openWindow<frmRicl>("mnuArchRicl");
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w;
    }
    static void setBox(frmRicl* w, int k, const QString& text) { w->txtFlds(k)->setText(text); }
    int count(const QString& where, const QVariantList& bound = {}) {
        return query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE ") + where, bound).value(0).toInt();
    }
    static void clickBar(frmRicl* w, int index) {
        Q_EMIT w->form().navBar()->Click(index);
        QCoreApplication::processEvents();
    }
    // The editor showing the rows of one account (found with Cerca).
    frmRicl* openOn(const QString& conto) {
        frmRicl* w = openRicl();
        EXPECT_NE(w, nullptr);
        if (!w) return w;
        w->form().cmdCerc()->click();
        setBox(w, 0, conto);
        w->form().cmdConf()->click();
        return w;
    }
    // The warnings of the editor go on, the checks and messages are taken; the questions
    // are answered from the queue.
    void answerAll() {
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text.startsWith(QStringLiteral("A T T E N Z I O N E"))) return PromptReply{AnsYes, {}};
            if (r.text.startsWith(QStringLiteral("Attenzione!")) || r.buttons == MsgButtons::OKOnly)
                return PromptReply{AnsOK, {}};
            return std::nullopt;
        };
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, RiclTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RiclTest, TheWarningAndTheNavigation) {
    FER_USE_SAMPLE(GetParam());
    open002();
    // Any answer but Yes closes the window.
    openRicl(AnsNo);
    EXPECT_TRUE(main()->findChildren<frmRicl*>().isEmpty());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("A T T E N Z I O N E ! ! !\r\n\r\nQuesto archivio")));
    EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNoCancel);
    prompts.clear();

    frmRicl* w = openRicl();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Ricassificazione (tempcee2)."));
    EXPECT_FALSE(main()->item(QStringLiteral("mnuArchRicl"))->isEnabled());
    const int rows = count(QStringLiteral("anno = 2004 AND numero = '1'"));
    EXPECT_EQ(w->form().recordCount(), rows);
    EXPECT_EQ(w->form().position(), 1);
    EXPECT_FALSE(w->txtFlds(0)->isEnabled()); // the account of a stored row stays
    EXPECT_TRUE(w->form().mode().isEmpty());
    const QString first = w->txtFlds(0)->Text();
    clickBar(w, 2);
    EXPECT_EQ(w->form().position(), 2);
    clickBar(w, 3);
    EXPECT_EQ(w->form().position(), rows);
    clickBar(w, 0);
    EXPECT_EQ(w->txtFlds(0)->Text(), first);
}

TEST_P(RiclTest, SaveMarksTheChangeOncePerDayAndLogin) {
    FER_USE_SAMPLE(GetParam());
    open002();
    g_dOggi = DateValue(QDate(2026, 12, 14));
    frmRicl* w = openRicl();
    w->form().cmdCerc()->click();
    setBox(w, 0, QStringLiteral("040100001"));
    w->form().cmdConf()->click();
    ASSERT_EQ(w->form().recordCount(), 1);
    const qint64 key = w->form().rowKey();
    const int marks = count(QStringLiteral("numero = 'V'"));
    setBox(w, 18, QStringLiteral("Nota dell'utente"));
    setBox(w, 1, QStringLiteral("1234,5678"));
    EXPECT_EQ(w->form().mode(), QStringLiteral("M"));
    w->form().cmdConf()->click();
    EXPECT_TRUE(w->form().mode().isEmpty());
    db::Recordset rs = query(QStringLiteral("SELECT descrizione, saldoi_att, utente FROM tempcee2 WHERE rowid = ?"), {key});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("Nota dell`utente"));
    EXPECT_EQ(FldCurr(rs.field(1)), amt("1234.5678"));
    EXPECT_EQ(count(QStringLiteral("numero = 'V' AND conto = '14/12/26'")), 1);
    setBox(w, 19, QStringLiteral("S"));
    w->form().cmdConf()->click();
    EXPECT_EQ(count(QStringLiteral("numero = 'V'")), marks + 1);
    EXPECT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'/').toStdString();
}

TEST_P(RiclTest, NewRowSearchAndDelete) {
    FER_USE_SAMPLE(GetParam());
    open002();
    frmRicl* w = openRicl();
    const int rows = w->form().recordCount();
    prompts.clear();
    w->form().cmdInse()->click();
    EXPECT_EQ(w->form().mode(), QStringLiteral("I"));
    EXPECT_EQ(w->txtFlds(1)->Text().trimmed().remove(u',').remove(u'0'), QString()); // the amounts start at 0
    w->form().cmdConf()->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il Conto è obbligatorio!")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Aggiornamento Conto CEE."));
    EXPECT_EQ(w->form().mode(), QStringLiteral("I"));
    setBox(w, 0, QStringLiteral("999999999"));
    setBox(w, 14, QStringLiteral("C"));
    w->form().cmdConf()->click();
    EXPECT_EQ(count(QStringLiteral("anno = 2004 AND numero = '1' AND conto = '999999999'")), 1);

    // A search whose criterion carries SQL comes back as data: no row, the archive intact.
    prompts.clear();
    w->form().cmdCerc()->click();
    EXPECT_EQ(w->form().mode(), QStringLiteral("R"));
    setBox(w, 18, QStringLiteral("x' OR '1'='1"));
    w->form().cmdConf()->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("I valori cercati non hanno riscontro.")});
    EXPECT_EQ(w->form().recordCount(), 0);
    EXPECT_EQ(count(QStringLiteral("anno = 2004 AND numero = '1'")), rows + 1);
    // A search by account finds the new row; Cancella removes it.
    w->form().cmdCerc()->click();
    setBox(w, 0, QStringLiteral("999999999"));
    w->form().cmdConf()->click();
    ASSERT_EQ(w->form().recordCount(), 1);
    prompts.clear();
    prompts.answer(AnsYes);
    w->form().cmdCanc()->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Sei sicuro di voler cancellare questo conto?")});
    EXPECT_EQ(count(QStringLiteral("conto = '999999999'")), 0);
    EXPECT_EQ(w->form().recordCount(), 0);
    EXPECT_FALSE(w->form().cmdCanc()->isEnabled());
}

TEST_P(RiclTest, ANewRowKeepsTheSelectionAndAnEmptyOneTakesNoTyping) {
    FER_USE_SAMPLE(GetParam());
    open002();
    frmRicl* w = openRicl();
    const int rows = w->form().recordCount();
    ASSERT_GT(rows, 3);
    clickBar(w, 2);
    clickBar(w, 2);
    ASSERT_EQ(w->form().position(), 3);
    const QString third = w->txtFlds(0)->Text();
    prompts.clear();
    w->form().cmdInse()->click();
    EXPECT_EQ(focus(), w->txtFlds(0));
    setBox(w, 0, QStringLiteral("999999999"));
    setBox(w, 14, QStringLiteral("C"));
    w->form().cmdConf()->click();
    // The whole selection read again, back at the position it had.
    EXPECT_EQ(w->form().recordCount(), rows + 1);
    EXPECT_EQ(w->form().position(), 3);
    EXPECT_EQ(w->txtFlds(0)->Text(), third);
    EXPECT_TRUE(w->form().mode().isEmpty());

    // Cerca leaves the account box ready for the criterion; a criterion that matches
    // nothing leaves no row, and no box takes typing.
    w->form().cmdCerc()->click();
    EXPECT_EQ(focus(), w->txtFlds(0));
    type(QStringLiteral("888888888"));
    w->form().cmdConf()->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("I valori cercati non hanno riscontro.")});
    EXPECT_EQ(w->form().recordCount(), 0);
    for (int k = 0; k < 25; ++k)
        EXPECT_FALSE(w->txtFlds(k)->isEnabled()) << k;
    EXPECT_FALSE(w->form().cmdConf()->isEnabled());

    // A row found: every box but the account takes typing again.
    w->form().cmdCerc()->click();
    type(QStringLiteral("999999999"));
    w->form().cmdConf()->click();
    ASSERT_EQ(w->form().recordCount(), 1);
    EXPECT_FALSE(w->txtFlds(0)->isEnabled());
    for (int k = 1; k < 25; ++k)
        EXPECT_TRUE(w->txtFlds(k)->isEnabled()) << k;
}

// The account window replaces the rows the editor shows: the editor's change and delete,
// by the old row key, write nothing; the user is told and the editor shows the rows as
// stored now, whose change is then stored.
TEST_P(RiclTest, AChangeOrDeleteOfARowReplacedMeanwhileWritesNothing) {
    FER_USE_SAMPLE(GetParam());
    open002();
    answerAll();
    frmRicl* ricl = openOn(QStringLiteral("040100001"));
    ASSERT_EQ(ricl->form().recordCount(), 1);
    auto* grid = openWindow<frmRicB>("mnuRiclBila");
    ASSERT_NE(grid, nullptr);
    const int rows = count(QStringLiteral("anno = 2004 AND numero = '1'"));

    struct Case {
        const char* name;
        bool remove;       // Cancella, else a change confirmed
        const char* saved; // the amount the account window saves meanwhile
    } cases[] = {{"a change", false, "7"}, {"a delete", true, "8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 shown = ricl->form().rowKey();
        edit(grid, rowOf(grid, "040100001"), frmRicB::ColImp1Att, QString::fromLatin1(c.saved));
        grid->cmdConf->click();
        ASSERT_TRUE(grid->Oper.isEmpty());
        ASSERT_EQ(count(QStringLiteral("rowid = ?"), {shown}), 0); // replaced
        const QString saved =
            QStringLiteral("conto = '040100001' AND imp1_att = ") + QString::fromLatin1(c.saved);
        prompts.clear();
        if (c.remove) {
            prompts.answer(AnsYes);
            ricl->form().cmdCanc()->click();
        } else {
            setBox(ricl, 18, QStringLiteral("Nota a mano"));
            ASSERT_EQ(ricl->form().mode(), QStringLiteral("M"));
            ricl->form().cmdConf()->click();
        }
        EXPECT_EQ(prompts.texts().filter(QStringLiteral("I dati sono stati modificati")),
                  QStringList{StoredChangedText()});
        EXPECT_EQ(count(QStringLiteral("anno = 2004 AND numero = '1'")), rows);
        EXPECT_EQ(count(QStringLiteral("descrizione = 'Nota a mano'")), 0);
        EXPECT_EQ(count(saved), 1);
        // The selection read again: the row as the account window stored it.
        EXPECT_TRUE(ricl->form().mode().isEmpty());
        ASSERT_EQ(ricl->form().recordCount(), 1);
        EXPECT_NE(ricl->form().rowKey(), shown);
        EXPECT_EQ(CCurText(ricl->txtFlds(4)->Text()), amt(c.saved));
    }
    // Shown as stored, the change is written.
    prompts.clear();
    setBox(ricl, 18, QStringLiteral("Nota a mano"));
    ricl->form().cmdConf()->click();
    EXPECT_EQ(count(QStringLiteral("conto = '040100001' AND imp1_att = 8 AND descrizione = 'Nota a mano'")),
              1);
    EXPECT_TRUE(prompts.texts().filter(QStringLiteral("I dati sono stati modificati")).isEmpty());
}

// While the account window's save runs (it lets the user interface run between rows),
// another window's save is refused and told, never run inside it; the account window's
// Annulla then undoes its own save alone, and the other saves, repeated, are stored.
TEST_P(RiclTest, AnotherWindowsSaveNeverJoinsARunningSave) {
    FER_USE_SAMPLE(GetParam());
    open002();
    RegisterBalance();
    answerAll();
    frmRicl* ricl = openOn(QStringLiteral("040100001"));
    setBox(ricl, 18, QStringLiteral("Nota a mano"));
    auto* grid = openWindow<frmRicB>("mnuRiclBila");
    ASSERT_NE(grid, nullptr);
    edit(grid, rowOf(grid, "040100001"), frmRicB::ColImp1Att, QStringLiteral("7"));
    auto* bil = openWindow<frmBilM>("mnuBilaEdit");
    ASSERT_NE(bil, nullptr);
    // An item with accounts behind it.
    const QVector<VoceBCEE>& voci = bil->bil.Voci[0];
    const auto item =
        std::find_if(voci.begin(), voci.end(), [](const VoceBCEE& v) { return !v.saldo_att.isZero(); });
    ASSERT_NE(item, voci.end());
    bil->clsGrid->setRow(2 + int(item - voci.begin()));
    // Were it opened, the detail would confirm a change.
    auto detail = [](QDialog* d) {
        auto* dlg = qobject_cast<frmDett*>(d);
        ASSERT_NE(dlg, nullptr);
        dlg->clsDett->setRow(2);
        dlg->clsDett->setCol(4);
        QTest::keyClicks(dlg->grdDett, QStringLiteral("1"));
        QTest::keyClicks(dlg->txtDett1, QStringLiteral("234567"));
        dlg->cmdConf->click();
    };
    ModalDriver driver;
    driver.then(detail);
    auto stored = [this] {
        return query(QStringLiteral("SELECT COUNT(*) FROM tempcee WHERE anno = 2004 AND entro_att = 1234567"))
            .value(0)
            .toInt();
    };
    prompts.clear();
    QTimer::singleShot(0, grid, [&] {
        EXPECT_TRUE(grid->writing());
        bil->findChild<QPushButton*>(QStringLiteral("cmdDett"))->click();
        ricl->form().cmdConf()->click();
        grid->cmdAnnu->click();
    });
    grid->cmdConf->click();
    EXPECT_EQ(prompts.texts().filter(SaveBusyText()).size(), 2) << prompts.texts().join(u'/').toStdString();
    EXPECT_TRUE(prompts.texts().contains(QStringLiteral("Aggiornamento annullato!")));
    EXPECT_EQ(driver.shown, QStringList());
    EXPECT_EQ(count(QStringLiteral("conto = '040100001' AND imp1_att = 7")), 0);
    EXPECT_EQ(count(QStringLiteral("descrizione = 'Nota a mano'")), 0);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(ricl->form().mode(), QStringLiteral("M"));

    // Repeated once the save has ended, each is stored and stays.
    ricl->form().cmdConf()->click();
    EXPECT_EQ(count(QStringLiteral("descrizione = 'Nota a mano'")), 1);
    prompts.answer(AnsNo); // the previous year's amounts stay
    bil->findChild<QPushButton*>(QStringLiteral("cmdDett"))->click();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDett")});
    EXPECT_EQ(stored(), 1);
}

// Another station changes the row the editor shows: before the editor's confirmation, and
// at the same moment (its change made under the archive's lock and committed while the
// editor waits for that lock). The editor writes nothing, says so and shows the row stored.
TEST_P(RiclTest, AnotherStationsChangeOfTheRowShown) {
    if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "two stations meet on the server";
    FER_USE_SAMPLE(GetParam());
    open002();
    answerAll();
    frmRicl* ricl = openOn(QStringLiteral("040100001"));
    ASSERT_EQ(ricl->form().recordCount(), 1);
    struct Case {
        const char* name;
        bool atOnce;
        const char* theirs; // imp2_att the other station stores
    } cases[] = {{"one after the other", false, "5"}, {"at the same moment", true, "6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 key = ricl->form().rowKey();
        const QString change =
            QStringLiteral("UPDATE tempcee2 SET imp2_att = %1 WHERE rowid = ?").arg(QLatin1String(c.theirs));
        std::optional<SaveElsewhere> other;
        if (c.atOnce)
            other.emplace([this] { return companyDb(QStringLiteral("002")); }, RiclLock(), change,
                          QVariantList{key});
        else
            onCompany(QStringLiteral("002"), change, {key});
        prompts.clear();
        setBox(ricl, 18, QStringLiteral("Nota a mano"));
        ricl->form().cmdConf()->click();
        EXPECT_EQ(other && other->join(), c.atOnce);
        EXPECT_EQ(prompts.texts().filter(QStringLiteral("I dati sono stati modificati")),
                  QStringList{StoredChangedText()});
        EXPECT_EQ(count(QStringLiteral("descrizione = 'Nota a mano'")), 0);
        EXPECT_EQ(CCurText(ricl->txtFlds(5)->Text()), amt(c.theirs));
        EXPECT_TRUE(ricl->form().mode().isEmpty());
    }
    EXPECT_EQ(
        companyDb(QStringLiteral("002"))
            ->openRecordset(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE conto = '040100001' AND "
                                           "imp2_att = 6"))
            .value(0)
            .toInt(),
        1);
}

} // namespace
} // namespace fer::test
