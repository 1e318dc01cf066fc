// The balance documents of the sample years in whole units, read back through LibreOffice:
// each total is the sum of the lines printed above it, assets equal liabilities, the income
// statement's result is the year's result in the equity, and the notes' table of payables
// shows the document's total.
#include "DocumentsFixture.h"
#include "support/DocCheck.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "documents/spBilD.h"
#include "documents/spBilaDoc.h"
#include "generator/Sample.h"
#include "notes_compute/spNotaCalc.h"

#include <QRegularExpression>

namespace fer::test {
namespace {

// This year's and last year's amounts.
struct Pair {
    qint64 current = 0, previous = 0;
    bool operator==(const Pair&) const = default;
};
void PrintTo(const Pair& p, std::ostream* os) { *os << p.current << " / " << p.previous; }

// The two amounts that end a line of the PDF text ("1.830.403   1.810.438").
std::optional<Pair> amountsOf(const QString& line) {
    static const QRegularExpression rx(QStringLiteral("\\s(-?\\d{1,3}(?:\\.\\d{3})*)\\s+(-?\\d{1,3}(?:\\.\\d{3})*)\\s*$"));
    const QRegularExpressionMatch m = rx.match(line);
    if (!m.hasMatch()) return std::nullopt;
    auto number = [](QString t) { return t.remove(u'.').toLongLong(); };
    return Pair{number(m.captured(1)), number(m.captured(2))};
}

class BilaUnitsTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    // Bilancio.docx of the open year (balance only) as LibreOffice prints it, line by line.
    QStringList printed() { return pdfText(createDocs(true, false)).split(u'\n'); }
    // The amounts of the first line after `after` that starts with `label` (blanks trimmed).
    static Pair line(const QStringList& text, const QString& label, const QString& after = QString()) {
        const qsizetype from = after.isEmpty() ? 0 : text.indexOf(QRegularExpression(QStringLiteral("^\\s*") +
                                                                                    QRegularExpression::escape(after)));
        for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i)
            if (text[i].trimmed().startsWith(label)) {
                const std::optional<Pair> p = amountsOf(text[i]);
                EXPECT_TRUE(p) << text[i].toStdString();
                return p.value_or(Pair{});
            }
        ADD_FAILURE() << "riga mancante: " << label.toStdString();
        return {};
    }
    // A title of the balance sheet: the sum of the amounts printed from its heading down to
    // its total, sub-title totals ("TOTALE") left out, and the total itself.
    static std::pair<Pair, Pair> block(const QStringList& text, const QString& section, const QString& heading,
                                       const QString& total) {
        Pair sum;
        bool in = false, inSection = false;
        for (const QString& l : text) {
            const QString t = l.trimmed();
            if (t.startsWith(section)) inSection = true;
            if (!inSection) continue;
            if (!in) {
                in = t.startsWith(heading);
                if (!in) continue;
            }
            if (t.startsWith(total)) return {sum, amountsOf(l).value_or(Pair{-1, -1})};
            if (t.startsWith(QLatin1String("TOTALE"))) continue;
            if (const std::optional<Pair> p = amountsOf(l)) {
                sum.current += p->current;
                sum.previous += p->previous;
            }
        }
        ADD_FAILURE() << "totale mancante: " << total.toStdString();
        return {};
    }
    // Assets equal liabilities and the two results agree.
    static void expectSquare(const QStringList& text) {
        EXPECT_EQ(line(text, QStringLiteral("TOTALE ATTIVO")), line(text, QStringLiteral("TOTALE PASSIVO")));
        EXPECT_EQ(line(text, QStringLiteral("IX - UTILE (PERDITA) DELL'ESERCIZIO"),
                       QStringLiteral("STATO PATRIMONIALE - PASSIVO")),
                  line(text, QStringLiteral("23) Utile (perdita) d'esercizio")));
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BilaUnitsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

const QString kPassivo = QStringLiteral("STATO PATRIMONIALE - PASSIVO");

TEST_P(BilaUnitsTest, TheOrdinaryYearAddsUpAndSquares) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2025")));
    const QStringList text = printed();
    // The payables in cents (1471161.90, 30682.67, 85861.54) printed as whole lines.
    const auto [debts, debtsTotal] = block(text, kPassivo, QStringLiteral("D) DEBITI"), QStringLiteral("Totale D"));
    EXPECT_EQ(debts, debtsTotal);
    EXPECT_EQ(debtsTotal, (Pair{1825003, 1807638}));
    // The equity with its rounding reserve: what the rounding of the cash (1323000.11) and
    // of the payables moves between assets and liabilities.
    const auto [equity, equityTotal] = block(text, kPassivo, QStringLiteral("A) PATRIMONIO NETTO"), QStringLiteral("Totale A"));
    EXPECT_EQ(equity, equityTotal);
    EXPECT_EQ(line(text, QStringLiteral("4) riserva per differenza da arrotondamento"), kPassivo), (Pair{-1, 0}));
    expectSquare(text);
    // The participation 126000 after its 2025 movements (4000 less), the bank 7500 more (the
    // sale and the payment of 2025, the software's upgrade of 2024), the software 500 more.
    EXPECT_EQ(line(text, QStringLiteral("TOTALE ATTIVO")), (Pair{5252392, 4911978}));

    // The notes' table of the payables, from the balance, shows the document's total and
    // lines that add up to it, with no rounding left.
    prompts.clear();
    prompts.answer(AnsYes); // "Leggo i dati dal Bilancio CEE?"
    ASSERT_TRUE(ElabQuad(12));
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT riga, imp1, imp2, imp7 FROM notaimp WHERE anno = 2025 AND quadro = 12 AND prospetto = 1 "
                       "ORDER BY riga"));
    auto units = [&](int column) { return FldCurr(rs.field(column)).toUnits(Rounding::HalfAwayFromZero); };
    Pair table, rows;
    int rounding = 0;
    for (; !rs.eof(); rs.moveNext()) {
        const int riga = rs.value(0).toInt();
        if (riga == 151) ++rounding;
        if (riga == 1) table = {units(2), units(1)};
        if (riga != 151) rows.current += units(3);
    }
    EXPECT_EQ(table, debtsTotal);
    EXPECT_EQ(rows.current, debtsTotal.current);
    EXPECT_EQ(rounding, 0);
}

