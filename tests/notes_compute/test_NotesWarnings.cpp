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

// Every question a section's computation needs is asked before its transaction begins (the
// section's lock free for every other station while the user thinks), in the procedure's
// order, with its text, title, buttons and default; the computation then runs with the
// answers given, and each of its warnings is shown after the section is stored, as another
// station reads it, in the order the warnings arose. Closing the carry-forward question
// cancels the computation before anything is locked or written.
// "Modifica" on a section not computed yet: while the user answers its question, another
// station computes and stores the section. The stored section is left as it is, and the user
// is told that the answers were not used and how to use them.
TEST_P(WarningsTest, AnswersGivenWhileAnotherStationComputedTheSectionAreToldUnused) {
    FER_NOTES_COMPANY("001", "2004");
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    other->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 12"));
    const QString theirs = QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, des_prospetto, sub_prospetto, "
                                          "des_subprospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7) "
                                          "VALUES (2004, 12, 1, 'DEBITI', 0, '', 1, 'dell''altra postazione', 7, 0, 0, "
                                          "0, 0, 0, 0)");
    prompts->onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.text == u"Leggo i dati dal Bilancio CEE?") other->execute(theirs);
        return PromptReply{r.buttons == MsgButtons::OKOnly ? AnsOK : AnsNo, std::nullopt};
    };
    ASSERT_TRUE(ElabQuad(12, true));
    const QStringList told = prompts->texts();
    ASSERT_EQ(told.size(), 3) << told.join(u'|').toStdString();
    EXPECT_EQ(told[2], QStringLiteral("Il quadro 12 della Nota Integrativa 2004 è stato elaborato nel frattempo su "
                                      "un'altra postazione: viene mostrato quanto registrato, senza le risposte "
                                      "date.\r\nPer elaborarlo con le proprie risposte premere \"Rielabora\"."));
    EXPECT_EQ(other->openRecordset(QStringLiteral("SELECT des_riga FROM notaimp WHERE anno = 2004 AND quadro = 12"))
                  .value(0)
                  .toString(),
              QStringLiteral("dell'altra postazione"));
}

TEST_P(WarningsTest, TheQuestionsComeBeforeTheSectionIsLockedAndTheWarningsAfterItIsStored) {
    FER_NOTES_COMPANY("001", "2004");
    const QString prec = QStringLiteral("YesNoCancel 1|Elaborazione Prospetti Nota Integrativa.|"
                                        "Lettura saldi Nota Integrativa Precedenti?");
    const QString mastro =
        QStringLiteral("YesNo 1|Calcola Prospetti Nota Integrativa.|Vuoi solo TOTALI per mastro?");
    auto fonte = [](const char* titolo) {
        return QStringLiteral("YesNo 2|%1|Leggo i dati dal Bilancio CEE?").arg(QString::fromLatin1(titolo));
    };
    // A fund that its rows no longer explain: 10.1 warns of its rounding.
    exec(QStringLiteral("UPDATE bilcee SET importo1 = importo1 + 100 WHERE anno = 2004 AND sezione = 2 AND "
                        "titolo = 'B' AND importo1 <> 0"));
    const struct {
        int quadro;
        QList<MsgAnswer> risposte;
        QStringList domande;
        bool fatto;
        QStringList avvisi = {}; // when given, the messages after the questions
    } cases[] = {
        {3, {AnsNo}, {prec}, true},
        {3, {AnsCancel}, {prec}, false},
        {6, {AnsNo, AnsYes}, {fonte("Calcolo Prospetto 6.1 Nota Integrativa."), mastro}, true},
        {6, {AnsYes}, {fonte("Calcolo Prospetto 6.1 Nota Integrativa.")}, true},
        {7, {AnsYes}, {prec}, true},
        {8, {AnsYes, AnsNo}, {prec, mastro}, true},
        {9, {AnsYes}, {mastro}, true},
        {10, {}, {}, true, {QStringLiteral("ATTENZIONE!!! Arrotondamento Euro > 5\r\nVerificare quadratura con BILANCIO")}},
        {12, {AnsNo, AnsNo}, {fonte("Calcolo Prospetti Nota Integrativa (12.1)."), mastro}, true},
        {15, {AnsYes, AnsNo, AnsYes}, {fonte("Calcolo Prospetti Nota Integrativa."), prec, mastro}, true},
        {15, {AnsNo, AnsYes, AnsNo}, {fonte("Calcolo Prospetti Nota Integrativa."), prec, mastro}, true},
    };
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    auto stored = [&](int quadro) {
        return other->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = 2004 AND quadro = ?"),
                                    {quadro})
            .value(0)
            .toInt();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quadro);
        SCOPED_TRACE(c.domande.join(u' ').toStdString());
        prompts->clear();
        for (const MsgAnswer a : c.risposte)
            prompts->answer(a);
        const int before = stored(c.quadro);
        QList<int> seen; // at each message, the section's rows another station reads
        prompts->onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
            EXPECT_FALSE(g_cnDitt->inTransaction()) << r.text.toStdString();
            if (r.buttons == MsgButtons::OKOnly || r.buttons == MsgButtons::OKCancel) seen << stored(c.quadro);
            return std::nullopt;
        };
        EXPECT_EQ(ElabQuad(qint16(c.quadro)), c.fatto);
        prompts->onAsk = nullptr;
        // Every question answered from the script; the messages are OK'd.
        EXPECT_EQ(prompts->unexpected(), seen.size());
        QStringList asked;
        for (const PromptRequest& r : prompts->requests()) {
            if (r.buttons == MsgButtons::OKOnly || r.buttons == MsgButtons::OKCancel) break;
            asked << QStringLiteral("%1 %2|%3|%4")
                         .arg(r.buttons == MsgButtons::YesNo ? "YesNo" : "YesNoCancel")
                         .arg(int(r.defaultButton) + 1)
                         .arg(r.title, r.text);
        }
        EXPECT_EQ(asked, c.domande);
        if (!c.avvisi.isEmpty()) EXPECT_EQ(prompts->texts().mid(asked.size()), c.avvisi);
        EXPECT_EQ(prompts->requests().size() - asked.size(), seen.size()) << "a question after a warning";
        for (const int n : seen)
            EXPECT_EQ(n, stored(c.quadro)) << "a warning before the section was stored";
        if (!c.fatto) EXPECT_EQ(stored(c.quadro), before);
    }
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
