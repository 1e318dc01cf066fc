// The remaining warnings and the year rules of the computation, and the text tests that
// decide which rows are stored.
#include "NotesFixture.h"

namespace fer::test {
namespace {

class WarningsTest : public NotesTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, WarningsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST(NotesTexts, BlankAndStoredForms) {
    struct Case {
        const char* text;
        bool blank;
        const char* stored;
    } cases[] = {
        {"", true, ""},
        {"   ", false, ""},
        {"    x", false, "x"},
        {"     x", true, "x"},
        {"Acquisizioni dell'esercizio", false, "Acquisizioni dell`esercizio"},
        {"Ammontare delle differenze temporanee 2003", false, "Ammontare delle differenze temporanee 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isBlankText(QString::fromUtf8(c.text)), c.blank);
        EXPECT_EQ(storedText(QString::fromUtf8(c.text), 40), QString::fromUtf8(c.stored));
    }
}

TEST_P(WarningsTest, CashTableDifferenceFromLastYearsFigures) {
    FER_NOTES_COMPANY("001", "2004");
    // Last year's cash as last year's notes carry it, a unit away from the balance's last
    // year: in whole units the change column still squares with the balance (no warning),
    // and the table's rounding amount holds the unit.
    exec(QStringLiteral("UPDATE notaimp SET imp5 = imp5 - 1 WHERE anno = 2003 AND quadro = 8 AND riga = 1"));
    prompts->answer(AnsYes).answer(AnsYes);
    ASSERT_TRUE(ElabQuad(8));
    EXPECT_EQ(prompts->requests().size(), 2);
    EXPECT_EQ(prompts->unexpected(), 0);
    EXPECT_EQ(rows(8, 1), (QStringList{QStringLiteral("0|1|DISPONIBILITA` LIQUIDE|155196|287029|131833|155195|287029|131834|0"),
                                       QStringLiteral("0|151|Arrotondamenti +/- euro|0|0|0|0|0|1|0")}));
}

TEST_P(WarningsTest, ReceivablesAndPayablesBeyondTheBalance) {
    FER_NOTES_COMPANY("001", "2004");
    exec(QStringLiteral(
        "UPDATE bilcee SET importo1 = -importo1, importo2 = -importo2 WHERE anno = 2004 AND "
        "((sezione = 1 AND titolo = 'C' AND sotto_titolo = 2) OR (sezione = 2 AND titolo = 'D'))"));
    prompts->answer(AnsYes);
    ASSERT_TRUE(ElabQuad(6));
    QStringList seen;
    for (const PromptRequest& r : prompts->requests())
        seen << r.title + QStringLiteral(" ") + r.text;
    EXPECT_EQ(
        seen,
        (QStringList{
            "Calcolo Prospetto 6.1 Nota Integrativa. Leggo i dati dal Bilancio CEE?",
            "Calcolo Prospetti Nota Integrativa (6.2). ATTENZIONE!!! Totale Crediti > Dati di Bilancio.",
            "Calcolo Prospetti Nota Integrativa (6.3). ATTENZIONE!!! Totale Crediti > Dati di Bilancio."}));
    EXPECT_EQ(prompts->requests()[0].defaultButton, MsgDefault::Second);
    prompts->clear();
    prompts->answer(AnsYes);
    ASSERT_TRUE(ElabQuad(12));
    seen.clear();
    for (const PromptRequest& r : prompts->requests())
        seen << r.title + QStringLiteral(" ") + r.text;
    EXPECT_EQ(
        seen,
        (QStringList{
            "Calcolo Prospetti Nota Integrativa (12.1). Leggo i dati dal Bilancio CEE?",
            "Calcolo Prospetti Nota Integrativa (12.2). ATTENZIONE!!! Totale Debiti > Dati di Bilancio.",
            "Calcolo Prospetti Nota Integrativa. ATTENZIONE!!! Totale Debiti > Dati di Bilancio."}));
    // The typed tables come back empty: only 6.1 and 12.1 are stored.
    EXPECT_EQ(titles(6), QStringList{QStringLiteral("1/0:CREDITI DELL`ATTIVO CIRCOL./")});
}

TEST_P(WarningsTest, BeforeTwoThousandFour) {
    FER_NOTES_COMPANY("001", "2003");
    for (int q : {6, 12, 14, 15}) {
        for (int i = 0; i < 3; ++i)
            prompts->answer(AnsYes);
        ASSERT_TRUE(ElabQuad(qint16(q)));
    }
    EXPECT_EQ(titles(6).size(), 1);
    EXPECT_EQ(titles(12).size(), 1);
    // Section 14: the equity items only; the reserve tables and the sub-tables are the user's.
    EXPECT_EQ(titles(14), QStringList{QStringLiteral("1/0:PATRIMONIO NETTO/")});
    // Section 15: the tax tables stored before for 2003 are gone.
    for (const QString& t : titles(15))
        EXPECT_LE(t.section(QLatin1Char('/'), 0, 0).toInt(), 8) << t.toStdString();
}

TEST_P(WarningsTest, AccountsWithoutChartRecords) {
    FER_NOTES_COMPANY("001", "2004");
    // Two accounts of a mastro the chart does not know, one of them not in the chart either:
    // the mastro gets no heading, the unknown account is shown by its code, no amount lost.
    exec(QStringLiteral(
        "INSERT INTO tempcee (anno, numero, conto, entro_att, oltre_att, entro_pre, oltre_pre, sezione, "
        "titolo, sotto_titolo, progressivo, sub_progressivo, f_cee) VALUES "
        "(2004, '1', '770100001', 100, 0, 0, 0, 1, 'D', 0, 0, 0, NULL), "
        "(2004, '1', '770100002', 50, 0, 0, 0, 1, 'D', 0, 0, 0, 2), "
        "(2004, '1', '090100001', 7, 0, 0, 0, 1, 'D', 0, 0, 0, 1)"));
    exec(QStringLiteral(
        "INSERT INTO pdc (numero, codice, descrizione, modifica) VALUES ('1', '770100001', NULL, '0')"));
    prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(9));
    EXPECT_EQ(rows(9, 1),
              (QStringList{"0|1|RATEI E RISCONTI ATTIVI:|12710|13280|570|0|0|0|0",
                           "0|2|Ratei attivi|0|0|0|2407|0|0|0", "0|3|Risconti attivi|0|0|0|10880|0|0|0",
                           "0|4|770100001|0|0|0|100|0|0|0",
                           "0|151|Arrotondamenti +/- euro|0|0|0|0|0|-107|0"}));
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

TEST_P(WarningsTest, NoFinancialFixedAssets) {
    FER_NOTES_COMPANY("001", "2004");
    exec(QStringLiteral(
        "DELETE FROM bilcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'B' AND sotto_titolo = 3"));
    ASSERT_TRUE(ElabQuad(4));
    EXPECT_EQ(prompts->texts(),
              QStringList{QStringLiteral("ATTENZIONE! Non ci sono prospetti da caricare.")});
    EXPECT_EQ(prompts->requests()[0].title, QStringLiteral("Calcolo Prospetti Nota Integrativa."));
    EXPECT_TRUE(section(4).isEmpty());
}

TEST_P(WarningsTest, TheMastroQuestionOncePerComputation) {
    FER_NOTES_COMPANY("001", "2004");
    prompts->answer(AnsNo).answer(AnsNo).answer(AnsYes);
    ASSERT_TRUE(ElabQuad(15));
    EXPECT_EQ(prompts->texts().filter(QStringLiteral("Vuoi solo TOTALI per mastro?")).size(), 1);
    // Per mastro: the whole of mastro 20, last year 2530000 + 690000 + 102000 + 7000 + 14980.
    EXPECT_EQ(rows(15, 1),
              QStringList{QStringLiteral(
                  "0|1|VALORE DELLA PRODUZIONE|3343980|3556860|212880|3343980|3556860|212880|0")});
}

TEST_P(WarningsTest, AComputationAgainKeepsTheStoredRows) {
    FER_NOTES_COMPANY("001", "2004");
    auto ids = [&] {
        QStringList out;
        db::Recordset rs = g_cnDitt->openRecordset(
            QStringLiteral("SELECT rowid FROM notaimp WHERE anno = 2004 AND quadro = 15 ORDER BY rowid"));
        for (; !rs.eof(); rs.moveNext())
            out << rs.value(0).toString();
        return out;
    };
    for (int i = 0; i < 3; ++i)
        prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(15));
    const QStringList first = ids();
    const QStringList rowsFirst = section(15);
    for (int i = 0; i < 3; ++i)
        prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(15));
    EXPECT_EQ(section(15), rowsFirst);
    EXPECT_EQ(ids(), first);
}

} // namespace
} // namespace fer::test
