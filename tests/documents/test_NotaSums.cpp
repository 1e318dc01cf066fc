// Every table document of the notes adds up as it is printed: the sample's years and the
// large company, computed by account and by mastro as a user does, their table documents read
// back by LibreOffice; in each table the rows and the columns add to their totals, the totals
// across, and the totals to the balances printed above them.
#include "DocumentsFixture.h"
#include "support/DocCheck.h"

#include "common/RunTime.h"
#include "generator/Sample.h"
#include "shell/spNota.h"

#include <QRegularExpression>

#include <optional>

namespace fer::test {
namespace {

using Row = QStringList;
using Rows = QList<Row>;

// An amount as the tables print it (whole units grouped by points, or plain, a leading minus);
// nothing for a blank cell, a rate, a date or a text.
std::optional<qint64> amount(const QString& cell) {
    static const QRegularExpression re(QStringLiteral("^-?([0-9]{1,3}(\\.[0-9]{3})*|[0-9]+)$"));
    const QString t = cell.trimmed();
    if (!re.match(t).hasMatch()) return std::nullopt;
    return QString(t).remove(u'.').toLongLong();
}
// The same, a blank cell (a zero some rows leave out) read as 0; nothing for a text.
std::optional<qint64> amountOrBlank(const QString& cell) {
    return cell.trimmed().isEmpty() ? std::optional<qint64>(0) : amount(cell);
}
QString compactText(const QString& s) { return compact(s).toLower().replace(u'`', u'\''); }
bool isTotals(const Row& r) { return !r.isEmpty() && compactText(r[0]) == QLatin1String("totali"); }
QString shown(const Rows& rows) {
    QStringList out;
    for (const Row& r : rows) out << r.join(u'|');
    return out.join(u'\n');
}

// The amounts of a row from cell `from` on; nothing when a cell holds a text.
std::optional<QList<qint64>> amounts(const Row& r, int from, bool blankIsZero = true) {
    QList<qint64> out;
    for (int c = from; c < r.size(); ++c) {
        const std::optional<qint64> a = blankIsZero ? amountOrBlank(r[c]) : amount(r[c]);
        if (!a) return std::nullopt;
        out << *a;
    }
    return out;
}

// The balances line (last year, this year, change) that heads the tables of one balance item:
// the first row ending in three amounts; the change is this year's less last year's.
std::optional<std::pair<qint64, qint64>> balances(const Rows& rows) {
    for (const Row& r : rows) {
        if (r.size() < 3) continue;
        const std::optional<qint64> a = amount(r[r.size() - 3]), b = amount(r[r.size() - 2]), c = amount(r[r.size() - 1]);
        if (!a || !b || !c) continue;
        EXPECT_EQ(*c, *b - *a) << "the change of the balances: " << r.join(u'|').toStdString();
        return std::pair{*a, *b};
    }
    ADD_FAILURE() << "no balances line";
    return std::nullopt;
}

// A table of rows under a heading row and over a totals row: each row adds across by `across`
// (its amounts from cell 1), every column adds down to the totals, the totals add across.
void detailAndTotals(const Rows& rows, qsizetype first, int columns,
                     const std::function<void(const QList<qint64>&, const std::string&)>& across,
                     QList<qint64>* totalsOut = nullptr) {
    QList<qint64> sums(columns, 0);
    bool totalsSeen = false;
    for (qsizetype i = first; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (r.size() != columns + 1) continue;
        const std::optional<QList<qint64>> a = amounts(r, 1);
        if (!a) {
            ADD_FAILURE() << "a row without its amounts: " << r.join(u'|').toStdString();
            continue;
        }
        across(*a, r.join(u'|').toStdString());
        if (isTotals(r)) {
            EXPECT_EQ(*a, sums) << "the totals are the sums of the columns: " << r.join(u'|').toStdString();
            if (totalsOut) *totalsOut = *a;
            totalsSeen = true;
            break;
        }
        for (int c = 0; c < columns; ++c) sums[c] += (*a)[c];
    }
    EXPECT_TRUE(totalsSeen) << "no totals row";
}

// The first row after the one whose cell `cell` reads `text`.
qsizetype after(const Rows& rows, int cell, const QString& text) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].size() > cell && compactText(rows[i][cell]) == compactText(text)) return i + 1;
    ADD_FAILURE() << "no row \"" << text.toStdString() << "\"";
    return rows.size();
}

