// Every section of the sample company 001 for 2004 computed on both engines: the stored
// tables against tables worked out by hand from data/sample/ditta001.txt (trial balance,
// asset register, chart of accounts), with the questions answered as a user would.
#include "NotesFixture.h"

#include <QRegularExpression>

namespace fer::test {
namespace {

class SectionsTest : public NotesTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, SectionsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

const QString kArrotondamento =
    QStringLiteral("ATTENZIONE!!! Arrotondamento Euro > 5\r\nVerificare quadratura con BILANCIO");

struct SectionCase {
    int quadro;
    QList<MsgAnswer> answers;
    QStringList expected;  // section() rows
    QStringList questions; // texts of every prompt, in order
};

// Yes, No
constexpr MsgAnswer Si = AnsYes, No = AnsNo;

TEST_P(SectionsTest, EverySectionOfTheSampleCompany) {
    FER_NOTES_COMPANY("001", "2004");
    const QString precedenti = QStringLiteral("Lettura saldi Nota Integrativa Precedenti?");
    const QString bilancio = QStringLiteral("Leggo i dati dal Bilancio CEE?");
    const QString mastri = QStringLiteral("Vuoi solo TOTALI per mastro?");
    const SectionCase cases[] = {
        // Attivo A: 40000 last year, nothing this year.
        {2, {}, {"1/0|1||40000|0|-40000|0|0|0|0"}, {}},
        // Attivo C I: 221500 + 305000 opening, 236000 + 327500 closing; the purchases and the
        // cost of sales the accountant typed stay, and the table squares.
        {5,
         {},
         {"1/0|1|ESISTENZE INIZIALI DELL`ESERCIZIO|526500|0|0|0|0|0|0",
          "1/0|2|Acquisti e costi di produzione|1922623|0|0|0|0|0|0",
          "1/0|3|Trasferimenti per produzione|0|0|0|0|0|0|0", "1/0|4|Costo del venduto|1885623|0|0|0|0|0|0",
          "1/0|5|Altri Incrementi/Decrementi|0|0|0|0|0|0|0", "1/0|6|Arrotondamenti +/- euro|0|0|0|0|0|0|0",
          "1/0|7|RIMANENZE FINALI DELL`ESERCIZIO|563500|0|0|0|0|0|0"},
         {}},
        // Attivo C II 1 from the balance: 841200 + 154350 + 52575 - 38555 this year,
        // 797280 + 144900 + 49830 - 36542 last year; nothing due beyond the next year.
        {6, {Si}, {"1/0|1|verso clienti|955468|1009570|54102|1009570|0|0|1009570"}, {bilancio}},
        // Attivo C III 6: 85000 last year, 90000 this year; the purchase the accountant typed
        // stays and closes the table.
        {7, {No}, {"1/0|1|altri titoli|85000|90000|5000|85000|5000|0|90000"}, {precedenti}},
        // Mastro 08 (DISPONIBILITA' LIQUIDE): 92666.27 + 59100 + 3430 last year,
        // 220688.67 + 62800 + 3540 this year; the change is that of the whole units.
        {8,
         {No, Si},
         {"1/0|1|DISPONIBILITA` LIQUIDE|155196|287029|131833|155196|287029|131833|0"},
         {precedenti, mastri}},
        // Mastro 09 (2400 + 10880; last year 2250 + 10460) and mastro 17 (5120 + 3160).
        {9,
         {Si},
         {"1/0|1|RATEI E RISCONTI ATTIVI|12710|13280|570|13280|0|0|0",
          "2/0|1|RATEI E RISCONTI PASSIVI|7910|8280|370|8280|0|0|0"},
         {mastri}},
        // Passivo B: 4500 + 15000 last year, 9000 + 15000 this year; the deferred taxes set
        // aside (the accountant's row 2) close it.
        {10, {}, {"1/0|1||19500|0|0|0|0|0|0", "1/0|2||4500|0|0|0|0|0|0", "1/0|5||24000|0|0|0|0|0|0"}, {}},
        // Passivo C: 296300 to 323900, by the year's accrual and the indemnities paid.
        {11,
         {},
         {"1/0|1|Saldo esercizio precedente|296300|0|0|0|0|0|0",
          "1/0|2|Incremento per accantonamento|42500|0|0|0|0|0|0",
          "1/0|3|Decremento per utilizzo|14900|0|0|0|0|0|0", "1/0|4|Arrotondamenti +/- Euro|0|0|0|0|0|0|0",
          "1/0|5|Saldo dell`esercizio|323900|0|0|0|0|0|0"},
         {}},
        // Passivo D account by account: the mortgage 417500 of which 365000 beyond the next
        // year, the advances 171500, the suppliers 618414.21 and the invoices 45808.46. The
        // balance's item of both (664222.67) is 664223 in whole units: the table's rounding
        // row holds the unit that the accounts' rounded rows miss.
        {12,
         {No, No},
         {"1/0|1|DEBITI FINANZIARI:|1256475|1253223|-3252|0|0|0|0",
          "1/0|2|Mutuo ipotecario Banca Intesa|0|0|0|52500|365000|0|417500",
          "1/0|3|Banca Popolare c/anticipi|0|0|0|171500|0|0|171500",
          "1/0|4|DEBITI COMMERCIALI:|0|0|0|0|0|0|0", "1/0|5|Fornitori Italia|0|0|0|618414|0|0|618414",
          "1/0|6|Fatture da ricevere|0|0|0|45808|0|0|45808",
          "1/0|151|Arrotondamenti +/- euro|0|0|0|0|0|1|0"},
         {bilancio, mastri}},
        // Asset register, B III: the shareholding 120000 bought up by 30000 this year.
        {4,
         {},
         {"1/0|1|SALDO ESERCIZIO PRECEDENTE|120000|0|0|0|0|0|0",
          "1/0|2|Acquisizioni dell`esercizio|30000|0|0|0|0|0|0",
          "1/0|3|Rivalutazioni dell`esercizio|0|0|0|0|0|0|0",
          "1/0|4|Svalutazioni dell`esercizio|0|0|0|0|0|0|0",
          "1/0|5|Cessioni/Dismissioni dell`esercizio|0|0|0|0|0|0|0",
          "1/0|6|Altri Incrementi/Decrementi|0|0|0|0|0|0|0", "1/0|7|Arrotondamenti +/- euro|0|0|0|0|0|0|0",
          "1/0|8|SALDO ESERCIZIO CORRENTE|150000|0|0|0|0|0|0",
          "2/0|1|SALDO ESERCIZIO PRECEDENTE|120000|0|0|0|0|0|0",
          "2/0|2|Acquisizioni dell`esercizio|30000|0|0|0|0|0|0",
          "2/0|3|Rivalutazioni dell`esercizio|0|0|0|0|0|0|0",
          "2/0|4|Svalutazioni dell`esercizio|0|0|0|0|0|0|0",
          "2/0|5|Cessioni/Dismissioni dell`esercizio|0|0|0|0|0|0|0",
          "2/0|6|Altri Incrementi/Decrementi|0|0|0|0|0|0|0", "2/0|7|Arrotondamenti +/- euro|0|0|0|0|0|0|0",
          "2/0|8|SALDO ESERCIZIO CORRENTE|150000|0|0|0|0|0|0"},
         {}},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.quadro);
        prompts->clear();
        for (MsgAnswer a : c.answers)
            prompts->answer(a);
        EXPECT_TRUE(ElabQuad(qint16(c.quadro)));
        EXPECT_EQ(section(c.quadro), c.expected);
        EXPECT_EQ(prompts->texts(), c.questions);
        EXPECT_EQ(prompts->unexpected(), 0);
    }
}

TEST_P(SectionsTest, FixedAssetsFromTheRegister) {
    FER_NOTES_COMPANY("001", "2004");
    prompts->answer(No);
    ASSERT_TRUE(ElabQuad(3));
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Lettura saldi Nota Integrativa Precedenti?")});
    // B I as a whole: the incorporation costs (30000, fund 12000 + 2 x 6000) and the software
    // (placed by its category: 18500, fund 2 x 3700); this year's depreciation 6000 + 3700.
    EXPECT_EQ(
        rows(3, 1),
        (QStringList{
            "0|1|Costo Storico|48500|0|0|0|0|0|0", "0|2|Rivalutazione esercizi precedenti|0|0|0|0|0|0|0",
            "0|3|Ammortamenti  esercizi precedenti|31400|0|0|0|0|0|0",
            "0|4|Svalutazione  esercizi precedenti|0|0|0|0|0|0|0",
            "0|5|VALORE NETTO INIZIO ESERCIZIO|17100|0|0|0|0|0|0",
            "0|6|Acquisizioni dell`esercizio|0|0|0|0|0|0|0", "0|7|Rivalutazioni dell`esercizio|0|0|0|0|0|0|0",
            "0|8|Ammortamenti dell`esercizio|9700|0|0|0|0|0|0",
            "0|9|Svalutazioni dell`esercizio|0|0|0|0|0|0|0", "0|10|Utilizzo fondo per cessioni|0|0|0|0|0|0|0",
            "0|11|Cessioni/Dismissioni dell`esercizio|0|0|0|0|0|0|0",
            "0|12|Altri Incrementi/Decrementi|0|0|0|0|0|0|0", "0|13|Arrotondamenti +/- euro|0|0|0|0|0|0|0",
            "0|14|SALDO ESERCIZIO CORRENTE|7400|0|0|0|0|0|0"}));
    // Item B I 4, after the gap of items 2 and 3: the software (18500, fund 2 x 3700 and
    // this year's 3700), which table 3.1 counts with the incorporation costs of item 1 (3.2).
    EXPECT_EQ(withAmounts(rows(3, 3)), (QStringList{"0|1|Costo Storico|18500|0|0|0|0|0|0",
                                                    "0|3|Ammortamenti  esercizi precedenti|7400|0|0|0|0|0|0",
                                                    "0|5|VALORE NETTO INIZIO ESERCIZIO|11100|0|0|0|0|0|0",
                                                    "0|8|Ammortamenti dell`esercizio|3700|0|0|0|0|0|0",
                                                    "0|14|SALDO ESERCIZIO CORRENTE|7400|0|0|0|0|0|0"}));
    // B II as a whole (the table after the items of B I): the figures of the 2004 table of
    // the sample's own notes.
    EXPECT_EQ(withAmounts(rows(3, 4)),
              (QStringList{"0|1|Costo Storico|1211100|0|0|0|0|0|0",
                           "0|3|Ammortamenti  esercizi precedenti|394079|0|0|0|0|0|0",
                           "0|5|VALORE NETTO INIZIO ESERCIZIO|817021|0|0|0|0|0|0",
                           "0|7|Rivalutazioni dell`esercizio|60000|0|0|0|0|0|0",
                           "0|8|Ammortamenti dell`esercizio|66572|0|0|0|0|0|0",
                           "0|10|Utilizzo fondo per cessioni|11625|0|0|0|0|0|0",
                           "0|11|Cessioni/Dismissioni dell`esercizio|31000|0|0|0|0|0|0",
                           "0|12|Altri Incrementi/Decrementi|1200|0|0|0|0|0|0",
                           "0|14|SALDO ESERCIZIO CORRENTE|792274|0|0|0|0|0|0"}));
    // Item B II 4 (other assets): the van eliminated this year (31000, fund 3875 + 7750)
    // and the car sold in 2003 left out; the furniture's other change 1200.
    const QStringList altri = rows(3, 8);
    EXPECT_TRUE(altri.contains(QStringLiteral("0|10|Utilizzo fondo per cessioni|11625|0|0|0|0|0|0")));
    EXPECT_TRUE(altri.contains(QStringLiteral("0|11|Cessioni/Dismissioni dell`esercizio|31000|0|0|0|0|0|0")));
    EXPECT_TRUE(altri.contains(QStringLiteral("0|12|Altri Incrementi/Decrementi|1200|0|0|0|0|0|0")));
    EXPECT_EQ(titles(3),
              (QStringList{"1/0:Immobilizzazioni immateriali/", "2/0:costi di impianto e di ampliamento/",
                           "3/0:concessioni, licenze, marchi e diritti s/", "4/0:Immobilizzazioni materiali/",
                           "5/0:terreni e fabbricati/", "6/0:impianti e macchinario/",
                           "7/0:attrezzature industriali e commerciali/", "8/0:altri beni/"}));
}

TEST_P(SectionsTest, EquityWithOneSubTablePerItem) {
    FER_NOTES_COMPANY("001", "2004");
    // A year whose movements nobody typed yet (the sample's deleted).
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 14 AND prospetto IN (8, 9)"));
    ASSERT_TRUE(ElabQuad(14));
    const QStringList t = rows(14, 1);
    ASSERT_EQ(t.size(), 6);
    EXPECT_EQ(t[0], QStringLiteral("0|1|Capitale|1148810|1303650|154840|600000|600000|0|0"));
    EXPECT_EQ(t[1], QStringLiteral("0|2|Riserve di rivalutazione|0|0|0|0|60000|60000|0"));
    EXPECT_EQ(t[2], QStringLiteral("0|3|Riserva legale|0|0|0|51240|55675|4435|0"));
    // The result of the year (progressivo 90) is a row of 14.1 but no sub-table.
    EXPECT_EQ(titles(14),
              (QStringList{"1/0:PATRIMONIO NETTO/", "8/1:VARIAZIONI DEL PATRIMONIO NETTO/Capitale",
                           "8/2:VARIAZIONI DEL PATRIMONIO NETTO/Riserve di rivalutazione",
                           "8/3:VARIAZIONI DEL PATRIMONIO NETTO/Riserva legale",
                           "8/4:VARIAZIONI DEL PATRIMONIO NETTO/riserva straordinaria o facoltativa",
                           "8/5:VARIAZIONI DEL PATRIMONIO NETTO/versamenti in conto capitale",
                           "9/1:VOCI DEL PATRIMONIO NETTO/Capitale",
                           "9/2:VOCI DEL PATRIMONIO NETTO/Riserve di rivalutazione",
                           "9/3:VOCI DEL PATRIMONIO NETTO/Riserva legale",
                           "9/4:VOCI DEL PATRIMONIO NETTO/riserva straordinaria o facoltativa",
                           "9/5:VOCI DEL PATRIMONIO NETTO/versamenti in conto capitale"}));
    EXPECT_EQ(rows(14, 8, 3).size(), 15);
    EXPECT_EQ(rows(14, 8, 3).last(), QStringLiteral("3|15|Valore di bilancio|55675|0|0|0|0|0|0"));
    EXPECT_EQ(rows(14, 9, 4).first(), QStringLiteral("4|1|Valore di bilancio|416525|0|0|0|0|0|0"));
    // Rows 1 to 13 are empty after a computation: each item is told its difference, with
    // its sign (last year's amount less the empty row 8).
    const QStringList texts = prompts->texts();
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(
        texts[0],
        QStringLiteral("ATTENZIONE!!! Esercizio Precedente:\r\nDifferenza tra valori caricati e bilancio.\r\n"
                       "(Differenza = 600.000)"));
    EXPECT_EQ(prompts->requests()[0].title, QStringLiteral("Calcolo Prospetti Nota Integrativa (14.8)"));
}

// 2025 in whole units adds the rounding reserve (-1), which the stored balance lacks: the
// sub-tables are numbered and counted on the one list, so the last item keeps its own.
TEST_P(SectionsTest, EquityItemsOfTheWholeUnitBalance) {
    FER_NOTES_COMPANY("001", "2025");
    ASSERT_TRUE(ElabQuad(14));
    const QStringList items{"Capitale",
                            "Riserve di rivalutazione",
                            "Riserva legale",
                            "riserva straordinaria o facoltativa",
                            "versamenti in conto capitale",
                            "riserva per differenza da arrotondamento all`unità di euro",
                            "Utili (perdite) portati a nuovo"};
    QStringList expected{"1/0:PATRIMONIO NETTO/"};
    for (const int p : {8, 9})
        for (int k = 0; k < items.size(); ++k)
            expected << QStringLiteral("%1/%2:%3/%4")
                            .arg(p)
                            .arg(k + 1)
                            .arg(p == 8 ? QStringLiteral("VARIAZIONI DEL PATRIMONIO NETTO")
                                        : QStringLiteral("VOCI DEL PATRIMONIO NETTO"),
                                 items[k]);
    EXPECT_EQ(titles(14), expected);
    EXPECT_EQ(rows(14, 8, 6).last(), QStringLiteral("6|15|Valore di bilancio|-1|0|0|0|0|0|0"));
    EXPECT_EQ(rows(14, 9, 7).first(), QStringLiteral("7|1|Valore di bilancio|64500|0|0|0|0|0|0"));
}

// The equity section the sample stores for every year with a balance, as the accountant
// completed it: 14.1 as the program computes it, and from 2004 one sub-table of 14.8 and of
// 14.9 per item of the computation, whose movements lead from last year's amount (row 8) to
// this year's (row 14, the balance value of row 15), and whose previous-year rows are last
// year's table; a new computation keeps what the accountant typed in them.
TEST_P(SectionsTest, TheSampleEquitySectionAgreesWithTheBalance) {
    struct Year {
        const char* company;
        int year;
    } years[] = {{"001", 2002}, {"001", 2003}, {"001", 2004}, {"001", 2024}, {"001", 2025},
                 {"002", 2001}, {"002", 2002}, {"002", 2003}, {"002", 2004}};
    auto amount = [](const QString& row, int column) {
        return row.section(u'|', 2 + column, 2 + column).toLongLong();
    };
    QMap<QString, QStringList> previous; // last year's 14.8 rows by sub-table title
    int previousYear = 0;
    for (const Year& y : years) {
        SCOPED_TRACE(testing::Message() << y.company << "/" << y.year);
        TearDown();
        SetUp();
        if (!useCompany(QString::fromLatin1(y.company), QString::number(y.year))) {
            if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();
            GTEST_SKIP() << m_skip.toStdString();
        }
        if (QLatin1String(y.company) == QLatin1String("002")) g_fAbb = QStringLiteral("A");
        const QStringList stored = section(14);
        const QStringList storedTitles = titles(14);
        // The amounts of 14.8 and 14.9, row by row ("sub|riga|imp1..imp7").
        auto amounts = [&] {
            QStringList out;
            for (const int p : {8, 9})
                for (const QString& r : rows(14, p))
                    out << QString::number(p) + u'/' + r.section(u'|', 0, 1) + u'|' + r.section(u'|', 3);
            return out;
        };
        const QStringList typed = amounts();
        QMap<QString, QStringList> variazioni; // 14.8 by sub-table title
        for (const QString& t : storedTitles)
            if (t.startsWith(QStringLiteral("8/"))) {
                const int sub = t.section(u'/', 1, 1).section(u':', 0, 0).toInt();
                variazioni.insert(t.section(u'/', 2), rows(14, 8, sub));
            }
        prompts->onAsk = [](const PromptRequest&) -> std::optional<PromptReply> {
            return PromptReply{AnsOK, {}};
        };
        ASSERT_TRUE(ElabQuad(14));
        const QStringList computed = section(14);
        // 14.1 and the sub-tables as the computation lists them.
        EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("^1/"))),
                  computed.filter(QRegularExpression(QStringLiteral("^1/"))));
        const bool consecutive = previousYear == y.year - 1;
        previousYear = y.year;
        if (!consecutive) previous.clear();
        if (y.year < 2004) {
            previous = variazioni; // 2003 keeps the table the later years show
            continue;
        }
        EXPECT_EQ(storedTitles, titles(14));
        // What the accountant typed (movements, dividends per share with their decimals,
        // possible uses and quotas) stays through the computation, and agrees with the balance.
        EXPECT_EQ(amounts(), typed);
        EXPECT_EQ(prompts->texts().filter(QStringLiteral("Differenza tra valori caricati")), QStringList());
        ASSERT_FALSE(variazioni.isEmpty());
        const QStringList voci = computed.filter(QRegularExpression(QStringLiteral("^1/")));
        for (auto it = variazioni.constBegin(); it != variazioni.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const QStringList& r = it.value(); // rows 1 to 15, "sub|riga|des_riga|imp1..."
            ASSERT_EQ(r.size(), 15);
            auto v = [&](int riga) { return amount(r[riga - 1], 1); };
            EXPECT_EQ(v(8), v(1) + v(4) + v(5) + v(6) + v(7));
            EXPECT_EQ(v(14), v(8) + v(10) + v(11) + v(12) + v(13));
            EXPECT_EQ(v(14), v(15));
            // The balance: this year's and last year's amount of the item in 14.1.
            const QString item = storedText(it.key(), 40);
            const QStringList row = voci.filter(QStringLiteral("|%1|").arg(item));
            ASSERT_EQ(row.size(), 1) << item.toStdString();
            EXPECT_EQ(v(8), amount(row[0], 4));
            EXPECT_EQ(v(14), amount(row[0], 5));
            // Last year's table, where the sample has one: its movements of that year.
            if (!previous.contains(it.key())) continue;
            const QStringList& p = previous.value(it.key());
            for (const auto& [now, then] : {std::pair{1, 8}, {4, 10}, {5, 11}, {6, 12}, {7, 13}, {8, 14}})
                EXPECT_EQ(v(now), amount(p[then - 1], 1)) << now;
            EXPECT_EQ(r[3].section(u'|', 4, 4), p[9].section(u'|', 4, 4)) << "dividend per share";
        }
        previous = variazioni;
    }
}

