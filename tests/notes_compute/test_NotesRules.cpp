// The rules of the computation on small changes of the sample data: the whole-unit
// rewrite, the rounding warning's threshold, the carry-forward (lire and euro), the
// sub-tables of sections 16 and 19, the limits, and a refused or failed computation
// leaving the stored tables as they were.
#include "NotesFixture.h"

#include "types/AppError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <vector>

namespace fer::test {
namespace {

class RulesTest : public NotesTest {
protected:
    void insertRow(int anno, int quadro, int prospetto, const QString& desPros, int sub,
                   const QString& desSub, int riga, const QString& des, const QVariantList& imp) {
        QVariantList b{anno, quadro, prospetto, desPros, sub, desSub, riga, des};
        for (int i = 0; i < 7; ++i)
            b << (i < imp.size() ? imp[i] : QVariant(0));
        exec(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, des_prospetto, sub_prospetto, "
                            "des_subprospetto, "
                            "riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             b);
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, RulesTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

const QString kArrotondamento =
    QStringLiteral("ATTENZIONE!!! Arrotondamento Euro > 5\r\nVerificare quadratura con BILANCIO");

TEST_P(RulesTest, ASectionWithoutProcedureIsRewrittenInWholeUnits) {
    FER_NOTES_COMPANY("001", "2004");
    insertRow(2004, 1, 1, QStringLiteral("INTRO"), 0, QString(), 1, QStringLiteral("a"), {10.49, 0, 99.5});
    insertRow(2004, 1, 1, QStringLiteral("INTRO"), 0, QString(), 2, QStringLiteral("b"), {-10.5, 0, -0.5});
    const quint64 exchanges = db::Connection::serverExchanges();
    EXPECT_TRUE(ElabQuad(1));
    const quint64 computed = db::Connection::serverExchanges();
    EXPECT_EQ(rows(1, 1), (QStringList{"0|1|a|10|0|100|0|0|0|0", "0|2|b|-11|0|-1|0|0|0|0"}));
    // On a server the section opens in one exchange (its lock, the year's parameters and its
    // rows read with the BEGIN) and closes in another (its writes sent with the COMMIT);
    // also when it writes nothing.
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_EQ(computed - exchanges, 2u);
        const quint64 again = db::Connection::serverExchanges();
        EXPECT_TRUE(ElabQuad(13));
        EXPECT_TRUE(ElabQuad(1, true));
        EXPECT_EQ(db::Connection::serverExchanges() - again, 4u);
        EXPECT_EQ(rows(1, 1), (QStringList{"0|1|a|10|0|100|0|0|0|0", "0|2|b|-11|0|-1|0|0|0|0"}));
    }
    EXPECT_THROW(ElabQuad(21), AppError);
    EXPECT_THROW(ElabQuad(0), AppError);
    EXPECT_TRUE(prompts->requests().isEmpty());
}

TEST_P(RulesTest, TheRoundingWarningComesBeyondFive) {
    FER_NOTES_COMPANY("001", "2004");
    // Without the accountant's movements of the sample the fund's change is the rounding.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 10"));
    struct Case {
        const char* previous;
        const char* current;
        QStringList rows;
        QStringList warnings;
    } cases[] = {
        {"100",
         "105",
         {"0|1||100|0|0|0|0|0|0", "0|4||5|0|0|0|0|0|0", "0|5||105|0|0|0|0|0|0",
          "0|151|Arrotondamenti +/- euro|0|0|0|0|0|5|0"},
         {}},
        {"100",
         "95",
         {"0|1||100|0|0|0|0|0|0", "0|4||-5|0|0|0|0|0|0", "0|5||95|0|0|0|0|0|0",
          "0|151|Arrotondamenti +/- euro|0|0|0|0|0|-5|0"},
         {}},
        {"100",
         "106",
         {"0|1||100|0|0|0|0|0|0", "0|4||6|0|0|0|0|0|0", "0|5||106|0|0|0|0|0|0",
          "0|151|Arrotondamenti +/- euro|0|0|0|0|0|6|0"},
         {kArrotondamento}},
        {"100",
         "94",
         {"0|1||100|0|0|0|0|0|0", "0|4||-6|0|0|0|0|0|0", "0|5||94|0|0|0|0|0|0",
          "0|151|Arrotondamenti +/- euro|0|0|0|0|0|-6|0"},
         {kArrotondamento}},
        // Cents in the balance: read in whole units, as the documents show it, so that the
        // rounded row 4 closes the table.
        {"100.40",
         "300",
         {"0|1||100|0|0|0|0|0|0", "0|4||200|0|0|0|0|0|0", "0|5||300|0|0|0|0|0|0",
          "0|151|Arrotondamenti +/- euro|0|0|0|0|0|200|0"},
         {kArrotondamento}},
        {"100", "100", {"0|1||100|0|0|0|0|0|0", "0|5||100|0|0|0|0|0|0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        exec(QStringLiteral("UPDATE bilcee SET importo1 = 0, importo2 = 0, importo3 = 0, importo4 = 0 "
                            "WHERE anno = 2004 AND sezione = 2 AND titolo = 'B'"));
        exec(QStringLiteral("UPDATE bilcee SET importo3 = ?, importo1 = ? WHERE anno = 2004 AND sezione = 2 "
                            "AND titolo = 'B' AND progressivo = 2"),
             {QString::fromLatin1(c.previous).toDouble(), QString::fromLatin1(c.current).toDouble()});
        prompts->clear();
        ASSERT_TRUE(ElabQuad(10));
        EXPECT_EQ(rows(10, 1), c.rows);
        EXPECT_EQ(prompts->texts(), c.warnings);
        for (const PromptRequest& r : prompts->requests()) {
            EXPECT_EQ(r.title, QStringLiteral("Calcolo Prospetti Nota Integrativa (10)."));
            EXPECT_EQ(r.buttons, MsgButtons::OKOnly);
            EXPECT_EQ(r.icon, MsgIcon::Information);
        }
    }
}

// The movements of the year the accountant typed (the sample's: 4500 of deferred taxes set
// aside, 5000 of securities bought) stay through a new computation after the balance
// changed (the fund's closing 100 higher, the securities' 50 lower): the tables take the
// balance's new figures, and the rounding amounts hold what the movements do not explain.
// A typed row without an item of the balance goes, and the user is told.
TEST_P(RulesTest, TheMovementsTypedStayThroughANewComputation) {
    FER_NOTES_COMPANY("001", "2004");
    exec(QStringLiteral("UPDATE bilcee SET importo1 = importo1 + 100 WHERE anno = 2004 AND sezione = 2 AND "
                        "titolo = 'B' AND progressivo = 3"));
    exec(QStringLiteral("UPDATE bilcee SET importo1 = importo1 - 50 WHERE anno = 2004 AND sezione = 1 AND "
                        "titolo = 'C' AND sotto_titolo = 3 AND progressivo = 6"));
    insertRow(2004, 7, 1, QStringLiteral("ATTIVITA' FINANZIARIE"), 0, QString(), 2,
              QStringLiteral("azioni proprie"), {0, 0, 0, 0, 1000});
    prompts->answer(AnsOK);
    ASSERT_TRUE(ElabQuad(10));
    EXPECT_EQ(rows(10, 1),
              (QStringList{"0|1||19500|0|0|0|0|0|0", "0|2||4500|0|0|0|0|0|0", "0|4||100|0|0|0|0|0|0",
                           "0|5||24100|0|0|0|0|0|0", "0|151|Arrotondamenti +/- euro|0|0|0|0|0|100|0"}));
    EXPECT_EQ(prompts->texts(), QStringList{kArrotondamento});
    prompts->clear();
    prompts->answer(AnsNo).answer(AnsOK);
    ASSERT_TRUE(ElabQuad(7));
    EXPECT_EQ(rows(7, 1), (QStringList{"0|1|altri titoli|85000|89950|4950|85000|5000|0|90000",
                                       "0|151|Arrotondamenti +/- euro|0|0|0|0|0|-50|0"}));
    EXPECT_EQ(prompts->texts(),
              (QStringList{QStringLiteral("Lettura saldi Nota Integrativa Precedenti?"),
                           QStringLiteral("ATTENZIONE!!! Movimenti dell'esercizio non riportati nel prospetto:\r\n"
                                          "azioni proprie (nessuna voce di bilancio con questa descrizione): "
                                          "incrementi 1.000, decrementi 0"),
                           kArrotondamento}));
    // Computed again on the same balance, the tables stay as they are.
    const QStringList fondo = rows(10, 1), titoli = rows(7, 1);
    prompts->clear();
    prompts->answer(AnsOK).answer(AnsNo).answer(AnsOK);
    ASSERT_TRUE(ElabQuad(10));
    ASSERT_TRUE(ElabQuad(7));
    EXPECT_EQ(rows(10, 1), fondo);
    EXPECT_EQ(rows(7, 1), titoli);
}

// What the accountant typed in 14.8 and 14.9 stays with its item through a new computation of
// section 14, also when the item's sub-table moves one place on (a reserve new in the
// balance comes before it): the movements, the dividend per share with its decimals, the
// possible uses and quotas. The new item's tables come as the computation builds them.
TEST_P(RulesTest, TheEquityTablesTypedStayWithTheirItems) {
    FER_NOTES_COMPANY("001", "2004");
    exec(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
                        "descrizione, importo1, importo2, importo3, importo4) VALUES (2004, 990, 2, 'A', 2, 0, 0, "
                        "'Riserva da soprapprezzo delle azioni', 1000, 0, 1000, 0)"));
    prompts->onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, {}}; };
    ASSERT_TRUE(ElabQuad(14));
    // Only the new item, whose movements nobody typed, differs from the balance.
    EXPECT_EQ(prompts->texts().filter(QStringLiteral("Differenza = 1.000")).size(), 2);
    EXPECT_EQ(prompts->texts().size(), 2);
    EXPECT_TRUE(titles(14).contains(QStringLiteral("8/2:VARIAZIONI DEL PATRIMONIO NETTO/Riserva da soprapprezzo delle azioni")));
    EXPECT_TRUE(titles(14).contains(QStringLiteral("8/4:VARIAZIONI DEL PATRIMONIO NETTO/Riserva legale")));
    const QStringList capitale = rows(14, 8, 1), legale = rows(14, 8, 4), nuova = rows(14, 8, 2);
    EXPECT_TRUE(capitale.contains(QStringLiteral("1|4|Attribuzione dividendi (per azione|0|10.43|0|0|0|0|0")));
    EXPECT_TRUE(capitale.contains(QStringLiteral("1|10|Attribuzione dividendi (per azione|0|8.87|0|0|0|0|0")));
    EXPECT_TRUE(capitale.contains(QStringLiteral("1|12|Altre variazioni|0|0|0|0|0|0|0")));
    EXPECT_TRUE(legale.contains(QStringLiteral("4|1|Inizio esercizio precedente|46025|0|0|0|0|0|0")));
    EXPECT_TRUE(legale.contains(QStringLiteral("4|2|Tipologia conto|3|0|0|0|0|0|0")));
    EXPECT_TRUE(legale.contains(QStringLiteral("4|11|Altre destinazioni|4435|0|0|0|0|0|0")));
    EXPECT_TRUE(legale.contains(QStringLiteral("4|14|Alla chiusura dell`eser. corrente|55675|0|0|0|0|0|0")));
    EXPECT_TRUE(nuova.contains(QStringLiteral("2|1|Inizio esercizio precedente|0|0|0|0|0|0|0")));
    EXPECT_TRUE(nuova.contains(QStringLiteral("2|15|Valore di bilancio|1000|0|0|0|0|0|0")));
    const QStringList straordinaria = rows(14, 9, 5);
    EXPECT_TRUE(straordinaria.contains(QStringLiteral("5|3|Possibilita` di utilizzazione|123|0|0|0|0|0|0")));
    EXPECT_TRUE(straordinaria.contains(QStringLiteral("5|6|Di cui quota distribuibile|416525|0|0|0|0|0|0")));
}

// What the accountant typed in the sub-tables of 14.8 and 14.9 follows its balance item by the
// item's key, which the computation stores with their rows: when the item's description
// changes, when the item has no amount in either year (its sub-tables come back: the
// contributions of 50.000 paid back last year), when two items have one description (each
// keeps its own quotas); a sub-table stored without the key (an archive written before) goes
// by its title, the first to the first of two items alike; what the user typed for an item
// gone from the balance is told, table by table.
TEST_P(RulesTest, TheEquityTablesTypedFollowTheirItem) {
    const QString straordinaria = QStringLiteral(
        "anno = 2025 AND sezione = 2 AND titolo = 'A' AND sotto_titolo = 7 AND progressivo = 1");
    const QString versamenti = QStringLiteral(
        "anno = 2025 AND sezione = 2 AND titolo = 'A' AND sotto_titolo = 7 AND progressivo = 2");
    const QString riga14 =
        QStringLiteral("anno = 2025 AND quadro = 14 AND prospetto = %1 AND sub_prospetto = %2");
    struct Case {
        const char* name;
        bool stored; // computed once before the change, so that the rows keep their item
        std::function<void()> change;
        std::function<void()> check;
        QStringList told;
    };
    auto sub = [&](int prospetto, const QString& titolo) {
        for (const QString& t : titles(14))
            if (t.startsWith(QStringLiteral("%1/").arg(prospetto)) &&
                t.endsWith(QStringLiteral("/") + titolo))
                return t.section(u'/', 1, 1).section(u':', 0, 0).toInt();
        return 0;
    };
    auto has = [&](int prospetto, const QString& titolo, const QStringList& righe) {
        const int n = sub(prospetto, titolo);
        ASSERT_GT(n, 0) << prospetto << " " << titolo.toStdString() << "\n"
                        << titles(14).join(u'\n').toStdString();
        const QStringList stored = rows(14, prospetto, n);
        for (const QString& r : righe)
            EXPECT_TRUE(stored.contains(QString::number(n) + u'|' + r)) << r.toStdString() << "\n"
                                                                        << stored.join(u'\n').toStdString();
    };
    const QStringList movimenti{"5|Altre destinazioni|214060|0|0|0|0|0|0",
                                "11|Altre destinazioni|188230|0|0|0|0|0|0"};
    const QStringList quote{"3|Possibilita` di utilizzazione|123|0|0|0|0|0|0",
                            "4|Quota disponibile|1510290|0|0|0|0|0|0"};
    const Case cases[] = {
        {"the item's description changed",
         true,
         [&] {
             exec(QStringLiteral("UPDATE bilcee SET descrizione = 'Riserva straordinaria' WHERE ") +
                  straordinaria);
         },
         [&] {
             has(8, QStringLiteral("Riserva straordinaria"), movimenti);
             has(9, QStringLiteral("Riserva straordinaria"), quote);
         },
         {}},
        {"the item without amount in either year",
         true,
         [&] {
             exec(QStringLiteral(
                      "UPDATE bilcee SET importo1 = 0, importo2 = 0, importo3 = 0, importo4 = 0 WHERE ") +
                  versamenti);
             exec(QStringLiteral("UPDATE notaimp SET imp1 = -50000 WHERE riga = 6 AND ") +
                  riga14.arg(8).arg(5));
         },
         [&] {
             has(8, QStringLiteral("versamenti in conto capitale"),
                 {"1|Inizio esercizio precedente|50000|0|0|0|0|0|0", "6|Altre variazioni|-50000|0|0|0|0|0|0",
                  "8|Alla chiusura dell`eser. precedente|0|0|0|0|0|0|0",
                  "15|Valore di bilancio|0|0|0|0|0|0|0"});
             has(9, QStringLiteral("versamenti in conto capitale"),
                 {"3|Possibilita` di utilizzazione|123|0|0|0|0|0|0",
                  "4|Quota disponibile|50000|0|0|0|0|0|0"});
             EXPECT_EQ(sub(8, QStringLiteral("versamenti in conto capitale")), 5);
         },
         {}},
        {"two items of one description",
         true,
         [&] {
             exec(QStringLiteral(
                      "UPDATE bilcee SET descrizione = 'riserva straordinaria o facoltativa' WHERE ") +
                  versamenti);
         },
         [&] {
             for (const QString& r : movimenti)
                 EXPECT_TRUE(rows(14, 8, 4).contains(QStringLiteral("4|") + r));
             for (const QString& r : quote)
                 EXPECT_TRUE(rows(14, 9, 4).contains(QStringLiteral("4|") + r));
             EXPECT_TRUE(rows(14, 9, 5).contains(QStringLiteral("5|4|Quota disponibile|50000|0|0|0|0|0|0")))
                 << rows(14, 9, 5).join(u'\n').toStdString();
             EXPECT_TRUE(rows(14, 8, 5).contains(QStringLiteral("5|5|Altre destinazioni|0|0|0|0|0|0|0")));
         },
         {}},
        {"stored without the items, two items of one title",
         false,
         [&] {
             exec(QStringLiteral(
                      "UPDATE bilcee SET descrizione = 'riserva straordinaria o facoltativa' WHERE ") +
                  versamenti);
             for (const int p : {8, 9})
                 exec(QStringLiteral(
                          "UPDATE notaimp SET des_subprospetto = 'riserva straordinaria o facoltativa' "
                          "WHERE ") +
                      riga14.arg(p).arg(5));
         },
         [&] {
             for (const QString& r : quote)
                 EXPECT_TRUE(rows(14, 9, 4).contains(QStringLiteral("4|") + r));
             EXPECT_TRUE(rows(14, 9, 5).contains(QStringLiteral("5|4|Quota disponibile|50000|0|0|0|0|0|0")))
                 << rows(14, 9, 5).join(u'\n').toStdString();
         },
         {}},
        {"the item gone from the balance",
         true,
         [&] { exec(QStringLiteral("DELETE FROM bilcee WHERE ") + straordinaria); },
         [&] {
             EXPECT_EQ(sub(8, QStringLiteral("riserva straordinaria o facoltativa")), 0);
             has(9, QStringLiteral("versamenti in conto capitale"),
                 {"4|Quota disponibile|50000|0|0|0|0|0|0"});
         },
         {QStringLiteral(
              "ATTENZIONE!!! Movimenti dell'esercizio non riportati nel prospetto:\r\n"
              "riserva straordinaria o facoltativa (la voce non è più nel bilancio): Inizio esercizio "
              "precedente 1.108.000, Tipologia conto 3, Altre destinazioni (esercizio precedente) 214.060, "
              "Altre destinazioni (esercizio corrente) 188.230"),
          QStringLiteral(
              "ATTENZIONE!!! Dati inseriti non riportati nel prospetto:\r\n"
              "riserva straordinaria o facoltativa (la voce non è più nel bilancio): Tipologia conto 3, "
              "Possibilita' di utilizzazione 123, Quota disponibile 1.510.290, Di cui quota distribuibile "
              "1.510.290")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FER_NOTES_COMPANY("001", "2025");
        prompts->onAsk = [](const PromptRequest&) -> std::optional<PromptReply> {
            return PromptReply{AnsOK, {}};
        };
        if (c.stored) {
            ASSERT_TRUE(ElabQuad(14));
            EXPECT_EQ(prompts->texts(), QStringList());
            prompts->clear();
        }
        c.change();
        ASSERT_TRUE(ElabQuad(14));
        c.check();
        EXPECT_EQ(prompts->texts(), c.told);
        if (!c.told.isEmpty()) {
            ASSERT_EQ(prompts->requests().size(), 2);
            EXPECT_EQ(prompts->requests()[0].title,
                      QStringLiteral("Calcolo Prospetti Nota Integrativa (14.8)."));
            EXPECT_EQ(prompts->requests()[1].title,
                      QStringLiteral("Calcolo Prospetti Nota Integrativa (14.9)."));
        }
    }
}

// Before 2004 the reserve tables 14.2 to 14.7, which only the accountant fills, stay through
// a new computation of the section.
TEST_P(RulesTest, TheReserveTablesTypedStay) {
    FER_NOTES_COMPANY("001", "2003");
    insertRow(2003, 14, 3, QStringLiteral("RISERVE"), 0, QString(), 1, QStringLiteral("Riserva straordinaria"),
              {0, 0, 0, 1500});
    insertRow(2003, 14, 3, QStringLiteral("RISERVE"), 0, QString(), 2, QStringLiteral("Riserva statutaria"),
              {0, 0, 0, 250});
    prompts->onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, {}}; };
    ASSERT_TRUE(ElabQuad(14));
    EXPECT_EQ(rows(14, 3), (QStringList{"0|1|Riserva straordinaria|0|0|0|1500|0|0|0",
                                        "0|2|Riserva statutaria|0|0|0|250|0|0|0"}));
    EXPECT_TRUE(rows(14, 2).isEmpty());
}

TEST_P(RulesTest, LastYearInLireIsCarriedInEuro) {
    FER_NOTES_COMPANY("002", "2002");
    // Last year's tables of the test in place of the sample's.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2001"));
    // Last year's cash table in lire: 1936270 lire are 1000 euro, 6777 lire 3.5 then 4
    // (half to even); a negative amount without counterpart and the rounding row are dropped.
    const QString titolo = QStringLiteral("DISPONIBILITA' LIQUIDE");
    insertRow(2001, 8, 1, titolo, 0, QString(), 1, QStringLiteral("DISPONIBILITA' LIQUIDE"),
              {0, 0, 0, 0, 1936270});
    insertRow(2001, 8, 1, titolo, 0, QString(), 2, QStringLiteral("Cassa sede, vecchia"), {0, 0, 0, 0, 6777});
    insertRow(2001, 8, 1, titolo, 0, QString(), 3, QStringLiteral("Scoperto"), {0, 0, 0, 0, -5000});
    insertRow(2001, 8, 1, titolo, 0, QString(), 151, QStringLiteral("Arrotondamenti +/- Euro"),
              {0, 0, 0, 0, 9000});
    prompts->answer(AnsYes).answer(AnsYes);
    ASSERT_TRUE(ElabQuad(8));
    const QStringList t = rows(8, 1);
    ASSERT_GE(t.size(), 2);
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("0|1|DISPONIBILITA` LIQUIDE|")));
    EXPECT_EQ(t[0].split(QLatin1Char('|'))[6], QStringLiteral("1000"));
    EXPECT_EQ(t[1], QStringLiteral("0|2|Cassa sede, vecchia|0|0|0|4|0|-4|0"));
    EXPECT_EQ(t.filter(QStringLiteral("Scoperto")).size(), 0);

    // Section 7: 28076 lire of last year's closing column give 14 (14.5, half to even).
    insertRow(2001, 7, 1, QStringLiteral("ATTIVITA' FINANZIARIE"), 0, QString(), 1,
              QStringLiteral("altri titoli"), {0, 0, 0, 0, 0, 0, 28076});
    prompts->clear();
    prompts->answer(AnsYes).answer(AnsOK);
    ASSERT_TRUE(ElabQuad(7));
    EXPECT_EQ(rows(7, 1), (QStringList{"0|1|altri titoli|0|0|0|14|0|0|14",
                                       "0|151|Arrotondamenti +/- euro|0|0|0|0|0|-14|0"}));
}