TEST_P(BilaUnitsTest, TheAbridgedYearFromTheArchiveAddsUpAndSquares) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("002"), QStringLiteral("2004")));
    ASSERT_EQ(g_fRic, QStringLiteral("W"));
    const QStringList text = printed();
    // Capital 51645.69, legal reserve 6826.50, other reserves 70053.50 (last year 59024, the
    // unit that the rounding moves), the result 13420.
    const auto [equity, equityTotal] = block(text, kPassivo, QStringLiteral("A) PATRIMONIO NETTO"), QStringLiteral("Totale A"));
    EXPECT_EQ(equity, equityTotal);
    EXPECT_EQ(equityTotal, (Pair{141946, 128525}));
    expectSquare(text);
    EXPECT_EQ(line(text, QStringLiteral("TOTALE ATTIVO")), (Pair{306034, 295703}));
}

// The titles of one statement of the printed balance, from its first line to the line that
// starts with `end`: each title's heading, whether it carries amounts, its "Totale" line (when
// it has one) and the amount that stands for the title (its total, else its heading's).
struct Title {
    QString heading;
    std::optional<Pair> headingAmounts, total;
    bool split = false; // the heading's amounts split within and beyond the next year
    bool emptyTotal = false;
    Pair amount() const { return total.value_or(headingAmounts.value_or(Pair{})); }
};
std::vector<Title> titlesOf(const QStringList& text, const QString& start, const QString& end) {
    static const QRegularExpression heading(QStringLiteral("^([A-E])\\) [A-Z]"));
    std::vector<Title> out;
    bool in = false;
    for (const QString& l : text) {
        const QString t = l.trimmed();
        if (!in) {
            in = t.startsWith(start);
            continue;
        }
        if (t.startsWith(end)) break;
        if (heading.match(t).hasMatch()) {
            Title title;
            title.heading = t.left(2);
            title.headingAmounts = amountsOf(l);
            title.split = t.contains(QStringLiteral("(entro esercizio succ.)"));
            out.push_back(title);
        } else if (!out.empty() && t.startsWith(QStringLiteral("Totale ") + out.back().heading.left(1))) {
            out.back().total = amountsOf(l);
            out.back().emptyTotal = !out.back().total;
        }
    }
    return out;
}