// A list of movements (label, amount) closing on its last line: each label's sign, the last
// line the sum of the others.
void movements(const Rows& rows, const QList<std::pair<QString, int>>& signs, const QString& closing) {
    qint64 sum = 0;
    std::optional<qint64> closed;
    for (const Row& r : rows) {
        if (r.size() != 2) continue;
        const std::optional<qint64> a = amount(r[1]);
        if (!a) continue;
        if (compactText(r[0]) == compactText(closing)) {
            closed = *a;
            continue;
        }
        bool known = false;
        for (const auto& [label, sign] : signs)
            if (compactText(r[0]) == compactText(label)) {
                sum += sign * *a;
                known = true;
            }
        EXPECT_TRUE(known) << "a line of unknown sign: " << r.join(u'|').toStdString();
    }
    ASSERT_TRUE(closed.has_value()) << "no closing line";
    EXPECT_EQ(*closed, sum) << "the closing line is the sum of the movements";
}

// Fixed rows by their labels (1 for the first): their amounts, 0 for a row not printed.
QList<qint64> fixedRows(const Rows& rows, const QStringList& labels) {
    QList<qint64> v(labels.size() + 1, 0);
    for (const Row& r : rows) {
        if (r.size() < 2) continue;
        const qsizetype k = labels.indexOf(compactText(r[0]));
        const std::optional<qint64> a = amount(r.last());
        if (k >= 0 && a) v[k + 1] = *a;
    }
    return v;
}
QStringList compactAll(const QStringList& l) {
    QStringList out;
    for (const QString& s : l) out << compactText(s);
    return out;
}

// The tables whose sub-tables print side by side over several documents (the equity changes,
// the equity items by use, the leasing contracts): the rows of each document, by table.
using Wide = QMap<QString, QList<Rows>>;

// The rows of the equity tables side by side: every value column of every document, the last
// one the total, which is the sum of the others on each row that holds amounts; in table 14/8
// each closing line ("Alla chiusura ...") is the sum of the lines above it since the one before.
void equityColumns(const QList<Rows>& docs, bool closings) {
    const Rows& first = docs.first();
    for (qsizetype i = 0; i < first.size(); ++i) {
        QList<std::optional<qint64>> values;
        for (const Rows& d : docs) {
            if (i >= d.size()) continue;
            for (qsizetype c = 1; c < d[i].size(); ++c) values << amount(d[i][c]);
        }
        if (values.size() < 2 || !values.last()) continue;
        qint64 sum = 0;
        bool any = false;
        for (qsizetype c = 0; c + 1 < values.size(); ++c)
            if (values[c]) {
                sum += *values[c];
                any = true;
            }
        if (any) {
            EXPECT_EQ(*values.last(), sum) << "the total across: " << first[i].join(u'|').toStdString();
        }
    }
    if (!closings) return;
    for (const Rows& d : docs) {
        const int columns = int(d.isEmpty() ? 0 : d.last().size());
        for (int c = 1; c < columns; ++c) {
            qint64 running = 0;
            bool started = false;
            for (qsizetype i = 0; i < d.size(); ++i) {
                if (c >= d[i].size()) continue;
                const std::optional<qint64> a = amount(d[i][c]);
                if (!a) continue;
                if (compactText(first.value(i).value(0)).startsWith(QStringLiteral("allachiusura"))) {
                    if (started) {
                        EXPECT_EQ(*a, running) << "a closing line, column " << c << ": " << d[i].join(u'|').toStdString();
                    }
                    running = *a;
                } else {
                    running += *a;
                }
                started = true;
            }
        }
    }
}