TEST_P(SectionsTest, IncomeStatementFromTheAccounts) {
    FER_NOTES_COMPANY("001", "2004");
    prompts->answer(No).answer(No).answer(No);
    ASSERT_TRUE(ElabQuad(15));
    EXPECT_EQ(prompts->texts().mid(0, 3),
              (QStringList{"Leggo i dati dal Bilancio CEE?", "Lettura saldi Nota Integrativa Precedenti?",
                           "Vuoi solo TOTALI per mastro?"}));
    // 15.1 account by account under the heading of mastro 20.
    EXPECT_EQ(rows(15, 1), (QStringList{"0|1|VALORE DELLA PRODUZIONE:|3343980|3556860|212880|0|0|0|0",
                                        "0|2|Ricavi vendite Italia|0|0|0|2530000|2660000|130000|0",
                                        "0|3|Ricavi vendite estero|0|0|0|690000|735000|45000|0",
                                        "0|4|Ricavi per prestazioni di servizi|0|0|0|102000|110000|8000|0",
                                        "0|5|Variazione rimanenze prodotti finiti|0|0|0|7000|22500|15500|0",
                                        "0|6|Contributi in conto esercizio|0|0|0|0|12000|12000|0",
                                        "0|7|Altri ricavi e proventi|0|0|0|14980|17360|2380|0"}));
    const QStringList costi = rows(15, 4);
    // The company's own description of the consultancy account; the transport account
    // removed from B 7 and added to B 6 appears once.
    EXPECT_TRUE(costi.contains(
        QStringLiteral("0|7|Consulenze tecniche, legali e amministra|0|0|0|57000|59500|2500|0")));
    EXPECT_EQ(costi.filter(QStringLiteral("|Trasporti|")).size(), 1);
    // The tax tables: 9 + 16 causes, and one sub-table each for 15.11 and 15.12.
    EXPECT_EQ(titles(15).filter(QRegularExpression(QStringLiteral("^9/"))).size(), 9);
    EXPECT_EQ(titles(15).filter(QRegularExpression(QStringLiteral("^10/"))).size(), 16);
    EXPECT_EQ(titles(15).filter(QStringLiteral("10/16:IMPOSTE ANTICIPATE/Altre imposte anticipate")).size(),
              1);
    EXPECT_EQ(rows(15, 9, 1).size(), 19);
    EXPECT_EQ(rows(15, 11, 1).size(), 6);
    EXPECT_EQ(rows(15, 12, 1).size(), 12);
    EXPECT_TRUE(rows(15, 2).isEmpty());
    EXPECT_TRUE(rows(15, 3).isEmpty());
}