// Every sample balance, read as LibreOffice prints it: one rule for every title (with lines,
// a heading without amounts and a total that carries them; without lines, the amounts on the
// heading and no total), no total printed without amounts, and every total the sum of the
// lines above it: the called-up part of the shareholders' receivables in Attivo A, and a
// title the year has nothing for, alike.
TEST_P(BilaUnitsTest, EveryTitleTotalsItsLinesByOneRule) {
    if (GetParam() != Backend::SQLite) GTEST_SKIP() << "the large company is added to local archives";
    FER_USE_SAMPLE(GetParam());
    sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    struct Year {
        const char* company;
        const char* year;
    };
    for (const Year& y : {Year{"001", "2004"}, Year{"001", "2025"}, Year{"002", "2004"}, Year{"900", "2025"}}) {
        SCOPED_TRACE(std::string(y.company) + "/" + y.year);
        ASSERT_TRUE(openYear(QString::fromLatin1(y.company), QString::fromLatin1(y.year)));
        const QStringList text = printed();
        const QString joined = text.join(u'\n');
        struct Statement {
            QString start, end, total;
        };
        for (const Statement& st : {Statement{QStringLiteral("STATO PATRIMONIALE - ATTIVO"), QStringLiteral("TOTALE ATTIVO"),
                                              QStringLiteral("TOTALE ATTIVO")},
                                    Statement{kPassivo, QStringLiteral("TOTALE PASSIVO"), QStringLiteral("TOTALE PASSIVO")},
                                    Statement{QStringLiteral("CONTO ECONOMICO"), QStringLiteral("Risultato prima delle imposte"),
                                              QStringLiteral("Risultato prima delle imposte")}}) {
            SCOPED_TRACE(st.start.toStdString());
            const std::vector<Title> titles = titlesOf(text, st.start, st.end);
            ASSERT_GE(titles.size(), 4u) << joined.toStdString();
            Pair sum;
            for (const Title& t : titles) {
                SCOPED_TRACE(t.heading.toStdString());
                EXPECT_FALSE(t.emptyTotal) << "a total without amounts";
                if (t.total && !t.split)
                    EXPECT_FALSE(t.headingAmounts) << "a heading over lines carries no amounts";
                if (!t.total) EXPECT_TRUE(t.headingAmounts) << "a title without a total shows its amounts";
                // The income statement subtracts its costs (title B).
                const int sign = st.start == QLatin1String("CONTO ECONOMICO") && t.heading == QLatin1String("B)") ? -1 : 1;
                sum.current += sign * t.amount().current;
                sum.previous += sign * t.amount().previous;
            }
            EXPECT_EQ(sum, line(text, st.total, st.start)) << "the titles add up to " << st.total.toStdString();
        }
        // The lines of Attivo A add up to its total, whichever item holds them.
        const std::vector<Title> assets = titlesOf(text, QStringLiteral("STATO PATRIMONIALE - ATTIVO"), QStringLiteral("TOTALE ATTIVO"));
        ASSERT_FALSE(assets.empty());
        if (assets.front().total) {
            const auto [lines, total] = block(text, QStringLiteral("STATO PATRIMONIALE - ATTIVO"),
                                              QStringLiteral("A) CREDITI VERSO SOCI"), QStringLiteral("Totale A"));
            EXPECT_EQ(lines, total);
        }
    }
}

} // namespace
} // namespace fer::test