// The leasing contracts: each contract's balance value (line 11) is its cost (line 1) with
// the adjustments (line 9) less the depreciation fund (line 10), in each year's column (the
// cost of the contract in both); the totals column pair is the sum of the contracts'.
void leasingColumns(const QList<Rows>& docs) {
    QMap<QString, QList<std::pair<qint64, qint64>>> byLine; // line "1)" … "11)": each column pair
    for (const Rows& d : docs)
        for (const Row& r : d) {
            if (r.isEmpty() || !r[0].endsWith(u')')) continue;
            QList<std::pair<qint64, qint64>>& pairs = byLine[r[0]];
            for (qsizetype c = 2; c + 1 < r.size(); c += 2)
                pairs << std::pair{amountOrBlank(r[c]).value_or(0), amountOrBlank(r[c + 1]).value_or(0)};
        }
    const auto cost = byLine.value(QStringLiteral("1)")), adjust = byLine.value(QStringLiteral("9)")),
               fund = byLine.value(QStringLiteral("10)")), value = byLine.value(QStringLiteral("11)"));
    for (qsizetype k = 0; k < value.size() && k < cost.size() && k < adjust.size() && k < fund.size(); ++k) {
        EXPECT_EQ(value[k].first, cost[k].first + adjust[k].first - fund[k].first) << "contract " << k + 1;
        EXPECT_EQ(value[k].second, cost[k].first + adjust[k].second - fund[k].second) << "contract " << k + 1;
    }
    for (auto it = byLine.cbegin(); it != byLine.cend(); ++it) {
        const auto& pairs = it.value();
        if (pairs.size() < 2) continue;
        qint64 a = 0, b = 0;
        for (qsizetype k = 0; k + 1 < pairs.size(); ++k) {
            a += pairs[k].first;
            b += pairs[k].second;
        }
        EXPECT_EQ(pairs.last().first, a) << "the totals of line " << it.key().toStdString();
        EXPECT_EQ(pairs.last().second, b) << "the totals of line " << it.key().toStdString();
    }
}

// The rows of a fixed-asset table of section 3 (1 for the first), 0 for a row not printed.
QList<qint64> fixedAssetRows(const Rows& rows) {
    return fixedRows(rows, compactAll({"Costo Storico", "Rivalutazione esercizi precedenti",
                                       "Ammortamenti esercizi precedenti", "Svalutazione esercizi precedenti",
                                       "VALORE NETTO INIZIO ESERCIZIO", "Acquisizioni dell'esercizio",
                                       "Rivalutazioni dell'esercizio", "Ammortamenti dell'esercizio",
                                       "Svalutazioni dell'esercizio", "Utilizzo fondo per cessioni",
                                       "Cessioni/Dismissioni dell'esercizio", "Altri Incrementi/Decrementi",
                                       "Arrotondamenti +/- euro", "SALDO ESERCIZIO CORRENTE"}));
}

