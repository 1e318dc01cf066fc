// The record editor of the reclassification archive on the sample year 2004 of company 002.
#include "RiclWindowFixture.h"

#include "navbar/ctlVarco.h"
#include "reclass/frmRicl.h"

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

} // namespace
} // namespace fer::test