// Last year's figures go each to its own row: the balance gives a revaluation and a write-down
// one description (D 18 a and D 19 a "di partecipazioni"), and here their accounts too, each
// under the heading of its mastro in table 15.7 per account; a write-down account of that
// description opened this year, which follows last year's in the table, starts from nothing.
TEST_P(RulesTest, LastYearsRowsOfOneDescriptionGoEachToItsOwn) {
    FER_NOTES_COMPANY("001", "2025");
    db::Connection& comune = m_archives->comune();
    comune.execute(QStringLiteral("UPDATE pdc SET descrizione = 'di partecipazioni' WHERE numero = '1' AND "
                                  "codice = '270100001'"));
    for (const auto& [codice, descrizione] :
         {std::pair{"270100002", "di partecipazioni"},
          std::pair{"330000000", "RIVALUTAZIONI DI ATTIVITA' FINANZIARIE"},
          std::pair{"330100001", "di partecipazioni"}})
        comune.execute(
            QStringLiteral("INSERT INTO pdc (numero, codice, descrizione, modifica) VALUES ('1', ?, ?, '0')"),
            {QString::fromLatin1(codice), QString::fromLatin1(descrizione)});
    // The revaluation 330100001 (D 18 a) of both years, the write-down 270100002 (D 19 a) of 2025.
    auto conto = [&](int anno, const char* codice, int progressivo, int att, int pre) {
        exec(QStringLiteral(
                 "INSERT INTO tempcee (anno, numero, conto, entro_att, oltre_att, entro_pre, oltre_pre, "
                 "sezione, titolo, sotto_titolo, progressivo, sub_progressivo, descrizione, f_cee) "
                 "VALUES (?, '1', ?, ?, 0, ?, 0, 3, 'D', 0, ?, 1, 'di partecipazioni', 0)"),
             {anno, QString::fromLatin1(codice), att, pre, progressivo});
    };
    conto(2024, "330100001", 18, 5000, 0);
    conto(2025, "330100001", 18, 7000, 5000);
    conto(2025, "270100002", 19, -300, 0);
    exec(QStringLiteral(
        "INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
        "descrizione, importo1, importo2, importo3, importo4) VALUES "
        "(2024, 990, 3, 'D', 0, 18, 1, 'di partecipazioni', 5000, 0, 0, 0), "
        "(2025, 990, 3, 'D', 0, 18, 1, 'di partecipazioni', 7000, 0, 5000, 0)"));
    exec(QStringLiteral("UPDATE bilcee SET importo1 = importo1 - 300 WHERE anno = 2025 AND sezione = 3 AND "
                        "titolo = 'D' AND progressivo = 19 AND sub_progressivo = 1"));
    // Last year per account, then this year per account with last year's figures.
    auto answer = [&](MsgAnswer precedenti) {
        prompts->onAsk = [=](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text == QLatin1String("Lettura saldi Nota Integrativa Precedenti?"))
                return PromptReply{precedenti, {}};
            if (r.buttons == MsgButtons::YesNo) return PromptReply{AnsNo, {}};
            return PromptReply{AnsOK, {}};
        };
    };
    g_Annc = QStringLiteral("2024");
    answer(AnsNo);
    ASSERT_TRUE(ElabQuad(15));
    EXPECT_EQ(withAmounts(rows(15, 7)).filter(QStringLiteral("di partecipazioni")),
              (QStringList{"0|2|di partecipazioni|0|0|0|0|20000|20000|0",
                           "0|4|di partecipazioni|0|0|0|0|-5000|-5000|0"}));
    g_Annc = QStringLiteral("2025");
    answer(AnsYes);
    prompts->clear();
    ASSERT_TRUE(ElabQuad(15));
    EXPECT_EQ(rows(15, 7),
              (QStringList{"0|1|RETTIFICHE DI VALORE DI ATTIVITA` FINAN:|15000|-5700|-20700|0|0|0|0",
                           "0|2|di partecipazioni|0|0|0|20000|1000|-19000|0",
                           "0|3|di partecipazioni|0|0|0|0|300|300|0",
                           "0|4|RIVALUTAZIONI DI ATTIVITA` FINANZIARIE:|0|0|0|0|0|0|0",
                           "0|5|di partecipazioni|0|0|0|-5000|-7000|-2000|0"}));
    // The table squares with the balance: no rounding, no warning.
    EXPECT_EQ(prompts->texts(), (QStringList{QStringLiteral("Leggo i dati dal Bilancio CEE?"),
                                             QStringLiteral("Lettura saldi Nota Integrativa Precedenti?"),
                                             QStringLiteral("Vuoi solo TOTALI per mastro?")}));
}