// One table document as LibreOffice reads it, by its section and table.
void expectAddsUp(int quadro, int prospetto, const Rows& rows, Wide& wide) {
    const bool saldi = quadro == 8 || quadro == 14;
    if (quadro == 2) {
        balances(rows);
    } else if (quadro == 3) {
        const QList<qint64> v = fixedAssetRows(rows);
        EXPECT_EQ(v[5], v[1] + v[2] - v[3] - v[4]) << "the net value at the start";
        EXPECT_EQ(v[14], v[5] + v[6] + v[7] - v[8] - v[9] + v[10] - v[11] + v[12] + v[13]) << "the closing value";
    } else if (quadro == 4) {
        const QList<qint64> v =
            fixedRows(rows, compactAll({"SALDO ESERCIZIO PRECEDENTE", "Acquisizioni dell'esercizio",
                                        "Rivalutazioni dell'esercizio", "Svalutazioni dell'esercizio",
                                        "Cessioni/Dismissioni dell'esercizio", "Altri Incrementi/Decrementi",
                                        "Arrotondamenti +/- euro", "SALDO ESERCIZIO CORRENTE"}));
        EXPECT_EQ(v[8], v[1] + v[2] + v[3] - v[4] - v[5] + v[6] + v[7]) << "the closing value";
    } else if (quadro == 5) {
        movements(rows,
                  {{QStringLiteral("Esistenze Iniziali dell'Esercizio"), 1},
                   {QStringLiteral("Acquisti e Costi di Produzione"), 1},
                   {QStringLiteral("Trasferimenti per Produzione"), -1},
                   {QStringLiteral("Costo del Venduto"), -1},
                   {QStringLiteral("Altri Incrementi/Decrementi"), 1},
                   {QStringLiteral("Arrotondamenti +/- Euro"), 1}},
                  QStringLiteral("Rimanenze Finali dell'Esercizio"));
    } else if (quadro == 10 || quadro == 11) {
        movements(rows,
                  {{QStringLiteral("Saldo Esercizio Precedente"), 1},
                   {QStringLiteral("Incremento per accantonamento"), 1},
                   {QStringLiteral("Decremento per utilizzo"), -1},
                   {QStringLiteral("Arrotondamenti +/- Euro"), 1}},
                  QStringLiteral("Saldo dell'Esercizio"));
    } else if (((quadro == 6 || quadro == 12) && prospetto == 1) || quadro == 7) {
        const auto b = balances(rows);
        const qsizetype first = quadro == 7 ? after(rows, 1, QStringLiteral("Saldo Iniziale"))
                                            : after(rows, 1, QStringLiteral("Entro Esercizio Successivo"));
        QList<qint64> totals;
        detailAndTotals(rows, first, 4, [&](const QList<qint64>& a, const std::string& row) {
            EXPECT_EQ(a[3], quadro == 7 ? a[0] + a[1] - a[2] : a[0] + a[1] + a[2]) << "across: " << row;
        }, &totals);
        if (b && totals.size() == 4) {
            EXPECT_EQ(totals[3], b->second) << "the totals at this year's balance";
        }
    } else if (quadro == 6 || quadro == 12) {
        detailAndTotals(rows, 1, 1, [](const QList<qint64>&, const std::string&) {});
    } else if (quadro == 9) {
        const auto b = balances(rows);
        QList<qint64> totals;
        detailAndTotals(rows, after(rows, 0, QStringLiteral("Descrizione")), 1,
                        [](const QList<qint64>&, const std::string&) {}, &totals);
        if (b && totals.size() == 1) {
            EXPECT_EQ(totals[0], b->second) << "the totals at this year's balance";
        }
    } else if ((saldi && prospetto == 1) || (quadro == 15 && prospetto <= 8)) {
        const auto b = balances(rows);
        QList<qint64> totals;
        detailAndTotals(rows, after(rows, 0, QStringLiteral("La composizione della voce è così dettagliata:")) + 1, 3,
                        [](const QList<qint64>& a, const std::string& row) {
                            EXPECT_EQ(a[2], a[1] - a[0]) << "across: " << row;
                        },
                        &totals);
        if (b && totals.size() == 3) {
            EXPECT_EQ(totals[0], b->first) << "the totals at last year's balance";
            EXPECT_EQ(totals[1], b->second) << "the totals at this year's balance";
        }
    } else if (quadro == 14 && (prospetto == 8 || prospetto == 9)) {
        wide[QStringLiteral("14.%1").arg(prospetto)] << rows;
    } else if (quadro == 14) {
        detailAndTotals(rows, 1, 1, [](const QList<qint64>&, const std::string&) {});
    } else if (quadro == 15 && prospetto == 11) {
        const QList<qint64> v = fixedRows(rows, compactAll({"IMPOSTE CORRENTI", "IRES", "IRAP", "Imposte differite",
                                                           "Imposte anticipate", "TOTALE IMPOSTE SUL REDDITO D'ESERCIZIO"}));
        EXPECT_EQ(v[6], v[2] + v[3] + v[4] + v[5]) << "the income taxes";
    } else if (quadro == 16) {
        qint64 sum = 0;
        for (const Row& r : rows) {
            if (r.size() != 2) continue;
            const std::optional<qint64> a = amount(r[1]);
            if (!a) continue;
            if (isTotals(r)) {
                EXPECT_EQ(*a, sum) << "the loans' totals";
                sum = 0;
            } else {
                sum += *a;
            }
        }
    } else if (quadro == 19) {
        wide[QStringLiteral("19.%1").arg(prospetto)] << rows;
    }
}

class NotaSumsTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    // The year's notes made as a user makes them (by account or by mastro) and every table
    // document read back through LibreOffice.
    // For each of `groups` (1 the intangible, 2 the tangible fixed assets: the tables of section
    // 3 before that of the tangible ones' sub-title, and from it on), the sub-title's table is
    // the sum of its items' tables, row by row as printed.
    // The rows of the documents of sections 3 and 4 go to `fixedAssetDocs`, by file, when given.
    void expectTablesAddUp(const char* company, const char* year, bool byAccount,
                           const QList<int>& groups = {}, QMap<QString, Rows>* fixedAssetDocs = nullptr) {
        SCOPED_TRACE(std::string(company) + "/" + year + (byAccount ? " by account" : " by mastro"));
        ASSERT_TRUE(openYear(QString::fromLatin1(company), QString::fromLatin1(year)));
        makeNotes(byAccount);
        prompts.onAsk = nullptr;
        const QDir folder(g_PthEser);
        QStringList files;
        for (const QString& f : folder.entryList({QStringLiteral("pros*.docx")}, QDir::Files, QDir::Name))
            files << folder.filePath(f);
        ASSERT_GE(files.size(), 8);
        const QMap<QString, QList<Rows>> read = officeTables(files);
        Wide wide;
        QMap<int, QList<qint64>> fixedAssets; // section 3, by table
        for (const QString& f : files) {
            const QString name = QFileInfo(f).fileName();
            int quadro = name.mid(4, 2).toInt();
            const int prospetto = name.mid(6, 2).toInt();
            // Up to 2003 the documents of sections 14 and 15 bear the numbers 13 and 14.
            if (g_Annc.toInt() <= 2003 && (quadro == 13 || quadro == 14)) ++quadro;
            Rows rows;
            for (const Rows& t : read.value(f)) rows << t;
            SCOPED_TRACE(name.toStdString() + "\n" + shown(rows).toStdString());
            expectAddsUp(quadro, prospetto, rows, wide);
            if (quadro == 3) fixedAssets.insert(prospetto, fixedAssetRows(rows));
            if (fixedAssetDocs && (quadro == 3 || quadro == 4)) fixedAssetDocs->insert(name, rows);
        }
        if (!groups.isEmpty()) expectGroupsAddUp(fixedAssets, groups);
        for (auto it = wide.cbegin(); it != wide.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            if (it.key().startsWith(QLatin1String("19."))) leasingColumns(it.value());
            else equityColumns(it.value(), it.key() == QLatin1String("14.8"));
        }
    }
    void expectGroupsAddUp(const QMap<int, QList<qint64>>& printed, const QList<int>& groups) {
        db::Recordset rs = g_cnDitt->openRecordset(
            QStringLiteral(
                "SELECT DISTINCT prospetto, des_prospetto FROM notaimp WHERE anno = ? AND quadro = 3 "
                "ORDER BY prospetto"),
            {g_Annc.toInt()});
        QMap<int, int> group; // by table
        int whole[3] = {0, 0, 0};
        for (int g = 1; !rs.eof(); rs.moveNext()) {
            const int p = rs.value(0).toInt();
            const QString title = rs.value(1).toString().trimmed();
            if (title == QLatin1String("Immobilizzazioni materiali")) g = 2;
            if (title == QLatin1String("Immobilizzazioni immateriali") ||
                title == QLatin1String("Immobilizzazioni materiali"))
                whole[g] = p;
            group.insert(p, g);
        }
        ASSERT_EQ(QSet<int>(printed.keyBegin(), printed.keyEnd()),
                  QSet<int>(group.keyBegin(), group.keyEnd()));
        for (const int g : groups) {
            ASSERT_TRUE(whole[g]) << "no table of the sub-title of group " << g;
            QList<qint64> sum(15, 0);
            for (auto it = group.cbegin(); it != group.cend(); ++it)
                if (it.value() == g && it.key() != whole[g])
                    for (int i = 1; i < 15; ++i)
                        sum[i] += printed.value(it.key()).value(i);
            EXPECT_EQ(printed.value(whole[g]), sum) << "table 3." << whole[g] << " against its items' tables";
        }
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, NotaSumsTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(NotaSumsTest, EverySampleTableAddsAcrossAndDown) {
    FER_USE_SAMPLE(GetParam());
    expectTablesAddUp("001", "2003", true);
    expectTablesAddUp("001", "2004", true);
    expectTablesAddUp("001", "2024", false);
    expectTablesAddUp("001", "2025", true);
    expectTablesAddUp("002", "2003", true);
}

TEST_P(NotaSumsTest, EveryTableOfTheLargeCompanyAddsAcrossAndDown) {
    FER_USE_SAMPLE(GetParam());
    sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    expectTablesAddUp("900", "2025", true);
    expectTablesAddUp("900", "2025", false);
}

// The generator's company 444 with B I 1 without balance rows in one of its two years: B I's
// other items keep their tables that year, and the tables of the tangible fixed assets bear
// other numbers in the other year (in 2022 one number back, or one on). Both years' notes
// made as a user makes them, last year's figures read: every table of 2022 adds up, and the
// tangible assets' table is the sum of its items' tables, row by row as printed.
TEST_P(NotaSumsTest, FixedAssetTablesAddUpWhenTheirNumbersMove) {
    for (const int without : {2022, 2021}) {
        SCOPED_TRACE(without);
        TearDown();
        SetUp();
        FER_USE_SAMPLE(GetParam());
        sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{QStringLiteral("444"), 1200, 2022});
        ASSERT_TRUE(openYear(QStringLiteral("444"), QStringLiteral("2021")));
        for (const char* table : {"bilcee", "tempcee"})
            g_cnDitt->execute(
                QStringLiteral("DELETE FROM %1 WHERE anno = ? AND sezione = 1 AND titolo = 'B' AND "
                               "sotto_titolo = 1 AND progressivo = 1")
                    .arg(QLatin1String(table)),
                {without});
        makeNotes(true);
        expectTablesAddUp("444", "2022", true, {2});
    }
}