// Account by account, the heading of a mastro whose name fills the 40 characters of a stored
// row (the costs for services, the depreciation, the value adjustments of the shared chart)
// keeps its colon and holds no amount, as the heading of a shorter name: the documents and
// the tables editor tell a heading by its colon.
TEST_P(SectionsTest, AMastroHeadingStaysAHeadingWhateverTheLengthOfItsName) {
    for (const char* year : {"2003", "2004"}) {
        SCOPED_TRACE(year);
        if (!useCompany(QStringLiteral("001"), QString::fromLatin1(year))) {
            if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();
            GTEST_SKIP() << m_skip.toStdString();
        }
        prompts->answer(No).answer(No).answer(No);
        ASSERT_TRUE(ElabQuad(15));
        QStringList headings;
        for (const QString& r : section(15)) {
            const QStringList f = r.split(u'|');
            const QString des = f.value(2);
            for (const char* name : {"COSTI PER SERVIZI E GODIMENTO", "AMMORTAMENTI, SVALUTAZIONI E",
                                     "RETTIFICHE DI VALORE DI ATTIVITA"}) {
                if (!des.startsWith(QLatin1String(name))) continue;
                headings << des;
                EXPECT_TRUE(des.endsWith(u':') && des.size() <= 40) << r.toStdString();
                // The amounts of the accounts' columns (the first ones are the item's).
                for (int i : {6, 7})
                    EXPECT_EQ(f.value(i), QStringLiteral("0")) << r.toStdString();
            }
        }
        EXPECT_TRUE(headings.contains(QStringLiteral("COSTI PER SERVIZI E GODIMENTO BENI DI T:")))
            << headings.join(u'\n').toStdString();
        EXPECT_TRUE(headings.contains(QStringLiteral("AMMORTAMENTI, SVALUTAZIONI E ACCANTONAM:")))
            << headings.join(u'\n').toStdString();
    }
}

TEST_P(SectionsTest, ARunTwiceGivesTheSameTables) {
    FER_NOTES_COMPANY("001", "2004");
    auto runAll = [&] {
        QStringList all;
        for (int q = 1; q <= 20; ++q) {
            prompts->clear();
            if (q == 16) slctAnswers << QStringLiteral("31/12/2006");
            if (q == 19)
                slctAnswers << QStringLiteral("LS/2002/0457        Telaio a getto d'aria Toyota JAT710");
            for (int i = 0; i < 4; ++i)
                prompts->answer(No);
            ElabQuad(qint16(q));
            all << section(q);
        }
        return all;
    };
    const QStringList first = runAll();
    EXPECT_GT(first.size(), 300);
    EXPECT_EQ(runAll(), first);
}

} // namespace
} // namespace fer::test