// Accounts and mastri that the chart names alike (the company's own texts): two mastri "RIVAL.
// DI ATTIVITA' FINANZIARIE" (33 and 34) on the revaluations of 15.7, 34 with two accounts "di
// partecipazioni". Last year only 340100002 has a figure; this year 330100001 and 340100001,
// before it, have theirs too. Per account and per mastro, last year's row goes to the row of its
// own account or mastro, not to the first of its text.
TEST_P(RulesTest, AccountsAndMastriNamedAlikeTakeEachTheirOwnFigureOfLastYear) {
    struct Case {
        const char* what;
        MsgAnswer mastro; // "Vuoi solo TOTALI per mastro?"
        QStringList rows; // the rows of 15.7 of the two mastri, with last year's figure (imp4)
    };
    const Case cases[] = {
        {"per account",
         AnsNo,
         {"RIVAL. DI ATTIVITA` FINANZIARIE:|0|0|0", "di partecipazioni|0|-2000|-2000",
          "RIVAL. DI ATTIVITA` FINANZIARIE:|0|0|0", "di partecipazioni|0|-7000|-7000",
          "di partecipazioni|-5000|-4000|1000"}},
        {"per mastro",
         AnsYes,
         {"RIVAL. DI ATTIVITA` FINANZIARIE|0|-2000|-2000",
          "RIVAL. DI ATTIVITA` FINANZIARIE|-5000|-11000|-6000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        FER_NOTES_COMPANY("001", "2025");
        db::Connection& comune = m_archives->comune();
        for (const auto& [codice, descrizione] :
             {std::pair{"330000000", "RIVAL. DI ATTIVITA' FINANZIARIE"},
              std::pair{"330100001", "di partecipazioni"},
              std::pair{"340000000", "RIVAL. DI ATTIVITA' FINANZIARIE"},
              std::pair{"340100001", "di partecipazioni"}, std::pair{"340100002", "di partecipazioni"}})
            comune.execute(
                QStringLiteral(
                    "INSERT INTO pdc (numero, codice, descrizione, modifica) VALUES ('1', ?, ?, '0')"),
                {QString::fromLatin1(codice), QString::fromLatin1(descrizione)});
        // Revaluations of participations (D 18 a).
        auto conto = [&](int anno, const char* codice, int att, int pre) {
            exec(QStringLiteral(
                     "INSERT INTO tempcee (anno, numero, conto, entro_att, oltre_att, entro_pre, oltre_pre, "
                     "sezione, titolo, sotto_titolo, progressivo, sub_progressivo, descrizione, f_cee) "
                     "VALUES (?, '1', ?, ?, 0, ?, 0, 3, 'D', 0, 18, 1, 'di partecipazioni', 0)"),
                 {anno, QString::fromLatin1(codice), att, pre});
        };
        conto(2024, "340100002", 5000, 0);
        conto(2025, "330100001", 2000, 0);
        conto(2025, "340100001", 7000, 0);
        conto(2025, "340100002", 4000, 5000);
        exec(QStringLiteral(
            "INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
            "descrizione, importo1, importo2, importo3, importo4) VALUES "
            "(2024, 990, 3, 'D', 0, 18, 1, 'di partecipazioni', 5000, 0, 0, 0), "
            "(2025, 990, 3, 'D', 0, 18, 1, 'di partecipazioni', 13000, 0, 5000, 0)"));
        auto answer = [&](MsgAnswer precedenti) {
            prompts->onAsk = [=](const PromptRequest& r) -> std::optional<PromptReply> {
                if (r.text == QLatin1String("Lettura saldi Nota Integrativa Precedenti?"))
                    return PromptReply{precedenti, {}};
                if (r.text == QLatin1String("Vuoi solo TOTALI per mastro?")) return PromptReply{c.mastro, {}};
                if (r.buttons == MsgButtons::YesNo) return PromptReply{AnsNo, {}};
                return PromptReply{AnsOK, {}};
            };
        };
        g_Annc = QStringLiteral("2024");
        answer(AnsNo);
        ASSERT_TRUE(ElabQuad(15));
        g_Annc = QStringLiteral("2025");
        answer(AnsYes);
        ASSERT_TRUE(ElabQuad(15));
        QStringList mine;
        bool inside = false;
        for (const QString& r : rows(15, 7)) {
            const QStringList f = r.split(QLatin1Char('|')); // sub, riga, des_riga, imp1..imp7
            inside = f[2].startsWith(QLatin1String("RIVAL.")) ||
                     (inside && f[2] == QLatin1String("di partecipazioni"));
            if (inside) mine << QStringList{f[2], f[6], f[7], f[8]}.join(QLatin1Char('|'));
        }
        EXPECT_EQ(mine, c.rows);
    }
}

TEST_P(RulesTest, OpeningRowsOfTheFixedAssetsFromLastYear) {
    FER_NOTES_COMPANY("001", "2004");
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2003 AND quadro = 3"));
    const QString titolo = QStringLiteral("Immobilizzazioni immateriali");
    const int values[][2] = {{1, 10000}, {6, 2000}, {10, 300}, {11, 1000}, {3, 4000}, {8, 500}};
    for (const auto& v : values)
        insertRow(2003, 3, 1, titolo, 0, QString(), v[0], QStringLiteral("x"), {v[1]});
    // Euro both years: 1234.50 is carried as 1234 and 1235.50 as 1236 (half to even).
    insertRow(2003, 3, 1, titolo, 0, QString(), 2, QStringLiteral("x"), {1234.5});
    insertRow(2003, 3, 1, titolo, 0, QString(), 4, QStringLiteral("x"), {1235.5});
    // Another of last year's tables of the same description opens no table but its own.
    insertRow(2003, 3, 2, titolo, 0, QString(), 1, QStringLiteral("x"), {7000});
    prompts->answer(AnsYes);
    ASSERT_TRUE(ElabQuad(3));
    const QStringList t = rows(3, 1);
    ASSERT_EQ(t.size(), 14);
    // Cost 10000 + 2000 - 1000 sold; amortisation 4000 + 500 - 300 of the fund used for it.
    EXPECT_EQ(t[0], QStringLiteral("0|1|Costo Storico|11000|0|0|0|0|0|0"));
    EXPECT_EQ(t[1], QStringLiteral("0|2|Rivalutazione esercizi precedenti|1234|0|0|0|0|0|0"));
    EXPECT_EQ(t[2], QStringLiteral("0|3|Ammortamenti  esercizi precedenti|4200|0|0|0|0|0|0"));
    EXPECT_EQ(t[3], QStringLiteral("0|4|Svalutazione  esercizi precedenti|1236|0|0|0|0|0|0"));
    EXPECT_EQ(t[4], QStringLiteral("0|5|VALORE NETTO INIZIO ESERCIZIO|6798|0|0|0|0|0|0"));
    // A table whose description has no table last year gets zero opening rows.
    EXPECT_EQ(rows(3, 4).mid(0, 4), (QStringList{"0|1|Costo Storico|0|0|0|0|0|0|0",
                                                 "0|2|Rivalutazione esercizi precedenti|0|0|0|0|0|0|0",
                                                 "0|3|Ammortamenti  esercizi precedenti|0|0|0|0|0|0|0",
                                                 "0|4|Svalutazione  esercizi precedenti|0|0|0|0|0|0|0"}));
}

// Two tables of this year with one title, the intangible and the tangible assets in progress
// (B I 6 and B II 5, "immobilizzazioni in corso e acconti"), and last year's tables of that
// title at the numbers of each case, stored as before the tables kept their item: a table
// after that of the tangible assets' sub-title opens the tangible one, a table before it the
// intangible one; without that table, each of this year's tables opens at last year's table
// of its own number, and one numbered otherwise last year opens the first of this year's
// tables of its title left, in the order of their numbers; none opens two tables.
TEST_P(RulesTest, TablesOfOneTitleOpenEachFromOneTableOfLastYear) {
    struct LastYear {
        int of;     // the number of this year's first (0) or second (1) table of the title ...
        int offset; // ... plus this
        int cost;
        bool tangible = false; // the table of the tangible assets' sub-title, not of the title
    };
    struct Case {
        const char* what;
        std::vector<LastYear> lastYear;
        int opened[2]; // the cost this year's two tables open at
    };
    const Case cases[] = {
        {"each at its own number", {{0, 0, 100}, {1, 0, 200}}, {100, 200}},
        {"both numbered otherwise", {{0, -1, 100}, {1, 1, 200}}, {100, 200}},
        {"the second at the first's number", {{0, -1, 100}, {0, 0, 200}}, {200, 100}},
        {"one, at the second's number", {{1, 0, 100}}, {0, 100}},
        {"one, numbered otherwise", {{1, 1, 100}}, {100, 0}},
        // Stored before the tables kept their item: the tables of the intangible assets come
        // before the tangible ones' sub-title table, those of the tangible ones after it.
        {"the intangible one at the tangible one's number",
         {{1, 0, 100}, {1, 1, 0, true}, {1, 2, 200}},
         {100, 200}},
        {"the tangible one at the intangible one's number",
         {{0, -2, 100}, {0, -1, 0, true}, {0, 0, 200}},
         {100, 200}},
    };
    const QString inCorso = QStringLiteral("immobilizzazioni in corso e acconti");
    const QString tangible = QStringLiteral("Immobilizzazioni materiali");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        FER_NOTES_COMPANY("001", "2004");
        // B I 6 and B II 5 with amounts, the items before B I 6 that the company lacks without:
        // the tables of each sub-title go item by item up to the first item missing.
        exec(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                            "sub_progressivo, descrizione, importo1, importo2, importo3, importo4) VALUES "
                            "(2004, 991, 1, 'B', 1, 2, 0, 'voce 2', 0, 0, 0, 0), "
                            "(2004, 992, 1, 'B', 1, 3, 0, 'voce 3', 0, 0, 0, 0), "
                            "(2004, 993, 1, 'B', 1, 5, 0, 'voce 5', 0, 0, 0, 0), "
                            "(2004, 994, 1, 'B', 1, 6, 0, ?, 5000, 0, 0, 0), "
                            "(2004, 995, 1, 'B', 2, 5, 0, ?, 8000, 0, 0, 0)"),
             {inCorso, inCorso});
        prompts->answer(AnsNo);
        ASSERT_TRUE(ElabQuad(3));
        QList<int> mine;
        for (const QString& t : titles(3))
            if (t.endsWith(QLatin1Char(':') + inCorso + QLatin1Char('/')))
                mine << t.section(QLatin1Char('/'), 0, 0).toInt();
        ASSERT_EQ(mine.size(), 2) << titles(3).join(QLatin1Char(' ')).toStdString();
        ASSERT_GT(mine[0], 2);
        ASSERT_GT(mine[1] - mine[0], 2);
        exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2003 AND quadro = 3"));
        for (const LastYear& l : c.lastYear)
            insertRow(2003, 3, mine[l.of] + l.offset, l.tangible ? tangible : inCorso, 0, QString(), 1,
                      QStringLiteral("x"), {l.cost});
        prompts->answer(AnsYes);
        ASSERT_TRUE(ElabQuad(3));
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(rows(3, mine[k]).value(0),
                      QStringLiteral("0|1|Costo Storico|%1|0|0|0|0|0|0").arg(c.opened[k]))
                << "3." << mine[k];
    }
}

