// The chart data and the sample archives: the four CEE charts, the notes list, and the
// consistency of the sample companies' balances in both archive modes.
#include "generator/BatchInsert.h"
#include "generator/Chart.h"
#include "generator/Sample.h"
#include "support/TestDb.h"

#include "types/Currency.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using fer::Currency;
using fer::test::Archives;
using fer::test::Backend;
namespace sample = fer::sample;

namespace {

Currency amount(const fer::Value& v) {
    if (!v.isValid() || v.isNull()) return Currency();
    if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    Currency c;
    if (Currency::parse(v.toString(), c)) return c;
    return Currency::fromDouble(v.toDouble()); // an SQLite REAL: exact to the cent here
}

// Amounts compared to the cent: SQLite keeps decimals in floating point.
#define EXPECT_AMOUNT_EQ(a, b, what) EXPECT_LE(std::llabs(((a) - (b)).ticks()), 50) << (what) << ": " \
    << (a).toSqlString().toStdString() << " != " << (b).toSqlString().toStdString()

struct Variant {
    int anno;
    const char* abbreviato;
    int items;
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.anno << v.abbreviato; }

class ChartVariant : public ::testing::TestWithParam<Variant> {};

// Every level has its row, the labels the balance and the notes read are filled, and the items
// the balance and the notes rely on are in each variant.
TEST_P(ChartVariant, IsComplete) {
    const Variant v = GetParam();
    const auto items = sample::chartVariant(v.anno, QString::fromLatin1(v.abbreviato));
    EXPECT_EQ(items.size(), v.items);
    QSet<QString> keys, labels;
    for (const sample::ChartItem* it : items) {
        EXPECT_FALSE(keys.contains(it->key())) << "voce doppia " << it->key().toStdString();
        keys.insert(it->key());
        const QString label = QStringLiteral("%1|%2|%3|%4|%5").arg(it->sezione).arg(it->titolo).arg(it->sottoTitolo)
                                  .arg(it->progLabel).arg(it->subProgressivo);
        EXPECT_FALSE(labels.contains(label)) << "etichetta doppia " << it->key().toStdString();
        labels.insert(label);
        EXPECT_EQ(it->progressivo == 0, it->progLabel.isEmpty()) << it->key().toStdString();
        EXPECT_FALSE(it->descrizione.isEmpty());
        EXPECT_TRUE(it->subTotale == QLatin1String("S") || it->subTotale == QLatin1String("N"));
        // the parent level of every row is in the chart
        sample::ChartItem parent = *it;
        if (it->subProgressivo) parent.subProgressivo = 0;
        else if (it->progressivo) parent.progressivo = 0;
        else if (it->sottoTitolo) parent.sottoTitolo = 0;
        if (parent.key() != it->key()) {
            EXPECT_TRUE(keys.contains(parent.key())) << it->key().toStdString();
        }
    }
    const QString abbr = QString::fromLatin1(v.abbreviato);
    const QStringList needed{QStringLiteral("A A"), QStringLiteral("A B I"), QStringLiteral("A B III"), QStringLiteral("A C II"),
                             QStringLiteral("A C IV"), QStringLiteral("A D"), QStringLiteral("P A I"), QStringLiteral("P A IX 90"),
                             QStringLiteral("P B"), QStringLiteral("P D"), QStringLiteral("P E"), QStringLiteral("E A 1"),
                             QStringLiteral("E B 6"), QStringLiteral("E C 17"), QStringLiteral("E D 19"), QStringLiteral("E E 21"),
                             QStringLiteral("E E 22")};
    for (const QString& code : needed) EXPECT_NO_THROW(sample::findItem(v.anno, abbr, code)) << code.toStdString();
    if (v.anno == 9999) {
        EXPECT_EQ(sample::findItem(9999, abbr, QStringLiteral("E E 22 c")).descrizione, QStringLiteral("imposte anticipate"));
        EXPECT_EQ(sample::findItem(9999, abbr, QStringLiteral("E E 23")).descrizione, QStringLiteral("utile (perdite) dell'esercizio"));
        EXPECT_EQ(sample::findItem(9999, abbr, QStringLiteral("E C 17-bis")).progressivo, 18);
    } else {
        EXPECT_EQ(sample::findItem(2003, abbr, QStringLiteral("E E 26")).descrizione, QStringLiteral("utile (perdite) dell'esercizio"));
        EXPECT_THROW(sample::findItem(2003, abbr, QStringLiteral("E C 17-bis")), fer::AppError);
    }
}

INSTANTIATE_TEST_SUITE_P(Varianti, ChartVariant,
                         ::testing::Values(Variant{2003, "O", 143}, Variant{2003, "A", 74}, Variant{9999, "O", 147},
                                           Variant{9999, "A", 75}),
                         [](const auto& info) {
                             return std::to_string(info.param.anno) + info.param.abbreviato;
                         });

TEST(ChartData, ReformChangesAndNotesTitles) {
    // Post-reform receivables 4-bis and 4-ter, and the numbering of "verso altri".
    EXPECT_EQ(sample::findItem(9999, QStringLiteral("O"), QStringLiteral("A C II 4-bis")).descrizione, QStringLiteral("crediti tributari"));
    EXPECT_EQ(sample::findItem(9999, QStringLiteral("O"), QStringLiteral("A C II 5")).progressivo, 7);
    EXPECT_EQ(sample::findItem(2003, QStringLiteral("O"), QStringLiteral("A C II 5")).progressivo, 5);
    EXPECT_EQ(sample::findItem(2003, QStringLiteral("O"), QStringLiteral("P A V")).descrizione,
              QStringLiteral("Riserva per azioni proprie in portafoglio"));
    EXPECT_EQ(sample::findItem(9999, QStringLiteral("O"), QStringLiteral("P A V")).descrizione, QStringLiteral("Riserve statutarie"));

    QMap<int, QString> sections;
    for (const sample::NotesTitle& t : sample::notesTitles())
        if (t.prospetto == 0 && t.riga == 0) sections.insert(t.quadro, t.descrizione);
    EXPECT_EQ(sections.size(), 19);
    EXPECT_FALSE(sections.contains(18)); // the section without a title
    EXPECT_EQ(sections.value(6), QStringLiteral("CREDITI DELL'ATTIVO CIRCOLANTE"));
}

// NOTA.CFG of the program folder: twenty records of four items, statuses as the default
// notes state record.
TEST(NotaCfg, TwentyRecordsWithDefaultStatuses) {
    QFile f(QDir(qEnvironmentVariable("FERLANO_HOME")).filePath(QStringLiteral("NOTA.CFG")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << f.fileName().toStdString();
    QList<QStringList> records;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList items;
        QString cur;
        bool quoted = false;
        for (const QChar ch : line) {
            if (ch == QLatin1Char('"')) quoted = !quoted;
            else if (ch == QLatin1Char(',') && !quoted) { items << cur; cur.clear(); }
            else cur += ch;
        }
        items << cur;
        records << items;
    }
    ASSERT_EQ(records.size(), 20);
    const QString defaults = QStringLiteral("-SSSSSSSSSSS-SSS--S-SSSSSSSSSSSSSSSSSSSS");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(records[i].size(), 4) << "record " << i + 1;
        EXPECT_FALSE(records[i][0].isEmpty());
        EXPECT_FALSE(records[i][1].isEmpty());
        EXPECT_EQ(records[i][2], defaults[i] == QLatin1Char('-') ? QStringLiteral("--") : QStringLiteral("SI")) << "record " << i + 1;
        EXPECT_EQ(records[i][3], QStringLiteral("SI")) << "record " << i + 1;
    }
}

struct Case {
    Backend backend;
    const char* company; // a sample company, or "900" for a large one
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.backend == Backend::SQLite ? "SQLite " : "PostgreSQL ") << c.company;
}

