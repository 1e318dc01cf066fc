// The sample companies' notes as a new user computes them: every year that has a year
// before it in the sample, every section the computation builds, computed with either answer
// to "Lettura saldi Nota Integrativa Precedenti?" and to "Vuoi solo TOTALI per mastro?".
// Last year's stored notes, the balance, the fixed-asset register and the movements of the
// year the accountant typed (inventories, securities, provisions, severance indemnity) tell
// one story, so the answer changes no rounding row, and every rounding row stays within 5,
// also where last year's tables were built the other way.
#include "NotesFixture.h"

#include "generator/Sample.h"

#include <QMap>
#include <cstdlib>
#include <tuple>

namespace fer::test {
namespace {

struct Year {
    const char* company;
    const char* year;
    const char* chart; // the chart variant of the company
};

class SampleRoundingTest : public NotesTest {
protected:
    // Year `y` of the sample archives written afresh (false: the engine is not available).
    bool reopen(const Year& y) {
        TearDown();
        SetUp();
        if (!useCompany(QString::fromLatin1(y.company), QString::fromLatin1(y.year))) return false;
        g_fAbb = QString::fromLatin1(y.chart);
        return true;
    }
    // A large company of the generator (by default 777, 1200 accounts, years 2020 and 2021),
    // ordinary chart, written afresh (false: the engine is not available).
    bool reopenLarge(const sample::LargeCompany& large = {QStringLiteral("777"), 1200, 2021}) {
        TearDown();
        SetUp();
        m_archives = std::make_unique<Archives>(GetParam(), large.code);
        if (!m_archives->ready()) {
            m_skip = m_archives->skipReason();
            return false;
        }
        sample::writeCommon(m_archives->comune());
        sample::writeLargeCommon(m_archives->comune(), large);
        sample::writeLargeCompany(m_archives->ditta(), large);
        g_cnDitt = std::move(m_archives->dittaPtr());
        g_fAbb = QStringLiteral("O");
        return true;
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, SampleRoundingTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

#define FER_SAMPLE_OPENED(opened)                                                                            \
    if (!(opened)) {                                                                                         \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();                                 \
        GTEST_SKIP() << m_skip.toStdString();                                                                \
    }

// The rounding amounts of a section after a computation, by "prospetto/where": the rounding
// row 151 ("imp6 imp7"), row 13 of the fixed-asset tables 1 and 2, row 7 of the financial
// fixed assets' tables, row 6 of the inventories and row 4 of the provisions and of the
// severance indemnity.
QMap<QString, QString> roundings(int quadro, const QStringList& section) {
    QMap<QString, QString> out;
    for (const QString& r : section) {
        const QStringList f = r.split(QLatin1Char('|')); // prospetto/sub, riga, des_riga, imp1..imp7
        const QString prospetto = f[0].section(QLatin1Char('/'), 0, 0);
        const int riga = f[1].toInt();
        const bool fissa = (quadro == 3 && riga == 13 &&
                            (prospetto == QLatin1String("1") || prospetto == QLatin1String("2"))) ||
                           (quadro == 4 && riga == 7) || (quadro == 5 && riga == 6) ||
                           ((quadro == 10 || quadro == 11) && riga == 4);
        if (riga == 151)
            out.insert(prospetto + QStringLiteral("/151"), f[8] + QLatin1Char(' ') + f[9]);
        else if (fissa)
            out.insert(prospetto + QLatin1Char('/') + f[1], f[3]);
    }
    return out;
}

bool withinFive(const QString& amounts) {
    for (const QString& a : amounts.split(QLatin1Char(' ')))
        if (std::abs(a.toLongLong()) > 5) return false;
    return true;
}

// The prompts of a computation answered: the previous year's notes and the mastro question
// as given, the others as a new user confirms them (their default buttons).
void answer(ScriptedPrompts& prompts, MsgAnswer precedenti, MsgAnswer mastro) {
    prompts.onAsk = [=](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.text == QLatin1String("Lettura saldi Nota Integrativa Precedenti?"))
            return PromptReply{precedenti, {}};
        if (r.text == QLatin1String("Vuoi solo TOTALI per mastro?")) return PromptReply{mastro, {}};
        if (r.buttons == MsgButtons::YesNo)
            return PromptReply{r.defaultButton == MsgDefault::Second ? AnsNo : AnsYes, {}};
        return PromptReply{AnsOK, {}};
    };
}

const char* name(MsgAnswer a) {
    return a == AnsYes ? "Si" : "No";
}

// The sections that the computation builds: every one but those without a procedure (1, 13,
// 17, 18, 20) and the shareholder loans and leasing (16, 19), one sub-table of the user's
// choice each, which the balance does not square.
const int kSections[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15};

// Every year of the sample but the first of each company (001/2002, 002/2001), whose year
// before is no year of the archives: its tables open at 0.
const Year kYears[] = {{"001", "2003", "O"}, {"001", "2004", "O"}, {"001", "2024", "O"}, {"001", "2025", "O"},
                       {"002", "2002", "A"}, {"002", "2003", "A"}, {"002", "2004", "A"}};

// The four answers to the two questions on every sample year (whose year before is stored
// per mastro): no rounding beyond 5 in any table, and for either answer to the mastro
// question the carried figures change no rounding.
TEST_P(SampleRoundingTest, EveryAnswerGivesTablesWithinFive) {
    for (const Year& y : kYears) {
        for (const MsgAnswer mastro : {AnsYes, AnsNo}) {
            SCOPED_TRACE(std::string(y.company) + "/" + y.year + " per mastro " + name(mastro));
            FER_SAMPLE_OPENED(reopen(y));
            QMap<QString, QString> byAnswer[2];
            for (const MsgAnswer precedenti : {AnsYes, AnsNo}) {
                answer(*prompts, precedenti, mastro);
                for (const int q : kSections) {
                    ASSERT_TRUE(ElabQuad(qint16(q))) << q;
                    const QMap<QString, QString> r = roundings(q, section(q));
                    for (auto it = r.constBegin(); it != r.constEnd(); ++it) {
                        byAnswer[precedenti == AnsYes ? 0 : 1].insert(
                            QStringLiteral("%1.%2").arg(q).arg(it.key()), it.value());
                        EXPECT_TRUE(withinFive(it.value()))
                            << q << "." << it.key().toStdString() << " " << it.value().toStdString()
                            << " (precedenti " << name(precedenti) << ")";
                    }
                }
            }
            EXPECT_EQ(byAnswer[0], byAnswer[1]);
        }
    }
}

// The year before computed per account, this year per mastro with last year's figures: the
// accounts are summed to their mastro, the tables square as with either answer alone, and the
// user is told once.
TEST_P(SampleRoundingTest, LastYearPerAccountIsSummedPerMastro) {
    for (const Year& y : kYears) {
        if (QLatin1String(y.year) == QLatin1String("2024")) continue; // 2023 is no year of the archives
        SCOPED_TRACE(std::string(y.company) + "/" + y.year);
        FER_SAMPLE_OPENED(reopen(y));
        const QString year = g_Annc;
        g_Annc = QString::number(year.toInt() - 1);
        answer(*prompts, AnsNo, AnsNo);
        for (const int q : {8, 15})
            ASSERT_TRUE(ElabQuad(qint16(q))) << q;
        g_Annc = year;
        answer(*prompts, AnsYes, AnsYes);
        QMap<QString, QString> carried;
        for (const int q : {8, 15}) {
            prompts->clear();
            ASSERT_TRUE(ElabQuad(qint16(q))) << q;
            EXPECT_EQ(prompts->texts()
                          .filter(QStringLiteral("sono stati calcolati dai conti per singolo conto"))
                          .size(),
                      1)
                << q << prompts->texts().join(QLatin1Char('\n')).toStdString();
            const QMap<QString, QString> r = roundings(q, section(q));
            for (auto it = r.constBegin(); it != r.constEnd(); ++it) {
                carried.insert(QStringLiteral("%1.%2").arg(q).arg(it.key()), it.value());
                EXPECT_TRUE(withinFive(it.value()))
                    << q << "." << it.key().toStdString() << " " << it.value().toStdString();
            }
        }
        answer(*prompts, AnsNo, AnsYes);
        QMap<QString, QString> own;
        for (const int q : {8, 15}) {
            ASSERT_TRUE(ElabQuad(qint16(q))) << q;
            const QMap<QString, QString> r = roundings(q, section(q));
            for (auto it = r.constBegin(); it != r.constEnd(); ++it)
                own.insert(QStringLiteral("%1.%2").arg(q).arg(it.key()), it.value());
        }
        EXPECT_EQ(carried, own);
    }
}

// The large company of the generator (777, 1200 accounts, years 2020 and 2021), each year's
// income statement computed from the accounts, one row per account, and this year with last
// year's figures: every row takes its own account's figure of last year, so that the tables
// are those computed without them. The balance gives a revaluation and a write-down one
// description (D 18 a and D 19 a "di partecipazioni"), and the chart their accounts too: each
// of those rows of 15.7 keeps its own figure, and the table needs no rounding.
TEST_P(SampleRoundingTest, EachAccountOfTheLargeCompanyTakesItsOwnFigureOfLastYear) {
    FER_SAMPLE_OPENED(reopenLarge());
    g_Annc = QStringLiteral("2020");
    answer(*prompts, AnsNo, AnsNo);
    ASSERT_TRUE(ElabQuad(15));
    g_Annc = QStringLiteral("2021");
    ASSERT_TRUE(ElabQuad(15));
    QStringList own[9];
    for (int p = 1; p <= 8; ++p)
        own[p] = rows(15, p);
    answer(*prompts, AnsYes, AnsNo);
    ASSERT_TRUE(ElabQuad(15));
    for (int p = 1; p <= 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(rows(15, p), own[p]);
    }
    EXPECT_EQ(rows(15, 7).filter(QStringLiteral("|di partecipazioni n. 1|")),
              (QStringList{"0|2|di partecipazioni n. 1|0|0|0|-62374|-46793|15581|0",
                           "0|35|di partecipazioni n. 1|0|0|0|69121|55177|-13944|0"}));
    EXPECT_EQ(rows(15, 7).filter(QStringLiteral("|151|")),
              QStringList{"0|151|Arrotondamenti +/- euro|0|0|0|0|0|-1|1"});
}

// The opening rows of the fixed-asset tables (1 to 4, and the net value 5 they give) of
// section 3, by "prospetto.riga".
QMap<QString, QString> openings(const QStringList& section) {
    QMap<QString, QString> out;
    for (const QString& r : section) {
        const QStringList f = r.split(QLatin1Char('|')); // prospetto/sub, riga, des_riga, imp1..imp7
        if (f[1].toInt() <= 5) out.insert(f[0].section(QLatin1Char('/'), 0, 0) + QLatin1Char('.') + f[1], f[3]);
    }
    return out;
}

// Section 3 opened from last year's tables ("Lettura saldi" Si) opens every table as the
// fixed-asset register does (No), in every sample year: last year's disposals take their
// value from the historical cost and the fund they used from the accumulated amortisation.
// 001/2004: B II (3.4) and its other assets (3.8), where the van was eliminated in 2003
// (cost 28000, fund 21000 used).
TEST_P(SampleRoundingTest, TheOpeningRowsFromLastYearAreThoseOfTheRegister) {
    for (const Year& y : kYears) {
        SCOPED_TRACE(std::string(y.company) + "/" + y.year);
        FER_SAMPLE_OPENED(reopen(y));
        QMap<QString, QString> byAnswer[2];
        for (const MsgAnswer precedenti : {AnsYes, AnsNo}) {
            answer(*prompts, precedenti, AnsYes);
            ASSERT_TRUE(ElabQuad(3));
            byAnswer[precedenti == AnsYes ? 0 : 1] = openings(section(3));
        }
        EXPECT_FALSE(byAnswer[1].isEmpty());
        EXPECT_EQ(byAnswer[0], byAnswer[1]);
        if (QLatin1String(y.company) != QLatin1String("001") || QLatin1String(y.year) != QLatin1String("2004"))
            continue;
        // 2003 computed again from its own register first, then 2004 from it.
        g_Annc = QStringLiteral("2003");
        answer(*prompts, AnsNo, AnsYes);
        ASSERT_TRUE(ElabQuad(3));
        g_Annc = QStringLiteral("2004");
        answer(*prompts, AnsYes, AnsYes);
        ASSERT_TRUE(ElabQuad(3));
        const QMap<QString, QString> o = openings(section(3));
        EXPECT_EQ(o, byAnswer[1]);
        const QStringList tables[] = {
            {o.value("4.1"), o.value("4.2"), o.value("4.3"), o.value("4.4"), o.value("4.5")},
            {o.value("8.1"), o.value("8.2"), o.value("8.3"), o.value("8.4"), o.value("8.5")}};
        EXPECT_EQ(tables[0], (QStringList{"1211100", "0", "394079", "0", "817021"}));
        EXPECT_EQ(tables[1], (QStringList{"46600", "0", "16979", "0", "29621"}));
    }
}

// The rows 1 to 14 of each fixed-asset table of section 3 (imp1), by prospetto.
QMap<int, std::array<qint64, 15>> byRow(const QStringList& section) {
    QMap<int, std::array<qint64, 15>> byTable;
    for (const QString& r : section) {
        const QStringList f = r.split(QLatin1Char('|')); // prospetto/sub, riga, des_riga, imp1..imp7
        const int riga = f[1].toInt();
        if (riga >= 1 && riga <= 14)
            byTable[f[0].section(QLatin1Char('/'), 0, 0).toInt()][size_t(riga)] += f[3].toLongLong();
    }
    return byTable;
}

// The closing of each fixed-asset table of section 3 as the opening rows 1 to 4 of the next
// year ("cost revaluations amortisation write-downs"), by prospetto: its openings and its
// movements, the value of last year's disposals out of the cost and the fund they used out of
// the amortisation.
QMap<int, QString> closings(const QStringList& section) {
    QMap<int, QString> out;
    const QMap<int, std::array<qint64, 15>> byTable = byRow(section);
    for (auto it = byTable.constBegin(); it != byTable.constEnd(); ++it) {
        const auto& v = *it;
        out.insert(it.key(), QStringLiteral("%1 %2 %3 %4")
                                 .arg(v[1] + v[6] + v[12] - v[11])
                                 .arg(v[2] + v[7])
                                 .arg(v[3] + v[8] - v[10])
                                 .arg(v[4] + v[9]));
    }
    return out;
}

// The opening rows 1 to 4 of each table of section 3, by prospetto, as closings() gives them.
QMap<int, QString> openingRows(const QStringList& section) {
    QMap<int, QString> out;
    const QMap<int, std::array<qint64, 15>> byTable = byRow(section);
    for (auto it = byTable.constBegin(); it != byTable.constEnd(); ++it)
        out.insert(it.key(),
                   QStringLiteral("%1 %2 %3 %4").arg((*it)[1]).arg((*it)[2]).arg((*it)[3]).arg((*it)[4]));
    return out;
}

const QString kIntangible = QStringLiteral("Immobilizzazioni immateriali");
const QString kTangible = QStringLiteral("Immobilizzazioni materiali");

// What each table of section 3 describes, by prospetto, from the titles of titles(): its group
// and title as "1:title" for the intangible fixed assets (the tables before that of the
// tangible ones' sub-title) and "2:title" for the tangible ones.
QMap<int, QString> described(const QStringList& titles) {
    QMap<int, QString> out;
    int group = 1;
    for (const QString& t : titles) {
        const QString title = t.section(QLatin1Char(':'), 1).section(QLatin1Char('/'), 0, 0);
        if (title == kTangible) group = 2;
        out.insert(t.section(QLatin1Char('/'), 0, 0).toInt(), QStringLiteral("%1:%2").arg(group).arg(title));
    }
    return out;
}

// The large company of the generator (777, 1200 accounts, years 2020 and 2021) has figures in
// the intangible and in the tangible assets in progress, which the balance gives one
// description ("immobilizzazioni in corso e acconti", B I 6 and B II 5), and register
// movements in the tangible ones. The tables of section 3 are numbered in the order of the
// items that have balance rows: an item of B I without rows in one of the years (new the year
// after, or written off) moves every later table. 2021 computed with last
// year's tables opens each table at last year's closing of the table of its own group and
// title, whatever its number, also from tables stored before they kept their item; a table
// that describes nothing of last year opens at 0. Each table adds up, and each sub-title's
// table (B I, B II) is the sum of its items' tables, row by row, where the sub-title has
// tables of its items in both years.
TEST_P(SampleRoundingTest, TablesOfOneTitleOpenEachAtTheClosingOfItsOwn) {
    struct Case {
        const char* what;
        int item;     // the item of B I ...
        int without;  // ... without balance rows in this year (0: none)
        bool keyless; // last year's tables as stored before they kept the item they describe
    };
    const Case cases[] = {
        {"numbered alike", 0, 0, false},
        {"B I 1 new this year", 1, 2020, false},
        {"B I 1 written off this year", 1, 2021, false},
        {"B I 7 new this year", 7, 2020, false},
        {"B I 7 written off this year", 7, 2021, false},
        {"B I 1 new this year, last year's tables without their item", 1, 2020, true},
        {"B I 1 written off this year, last year's tables without their item", 1, 2021, true},
    };
    const QString inProgress = QStringLiteral("immobilizzazioni in corso e acconti");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FER_SAMPLE_OPENED(reopenLarge());
        if (c.item)
            exec(QStringLiteral("DELETE FROM bilcee WHERE anno = ? AND sezione = 1 AND titolo = 'B' AND "
                                "sotto_titolo = 1 AND progressivo = ?"),
                 {c.without, c.item});
        g_Annc = QStringLiteral("2020");
        answer(*prompts, AnsNo, AnsYes);
        ASSERT_TRUE(ElabQuad(3));
        if (c.keyless) exec(QStringLiteral("UPDATE notaimp SET voce = NULL WHERE anno = 2020"));
        const QMap<int, QString> lastTables = described(titles(3));
        const QMap<int, QString> lastYear = closings(section(3, 2020));
        g_Annc = QStringLiteral("2021");
        answer(*prompts, AnsYes, AnsYes);
        ASSERT_TRUE(ElabQuad(3));
        const QMap<int, QString> tables = described(titles(3));
        const QStringList stored = section(3);
        const QMap<int, QString> carried = openingRows(stored);
        ASSERT_EQ(carried.keys(), tables.keys());

        // The tangible assets in progress, after B I's items, with last year's own figures
        // under another number where B I's items changed.
        const int tangible = tables.key(QStringLiteral("2:") + inProgress),
                  lastTangible = lastTables.key(QStringLiteral("2:") + inProgress);
        ASSERT_TRUE(tangible && lastTangible);
        EXPECT_EQ(tangible != lastTangible, c.item != 0);
        EXPECT_NE(lastYear.value(lastTangible), QStringLiteral("0 0 0 0"));
        if (const int intangible = lastTables.key(QStringLiteral("1:") + inProgress)) {
            EXPECT_NE(lastYear.value(intangible), lastYear.value(lastTangible));
        }
        EXPECT_EQ(carried.value(tangible), lastYear.value(lastTangible));

        QMap<int, QString> expected;
        for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
            const int before = lastTables.key(it.value());
            expected.insert(it.key(), before ? lastYear.value(before) : QStringLiteral("0 0 0 0"));
        }
        EXPECT_EQ(carried, expected);

