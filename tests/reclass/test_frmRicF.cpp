// The derived notes table window on the sample year 2004 of company 002 (quadro 6, derived
// table 2 "per area geografica" of principal table 1).
#include "RiclWindowFixture.h"

#include "reclass/frmRicF.h"

#include <QGroupBox>
#include <QLineEdit>

namespace fer::test {
namespace {

using F = frmRicF;

class RicFTest : public RiclWindowTest {
protected:
    F* openF() {
        F* w = openWindow<F>("mnuRiclProsFigl");
        EXPECT_NE(w, nullptr);
        return w;
    }
    int storedP(const QString& where) {
        db::Recordset rs = query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE anno = 2004 AND numero = 'P' AND ") + where);
        return rs.value(0).toInt();
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, RicFTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RicFTest, LoadsChecksAndSavesADerivedTable) {
    FER_USE_SAMPLE(GetParam());
    open002();
    F* w = openF();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Riclassificazione Prospetti Derivati."));
    pick(w->TDBQuad, QStringLiteral("06"));
    EXPECT_EQ(w->TDBQuad->lineEdit()->cursorPosition(), 0); // the chosen entry shows its number
    EXPECT_TRUE(w->fmeTota[2]->isVisible());
    pick(w->TDBProP, QStringLiteral("01"));
    // The principal table itself is refused as derived table.
    pick(w->TDBProF, QStringLiteral("01"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il Prospetto 6 - 1 è utilizzato come principale.")});
    EXPECT_TRUE(w->TDBProF->Text().isEmpty());
    EXPECT_FALSE(w->GRDNota->isEnabled());
    prompts.clear();

    {
        // Each phase of the load under its own caption.
        ProgressCaptions shown;
        pick(w->TDBProF, QStringLiteral("02"));
        EXPECT_EQ(shown.seen, (QStringList{QStringLiteral("Caricamento Descrizioni Prospetto in corso ..."),
                                           QStringLiteral("Caricamento Valori Prospetto Principale in corso ..."),
                                           QStringLiteral("Caricamento Valori Prospetto Derivato in corso ...")}));
    }
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'/').toStdString();
    ASSERT_EQ(w->nProF - F::Fixed + 1, 4); // the four titled rows
    EXPECT_EQ(cell(w, F::Fixed, F::ColRiga), QStringLiteral("1"));
    EXPECT_EQ(w->aProF[F::Fixed].saldoi_att, Currency::fromUnits(24500)); // two stored rows of row 1
    EXPECT_EQ(text(w, QStringLiteral("lblFlds(0)")), QStringLiteral("Italia"));
    EXPECT_EQ(text(w, QStringLiteral("lblTotF(4)")), QStringLiteral("26.838"));

    // Row 2 gets an amount; the totals do not match: No writes nothing, Yes writes.
    edit(w, F::Fixed + 1, F::ColSaldoi, QStringLiteral("1000"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    const bool balanced = w->fQuad;
    if (!balanced) prompts.answer(AnsNo);
    w->cmdConf->click();
    if (!balanced) {
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("ATTENZIONE! Manca la quadratura.\r\n\r\nContinuo?")});
        EXPECT_EQ(storedP(QStringLiteral("riga = 2")), 0);
        EXPECT_EQ(w->Oper, QStringLiteral("M"));
        prompts.answer(AnsYes);
        w->cmdConf->click();
    }
    EXPECT_TRUE(w->Oper.isEmpty());
    EXPECT_EQ(storedP(QStringLiteral("quadro = 6 AND progressivo = 1 AND prospetto = 2")), 4);
    EXPECT_EQ(storedP(QStringLiteral("riga = 2 AND saldoi_att = 1000")), 1);
    EXPECT_EQ(storedP(QStringLiteral("riga = 1 AND saldoi_att = 24500")), 1);

    closeWindow(w);
    F* again = openF();
    pick(again->TDBQuad, QStringLiteral("06"));
    pick(again->TDBProP, QStringLiteral("01"));
    pick(again->TDBProF, QStringLiteral("02"));
    EXPECT_EQ(cell(again, F::Fixed + 1, F::ColSaldoi), QStringLiteral("1.000"));
    // Annulla gives back what is stored.
    edit(again, F::Fixed + 1, F::ColSaldoi, QStringLiteral("5"));
    again->cmdAnnu->click();
    EXPECT_EQ(cell(again, F::Fixed + 1, F::ColSaldoi), QStringLiteral("1.000"));
    EXPECT_TRUE(again->Oper.isEmpty());
}

} // namespace
} // namespace fer::test