TEST_P(RulesTest, ACancelledOrFailedRunLeavesTheSectionAsItWas) {
    FER_NOTES_COMPANY("001", "2004");
    insertRow(2004, 16, 1, QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI"), 1, QStringLiteral("20061231"),
              5, QStringLiteral("con centesimi"), {99.5});
    const QStringList before = section(16);
    ASSERT_TRUE(before.contains(QStringLiteral("1/1|5|con centesimi|99.50|0|0|0|0|0|0")));
    // The dialog cancelled: not even the whole-unit rewrite stays.
    EXPECT_FALSE(ElabQuad(16));
    EXPECT_EQ(section(16), before);
    ASSERT_EQ(slctRequests.size(), 1);
    EXPECT_EQ(slctRequests[0].entries, (QStringList{"31/12/2006", "31/12/2008"}));
    EXPECT_EQ(slctRequests[0].caption, QStringLiteral("Calcolo Prospetto Nota Integrativa (16)"));
    EXPECT_EQ(slctRequests[0].label, QStringLiteral("Data Scadenza:"));
    // A stored row outside the table makes the load fail: the run is undone.
    insertRow(2004, 16, 1, QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI"), 2, QStringLiteral("20081231"),
              200, QStringLiteral("fuori"), {1});
    const QStringList withBad = section(16);
    slctAnswers << QStringLiteral("31/12/2008");
    EXPECT_THROW(ElabQuad(16), AppError);
    EXPECT_EQ(section(16), withBad);
}