        // Each table adds up; each sub-title's table is the sum of its items' tables.
        const QMap<int, std::array<qint64, 15>> rowsOf = byRow(stored);
        for (auto it = rowsOf.constBegin(); it != rowsOf.constEnd(); ++it) {
            const auto& v = *it;
            EXPECT_EQ(v[5], v[1] + v[2] - v[3] - v[4]) << "3." << it.key();
            EXPECT_EQ(v[14], v[5] + v[6] + v[7] - v[8] - v[9] + v[10] - v[11] + v[12] + v[13])
                << "3." << it.key();
        }
        for (const QString& whole : {QStringLiteral("1:") + kIntangible, QStringLiteral("2:") + kTangible}) {
            // B I 1's assets stay in the register the year its balance has no rows.
            if (whole.startsWith(QLatin1Char('1')) && c.item == 1) continue;
            const int p = tables.key(whole);
            ASSERT_TRUE(p) << whole.toStdString();
            std::array<qint64, 15> sum{};
            for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
                if (it.key() != p && it.value().at(0) == whole.at(0))
                    for (size_t i = 1; i < sum.size(); ++i)
                        sum[i] += rowsOf.value(it.key())[i];
            const std::array<qint64, 15> total = rowsOf.value(p);
            EXPECT_EQ(QList<qint64>(total.begin() + 1, total.end()),
                      QList<qint64>(sum.begin() + 1, sum.end()))
                << "3." << p << " " << whole.toStdString();
        }
    }
}

// The fixed-asset tables of section `quadro` in the order of their numbers, each as the item it
// describes ("2.5": B II 5; "2.0": B II as a whole), and, by the same, its rows 1 to `last`
// (imp1). The numbers run from 1 without a gap.
struct ItemTables {
    QStringList items;
    QMap<QString, QList<qint64>> rows;
};
ItemTables itemTables(int quadro, int last) {
    ItemTables out;
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT prospetto, voce, riga, imp1 FROM notaimp WHERE anno = ? AND quadro = ? "
                       "ORDER BY prospetto, riga"),
        {g_Annc.toInt(), quadro});
    int prospetto = 0;
    for (; !rs.eof(); rs.moveNext()) {
        const QStringList key = rs.value(1).toString().split(QLatin1Char(' '));
        const QString item = key.size() == 5 ? key[2] + QLatin1Char('.') + key[3]
                                             : QStringLiteral("?") + rs.value(1).toString();
        if (rs.value(0).toInt() != prospetto) {
            EXPECT_EQ(rs.value(0).toInt(), ++prospetto) << "the numbers run from 1 without a gap";
            prospetto = rs.value(0).toInt();
            out.items << item;
            out.rows[item] = QList<qint64>(last + 1, 0);
        }
        EXPECT_EQ(item, out.items.last()) << quadro << "." << prospetto << " describes one item";
        const int riga = rs.value(2).toInt();
        const Value imp1 = rs.value(3);
        if (riga >= 1 && riga <= last)
            out.rows[item][riga] += imp1.userType() == qMetaTypeId<Currency>()
                                        ? imp1.value<Currency>().toUnits(Rounding::HalfEven)
                                        : qRound64(imp1.toDouble());
    }
    return out;
}