class SampleArchives : public ::testing::TestWithParam<Case> {};

// The company's balance holds together: every item equals its accounts, Attivo equals
// Passivo, the result of the year equals the income statement; the period totals add
// up; the reclassification archive's shares add up to their accounts; every year has its
// notes-state record.
TEST_P(SampleArchives, BalancesHoldTogether) {
    const Case c = GetParam();
    const QString code = QString::fromLatin1(c.company);
    Archives a(c.backend, code);
    if (!a.ready()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << a.skipReason().toStdString();
        GTEST_SKIP() << a.skipReason().toStdString();
    }
    if (code == QLatin1String("900")) {
        sample::LargeCompany large;
        large.code = code;
        large.accounts = 400;
        sample::writeChart(a.comune());
        sample::writeLargeCommon(a.comune(), large);
        sample::writeLargeCompany(a.ditta(), large);
    } else {
        sample::writeCommon(a.comune());
        sample::writeCompany(a.ditta(), code);
    }

    auto rs = a.comune().openRecordset(QStringLiteral("SELECT anno, abbreviato, COUNT(*), COUNT(prog_label) FROM pdccee GROUP BY anno, abbreviato"));
    EXPECT_EQ(rs.recordCount(), 4);
    for (; !rs.eof(); rs.moveNext()) EXPECT_EQ(rs.value(2).toInt(), rs.value(3).toInt()) << "prog_label NULL";

    // bilcee against tempcee, item by item (rows the user removed do not count).
    QMap<QString, Currency> items, accounts;
    auto key = [](const fer::db::Recordset& r, const char* col) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(r.value(QStringLiteral("anno")).toInt()).arg(r.value(QStringLiteral("sezione")).toInt())
            .arg(r.value(QStringLiteral("titolo")).toString()).arg(r.value(QStringLiteral("sotto_titolo")).toInt())
            .arg(r.value(QStringLiteral("progressivo")).toInt()).arg(r.value(QStringLiteral("sub_progressivo")).toInt())
            .arg(QLatin1String(col));
    };
    QMap<int, Currency> attivo, passivo, income, result;
    rs = a.ditta().openRecordset(QStringLiteral("SELECT * FROM bilcee"));
    ASSERT_GT(rs.recordCount(), 0);
    for (; !rs.eof(); rs.moveNext()) {
        const int y = rs.value(QStringLiteral("anno")).toInt();
        const int s = rs.value(QStringLiteral("sezione")).toInt();
        const Currency i1 = amount(rs.value(QStringLiteral("importo1"))), i2 = amount(rs.value(QStringLiteral("importo2")));
        const Currency i3 = amount(rs.value(QStringLiteral("importo3"))), i4 = amount(rs.value(QStringLiteral("importo4")));
        items[key(rs, "1")] += i1;
        items[key(rs, "2")] += i2;
        items[key(rs, "3")] += i3;
        items[key(rs, "4")] += i4;
        (s == 1 ? attivo : s == 2 ? passivo : income)[y] += i1 + i2;
        (s == 1 ? attivo : s == 2 ? passivo : income)[-y] += i3 + i4; // previous year under -y
        if (s == 2 && rs.value(QStringLiteral("titolo")).toString() == QLatin1String("A") && rs.value(QStringLiteral("sotto_titolo")).toInt() == 9) {
            result[y] += i1;
            result[-y] += i3;
        }
    }
    rs = a.ditta().openRecordset(QStringLiteral("SELECT * FROM tempcee WHERE f_cee IS NULL OR f_cee <> 2"));
    for (; !rs.eof(); rs.moveNext()) {
        accounts[key(rs, "1")] += amount(rs.value(QStringLiteral("entro_att")));
        accounts[key(rs, "2")] += amount(rs.value(QStringLiteral("oltre_att")));
        accounts[key(rs, "3")] += amount(rs.value(QStringLiteral("entro_pre")));
        accounts[key(rs, "4")] += amount(rs.value(QStringLiteral("oltre_pre")));
    }
    for (auto it = items.constBegin(); it != items.constEnd(); ++it)
        EXPECT_AMOUNT_EQ(it.value(), accounts.value(it.key()), it.key().toStdString());
    for (auto it = attivo.constBegin(); it != attivo.constEnd(); ++it) {
        EXPECT_AMOUNT_EQ(it.value(), passivo.value(it.key()), "Attivo e Passivo " + std::to_string(it.key()));
        EXPECT_AMOUNT_EQ(income.value(it.key()), result.value(it.key()), "risultato " + std::to_string(it.key()));
    }

    // Period totals: the books balance in every year.
    QMap<int, Currency> books;
    rs = a.ditta().openRecordset(QStringLiteral("SELECT * FROM pdctot"));
    ASSERT_GT(rs.recordCount(), 0);
    for (; !rs.eof(); rs.moveNext())
        for (int p = 0; p <= 12; ++p)
            books[rs.value(QStringLiteral("anno")).toInt()] += amount(rs.value(QStringLiteral("d%1").arg(p, 2, 10, QLatin1Char('0'))))
                - amount(rs.value(QStringLiteral("a%1").arg(p, 2, 10, QLatin1Char('0'))));
    for (auto it = books.constBegin(); it != books.constEnd(); ++it) EXPECT_AMOUNT_EQ(it.value(), Currency(), "pdctot " + std::to_string(it.key()));

    // Reclassification archive: each account's shares add up to its totals, exactly.
    rs = a.ditta().openRecordset(QStringLiteral("SELECT * FROM tempcee2 WHERE numero = '1' AND conto IS NOT NULL ORDER BY anno, conto"));
    QMap<QString, std::array<Currency, 6>> rest;
    for (; !rs.eof(); rs.moveNext()) {
        auto& r = rest[rs.value(QStringLiteral("anno")).toString() + rs.value(QStringLiteral("conto")).toString()];
        auto v = [&](const char* n) { return amount(rs.value(QString::fromLatin1(n))); };
        if (r[5].isZero() && r[0].isZero() && r[1].isZero() && r[2].isZero() && r[3].isZero() && r[4].isZero())
            r = {v("saldoi_bck"), v("progdare_bck"), v("progavere_bck"), v("saldoi_bck") + v("progdare_bck") - v("progavere_bck"),
                 v("saldo_finale_pre"), Currency::fromTicks(1)};
        r[0] -= v("saldoi_att");
        r[1] -= v("progdare_att");
        r[2] -= v("progavere_att");
        r[3] -= v("imp1_att") + v("imp2_att") + v("imp3_att");
        r[4] -= v("imp1_pre") + v("imp2_pre");
    }
    EXPECT_EQ(rest.isEmpty(), code != QLatin1String("002"));
    for (auto it = rest.constBegin(); it != rest.constEnd(); ++it)
        for (int i = 0; i < 5; ++i) EXPECT_AMOUNT_EQ(it.value()[i], Currency(), "tempcee2 " + it.key().toStdString());

    // Every year of the working companies has its notes-state record with its source and its
    // form: 001 ordinary from the balance; 002 abridged, 2004 compact from the reclassification.
    if (code == QLatin1String("900")) return;
    QStringList got;
    rs = a.ditta().openRecordset(QStringLiteral(
        "SELECT p.anno, n.des_riga FROM parditta p LEFT JOIN notades n ON n.anno = p.anno AND n.quadro = 0 AND n.riga = 1 "
        "ORDER BY p.anno"));
    for (; !rs.eof(); rs.moveNext())
        got << rs.value(0).toString() + QLatin1Char(' ') + rs.value(1).toString().mid(59, 2);
    EXPECT_EQ(got, code == QLatin1String("001")
                       ? (QStringList{"2002 XO", "2003 XO", "2004 XO", "2024 XO", "2025 XO"})
                       : (QStringList{"2001 XA", "2002 XA", "2003 XA", "2004 WC"}));

    // The books agree with the notes on the provisions: in every year after the company's
    // first, what the income statement sets aside (B 12, and from 2004 the deferred taxes of
    // E 22 b) is the accrual of the funds' table 10.1 the sample keeps, and the funds (Passivo
    // B) change by its accrual less its uses.
    QMap<int, Currency> charged, change, accrual, used;
    rs = a.ditta().openRecordset(QStringLiteral(
        "SELECT anno, sezione, titolo, progressivo, sub_progressivo, importo1, importo2, importo3, importo4 FROM bilcee "
        "WHERE (sezione = 2 AND titolo = 'B') OR (sezione = 3 AND titolo = 'B' AND progressivo = 12) OR "
        "(sezione = 3 AND titolo = 'E' AND progressivo = 22 AND sub_progressivo = 2 AND anno > 2003)"));
    for (; !rs.eof(); rs.moveNext()) {
        const int y = rs.value(0).toInt();
        if (rs.value(1).toInt() == 2)
            change[y] += amount(rs.value(5)) + amount(rs.value(6)) - amount(rs.value(7)) - amount(rs.value(8));
        else
            charged[y] -= amount(rs.value(5)); // costs are negative in the balance
    }
    rs = a.ditta().openRecordset(
        QStringLiteral("SELECT anno, riga, imp1 FROM notaimp WHERE quadro = 10 AND prospetto = 1 AND riga IN (2, 3)"));
    for (; !rs.eof(); rs.moveNext())
        (rs.value(1).toInt() == 2 ? accrual : used)[rs.value(0).toInt()] += amount(rs.value(2));
    rs = a.ditta().openRecordset(QStringLiteral("SELECT MIN(anno), MAX(anno) FROM bilcee"));
    for (int y = rs.value(0).toInt() + 1; y <= rs.value(1).toInt(); ++y) {
        EXPECT_AMOUNT_EQ(accrual.value(y), charged.value(y), "10.1 accantonamenti " + std::to_string(y));
        EXPECT_AMOUNT_EQ(change.value(y), accrual.value(y) - used.value(y), "Passivo B " + std::to_string(y));
    }
}

