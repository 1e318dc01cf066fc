// The CEE items into the leaf elements (sign rules, rounding, split by maturity, links)
// and the memorandum accounts (range, balance, links).
#include "XbrlFixture.h"

namespace fer::test {
namespace {

// Stores a small chart of taxonomy elements, then checks what amounts a run puts on them and which
// warnings it raises. SetUp writes the elements once per test; the bodies add items, shares or
// memorandum accounts linked to element ids. XbrlTass has to run first, then XbrlVoci fills the
// balance sheet and income statement groups, or StamOrdi the memorandum group. The results are
// read back as text from TabeVoci, and the messages from the prompts the fixture records. Chart
// form and reclassification are globals, set before the run is built.
class XbrlVoci : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        // GTEST_SKIP returns from SetUp, so when the archive cannot be opened no element is
        // written and the test body does not run.
        if (!open()) GTEST_SKIP() << skipReason().toStdString();
        for (const char* form : {"O", "A"}) {
            // The same names exist in both charts, the ordinary one from 100 and the abridged one
            // from 1100. An id therefore tells which chart a link belongs to: 106 and 1106 are
            // both Immobilizzazioni.
            const int b = form[0] == 'O' ? 0 : 1000;
            leaf(b + 100, form, "P", QStringLiteral("Crediti"), 0);
            leaf(b + 102, form, "P", QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo"), 0);
            leaf(b + 104, form, "P", QStringLiteral("CreditiEsigibiliOltreEsercizioSuccessivo"), 0);
            leaf(b + 106, form, "P", QStringLiteral("Immobilizzazioni"), 0);
            leaf(b + 108, form, "P", QStringLiteral("PatrimonioNetto"), 0);
            leaf(b + 110, form, "P", QStringLiteral("Debiti"), 0);
            leaf(b + 112, form, "P", QStringLiteral("DebitiEsigibiliEntroEsercizioSuccessivo"), 0);
            leaf(b + 200, form, "E", QStringLiteral("Ricavi"), 0);
            leaf(b + 202, form, "E", QStringLiteral("Costi"), 0);
            tas(b + 300, "C", form, "P", QStringLiteral("TotaleAttivo"));
        }
        // Belongs to the compact form alone, so a link to it is wrong in an ordinary run even
        // though the id exists.
        tas(310, "P", "S", "P", QStringLiteral("SoloCompatta"));
        // The memorandum elements are read back as group 2, after the balance sheet (0) and the
        // income statement (1). They exist in the ordinary form only.
        leaf(500, "O", "O", QStringLiteral("BeniTerzi"), 0);
        leaf(502, "O", "O", QStringLiteral("Fideiussioni"), 0);
    }
    // Lets one test run several cases on the same chart: items, links and recorded prompts go,
    // while the taxonomy elements written by SetUp stay. Without it, amounts of an earlier case
    // would add to the next.
    void clear() {
        for (const char* t : {"pdccee", "pdctas"}) g_cnComu->execute(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        for (const char* t : {"bilcee", "tempcee2"}) g_cnDitt->execute(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        prompts.clear();
    }
    // The leaves with an amount after the items: "name cur/prev" in id order, per group.
    QString leaves(XbrlExport& r, int group) {
        QStringList out;
        for (const qint32 id : r.TabeVoci[group].ids) {
            const VoceTass& v = r.TabeVoci[group].voci[id];
            // An element is left out only when both years are zero, so a leaf with just a previous
            // year still shows as "0/n".
            if (!v.ImpAttu.isZero() || !v.ImpPrec.isZero())
                out << QStringLiteral("%1 %2/%3").arg(v.DesVoce).arg(units(v.ImpAttu)).arg(units(v.ImpPrec));
        }
        return out.join(QStringLiteral(", "));
    }
    // XbrlTass comes first because XbrlVoci needs the elements it loads in order to place the
    // amounts. Each call starts from a new run, so nothing accumulates between cases.
    XbrlExport items() {
        XbrlExport r = run();
        r.XbrlTass();
        r.XbrlVoci();
        return r;
    }
};

// The expected texts are the same for both backends, so neither sums nor the order of elements and
// warnings may depend on the database.
INSTANTIATE_TEST_SUITE_P(Archivi, XbrlVoci, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(XbrlVoci, SignRulesAndRounding) {
    struct Case {
        const char* name;
        // Section (1 assets, 2 liabilities, 3 income statement), letter, Roman number, Arabic
        // number, its label, then the sub-item. The label counts apart from the number: A VII
        // number 5 labelled 90 keeps its sign, while sub-item 1 of A VII 90 is turned like other
        // liabilities.
        Key key;
        int id;
        // An empty operation adds, as "+" does; "-" turns the amount over after the section's sign
        // rule.
        const char* oper;
        // Amounts 1 and 2 are the current year within and beyond the next year, 3 and 4 the same
        // for the previous year. On a leaf that is not split the pairs are summed: -500 and -20 on
        // an asset give 520.
        const char* amounts; // importo1..4, "-" null
        const char* expected;
    } cases[] = {
        {"attivo made positive", {1, "B", 2, 1, "1"}, 106, "+", "-500 -20 - -", "Immobilizzazioni 520/0"},
        {"passivo made positive", {2, "A", 7, 1, "1"}, 108, "", "-500 - -7 -", "PatrimonioNetto 500/7"},
        {"passivo A IX keeps its sign", {2, "A", 9}, 108, "+", "-500 - - -", "PatrimonioNetto -500/0"},
        {"passivo A VII 90 keeps its sign", {2, "A", 7, 90, "90"}, 108, "+", "-500 - - -", "PatrimonioNetto -500/0"},
        {"passivo A VII labelled 90", {2, "A", 7, 5, "90"}, 108, "+", "-500 - - -", "PatrimonioNetto -500/0"},
        {"A VII 90 of a sub-item", {2, "A", 7, 90, "90", 1}, 108, "+", "-500 - - -", "PatrimonioNetto 500/0"},
        {"costs B negated", {3, "B", 0, 6, "6"}, 202, "+", "-1000 - 300 -", "Costi 1000/-300"},
        {"revenue A kept", {3, "A", 0, 1, "1"}, 200, "+", "1000 - -4 -", "Ricavi 1000/-4"},
        {"C 17 negated", {3, "C", 0, 17, "17"}, 202, "+", "50 - - -", "Costi -50/0"},
        {"D 19 negated", {3, "D", 0, 19, "19", 1}, 202, "+", "-70 - - -", "Costi 70/0"},
        {"E 21 negated", {3, "E", 0, 21, "21"}, 202, "+", "8 - - -", "Costi -8/0"},
        {"E 22 c kept", {3, "E", 0, 22, "22", 3}, 202, "+", "200 - - -", "Costi 200/0"},
        {"E 22 a negated", {3, "E", 0, 22, "22", 1}, 202, "+", "-300 - - -", "Costi 300/0"},
        {"halves away from zero", {3, "A", 0, 1, "1"}, 200, "+", "12.50 - -12.50 -", "Ricavi 13/-13"},
        {"operation minus", {1, "B", 2, 1, "1"}, 106, "-", "100 - 40 -", "Immobilizzazioni -100/-40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        QVariantList a;
        // A dash becomes a null, not a zero. Each string must hold four parts, because all four
        // are indexed below.
        for (const QString& t : QString::fromLatin1(c.amounts).split(u' ')) a << (t == QLatin1String("-") ? QVariant() : QVariant(t));
        item(c.key, c.id, c.oper, a[0], a[1], a[2], a[3]);
        XbrlExport r = items();
        // The groups are joined without a separator: each case should fill one of them, and an
        // amount landing in the other would spoil the match.
        EXPECT_EQ(leaves(r, 0) + leaves(r, 1), QString::fromLatin1(c.expected));
        EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    }
}

TEST_P(XbrlVoci, SplitByMaturityAndWarnings) {
    clear();
    // Linked to Crediti, yet the amounts go to the two maturity leaves and Crediti itself stays
    // empty.
    item({1, "C", 2, 1, "1"}, 100, "+", 100, 50, 80, 0);
    item({1, "C", 2, 2, "2"}, 100, "+", 10, QVariant(), 5, QVariant());
    item({1, "B", 3, 2, "2", 4}, 100, "+", 7, 3, QVariant(), QVariant()); // B III 2 split on the ordinary chart
    item({1, "B", 3, 1, "1", 1}, 106, "+", 9, 1, QVariant(), QVariant()); // B III 1 whole
    // The 60 within the year finds its leaf; the 40 beyond has none, so it is left out and a
    // warning names the element sought.
    item({2, "D", 0, 4, "4"}, 110, "+", -60, -40, QVariant(), QVariant()); // no "Oltre" leaf
    item({3, "A", 0, 5, "5"}, 200, "+", "0.40");                        // rounds to nothing: silent
    item({3, "A", 0, 4, "4"}, std::nullopt, "+", "0.40");               // unlinked but zero: silent
    item({1, "A"}, std::nullopt, "+", 5);                                  // warning 1
    item({1, "D"}, 300, "+", 5);                                           // a total: warning 2
    item({1, "C", 1, 1, "1"}, 1106, "+", 5);                              // an abridged element: warning 2
    item({3, "B", 0, 7, "7"}, 106, "+", 5);                               // a balance-sheet leaf: warning 2
    item({2, "C"}, 310, "+", 5);                                           // the compact form's: warning 2
    XbrlExport r = items();
    // Within: 100 + 10 + 7 = 117, and 80 + 5 = 85 for last year. Beyond: 50 + 3 = 53. B III 1 is
    // not split here, so 9 + 1 = 10 goes whole to Immobilizzazioni.
    EXPECT_EQ(leaves(r, 0), QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo 117/85, "
                                           "CreditiEsigibiliOltreEsercizioSuccessivo 53/0, Immobilizzazioni 10/0, "
                                           "DebitiEsigibiliEntroEsercizioSuccessivo 60/0"));
    EXPECT_EQ(leaves(r, 1), QString());
    // The warnings come in the order of section and letter, not in that of insertion: D was
    // written before C I 1 and is reported after it.
    EXPECT_EQ(warnings(),
              (QStringList{
                  QStringLiteral("Attenzione! il conto Attività - A 0\r\nnon è collegato alla Tassonomia"),
                  QStringLiteral("Attenzione! il collegamento del conto Attività - C I 1 0\r\nalla Tassonomia è errato!"),
                  QStringLiteral("Attenzione! il collegamento del conto Attività - D 0\r\nalla Tassonomia è errato!"),
                  QStringLiteral("Attenzione! il collegamento del conto Passività - C 0\r\nalla Tassonomia è errato!"),
                  QStringLiteral("Attenzione! non ho trovato la voce per il totale \r\nDebitiEsigibiliOltreEsercizioSuccessivo"),
                  QStringLiteral("Attenzione! il collegamento del conto Conto Economico - B 7 0\r\nalla Tassonomia è errato!"),
              }));

    // The abridged chart splits B III 1 and takes B III 2 whole.
    clear();
    // Set before items() builds the new run; from here the links must use the ids above 1000.
    g_fAbb = QStringLiteral("A");
    g_Forma = QStringLiteral("A");
    item({1, "B", 3, 1, "1", 1}, 1100, "+", 9, 1, QVariant(), QVariant());
    item({1, "B", 3, 2, "2", 4}, 1106, "+", 7, 3, QVariant(), QVariant());
    r = items();
    EXPECT_EQ(leaves(r, 0), QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo 9/0, "
                                           "CreditiEsigibiliOltreEsercizioSuccessivo 1/0, Immobilizzazioni 10/0"));
}

TEST_P(XbrlVoci, ReclassificationSharesEnterWithTheItemsNetAmount) {
    clear();
    g_fRic = QStringLiteral("W");
    const Key creditors{1, "C", 2, 1, "1"};
    // The items carry no amount of their own, so the totals expected below come from the shares.
    item(creditors, 100, "+", QVariant());
    item({1, "B", 2, 1, "1"}, 106, "+", QVariant());
    // A receivable and its allowance: 100 - 30 within, 20 + 5 beyond, last year 80 - 10.
    share(creditors, QStringLiteral("050100001"), QStringLiteral("100.30"), 20, 5, 80, QVariant());
    // Net within: 100.30 - 30.20 = 70.10, rounded to 70. Beyond, two columns add up: 20 + 5 + 0.40
    // = 25.40, rounded to 25. Last year: 80 - 10 = 70.
    share(creditors, QStringLiteral("050200001"), QStringLiteral("-30.20"), QVariant(), QStringLiteral("0.40"), -10, QVariant());
    // An asset and its depreciation fund.
    share({1, "B", 2, 1, "1"}, QStringLiteral("020100001"), 1000, QVariant(), QVariant(), 900, QVariant());
    share({1, "B", 2, 1, "1"}, QStringLiteral("020200001"), -400, QVariant(), QVariant(), -300, QVariant());
    // The archive keeps the accounts' signs: a profit and revenue are credits, costs debits.
    item({2, "A", 9, 90, "90"}, 108, "+", QVariant());
    // A credit of 500 must come out as 500 and last year's debit of 200 as -200, although an
    // amount typed on A IX keeps its sign in SignRulesAndRounding.
    share({2, "A", 9, 90, "90"}, QStringLiteral("100400001"), -500, QVariant(), QVariant(), 200, QVariant());
    item({3, "A", 0, 1, "1"}, 200, "+", QVariant());
    share({3, "A", 0, 1, "1"}, QStringLiteral("200100001"), -1000, QVariant(), QVariant(), -900, QVariant());
    item({3, "B", 0, 6, "6"}, 202, "+", QVariant());
    share({3, "B", 0, 6, "6"}, QStringLiteral("210100001"), 400, QVariant(), QVariant(), 350, QVariant());
    XbrlExport r = items();
    EXPECT_EQ(leaves(r, 0), QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo 70/70, "
                                           "CreditiEsigibiliOltreEsercizioSuccessivo 25/0, Immobilizzazioni 600/600, "
                                           "PatrimonioNetto 500/-200"));
    EXPECT_EQ(leaves(r, 1), QStringLiteral("Ricavi 1000/900, Costi 400/350"));
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(XbrlVoci, MemorandumAccounts) {
    clear();
    saldo(QStringLiteral("900100001"), "25000.40");
    ordine(QStringLiteral("900100001"), 500, "+");
    // A sub-group: its accounts but the one listed on its own row.
    ordine(QStringLiteral("900200000"), 502, "");
    saldo(QStringLiteral("900200001"), "150000");
    saldo(QStringLiteral("900200002"), "-100");
    ordine(QStringLiteral("900200002"), 502, "-"); // credit 100, subtracted
    ordine(QStringLiteral("900300001"), 502, "-");
    saldo(QStringLiteral("900300001"), "-0.60"); // credit 0.60: 1, subtracted
    ordine(QStringLiteral("900400001"), std::nullopt, "");
    saldo(QStringLiteral("900400001"), "10");
    ordine(QStringLiteral("900500001"), std::nullopt, ""); // no balance: silent
    ordine(QStringLiteral("900600001"), 100, "+");         // a balance-sheet element
    saldo(QStringLiteral("900600001"), "5");
    // Links kept from the other release: an element with a name of this release stands for
    // it; one without, a total of this release and an element the filters leave out do not.
    tas(5500, "P", "O", "O", QStringLiteral("BeniTerzi"), 0, 1, QDate(2009, 2, 16));
    tas(5502, "P", "O", "O", QStringLiteral("Soppresso"), 0, 1, QDate(2009, 2, 16));
    tas(504, "P", "A", "O", QStringLiteral("SoloAbbreviato"));
    ordine(QStringLiteral("900700001"), 5500, "+");
    saldo(QStringLiteral("900700001"), "300");
    const std::pair<const char*, int> others[] = {
        {"900800001", 5502}, {"900800002", 501}, {"900800003", 504}};
    for (const auto& [conto, id] : others) {
        ordine(QString::fromLatin1(conto), id, "+");
        saldo(QString::fromLatin1(conto), "1");
    }

    XbrlExport r = run();
    // With "N" the accounts are ignored altogether: no amounts, and no warnings for the bad links
    // either. The same run is then used again with "S".
    r.sOrdi = QStringLiteral("N");
    r.XbrlTass();
    r.StamOrdi();
    EXPECT_EQ(leaves(r, 2), QString());
    EXPECT_TRUE(prompts.requests().isEmpty());

    r.sOrdi = QStringLiteral("S");
    r.StamOrdi();
    // BeniTerzi: 25000.40 rounded to 25000, plus 300 through the older release's element.
    // Fideiussioni: the sub-group gives 150000 without 900200002, which has its own row; then 100
    // and 1 are subtracted, leaving 149899.
    EXPECT_EQ(leaves(r, 2), QStringLiteral("BeniTerzi 25300/0, Fideiussioni 149899/0"));
    QStringList w = warnings();
    // Sorted so that the comparison does not depend on the order in which the accounts are read;
    // the expected list is in sorted order too.
    w.sort();
    auto errato = [](const char* conto) {
        // One arg call fills both %1 places, the account number and the number inside its
        // description.
        return QStringLiteral(
                   "Attenzione! il collegamento del conto d'ordine %1 Conto %1\r\nalla Tassonomia è errato!")
            .arg(QLatin1String(conto));
    };
    EXPECT_EQ(w, (QStringList{
                     errato("900600001"),
                     errato("900800001"),
                     errato("900800002"),
                     errato("900800003"),
                     QStringLiteral("Attenzione! il conto d'ordine \r\n900400001 Conto 900400001\r\n"
                                    "non è collegato alla Tassonomia"),
                 }));
}

} // namespace
} // namespace fer::test