// Every item of a sub-title of Attivo B that has balance rows in the year has its table, in
// section 3 (B I, B II) or 4 (B III), in item order after the sub-title's own, whatever item
// numbers are missing before it; so each sub-title's table is the sum of its items' tables,
// row by row, computed from the register and from last year's tables alike (where last year
// had them: the sample's notes of 2003 and 2024 as the program computes them, the generated
// company's first year computed before its second). The sample's year 2004 has B I 1 and 4,
// 2025 B I 4 alone; the generated company (2500 accounts) leaves B I 1 and B II 2 out of its
// first year, B III 2 and B I 6 out of its second (and so of both), and its register places
// no asset there: in 2025 "altri titoli" and "azioni proprie" follow the gap of B III 2.
TEST_P(SampleRoundingTest, EveryItemWithBalanceRowsHasItsTableWhateverGapComesBeforeIt) {
    struct Case {
        const char* year;
        QStringList q3, q4; // the items of the tables, as itemTables() gives them
    };
    const Case sample2004{"2004", {"1.0", "1.1", "1.4", "2.0", "2.1", "2.2", "2.3", "2.4"}, {"3.0", "3.1"}},
        sample2025{"2025", {"1.0", "1.4", "2.0", "2.1", "2.2", "2.3", "2.4"}, {"3.0", "3.1", "3.2"}},
        generated2024{"2024",
                      {"1.0", "1.2", "1.3", "1.4", "1.5", "1.7", "2.0", "2.1", "2.3", "2.4", "2.5"},
                      {"3.0", "3.1", "3.3", "3.4"}}, // B III 2 has its own row alone, without amounts
        generated2025{
            "2025",
            {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.7", "2.0", "2.1", "2.2", "2.3", "2.4", "2.5"},
            {"3.0", "3.1", "3.3", "3.4"}};
    auto check = [&](const Case& c, MsgAnswer precedenti) {
        SCOPED_TRACE(std::string(c.year) + " precedenti " + name(precedenti));
        g_Annc = QString::fromLatin1(c.year);
        answer(*prompts, precedenti, AnsYes);
        ASSERT_TRUE(ElabQuad(3));
        ASSERT_TRUE(ElabQuad(4));
        for (const auto& [quadro, last, items] : {std::tuple{3, 14, c.q3}, std::tuple{4, 8, c.q4}}) {
            const ItemTables t = itemTables(quadro, last);
            EXPECT_EQ(t.items, items) << quadro;
            for (const QString& whole : t.items) {
                if (!whole.endsWith(QLatin1String(".0"))) continue;
                QList<qint64> sum(last + 1, 0);
                for (const QString& item : t.items)
                    if (item != whole &&
                        item.section(QLatin1Char('.'), 0, 0) == whole.section(QLatin1Char('.'), 0, 0))
                        for (int i = 1; i <= last; ++i)
                            sum[i] += t.rows[item][i];
                EXPECT_EQ(t.rows[whole], sum)
                    << quadro << ": the table of " << whole.toStdString() << " against its items' tables";
            }
        }
    };
    for (const Case& c : {sample2004, sample2025}) {
        FER_SAMPLE_OPENED(reopen({"001", c.year, "O"}));
        for (const MsgAnswer precedenti : {AnsNo, AnsYes})
            check(c, precedenti);
    }
    FER_SAMPLE_OPENED(reopenLarge(
        {QStringLiteral("555"), 2500, 2025, 1, {{2024, 1, 1}, {2024, 2, 2}, {2025, 3, 2}, {2025, 1, 6}}}));
    check(generated2024, AnsNo);
    for (const MsgAnswer precedenti : {AnsNo, AnsYes})
        check(generated2025, precedenti);
    const ItemTables financial = itemTables(4, 8);
    EXPECT_EQ(financial.rows.value(QStringLiteral("3.3")).value(8), 937966) << "altri titoli";
    EXPECT_EQ(financial.rows.value(QStringLiteral("3.4")).value(8), 978526) << "azioni proprie";
}

} // namespace
} // namespace fer::test