INSTANTIATE_TEST_SUITE_P(Archivi, SampleArchives,
                         ::testing::Values(Case{Backend::SQLite, "001"}, Case{Backend::SQLite, "002"}, Case{Backend::SQLite, "900"},
                                           Case{Backend::PostgreSQL, "001"}, Case{Backend::PostgreSQL, "002"}),
                         [](const auto& info) {
                             return fer::test::backendName({info.param.backend, info.index}) + "_" + info.param.company;
                         });

// Every text of the sample fits its column: one that does not is refused, on either engine,
// not cut (a cut name would show in the documents as the sample never said it).
TEST(SampleTexts, ATextLongerThanItsColumnIsRefused) {
    for (const Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
        Archives a(backend);
        if (!a.ready()) {
            if (qEnvironmentVariableIsSet("CI")) FAIL() << a.skipReason().toStdString();
            continue;
        }
        sample::BatchInsert fits(a.comune(), QStringLiteral("camera"), {QStringLiteral("cciaa"), QStringLiteral("ente")});
        fits.add({QStringLiteral("MI"), QString(60, QLatin1Char('x'))});
        fits.flush();
        EXPECT_EQ(a.comune().openRecordset(QStringLiteral("SELECT ente FROM camera")).value(0).toString().size(), 60);
        sample::BatchInsert longer(a.comune(), QStringLiteral("camera"), {QStringLiteral("cciaa"), QStringLiteral("ente")});
        try {
            longer.add({QStringLiteral("BO"), QStringLiteral("Camera di Commercio Industria Artigianato e Agricoltura di Bologna")});
            ADD_FAILURE() << "testo accettato";
        } catch (const fer::AppError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("della colonna ente supera i 60 caratteri")))
                << e.description().toStdString();
        }
        EXPECT_EQ(a.comune().openRecordset(QStringLiteral("SELECT COUNT(*) FROM camera")).value(0).toInt(), 1);
    }
}