// The fixed-asset tables of the items after a gap in the item numbers reach their documents
// and the notes: the sample's 2025 (B I 4 alone) and the generator's company 555 (2500
// accounts), which leaves B I 1 and B II 2 out of its first year, B III 2 and B I 6 out of its
// second, each year's notes made as a user makes them. In sections 3 and 4 every stored table
// has its document, read back by LibreOffice, and each sub-title's table is the sum of its
// items' tables as printed; the notes document (read back by LibreOffice) holds every one of
// those documents, in the order of their numbers.
TEST_P(NotaSumsTest, FixedAssetTablesAfterAGapReachTheirDocumentsAndTheNotes) {
    struct Case {
        const char* company;
        const char* year;
        int tables[2]; // of sections 3 and 4
    };
    const Case cases[] = {{"001", "2025", {7, 3}}, {"555", "2024", {11, 4}}, {"555", "2025", {13, 4}}};
    FER_USE_SAMPLE(GetParam());
    sample::addLargeToLocalArchives(
        g_PthLoca,
        sample::LargeCompany{
            QStringLiteral("555"), 2500, 2025, 1, {{2024, 1, 1}, {2024, 2, 2}, {2025, 3, 2}, {2025, 1, 6}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.company) + "/" + c.year);
        QMap<QString, Rows> docs;
        expectTablesAddUp(c.company, c.year, true, {}, &docs);
        if (HasFatalFailure()) return;
        // The tables as stored: each one's document, and the item it describes.
        QStringList names;
        for (const int quadro : {3, 4}) {
            db::Recordset rs = g_cnDitt->openRecordset(
                QStringLiteral(
                    "SELECT DISTINCT prospetto, voce FROM notaimp WHERE anno = ? AND quadro = ? AND "
                    "riga <> 151 ORDER BY prospetto"),
                {g_Annc.toInt(), quadro});
            QMap<QString, QList<qint64>> byItem; // "2 5" (B II 5), "2 0" (B II as a whole): the rows printed
            for (; !rs.eof(); rs.moveNext()) {
                const QString name = TableDocumentName(quadro, rs.value(0).toInt(), 0);
                names << name;
                const QStringList key = rs.value(1).toString().split(u' ');
                ASSERT_EQ(key.size(), 5) << name.toStdString();
                ASSERT_TRUE(docs.contains(name)) << "no document of " << name.toStdString();
                byItem.insert(
                    key[2] + QLatin1Char(' ') + key[3],
                    quadro == 3
                        ? fixedAssetRows(docs[name])
                        : fixedRows(docs[name],
                                    compactAll({"SALDO ESERCIZIO PRECEDENTE", "Acquisizioni dell'esercizio",
                                                "Rivalutazioni dell'esercizio", "Svalutazioni dell'esercizio",
                                                "Cessioni/Dismissioni dell'esercizio",
                                                "Altri Incrementi/Decrementi", "Arrotondamenti +/- euro",
                                                "SALDO ESERCIZIO CORRENTE"})));
            }
            EXPECT_EQ(names.size(), c.tables[0] + (quadro == 4 ? c.tables[1] : 0)) << quadro;
            for (auto whole = byItem.cbegin(); whole != byItem.cend(); ++whole) {
                if (!whole.key().endsWith(QLatin1String(" 0"))) continue;
                QList<qint64> sum(whole.value().size(), 0);
                for (auto it = byItem.cbegin(); it != byItem.cend(); ++it)
                    if (it.key() != whole.key() &&
                        it.key().section(u' ', 0, 0) == whole.key().section(u' ', 0, 0))
                        for (qsizetype i = 1; i < sum.size(); ++i)
                            sum[i] += it.value().value(i);
                EXPECT_EQ(whole.value(), sum)
                    << quadro << ": " << whole.key().toStdString() << " against its items";
            }
        }
        EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()), QSet<QString>(docs.keyBegin(), docs.keyEnd()));
        // The notes: each document's rows, one document after the other.
        const QString nota = createDocs(false, true);
        ASSERT_FALSE(nota.isEmpty());
        QStringList printed;
        for (const Rows& t : officeTables({nota}).value(nota))
            for (const Row& r : t)
                printed << r.join(u'|');
        qsizetype at = 0;
        for (const QString& name : names) {
            QStringList own;
            for (const Row& r : docs[name])
                own << r.join(u'|');
            qsizetype found = -1;
            for (qsizetype i = at; found < 0 && i + own.size() <= printed.size(); ++i)
                if (printed.mid(i, own.size()) == own) found = i;
            EXPECT_GE(found, 0) << name.toStdString() << " not in the notes after the tables before it\n"
                                << own.join(u'\n').toStdString();
            if (found >= 0) at = found + own.size();
        }
    }
}

} // namespace
} // namespace fer::test