TEST_P(RulesTest, ShareholderLoansByDueDate) {
    FER_NOTES_COMPANY("001", "2004");
    // A date that is no date is refused, a new dialog follows; then a new due date gets
    // the next number after the stored 1 and 2, with the four template rows.
    slctAnswers << QStringLiteral("31/13/2005") << QStringLiteral("31/12/2005");
    ASSERT_TRUE(ElabQuad(16));
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Data errata!")});
    EXPECT_EQ(prompts->requests()[0].title, QStringLiteral("Calcolo Prospetto Nota Integrativa (16)"));
    EXPECT_EQ(rows(16, 1, 3), (QStringList{"3|1|Finanziamento Soci .................|0|0|0|0|0|0|0",
                                           "3|2|Finanziamento Soci .................|0|0|0|0|0|0|0",
                                           "3|3|Finanziamento postergato ex art. 2467|0|0|0|0|0|0|0",
                                           "3|4|Finanziam. post. ex art.  2497-quinquies|0|0|0|0|0|0|0"}));
    EXPECT_TRUE(titles(16).contains(QStringLiteral("1/3:FINANZIAMENTI EFFETTUATI DA SOCI/20051231")));
    // An existing date stores its own sub-table again, rows and number kept.
    const QStringList first = rows(16, 1, 1);
    slctAnswers << QStringLiteral("31/12/2006");
    ASSERT_TRUE(ElabQuad(16));
    EXPECT_EQ(rows(16, 1, 1), first);
    // A sub-table 20 makes a new date refuse to take number 21.
    insertRow(2004, 16, 1, QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI"), 20, QStringLiteral("20301231"),
              1, QStringLiteral("ultimo"), {1});
    const QStringList before = section(16);
    prompts->clear();
    slctAnswers << QStringLiteral("01/01/2031");
    EXPECT_FALSE(ElabQuad(16));
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral(
                                    "Attenzione!!! E' stato superato il numero massimo di sub prospetti!")});
    EXPECT_EQ(prompts->requests()[0].title, QStringLiteral("Calcolo Prospetti Nota Integrativa (16)."));
    EXPECT_EQ(section(16), before);
}

TEST_P(RulesTest, NoDueDateStoredYet) {
    FER_NOTES_COMPANY("001", "2004");
    exec(QStringLiteral("DELETE FROM notaimp WHERE quadro = 16"));
    slctAnswers << QStringLiteral("31/12/2005");
    ASSERT_TRUE(ElabQuad(16));
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Non ci sono date di versamento!")});
    EXPECT_EQ(prompts->requests()[0].title, QStringLiteral("Calcolo prospetto Nota Integrativa (16)."));
    EXPECT_EQ(titles(16), QStringList{QStringLiteral("1/1:FINANZIAMENTI EFFETTUATI DA SOCI/20051231")});
    // Before 2004 the section has no procedure: the dialog is not shown.
    g_Annc = QStringLiteral("2003");
    slctRequests.clear();
    EXPECT_TRUE(ElabQuad(16));
    EXPECT_TRUE(slctRequests.isEmpty());
}

TEST_P(RulesTest, LeasingContractDatesAndBalanceRow) {
    FER_NOTES_COMPANY("001", "2004");
    const QString contratto = QStringLiteral("LS/2004/0099, Orditoio");
    const QString titolo = QStringLiteral("CONTRATTI DI LEASING");
    insertRow(2004, 19, 1, titolo, 2, contratto, 1, QStringLiteral("Data stipula"), {0, 0, 20050230});
    insertRow(2004, 19, 1, titolo, 2, contratto, 2, QStringLiteral("Data consegna"), {0, 0, 0, 20051231});
    insertRow(2004, 19, 1, titolo, 2, contratto, 3, QStringLiteral("Durata del contratto"),
              {0, 0, 0, 0, -5, 20101231});
    insertRow(2004, 19, 1, titolo, 2, contratto, 4, QStringLiteral("Costo"), {1000, 900});
    insertRow(2004, 19, 1, titolo, 2, contratto, 12, QStringLiteral("Rettifiche di valore"), {-100, 0});
    insertRow(2004, 19, 1, titolo, 2, contratto, 13, QStringLiteral("Fondo ammortamento"), {300, 200});
    // Typed with blanks after it, and holding a comma: the stored contract is found.
    slctAnswers << contratto + QStringLiteral("   ");
    ASSERT_TRUE(ElabQuad(19));
    const QStringList t = rows(19, 1, 2);
    EXPECT_TRUE(t.contains(QStringLiteral("2|1|Data stipula|0|0|0|0|0|0|0")));
    EXPECT_TRUE(t.contains(QStringLiteral("2|2|Data consegna|0|0|0|20051231|0|0|0")));
    EXPECT_TRUE(t.contains(QStringLiteral("2|3|Durata del contratto|0|0|0|0|0|20101231|0")));
    EXPECT_TRUE(t.contains(QStringLiteral("2|14|VALORI DI BILANCIO|600|800|0|0|0|0|0")));
    ASSERT_EQ(slctRequests.size(), 1);
    EXPECT_EQ(slctRequests[0].entries.size(), 2);
    EXPECT_EQ(slctRequests[0].label, QStringLiteral("Contratto:"));
    // A contract of blanks only, or typed after five blanks, ends the run like a cancel: the
    // stored contract of the same trimmed text keeps its sub-table.
    const QStringList before = section(19);
    for (const QString& blank : {QStringLiteral("   "), QStringLiteral("     ") + contratto}) {
        slctAnswers << blank;
        EXPECT_FALSE(ElabQuad(19));
        EXPECT_EQ(section(19), before);
    }
}