// Server mode: the schemas of the common database and of every sample company, made
// again over whatever the database held.
TEST(SampleArchivesServer, SchemasForEveryCompany) {
    Archives a(Backend::PostgreSQL);
    if (!a.ready()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << a.skipReason().toStdString();
        GTEST_SKIP() << a.skipReason().toStdString();
    }
    fer::db::ConnectionParams server = a.commonParams();
    a.comunePtr().reset();
    a.dittaPtr().reset();
    sample::writeServerArchives(server, sample::Existing::Replace);
    server.searchPath = QStringLiteral("ditt002, comune");
    auto c = fer::db::Connection::open(server);
    auto rs = c->openRecordset(QStringLiteral("SELECT codval FROM parditta WHERE anno = 2001"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("LIRE"));
    EXPECT_EQ(c->openRecordset(QStringLiteral("SELECT * FROM anaditta")).recordCount(), 5);
    EXPECT_TRUE(c->tableExists(QStringLiteral("tempcee2")));
    // Every table written has the planner's statistics (a table never analysed counts -1 rows).
    auto never = c->openRecordset(
        QStringLiteral("SELECT n.nspname || '.' || t.relname FROM pg_class t JOIN pg_namespace n ON n.oid = "
                       "t.relnamespace WHERE t.relkind = 'r' AND t.reltuples < 0 AND (n.nspname = 'comune' OR "
                       "n.nspname LIKE 'ditt%') ORDER BY 1"));
    QStringList notAnalysed;
    for (; !never.eof(); never.moveNext()) notAnalysed << never.value(0).toString();
    EXPECT_TRUE(notAnalysed.isEmpty()) << notAnalysed.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(c->openRecordset(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = 'ditt002.tempcee'::regclass"))
                  .value(0)
                  .toDouble(),
              0);
}

// The local archives as the build lays them out: the company file reads the common
// chart through its attached comune.db.
TEST(SampleArchivesLocal, CompanyFileReadsTheCommonChart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sample::writeLocalArchives(dir.path());
    for (const QString& name : {QStringLiteral("ANADIT"), QStringLiteral("comune.db"), QStringLiteral("ditt001.db"), QStringLiteral("ditt005.db")})
        EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(name))) << name.toStdString();
    fer::db::ConnectionParams p;
    p.sqliteFile = QDir(dir.path()).filePath(QStringLiteral("ditt001.db"));
    p.attach = {{QStringLiteral("comune"), QDir(dir.path()).filePath(QStringLiteral("comune.db"))}};
    auto c = fer::db::Connection::open(p);
    auto rs = c->openRecordset(QStringLiteral(
        "SELECT b.importo1, p.descrizione FROM bilcee b JOIN pdccee p ON p.anno = 9999 AND p.abbreviato = 'O' "
        "AND p.sezione = b.sezione AND p.titolo = b.titolo AND p.sotto_titolo = b.sotto_titolo "
        "AND p.progressivo = b.progressivo AND p.sub_progressivo = b.sub_progressivo "
        "WHERE b.anno = 2025 AND b.sezione = 2 AND b.titolo = 'A' AND b.progressivo = 90"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(amount(rs.value(0)), Currency::fromUnits(340250));
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("utile (perdita) dell'esercizio"));
}

} // namespace