TEST_P(RulesTest, AStoredSubTableWithoutTitleKeepsItsNumber) {
    FER_NOTES_COMPANY("001", "2004");
    // A loan and a contract saved without a due date or contract number: a new due date or
    // contract takes the next number, the untitled sub-tables stay as stored.
    const struct {
        int quadro;
        QString titolo, nuovo, stored;
    } cases[] = {{16, QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI"), QStringLiteral("31/12/2007"),
                  QStringLiteral("20071231")},
                 {19, QStringLiteral("CONTRATTI DI LEASING"), QStringLiteral("LS/2004/0100 Telaio"),
                  QStringLiteral("LS/2004/0100 Telaio")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quadro);
        int last = 0;
        for (const QString& t : titles(c.quadro))
            last = std::max(last, t.section(u'/', 1, 1).section(u':', 0, 0).toInt());
        ASSERT_GT(last, 0);
        insertRow(2004, c.quadro, 1, c.titolo, last + 1, QString(), 1, QStringLiteral("Finanziamento Soci"),
                  {7000});
        const QStringList untitled = rows(c.quadro, 1, last + 1);
        slctAnswers << c.nuovo;
        ASSERT_TRUE(ElabQuad(qint16(c.quadro)));
        EXPECT_EQ(rows(c.quadro, 1, last + 1), untitled);
        EXPECT_TRUE(
            titles(c.quadro).contains(QStringLiteral("1/%1:%2/%3").arg(last + 2).arg(c.titolo, c.stored)))
            << titles(c.quadro).join(u' ').toStdString();
    }
}

// A loan saved without its due date and a contract saved without its number: the list
// shows them by what the user recognises (the loan's amount, the leased asset), and chosen
// from it each is computed again under the title it has, its number and rows kept.
TEST_P(RulesTest, ASubTableWithoutItsTitleIsChosenFromTheList) {
    FER_NOTES_COMPANY("001", "2004");
    const QString loans = QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI");
    insertRow(2004, 16, 1, loans, 3, QString(), 1, QStringLiteral("Finanziamento Soci Anna Colombo"),
              {7000.4});
    insertRow(2004, 16, 1, loans, 3, QString(), 2, QStringLiteral("Finanziamento Soci Luca Colombo"), {3000});
    slctAnswers << SlctAnswer(QString(), 2);
    ASSERT_TRUE(ElabQuad(16));
    ASSERT_EQ(slctRequests.size(), 1);
    EXPECT_EQ(slctRequests[0].entries,
              (QStringList{"31/12/2006", "31/12/2008", QStringLiteral("Senza data - importo 10.000")}));
    EXPECT_EQ(slctRequests[0].values, (QStringList{"31/12/2006", "31/12/2008", QString()}));
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join(u'|').toStdString();
    EXPECT_EQ(rows(16, 1, 3), (QStringList{"3|1|Finanziamento Soci Anna Colombo|7000|0|0|0|0|0|0",
                                           "3|2|Finanziamento Soci Luca Colombo|3000|0|0|0|0|0|0"}));
    EXPECT_TRUE(titles(16).contains(QStringLiteral("1/3:%1/").arg(loans)))
        << titles(16).join(u' ').toStdString();

    const QString leasing = QStringLiteral("CONTRATTI DI LEASING");
    const QString contract = QString(20, u' ') + QStringLiteral("AUTOVETTURA FIAT PANDA");
    insertRow(2004, 19, 1, leasing, 3, contract, 1, QStringLiteral("Data stipula"), {0, 0, 20040301});
    insertRow(2004, 19, 1, leasing, 3, contract, 4, QStringLiteral("Costo"), {1000, 900});
    insertRow(2004, 19, 1, leasing, 3, contract, 13, QStringLiteral("Fondo ammortamento"), {300, 200});
    slctRequests.clear();
    slctAnswers << SlctAnswer(QString(), 1);
    ASSERT_TRUE(ElabQuad(19));
    ASSERT_EQ(slctRequests.size(), 1);
    ASSERT_EQ(slctRequests[0].entries.size(), 2);
    EXPECT_EQ(slctRequests[0].entries[1], QStringLiteral("Senza numero - AUTOVETTURA FIAT PANDA"));
    EXPECT_EQ(slctRequests[0].values[1], QString());
    const QStringList t = rows(19, 1, 3);
    EXPECT_TRUE(t.contains(QStringLiteral("3|1|Data stipula|0|0|20040301|0|0|0|0")))
        << t.join(u' ').toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("3|14|VALORI DI BILANCIO|700|800|0|0|0|0|0")))
        << t.join(u' ').toStdString();
    // The contract number stays empty: the asset is still the asset.
    EXPECT_TRUE(titles(19).contains(QStringLiteral("1/3:%1/%2").arg(leasing, contract)))
        << titles(19).join(u'|').toStdString();
    EXPECT_EQ(titles(19).size(), 2);
}

TEST_P(RulesTest, MoreThanTwentyEquityItems) {
    FER_NOTES_COMPANY("001", "2004");
    for (int i = 0; i < 16; ++i)
        exec(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                            "sub_progressivo, "
                            "descrizione, importo1, importo2, importo3, importo4) VALUES (2004, ?, 2, 'A', "
                            "7, ?, 0, ?, 10, 0, 0, 0)"),
             {500 + i, 20 + i, QStringLiteral("Riserva %1").arg(i)});
    ASSERT_TRUE(ElabQuad(14));
    EXPECT_EQ(prompts->texts().size(), 1);
    EXPECT_TRUE(prompts->texts().value(0).contains(QStringLiteral("sono 21")));
    EXPECT_EQ(titles(14), QStringList{QStringLiteral("1/0:PATRIMONIO NETTO/")});
    EXPECT_EQ(rows(14, 1).size(), 22);
}

TEST_P(RulesTest, ATableOfMoreThan150RowsGathersTheRestOnItsLastRow) {
    FER_NOTES_COMPANY("001", "2004");
    for (int i = 0; i < 151; ++i)
        exec(QStringLiteral("INSERT INTO tempcee (anno, numero, conto, entro_att, oltre_att, entro_pre, "
                            "oltre_pre, sezione, "
                            "titolo, sotto_titolo, progressivo, sub_progressivo, f_cee) "
                            "VALUES (2004, '1', ?, 10, 0, 0, 0, 1, 'D', 0, 0, 0, 0)"),
             {QStringLiteral("0901%1").arg(10000 + i)});
    for (const MsgAnswer mastro : {AnsNo, AnsYes}) {
        SCOPED_TRACE(mastro == AnsNo ? "per conto" : "per mastro");
        prompts->clear();
        prompts->answer(mastro);
        ASSERT_TRUE(ElabQuad(9));
        const QStringList told = prompts->texts().filter(QStringLiteral("supera le 150 righe"));
        const QStringList t = rows(9, 1);
        if (mastro == AnsYes) {
            // One row for the mastro: nothing to gather.
            EXPECT_TRUE(told.isEmpty());
            EXPECT_TRUE(
                t.value(0).startsWith(QStringLiteral("0|1|RATEI E RISCONTI ATTIVI|12710|13280|570|14790|")))
                << t.value(0).toStdString();
            continue;
        }
        // The heading of mastro 09, its two accounts of the sample and 146 of the new ones on
        // rows 1 to 149; row 150 holds the last five accounts as one line, and the user is told
        // which (the balance of the fixture lacks the new accounts: the rounding row remains).
        ASSERT_EQ(told.size(), 1);
        const QStringList lines = told[0].split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.mid(1),
                  (QStringList{"Conti riportati insieme nella riga 150 \"Altri conti (5)\":", "090110146",
                               "090110147", "090110148", "090110149", "090110150"}));
        ASSERT_EQ(t.size(), 151) << t.last().toStdString();
        EXPECT_TRUE(t[148].startsWith(QStringLiteral("0|149|090110145|"))) << t[148].toStdString();
        EXPECT_EQ(t[149], QStringLiteral("0|150|Altri conti (5)|0|0|0|50|0|0|0"));
        EXPECT_FALSE(rows(9, 2).isEmpty());
    }
}

// A local archive's accounts come in the order of their codes as the archive sorts them
// (by character: one past U+FFFF after U+E000), whatever the order they were stored in.
TEST_P(RulesTest, AnAreaListsItsAccountsInTheOrderOfTheirCodes) {
    if (GetParam() != Backend::SQLite) GTEST_SKIP() << "a server orders them by its collation";
    FER_NOTES_COMPANY("001", "2004");
    const QStringList codici{QStringLiteral("09\U0001F600"), QStringLiteral("09\uE000"),
                             QStringLiteral("09\uE001")};
    for (const QString& c : codici)
        exec(QStringLiteral(
                 "INSERT INTO tempcee (anno, numero, conto, entro_att, oltre_att, entro_pre, oltre_pre, "
                 "sezione, titolo, sotto_titolo, progressivo, sub_progressivo, f_cee) "
                 "VALUES (2004, '1', ?, 10, 0, 0, 0, 1, 'D', 0, 0, 0, 0)"),
             {c});
    prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(9));
    QList<int> at;
    const QStringList t = rows(9, 1);
    for (const QString& c : {codici[1], codici[2], codici[0]})
        for (int i = 0; i < t.size(); ++i)
            if (t[i].section(QLatin1Char('|'), 2, 2) == c) at << i;
    ASSERT_EQ(at.size(), 3) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

// The register cases of 2025 (data/sample/ditta001.txt): a component eliminated last year
// left out, a fiscal-only sale that keeps its asset, an earlier negative other change that
// goes to the fund, and every movement type of a shareholding.
TEST_P(RulesTest, RegisterCasesOf2025) {
    FER_NOTES_COMPANY("001", "2025");
    prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(3));
    // B I: the ERP software (45000 and its upgrade of 500 of 2024, an other change of an
    // earlier year that goes to the cost; fund 2 x 9000); the balance agrees.
    const QStringList bi = rows(3, 1);
    ASSERT_EQ(bi.size(), 14);
    EXPECT_EQ(bi[0], QStringLiteral("0|1|Costo Storico|45500|0|0|0|0|0|0"));
    EXPECT_EQ(bi[2], QStringLiteral("0|3|Ammortamenti  esercizi precedenti|18000|0|0|0|0|0|0"));
    EXPECT_EQ(bi[4], QStringLiteral("0|5|VALORE NETTO INIZIO ESERCIZIO|27500|0|0|0|0|0|0"));
    EXPECT_EQ(bi[12], QStringLiteral("0|13|Arrotondamenti +/- euro|0|0|0|0|0|0|0"));
    EXPECT_EQ(bi[13], QStringLiteral("0|14|SALDO ESERCIZIO CORRENTE|18500|0|0|0|0|0|0"));
    // B I 4, the only item of B I (none numbered 1 to 3): the same table.
    EXPECT_EQ(rows(3, 2), bi);
    // B II 2, plant: the two looms with the Dornier's motor, the solar plant. The same figures
    // as the trial balance.
    EXPECT_EQ(withAmounts(rows(3, 5)),
              (QStringList{"0|1|Costo Storico|750000|0|0|0|0|0|0",
                           "0|3|Ammortamenti  esercizi precedenti|435550|0|0|0|0|0|0",
                           "0|5|VALORE NETTO INIZIO ESERCIZIO|314450|0|0|0|0|0|0",
                           "0|8|Ammortamenti dell`esercizio|46550|0|0|0|0|0|0",
                           "0|14|SALDO ESERCIZIO CORRENTE|267900|0|0|0|0|0|0"}));
    // B II 4: the server sold for tax purposes only stays; the electric car's accelerated
    // depreciation for tax purposes only does not count (5250 + 4800).
    const QStringList altri = rows(3, 7);
    EXPECT_TRUE(altri.contains(QStringLiteral("0|1|Costo Storico|40800|0|0|0|0|0|0")))
        << altri.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(altri.contains(QStringLiteral("0|8|Ammortamenti dell`esercizio|10050|0|0|0|0|0|0")))
        << altri.join(QLatin1Char('\n')).toStdString();

    // A civil accelerated depreciation counts with the ordinary one: 1000 more on the car;
    // a component eliminated last year stays out with its movements: a loader of 12000 on
    // the Picanol loom (asset 11), bought in 2021, eliminated in 2024.
    exec(QStringLiteral(
        "INSERT INTO cespiti (cespite, anno, tipo, flag_civ, valore, fondo, valore_e, fondo_e) "
        "VALUES (14, 2025, '7', 'C', 0, 1936270, 0, 1000)"));
    exec(QStringLiteral("INSERT INTO beniamm (codice, codcom, coddit, codcee1, codcee2, rifcod) VALUES (16, "
                        "0, 0, 2, 2, 11)"));
    for (const char* row :
         {"(16, 2021, '2', 'C', 23235240, 0, 12000, 0)", "(16, 2021, '4', 'C', 0, 2323524, 0, 1200)",
          "(16, 2022, '4', 'C', 0, 2323524, 0, 1200)", "(16, 2023, '4', 'C', 0, 2323524, 0, 1200)",
          "(16, 2024, '6', 'C', 0, 0, 0, 0)"})
        exec(QStringLiteral("INSERT INTO cespiti (cespite, anno, tipo, flag_civ, valore, fondo, valore_e, "
                            "fondo_e) VALUES ") +
             QLatin1String(row));
    prompts->clear();
    prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(3));
    EXPECT_TRUE(rows(3, 7).contains(QStringLiteral("0|8|Ammortamenti dell`esercizio|11050|0|0|0|0|0|0")));
    EXPECT_EQ(withAmounts(rows(3, 5)).mid(0, 2),
              (QStringList{"0|1|Costo Storico|750000|0|0|0|0|0|0",
                           "0|3|Ammortamenti  esercizi precedenti|435550|0|0|0|0|0|0"}));

    // An other change of an earlier year that takes value away goes to the fund: 200 less
    // on the software in 2024 gives a fund of 18000 - 200.
    exec(QStringLiteral(
        "INSERT INTO cespiti (cespite, anno, tipo, flag_civ, valore, fondo, valore_e, fondo_e) "
        "VALUES (13, 2024, '8', 'C', -387254, 0, -200, 0)"));
    prompts->clear();
    prompts->answer(AnsNo);
    ASSERT_TRUE(ElabQuad(3));
    EXPECT_EQ(rows(3, 1)[2], QStringLiteral("0|3|Ammortamenti  esercizi precedenti|17800|0|0|0|0|0|0"));

    prompts->clear();
    ASSERT_TRUE(ElabQuad(4));
    // B III: revaluation 5000 and other change 2000, write-down 1000, sale 10000; the
    // balance follows them (126000 and the receivable 12500), no rounding is left.
    const QStringList expected{"1|SALDO ESERCIZIO PRECEDENTE|142500",
                               "2|Acquisizioni dell`esercizio|0",
                               "3|Rivalutazioni dell`esercizio|7000",
                               "4|Svalutazioni dell`esercizio|1000",
                               "5|Cessioni/Dismissioni dell`esercizio|10000",
                               "6|Altri Incrementi/Decrementi|0",
                               "7|Arrotondamenti +/- euro|0",
                               "8|SALDO ESERCIZIO CORRENTE|138500"};
    QStringList got;
    for (const QString& r : rows(4, 1)) {
        const QStringList f = r.split(QLatin1Char('|'));
        got << f[1] + QLatin1Char('|') + f[2] + QLatin1Char('|') + f[3];
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rows(4, 3).value(6), QStringLiteral("0|7|Arrotondamenti +/- euro|0|0|0|0|0|0|0"));
    EXPECT_EQ(prompts->texts(), QStringList());
}

// A section computed after another one on a local archive takes what that one read (the
// register of section 3, the balance, the accounts of an area, the chart's texts) while
// nothing was written since; a change written meanwhile, by this program or by another one
// on the archives, is in the section's tables.
TEST_P(RulesTest, WhatTheSectionBeforeReadIsReadAgainOnceItChanged) {
    FER_NOTES_COMPANY("001", "2025");
    prompts->onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        const bool domanda = r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel;
        return PromptReply{domanda ? AnsNo : AnsOK, {}};
    };
    auto acquisizioni = [&] {
        const QStringList t = rows(4, 1);
        return t.size() > 1 ? t[1].section(QLatin1Char('|'), 3, 3) : QString();
    };
    const QString cassa = QStringLiteral("anno = 2025 AND sezione = 1 AND titolo = 'C' AND sotto_titolo = 4");
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT numero, conto FROM tempcee WHERE ") +
                                               cassa + QStringLiteral(" ORDER BY conto"));
    ASSERT_FALSE(rs.eof());
    const QString numero = rs.value(0).toString(), conto = rs.value(1).toString();
    ASSERT_TRUE(ElabQuad(3));
    ASSERT_TRUE(ElabQuad(4));
    EXPECT_EQ(acquisizioni(), QStringLiteral("0"));

    // Writes on the company's archive or on the common one.
    struct Caso {
        const char* chi;
        std::function<void(bool, const QString&)> scrive;
    };
    auto stazione = [&](bool comune, const QString& sql) {
        (comune ? m_archives->openCommonAgain() : m_archives->openCompanyAgain())->execute(sql);
    };
    std::vector<Caso> casi{{"another station", stazione},
                           {"this program", [&](bool comune, const QString& sql) {
                                if (comune)
                                    stazione(true, sql);
                                else
                                    exec(sql);
                            }}};
    if (GetParam() == Backend::SQLite) {
        // Another program on the files: none of this program's connections writes.
        casi.push_back({"another program", [&](bool comune, const QString& sql) {
                            const QString nome = QStringLiteral("altro-programma");
                            {
                                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
                                db.setDatabaseName(comune ? m_archives->commonParams().sqliteFile
                                                          : m_archives->companyParams().sqliteFile);
                                ASSERT_TRUE(db.open());
                                QSqlQuery q(db);
                                ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
                            }
                            QSqlDatabase::removeDatabase(nome);
                        }});
    }
    int codice = 90, totale = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.chi);
        // The register: an asset of B III bought this year.
        ASSERT_TRUE(ElabQuad(2));
        ASSERT_TRUE(ElabQuad(3));
        c.scrive(false,
                 QStringLiteral("INSERT INTO beniamm (codice, codcom, coddit, codcee1, codcee2, rifcod) "
                                "VALUES (%1, 0, 0, 3, 1, 0)")
                     .arg(codice));
        c.scrive(false, QStringLiteral("INSERT INTO cespiti (cespite, anno, tipo, flag_civ, valore, fondo, "
                                       "valore_e, fondo_e) VALUES (%1, 2025, '2', 'C', 0, 0, %2, 0)")
                            .arg(codice)
                            .arg(100 * codice));
        totale += 100 * codice;
        ASSERT_TRUE(ElabQuad(4));
        EXPECT_EQ(acquisizioni(), QString::number(totale));
        // The accounts of an area: the cash grows.
        ASSERT_TRUE(ElabQuad(8));
        const QStringList prima = rows(8, 1);
        c.scrive(false, QStringLiteral("UPDATE tempcee SET entro_att = entro_att + 1000 WHERE ") + cassa);
        ASSERT_TRUE(ElabQuad(8));
        EXPECT_NE(rows(8, 1), prima);
        // The chart's texts: an account renamed.
        const QString nuovo = QStringLiteral("Cassa %1").arg(codice);
        c.scrive(true,
                 QStringLiteral("UPDATE pdc SET descrizione = '%1' WHERE numero = '%2' AND codice = '%3'")
                     .arg(nuovo, numero, conto));
        ASSERT_TRUE(ElabQuad(8));
        EXPECT_TRUE(rows(8, 1).join(QLatin1Char('\n')).contains(nuovo))
            << rows(8, 1).join(QLatin1Char('\n')).toStdString();
        ++codice;
    }
}

TEST_P(RulesTest, IncomeStatementCarriedFromLire) {
    FER_NOTES_COMPANY("002", "2002");
    // Last year's income statement in lire, by item, in place of the sample's.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2001 AND quadro = 15"));
    insertRow(2001, 15, 1, QStringLiteral("VALORE DELLA PRODUZIONE"), 0, QString(), 1,
              QStringLiteral("ricavi delle vendite e delle prestazioni"), {0, 0, 0, 0, 778380540});
    insertRow(2001, 15, 1, QStringLiteral("VALORE DELLA PRODUZIONE"), 0, QString(), 2,
              QStringLiteral("contributi in conto esercizio"), {0, 0, 0, 0, 28076});
    insertRow(2001, 15, 4, QStringLiteral("COSTI DELLA PRODUZIONE"), 0, QString(), 1,
              QStringLiteral("per materie prime, sussidiarie, di consu"), {0, 0, 0, 0, 253651370});
    prompts->answer(AnsYes).answer(AnsYes).answer(AnsYes);
    ASSERT_TRUE(ElabQuad(15));
    const QStringList valore = rows(15, 1);
    // 778380540 lire are 402000 euro; 28076 lire 14.5, carried as 14 (half to even).
    ASSERT_FALSE(valore.isEmpty());
    EXPECT_TRUE(valore[0].startsWith(QStringLiteral("0|1|ricavi delle vendite e delle prestazioni|")));
    EXPECT_EQ(valore[0].split(QLatin1Char('|'))[6], QStringLiteral("402000"));
    EXPECT_TRUE(valore.contains(QStringLiteral("0|2|contributi in conto esercizio|0|0|0|14|0|-14|0")));
    EXPECT_EQ(rows(15, 4).value(0).split(QLatin1Char('|')).value(6), QStringLiteral("131000"));
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

// The due date and the contract are asked before the section is locked: no box of sections
// 16 and 19 (the dialog, "Non ci sono ...", "Data errata!", the limit of sub-tables, a
// choice found changed) waits while the company connection holds a transaction. A date
// refused is shown again in a new dialog to be corrected. A stored sub-table chosen from
// the list is computed as stored when the user confirms: changed meanwhile in its rows, it
// is computed on them; given another title meanwhile by another station, nothing is written
// and the user is told.
TEST_P(RulesTest, TheDueDateAndTheContractAreAskedBeforeTheSectionIsLocked) {
    FER_NOTES_COMPANY("001", "2004");
    QList<bool> inTransaction; // at each box and dialog, in order
    prompts->onAsk = [&](const PromptRequest&) -> std::optional<PromptReply> {
        inTransaction << g_cnDitt->inTransaction();
        return std::nullopt;
    };
    // Another station's change, made while the dialog waits.
    std::function<void()> meanwhile;
    setSlctChooser([&](const SlctRequest& r) -> std::optional<SlctAnswer> {
        inTransaction << g_cnDitt->inTransaction();
        slctRequests << r;
        if (meanwhile) std::exchange(meanwhile, nullptr)();
        return slctAnswers.isEmpty() ? std::nullopt : slctAnswers.takeFirst();
    });
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    const QString leasing = QStringLiteral("CONTRATTI DI LEASING");
    const QString loans = QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI");

    // A due date refused, then corrected in the dialog that shows it again.
    exec(QStringLiteral("DELETE FROM notaimp WHERE quadro = 16"));
    slctAnswers << QStringLiteral("31/13/2026") << QStringLiteral("31/12/2026");
    ASSERT_TRUE(ElabQuad(16));
    EXPECT_EQ(prompts->texts(), (QStringList{QStringLiteral("Non ci sono date di versamento!"),
                                             QStringLiteral("Data errata!")}));
    ASSERT_EQ(slctRequests.size(), 2);
    EXPECT_EQ(slctRequests[0].text, QString());
    EXPECT_EQ(slctRequests[1].text, QStringLiteral("31/13/2026"));
    EXPECT_EQ(titles(16), QStringList{QStringLiteral("1/1:%1/20261231").arg(loans)});

    // The limit of twenty sub-tables, told once nothing is held.
    insertRow(2004, 16, 1, loans, 20, QStringLiteral("20301231"), 1, QStringLiteral("ultimo"), {1});
    const QStringList full = section(16);
    prompts->clear();
    slctAnswers << QStringLiteral("01/01/2031");
    EXPECT_FALSE(ElabQuad(16));
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral(
                                    "Attenzione!!! E' stato superato il numero massimo di sub prospetti!")});
    EXPECT_EQ(section(16), full);

    // A contract chosen from the list whose cost another station changed while the dialog
    // waited: computed on the cost stored (row 14 from it).
    const QString contract = QStringLiteral("LS/2026/0007 Pressa");
    exec(QStringLiteral("DELETE FROM notaimp WHERE quadro = 19"));
    insertRow(2004, 19, 1, leasing, 1, contract, 4, QStringLiteral("Costo"), {1000, 900});
    insertRow(2004, 19, 1, leasing, 1, contract, 13, QStringLiteral("Fondo ammortamento"), {300, 200});
    meanwhile = [&] {
        other->execute(
            QStringLiteral("UPDATE notaimp SET imp1 = 5000 WHERE anno = 2004 AND quadro = 19 AND riga = 4"));
    };
    prompts->clear();
    slctAnswers << SlctAnswer(contract, 0);
    ASSERT_TRUE(ElabQuad(19));
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join(u'|').toStdString();
    EXPECT_TRUE(rows(19, 1, 1).contains(QStringLiteral("1|14|VALORI DI BILANCIO|4700|4800|0|0|0|0|0")))
        << rows(19, 1, 1).join(u' ').toStdString();

    // Chosen from the list while another station gave it another contract: not written
    // over, and the user is told.
    const QString renamed = QStringLiteral("LS/2026/0008 Pressa");
    meanwhile = [&] {
        other->execute(
            QStringLiteral("UPDATE notaimp SET des_subprospetto = ? WHERE anno = 2004 AND quadro = 19"),
            {renamed});
    };
    prompts->clear();
    slctAnswers << SlctAnswer(contract, 0);
    const QStringList stored = section(19);
    ASSERT_TRUE(ElabQuad(19));
    EXPECT_EQ(prompts->texts(), QStringList{StoredChangedText()});
    EXPECT_EQ(prompts->requests().value(0).title, QStringLiteral("Calcolo Prospetti Nota Integrativa."));
    EXPECT_EQ(section(19), stored);
    EXPECT_EQ(titles(19), QStringList{QStringLiteral("1/1:%1/%2").arg(leasing, renamed)});

    EXPECT_EQ(inTransaction.size(), 9);
    EXPECT_FALSE(inTransaction.contains(true)) << "a box waited inside the section's transaction";
}

// On a server, a computation that waits for another station's longer than the statement
// limit says so in the program's words, without the server's text.
TEST_P(RulesTest, AWaitForAnotherStationTooLongIsToldInTheProgramsWords) {
    if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "a file's wait is the engine's";
    FER_NOTES_COMPANY("001", "2004");
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    const SaveLock lock = bloccoQuadroNota(2004, 6);
    other->beginTrans();
    LockForSave(*other, lock);
    g_cnDitt->setCommandTimeout(1);
    prompts->answer(AnsYes);
    try {
        ElabQuad(6);
        ADD_FAILURE() << "the computation did not wait";
    } catch (const AppError& e) {
        EXPECT_EQ(e.description(), lock.busyText);
    }
    other->rollbackTrans();
    // The section's question is asked before the section is locked, and nothing after.
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Leggo i dati dal Bilancio CEE?")});
    EXPECT_EQ(prompts->unexpected(), 0);
}

} // namespace
} // namespace fer::test
