// The database layer against real SQLite files and the test run's PostgreSQL server.
#include "platform/db/Connection.h"
#include "platform/db/CommitNotKnown.h"
#include "platform/db/LockWait.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"
#include "support/SqliteDisk.h"
#include "support/Stations.h"
#include "support/TestDb.h"
#include "types/AppError.h"
#include "types/Currency.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sqlite3.h>

using namespace fer;
using namespace fer::db;
using fer::test::Backend;

namespace {

class DbTest : public ::testing::TestWithParam<Backend> {};

Currency money(const char* text) {
    Currency c;
    EXPECT_TRUE(Currency::parse(QString::fromLatin1(text), c)) << text;
    return c;
}

// Inserts desni rows (quadro, 0, riga) on the common connection.
void addTitles(Connection& c, std::initializer_list<int> rows) {
    for (int r : rows)
        c.execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione) VALUES (?, 0, ?, ?)"),
                  {1, r, QStringLiteral("Riga %1").arg(r)});
}

} // namespace

TEST_P(DbTest, ExecuteWithBoundParametersAndReadBack) {
    FER_ARCHIVES(a, GetParam());
    a.comune().execute(QStringLiteral("INSERT INTO utenti (nome, ditta, livello, porta) VALUES (?, ?, ?, ?)"),
                       {QStringLiteral("ROSSI"), QStringLiteral("001"), 0, nullValue()});
    a.comune().execute(QStringLiteral("INSERT INTO utenti (nome, ditta, livello) VALUES ('BIANCHI', '002', 1)"));
    a.comune().execute(QStringLiteral("UPDATE utenti SET porta = 'WIN'"));
    EXPECT_EQ(a.comune().rowsAffected(), 2);

    Recordset rs = a.comune().openRecordset(QStringLiteral("SELECT nome, ditta, livello, porta FROM utenti "
                                                           "WHERE nome = ? AND livello = ?"),
                                            {QStringLiteral("ROSSI"), 0});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0), QVariant(QStringLiteral("ROSSI")));
    EXPECT_EQ(rs.value(QStringLiteral("ditta")).toString(), QStringLiteral("001"));
    EXPECT_EQ(rs.value(2).typeId(), QMetaType::Int);
    EXPECT_EQ(rs.value(QStringLiteral("porta")).toString(), QStringLiteral("WIN"));
}

TEST_P(DbTest, RecordsetMovesFollowEofAndBof) {
    FER_ARCHIVES(a, GetParam());
    addTitles(a.comune(), {1, 2, 3});
    Recordset rs = a.comune().openRecordset(QStringLiteral("SELECT riga FROM desni ORDER BY riga"));
    ASSERT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.absolutePosition(), 0);
    EXPECT_FALSE(rs.bof());
    EXPECT_FALSE(rs.eof());

    QList<int> seen;
    for (; !rs.eof(); rs.moveNext()) seen << rs.value(0).toInt();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    EXPECT_THROW(rs.moveNext(), AppError);
    EXPECT_THROW(rs.value(0), AppError);

    rs.movePrevious();
    EXPECT_EQ(rs.value(0).toInt(), 3);
    rs.moveFirst();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_FALSE(rs.eof());
    try {
        rs.movePrevious();
        FAIL() << "movePrevious at BOF must raise";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), adErrNoCurrentRecord);
    }
    rs.moveLast();
    EXPECT_EQ(rs.value(0).toInt(), 3);
    rs.setAbsolutePosition(1);
    EXPECT_EQ(rs.value(0).toInt(), 2);
    EXPECT_THROW(rs.setAbsolutePosition(3), AppError);

    Recordset none = a.comune().openRecordset(QStringLiteral("SELECT riga FROM desni WHERE riga > 99"));
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_TRUE(none.eof());
    EXPECT_TRUE(none.bof());
    EXPECT_THROW(none.moveFirst(), AppError);
    EXPECT_THROW(none.moveLast(), AppError);
    EXPECT_EQ(none.fieldCount(), 1);
}

TEST_P(DbTest, FieldsByNameAnyCaseByPositionAndNull) {
    FER_ARCHIVES(a, GetParam());
    a.comune().execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, gruppo) VALUES (2, 1, 0, NULL)"));
    Recordset rs = a.comune().openRecordset(
        QStringLiteral("SELECT quadro, prospetto, riga, descrizione, gruppo, utente, rowid AS nrow FROM desni"));
    ASSERT_EQ(rs.fieldCount(), 7);
    EXPECT_EQ(rs.field(6).name().toLower(), QStringLiteral("nrow"));
    EXPECT_EQ(rs.indexOf(QStringLiteral("nRow")), 6);
    EXPECT_EQ(rs.value(QStringLiteral("QUADRO")).toInt(), 2);
    EXPECT_EQ(rs[QStringLiteral("Prospetto")].toInt(), 1);
    EXPECT_TRUE(rs.field(QStringLiteral("gruppo")).isNull());
    EXPECT_TRUE(isNullValue(rs.value(3)));
    EXPECT_FALSE(rs.field(0).isNull());
    EXPECT_EQ(rs.indexOf(QStringLiteral("missing")), -1);
    EXPECT_THROW(rs.field(QStringLiteral("missing")), AppError);
    EXPECT_THROW(rs.field(7), AppError);

    rs.setValue(3, QStringLiteral("in memoria"));
    EXPECT_EQ(rs.value(3).toString(), QStringLiteral("in memoria"));
}

TEST_P(DbTest, TextsKeepEmptyLongAndAccentedValues) {
    FER_ARCHIVES(a, GetParam());
    Connection& c = a.ditta();
    c.execute(QStringLiteral("CREATE TEMP TABLE temp_testi (n SMALLINT, x TEXT)"));
    const QString texts[] = {QString::fromLatin1("", 0), QStringLiteral("Società àèìòù €"), QString(40000, QLatin1Char('x')),
                             QStringLiteral("  blanks kept  ")};
    for (int i = 0; i < int(std::size(texts)); ++i)
        c.execute(QStringLiteral("INSERT INTO temp_testi (n, x) VALUES (?, ?)"), {i, texts[i]});
    c.execute(QStringLiteral("INSERT INTO temp_testi (n, x) VALUES (9, NULL)"));
    Recordset rs = c.openRecordset(QStringLiteral("SELECT x FROM temp_testi ORDER BY n"));
    for (const QString& t : texts) {
        EXPECT_FALSE(rs.field(0).isNull());
        EXPECT_EQ(rs.value(0).toString(), t);
        EXPECT_FALSE(isNullValue(rs.value(0)));
        rs.moveNext();
    }
    EXPECT_TRUE(rs.field(0).isNull());
    EXPECT_TRUE(isNullValue(rs.value(0)));
}

// Type code and defined size of every declared type, as a record set and as the
// catalogue look-up report them; and the kind of value each gives.
TEST_P(DbTest, TypeCodesAndSizesOfDeclaredTypes) {
    FER_ARCHIVES(a, GetParam());
    a.ditta().execute(QStringLiteral(
        "INSERT INTO bilcee (anno, codice, titolo, importo1) VALUES (2004, 7, 'A', 10.5)"));
    a.ditta().execute(QStringLiteral(
        "INSERT INTO notaimp (anno, quadro, prospetto, sub_prospetto, riga, des_riga, imp1) "
        "VALUES (2004, 3, 1, 0, 1, 'Crediti', 12.25)"));
    a.ditta().execute(QStringLiteral("INSERT INTO blocchi (registro, data_vidim, residuo) VALUES ('02', ?, 5)"),
                      {QDate(2003, 1, 31)});
    a.comune().execute(QStringLiteral("INSERT INTO pdccee (anno, abbreviato, sezione) VALUES (9999, 'O', 1)"));

    struct Case {
        bool common;
        const char* table;
        const char* column;
        int type;
        int size;
        int valueType;
    };
    const int currency = qMetaTypeId<Currency>();
    const Case cases[] = {
        {false, "bilcee", "anno", adInteger, 4, QMetaType::Int},
        {false, "bilcee", "codice", adSmallInt, 2, QMetaType::Int},
        {false, "bilcee", "titolo", adChar, 1, QMetaType::QString},
        {false, "bilcee", "importo1", adCurrency, 8, currency},
        {false, "notaimp", "imp1", adDouble, 8, currency},
        {false, "notaimp", "des_riga", adChar, 40, QMetaType::QString},
        {false, "blocchi", "data_vidim", adDate, 8, QMetaType::QDate},
        {false, "blocchi", "rowid", adInteger, -1, -1},
        {true, "pdccee", "codice", adInteger, 4, QMetaType::Int},
        {true, "pdccee", "descrizione", adChar, 255, QMetaType::Nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        Connection& cn = c.common ? a.comune() : a.ditta();
        Recordset rs = cn.openRecordset(QStringLiteral("SELECT %1 FROM %2").arg(c.column, c.table));
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.info(0).type, c.type);
        if (c.size >= 0) {
            EXPECT_EQ(rs.field(0).definedSize(), c.size);
        }
        if (c.valueType >= 0) {
            EXPECT_EQ(rs.value(0).userType(), c.valueType);
        }

        int type = -1, size = -1;
        ASSERT_TRUE(cn.columnInfo(QString::fromLatin1(c.table), QString::fromLatin1(c.column), type, size));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, rs.info(0).size);
    }
    int type = 0, size = 0;
    EXPECT_FALSE(a.ditta().columnInfo(QStringLiteral("bilcee"), QStringLiteral("nessuna"), type, size));
    EXPECT_FALSE(a.ditta().columnInfo(QStringLiteral("nessuna"), QStringLiteral("anno"), type, size));
    EXPECT_FALSE(a.ditta().columnInfo(QStringLiteral("bilcee; DROP TABLE bilcee"), QStringLiteral("anno"), type, size));
    EXPECT_TRUE(a.ditta().columnInfo(QStringLiteral("comune.pdc"), QStringLiteral("codice"), type, size));
    EXPECT_EQ(type, adChar);
    EXPECT_EQ(size, 9);
}

TEST_P(DbTest, AmountsRoundTripExactly) {
    FER_ARCHIVES(a, GetParam());
    const char* amounts[] = {"1234.5678", "-1234.5678", "0.0001", "-0.5", "0", "1000000",
                             "99999999999.9999", "-12345678901.2345"};
    int code = 0;
    for (const char* text : amounts)
        a.ditta().execute(QStringLiteral("INSERT INTO bilcee (anno, codice, importo1) VALUES (2004, ?, ?)"),
                          {++code, QVariant::fromValue(money(text))});
    // A literal with a point, as the builders write it.
    a.ditta().execute(QStringLiteral("INSERT INTO bilcee (anno, codice, importo1) VALUES (2004, 99, 0.1)"));

    Recordset rs = a.ditta().openRecordset(QStringLiteral("SELECT codice, importo1 FROM bilcee ORDER BY codice"));
    ASSERT_EQ(rs.recordCount(), int(std::size(amounts)) + 1);
    for (const char* text : amounts) {
        EXPECT_EQ(rs.value(1).value<Currency>(), money(text)) << text;
        rs.moveNext();
    }
    EXPECT_EQ(rs.value(1).value<Currency>(), money("0.1"));

    // Sums come back as amounts too, rounded to four decimals.
    Recordset sum = a.ditta().openRecordset(
        QStringLiteral("SELECT SUM(importo1) FROM bilcee WHERE codice IN (1, 3, 4, 99)"));
    EXPECT_EQ(sum.value(0).value<Currency>(), money("1234.1679"));
    EXPECT_EQ(sum.info(0).type, adNumeric);

    // DECIMAL(14,2) keeps two decimals.
    a.ditta().execute(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, sub_prospetto, riga, imp1) "
                                     "VALUES (2004, 3, 1, 0, 1, ?)"),
                      {QVariant::fromValue(money("-2.5"))});
    EXPECT_EQ(a.ditta().openRecordset(QStringLiteral("SELECT imp1 FROM notaimp")).value(0).value<Currency>(),
              money("-2.5"));
}

TEST_P(DbTest, DatesStoreAsIsoAndCompare) {
    FER_ARCHIVES(a, GetParam());
    const QDate dates[] = {QDate(2004, 12, 31), QDate(2003, 1, 1), QDate(2011, 1, 4)};
    for (const QDate& d : dates)
        a.comune().execute(QStringLiteral("INSERT INTO clifo (codice_studio, data_validita) VALUES ('S1', ?)"), {d});
    a.comune().execute(QStringLiteral("INSERT INTO clifo (codice_studio, data_validita) VALUES ('S1', NULL)"));

    Recordset rs = a.comune().openRecordset(QStringLiteral(
        "SELECT data_validita FROM clifo WHERE data_validita >= '2004-01-01' ORDER BY data_validita"));
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value(0), QVariant(QDate(2004, 12, 31)));
    rs.moveNext();
    EXPECT_EQ(rs.value(0).toDate(), QDate(2011, 1, 4));

    Recordset eq = a.comune().openRecordset(
        QStringLiteral("SELECT COUNT(*) FROM clifo WHERE data_validita = '2011-01-04'"));
    EXPECT_EQ(eq.value(0).toInt(), 1);
    Recordset nul = a.comune().openRecordset(
        QStringLiteral("SELECT data_validita FROM clifo WHERE data_validita IS NULL"));
    EXPECT_TRUE(nul.field(0).isNull());
}

TEST_P(DbTest, RollbackUndoesAndCommitKeeps) {
    FER_ARCHIVES(a, GetParam());
    Connection& c = a.ditta();
    EXPECT_TRUE(c.probeTransactions());
    EXPECT_FALSE(c.inTransaction());

    c.beginTrans();
    EXPECT_TRUE(c.inTransaction());
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2003, 'EURO')"));
    c.rollbackTrans();
    EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT * FROM parditta")).recordCount(), 0);

    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2004, 'EURO')"));
    c.commitTrans();
    EXPECT_FALSE(c.inTransaction());
    auto other = a.openCompanyAgain();
    EXPECT_EQ(other->openRecordset(QStringLiteral("SELECT anno FROM parditta")).value(0).toInt(), 2004);

    EXPECT_THROW(c.commitTrans(), AppError);
    EXPECT_THROW(c.rollbackTrans(), AppError);
}

// While the work of a transaction lets the user interface run, nothing else writes in
// that transaction: a statement, rows, a unit joined or begun are refused with the same
// message; reads go on. Once the work goes on, it writes and commits alone.
TEST_P(DbTest, AYieldingTransactionIsJoinedByNothing) {
    FER_ARCHIVES(a, GetParam());
    Connection& c = a.ditta();
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2004, 'EURO')"));
    {
        Connection::Yield yielding(c);
        const std::function<void()> elsewhere[] = {
            [&] { c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2005)")); },
            [&] { c.insertRows(QStringLiteral("parditta"), {QStringLiteral("anno")}, {2006}); },
            [&] { inTransaction(c, [] {}); },
            [&] { c.beginTrans(); },
        };
        for (const auto& write : elsewhere) {
            try {
                write();
                ADD_FAILURE() << "a write ran inside the yielding transaction";
            } catch (const AppError& e) {
                EXPECT_EQ(e.description(), Connection::busyText());
            }
        }
        EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT anno FROM parditta")).recordCount(), 1);
    }
    c.execute(QStringLiteral("UPDATE parditta SET codval = 'LIRE'"));
    c.commitTrans();
    Recordset rs = a.openCompanyAgain()->openRecordset(QStringLiteral("SELECT anno, codval FROM parditta"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("LIRE"));
}

// PostgreSQL aborts a transaction at its first failed statement: the commit must then
// report the failure, never pretend that the rows were written.
TEST_P(DbTest, CommitAfterAFailedStatementIsHonest) {
    FER_ARCHIVES(a, GetParam());
    Connection& c = a.ditta();
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2004)"));
    EXPECT_THROW(c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2004)")), AppError); // duplicate key
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_THROW(c.commitTrans(), AppError);
        EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT * FROM parditta")).recordCount(), 0);
    } else {
        c.commitTrans();
        EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT * FROM parditta")).recordCount(), 1);
    }
    EXPECT_FALSE(c.inTransaction());
}

// A statement that another connection keeps waiting fails in the program's words, never the
// engine's: on a file, a write after another connection's since this transaction read; on
// the server, a row that another transaction holds beyond the statement limit, or at once.
TEST_P(DbTest, AWaitForAnotherConnectionIsEndedInTheProgramsWords) {
    FER_ARCHIVES(a, GetParam());
    Connection& c = a.ditta();
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2004, 'EURO')"));
    auto other = a.openCompanyAgain();
    const auto refused = [&](const std::function<void()>& statement) {
        try {
            statement();
        } catch (const AppError& e) {
            return e.description().toStdString();
        }
        return std::string("<eseguita>");
    };
    const std::string said = Connection::waitEndedText().toStdString();
    if (GetParam() == Backend::SQLite) {
        c.beginTrans();
        EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT * FROM parditta")).recordCount(), 1);
        other->execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2005)"));
        EXPECT_EQ(refused([&] { c.execute(QStringLiteral("UPDATE parditta SET codval = 'LIRE'")); }), said);
        c.rollbackTrans();
        return;
    }
    other->beginTrans();
    other->execute(QStringLiteral("UPDATE parditta SET codval = 'LIRE' WHERE anno = 2004"));
    c.setCommandTimeout(1);
    const QString update = QStringLiteral("UPDATE parditta SET codval = 'USD' WHERE anno = 2004");
    const QString nowait = QStringLiteral("SELECT * FROM parditta WHERE anno = 2004 FOR UPDATE NOWAIT");
    // Past the limit, what was awaited and that the limit ended it; at once, the plain words.
    EXPECT_EQ(refused([&] { c.execute(update); }), waitTooLongText(serverLockedText()).toStdString());
    EXPECT_EQ(refused([&] { c.openRecordset(nowait); }), said);
    other->rollbackTrans();
    c.execute(update);
    EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT codval FROM parditta")).value(0).toString(), QStringLiteral("USD"));
}

TEST_P(DbTest, LastInsertIdGivesTheNewSerialKey) {
    FER_ARCHIVES(a, GetParam());
    auto fresh = a.openCommonAgain();
    EXPECT_EQ(fresh->lastInsertId(), 0); // nothing inserted yet on this connection

    addTitles(a.comune(), {1});
    const qint64 first = a.comune().lastInsertId();
    addTitles(a.comune(), {2});
    const qint64 second = a.comune().lastInsertId();
    EXPECT_GT(second, first);
    EXPECT_EQ(a.comune().openRecordset(QStringLiteral("SELECT rowid FROM desni WHERE riga = 2")).value(0).toLongLong(),
              second);

    a.comune().beginTrans();
    a.comune().execute(QStringLiteral("INSERT INTO pdccee (anno, abbreviato, descrizione) VALUES (9999, 'O', 'Attivo')"));
    const qint64 codice = a.comune().lastInsertId();
    a.comune().commitTrans();
    EXPECT_EQ(a.comune().openRecordset(QStringLiteral("SELECT codice FROM pdccee WHERE descrizione = 'Attivo'"))
                  .value(0).toLongLong(),
              codice);

    // A transaction survives the look-up even when no serial was used on the connection.
    fresh->beginTrans();
    EXPECT_EQ(fresh->lastInsertId(), 0);
    fresh->execute(QStringLiteral("INSERT INTO utenti (nome) VALUES ('X')"));
    fresh->commitTrans();
    EXPECT_EQ(a.comune().openRecordset(QStringLiteral("SELECT COUNT(*) FROM utenti WHERE nome = 'X'")).value(0).toInt(), 1);
}

TEST_P(DbTest, TableExistsSeesOnlyTheCompanyDatabase) {
    FER_ARCHIVES(a, GetParam());
    EXPECT_TRUE(a.ditta().tableExists(QStringLiteral("tempcee2")));
    EXPECT_TRUE(a.ditta().tableExists(QStringLiteral("BILCEE")));
    EXPECT_FALSE(a.ditta().tableExists(QStringLiteral("pdc")));   // common, reached through the company
    EXPECT_FALSE(a.ditta().tableExists(QStringLiteral("nessuna")));
    EXPECT_TRUE(a.comune().tableExists(QStringLiteral("pdc")));
    EXPECT_FALSE(a.comune().tableExists(QStringLiteral("bilcee")));
    a.ditta().execute(QStringLiteral("CREATE TEMP TABLE temp_prova (a SMALLINT)"));
    EXPECT_FALSE(a.ditta().tableExists(QStringLiteral("temp_prova")));
}

TEST_P(DbTest, CompanyConnectionReadsCommonTablesUnqualified) {
    FER_ARCHIVES(a, GetParam());
    a.comune().execute(QStringLiteral("INSERT INTO pdc (numero, codice, descrizione, modifica) "
                                      "VALUES ('1', '010000000', 'Immobilizzazioni', '0')"));
    a.ditta().execute(QStringLiteral("INSERT INTO pdcdes (numero, codice, descrizione) "
                                     "VALUES ('1', '010000000', 'Beni propri')"));
    Recordset rs = a.ditta().openRecordset(QStringLiteral(
        "SELECT pdc.descrizione, pdcdes.descrizione AS propria FROM pdc "
        "LEFT JOIN pdcdes ON pdcdes.numero = pdc.numero AND pdcdes.codice = pdc.codice "
        "WHERE pdc.numero = '1'"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("Immobilizzazioni"));
    EXPECT_EQ(rs.value(QStringLiteral("PROPRIA")).toString(), QStringLiteral("Beni propri"));
    EXPECT_EQ(a.ditta().openRecordset(QStringLiteral("SELECT COUNT(*) FROM comune.pdc")).value(0).toInt(), 1);

    // An uncommitted write of the common connection neither blocks nor shows to the reader.
    a.comune().beginTrans();
    a.comune().execute(QStringLiteral("INSERT INTO pdc (numero, codice) VALUES ('1', '020000000')"));
    EXPECT_EQ(a.ditta().openRecordset(QStringLiteral("SELECT COUNT(*) FROM pdc")).value(0).toInt(), 1);
    a.comune().commitTrans();
    EXPECT_EQ(a.ditta().openRecordset(QStringLiteral("SELECT COUNT(*) FROM pdc")).value(0).toInt(), 2);
}

TEST_P(DbTest, BoundTextStaysData) {
    FER_ARCHIVES(a, GetParam());
    const QString evil = QStringLiteral("x'); DROP TABLE utenti; -- ? $1 \\ \"àè€");
    a.comune().execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione) VALUES (1, 0, 0, ?)"),
                       {evil});
    Recordset rs = a.comune().openRecordset(QStringLiteral("SELECT descrizione FROM desni WHERE descrizione = ?"),
                                            {evil});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), evil);
    EXPECT_TRUE(a.comune().tableExists(QStringLiteral("utenti")));
}

TEST_P(DbTest, FailureRaisesAppErrorWithTheSql) {
    FER_ARCHIVES(a, GetParam());
    const QString bad = QStringLiteral("SELECT * FROM nessuna_tabella");
    for (bool asRecordset : {false, true}) {
        try {
            if (asRecordset) a.ditta().openRecordset(bad);
            else a.ditta().execute(bad, {1});
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrDatabase);
            EXPECT_EQ(e.sql(), bad);
            EXPECT_EQ(e.source(), QStringLiteral("Ferlano.db"));
            EXPECT_TRUE(e.description().contains(QStringLiteral("nessuna_tabella"))) << e.what();
        }
    }
    // Longer than the column: PostgreSQL refuses it (the builders cut texts first).
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_THROW(a.comune().execute(QStringLiteral("INSERT INTO utenti (nome) VALUES ('ABCDEFGHIJK')")), AppError);
    }
}

TEST_P(DbTest, ConnectionsHaveTheirOwnNamesAndRemoveThemOnClose) {
    FER_ARCHIVES(a, GetParam());
    auto second = a.openCompanyAgain();
    const QString name = second->connectionName();
    EXPECT_NE(name, a.ditta().connectionName());
    EXPECT_TRUE(QSqlDatabase::contains(name));
    second->close();
    EXPECT_FALSE(second->isOpen());
    EXPECT_FALSE(QSqlDatabase::contains(name));
    EXPECT_THROW(second->execute(QStringLiteral("SELECT 1")), AppError);
}

TEST_P(DbTest, CommandTimeoutIsKept) {
    FER_ARCHIVES(a, GetParam());
    a.comune().setCommandTimeout(500);
    EXPECT_EQ(a.comune().commandTimeout(), 500);
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_EQ(a.comune().openRecordset(QStringLiteral("SHOW statement_timeout")).value(0).toString(),
                  QStringLiteral("500s"));
    }
}

TEST_P(DbTest, AnotherCompanyGetsItsOwnDatabase) {
    FER_ARCHIVES_OF(b, GetParam(), QStringLiteral("A2"));
    b.ditta().execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2025)"));
    EXPECT_TRUE(b.ditta().tableExists(QStringLiteral("parditta")));
    EXPECT_EQ(b.ditta().openRecordset(QStringLiteral("SELECT anno FROM parditta")).value(0).toInt(), 2025);
    if (GetParam() == Backend::SQLite) {
        EXPECT_TRUE(b.companyParams().sqliteFile.endsWith(QStringLiteral("/ditta2.db")));
    }
}

TEST_P(DbTest, InsertRowsWritesEveryRowAsItsValues) {
    FER_ARCHIVES(a, GetParam());
    // Texts that a row-by-row text format could take for its own marks; nulls and amounts. A
    // null value is NULL, a null QString an empty text; a NUL character is dropped and a lone
    // surrogate becomes '?', on both engines.
    struct Text {
        QVariant bound;
        QString stored; // null: NULL
    };
    const Text texts[] = {
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QStringLiteral("riga\nnuova\r"), QStringLiteral("riga\nnuova\r")},
        {QStringLiteral("\\N"), QStringLiteral("\\N")},
        {QStringLiteral("c:\\dir\\"), QStringLiteral("c:\\dir\\")},
        {QStringLiteral("l'€ àè ? \"{x}\", y"), QStringLiteral("l'€ àè ? \"{x}\", y")},
        {nullValue(), QString()},
        {QString(), QStringLiteral("")},
        {QStringLiteral("NULL"), QStringLiteral("NULL")},
        {QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), QStringLiteral("ab")},
        {QString(QStringLiteral("x")) + QChar(0xD800) + QStringLiteral("y"), QStringLiteral("x?y")},
    };
    const int rows = 500; // more than one statement's worth of values on SQLite
    const QStringList columns{QStringLiteral("anno"),      QStringLiteral("quadro"),
                              QStringLiteral("prospetto"), QStringLiteral("sub_prospetto"),
                              QStringLiteral("riga"),      QStringLiteral("des_riga"),
                              QStringLiteral("imp1"),      QStringLiteral("imp2")};
    QVariantList values;
    for (int r = 0; r < rows; ++r) {
        values << 2025 << 3 << 1 << 0 << r << texts[r % std::size(texts)].bound
               << QVariant::fromValue(money(r % 2 ? "-1234.56" : "0.01"))
               << (r % 3 ? QVariant(qlonglong(r)) : nullValue());
    }
    // Inserted at once, or by the statements that a unit sends with its commit.
    for (const bool withCommit : {false, true}) {
        SCOPED_TRACE(withCommit);
        if (withCommit) {
            a.ditta().execute(QStringLiteral("DELETE FROM notaimp"));
            inTransaction(a.ditta(), {}, [&](std::vector<Recordset>&) {
                return a.ditta().insertStatements(QStringLiteral("notaimp"), columns, values);
            });
        } else {
            a.ditta().insertRows(QStringLiteral("notaimp"), columns, values);
        }
        if (!withCommit) {
            EXPECT_EQ(a.ditta().rowsAffected(), rows);
        }

        Recordset rs = a.ditta().openRecordset(
            QStringLiteral("SELECT riga, des_riga, imp1, imp2 FROM notaimp ORDER BY riga"));
        ASSERT_EQ(rs.recordCount(), rows);
        for (int r = 0; r < rows; ++r, rs.moveNext()) {
            SCOPED_TRACE(r);
            const QString& t = texts[r % std::size(texts)].stored;
            EXPECT_EQ(rs.value(0).toInt(), r);
            EXPECT_EQ(rs.field(1).isNull(), t.isNull());
            if (!t.isNull()) {
                EXPECT_EQ(rs.value(1).toString(), t);
            }
            EXPECT_EQ(rs.value(2).value<Currency>(), money(r % 2 ? "-1234.56" : "0.01"));
            EXPECT_EQ(rs.field(3).isNull(), r % 3 == 0);
            if (r % 3) {
                EXPECT_EQ(rs.value(3).value<Currency>(), Currency::fromUnits(r));
            }
        }
    }

    // Names are names only, and every row has a value per column: refused, nothing written.
    const QVariantList one{2026, 3, 1, 0, 1};
    const QStringList five = columns.mid(0, 5);
    EXPECT_THROW(a.ditta().insertRows(QStringLiteral("notaimp; DROP TABLE notaimp"), five, one), AppError);
    EXPECT_THROW(a.ditta().insertRows(
                     QStringLiteral("notaimp"),
                     QStringList(five).replaceInStrings(QStringLiteral("riga"), QStringLiteral("riga) --")),
                     one),
                 AppError);
    EXPECT_THROW(a.ditta().insertRows(QStringLiteral("notaimp"), five, one.mid(0, 4)), AppError);
    EXPECT_EQ(a.ditta().openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp")).value(0).toInt(), rows);
    // A row the table refuses (a missing key) fails the call, and the row beside it is not written.
    EXPECT_THROW(
        a.ditta().insertRows(QStringLiteral("notaimp"), five, one + QVariantList{2026, 3, 1, 0, nullValue()}),
        AppError);
    EXPECT_EQ(a.ditta().openRecordset(QStringLiteral("SELECT COUNT(*) FROM notaimp")).value(0).toInt(), rows);
}

// A unit that sends its first reads with its BEGIN and its last writes with its COMMIT (on
// a server an exchange each): each read gets its own rows, the writes are done together or
// not at all, and a failure leaves no transaction open and the connection usable.
TEST_P(DbTest, AUnitReadsWithItsBeginAndWritesWithItsCommit) {
    FER_ARCHIVES(a, GetParam());
    Connection& c = a.ditta();
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2024, 'EURO'), (2025, 'LIRE')"));
    const QList<Statement> reads{{QStringLiteral("SELECT codval FROM parditta WHERE anno = ?"), {2025}},
                                 {QStringLiteral("SELECT anno FROM parditta ORDER BY anno"), {}},
                                 {QStringLiteral("SELECT codval FROM parditta WHERE anno = ?"), {1999}}};
    auto years = [&] {
        QList<int> out;
        for (Recordset rs = c.openRecordset(QStringLiteral("SELECT anno FROM parditta ORDER BY anno"));
             !rs.eof(); rs.moveNext())
            out << rs.value(0).toInt();
        return out;
    };
    const quint64 before = Connection::serverExchanges();
    inTransaction(c, reads, [&](std::vector<Recordset>& rs) {
        EXPECT_TRUE(c.inTransaction());
        EXPECT_EQ(rs.size(), 3u);
        EXPECT_EQ(rs[0].value(0).toString(), QStringLiteral("LIRE"));
        EXPECT_EQ(rs[1].recordCount(), 2);
        EXPECT_EQ(rs[1].value(0).toInt(), 2024);
        EXPECT_TRUE(rs[2].eof());
        return QList<Statement>{{QStringLiteral("DELETE FROM parditta WHERE anno = ?"), {2024}},
                                {QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (?, ?)"),
                                 {2026, QStringLiteral("€\\?")}}};
    });
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_EQ(Connection::serverExchanges() - before, 2u);
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(years(), (QList<int>{2025, 2026}));
    EXPECT_EQ(
        c.openRecordset(QStringLiteral("SELECT codval FROM parditta WHERE anno = 2026")).value(0).toString(),
        QStringLiteral("€\\?"));

    // Outside a unit the reads still come each with its rows.
    const std::vector<Recordset> alone = c.openRecordsets(reads);
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(alone[1].recordCount(), 2);

    // A write that fails undoes the ones before it; a read that fails, the unit's start.
    const Statement bad{QStringLiteral("INSERT INTO parditta (nessuna) VALUES (?)"), {1}};
    const Statement insert{QStringLiteral("INSERT INTO parditta (anno) VALUES (?)"), {2027}};
    EXPECT_THROW(inTransaction(c, reads,
                               [&](std::vector<Recordset>&) {
                                   return QList<Statement>{insert, bad};
                               }),
                 AppError);
    EXPECT_FALSE(c.inTransaction());
    EXPECT_THROW(inTransaction(c, {reads[0], {QStringLiteral("SELECT nessuna FROM parditta"), {}}},
                               [&](std::vector<Recordset>&) { return QList<Statement>{insert}; }),
                 AppError);
    EXPECT_FALSE(c.inTransaction());
    EXPECT_THROW(c.openRecordsets({reads[0], bad}), AppError);
    EXPECT_EQ(years(), (QList<int>{2025, 2026}));

    // Inside the caller's transaction the unit is part of it.
    c.beginTrans();
    inTransaction(c, reads, [&](std::vector<Recordset>& rs) {
        EXPECT_EQ(rs[1].recordCount(), 2);
        return QList<Statement>{insert};
    });
    EXPECT_TRUE(c.inTransaction());
    c.rollbackTrans();
    EXPECT_EQ(years(), (QList<int>{2025, 2026}));
}

TEST_P(DbTest, ValuesReachTheStatementAsBoundAndComeBackTyped) {
    FER_ARCHIVES(a, GetParam());
    Recordset rs = a.comune().openRecordset(
        QStringLiteral(
            "SELECT '?' || ?, CAST(? AS BIGINT), CAST(? AS INTEGER) = 1, CAST(? AS INTEGER) IS NULL, "
            "CAST(? AS DOUBLE PRECISION) * 2"),
        {QStringLiteral("a"), qint64(5000000000), 1, nullValue(), 0.25});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("?a")); // a mark inside quotes is text
    EXPECT_EQ(rs.value(1).toLongLong(), 5000000000LL);
    EXPECT_TRUE(rs.value(2).toBool());
    EXPECT_TRUE(rs.value(3).toBool());
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_EQ(rs.value(2).typeId(), QMetaType::Bool);
        EXPECT_EQ(rs.value(4).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(rs.value(4).toDouble(), 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DbTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         fer::test::backendName);

// ---- local mode only ----

TEST(DbLocal, MissingFilesAreRefused) {
    QTemporaryDir dir;
    ConnectionParams p;
    p.sqliteFile = dir.filePath(QStringLiteral("ditt001.db"));
    try {
        Connection::open(p);
        FAIL() << "a missing file must not be created without `create`";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrFileNotFound);
    }
    EXPECT_FALSE(QFile::exists(p.sqliteFile));

    p.create = true;
    p.attach = {{QStringLiteral("comune"), dir.filePath(QStringLiteral("comune.db"))}};
    EXPECT_THROW(Connection::open(p), AppError);
    EXPECT_FALSE(QFile::exists(p.attach[0].second));
}

// The disk tests' file: the register at page 52 (pagbol), made as `p` says through the disk of
// the test; the page it holds; the page 55 written as a unit of its own, a transaction's
// COMMIT or a write alone, `failing` making the disk fail just before the unit ends.
namespace {
const QString kWritePage55 = QStringLiteral("UPDATE pagbol SET num_pag = 55");
std::unique_ptr<Connection> registerAt52(const ConnectionParams& p) {
    auto cn = Connection::open(p);
    cn->execute(QStringLiteral("CREATE TABLE pagbol (anno INTEGER, num_pag INTEGER)"));
    cn->execute(QStringLiteral("INSERT INTO pagbol VALUES (2004, 52)"));
    return cn;
}
int pageOf(Connection& on) { return on.openRecordset(QStringLiteral("SELECT num_pag FROM pagbol")).value(0).toInt(); }
void writePage55(Connection& cn, bool alone, const std::function<void()>& failing) {
    if (!alone) {
        cn.beginTrans();
        cn.execute(kWritePage55);
    }
    failing();
    if (alone)
        cn.execute(kWritePage55);
    else
        cn.commitTrans();
}
} // namespace

// A COMMIT that the disk fails on a file (its syncs answer EIO), a transaction's or that of a
// write outside one (a unit of its own): the engine ends the unit, yet the file may still hold
// it (the log on the disk complete: the opening after a stop of the program finds it stored,
// as the disk's image shows) or not: its outcome is not known (CommitNotKnown, unitOutcome
// NotKnown), said in Italian, the engine's words on a detail line. decideFileUnits decides it
// once the disk takes a unit again, never while it still fails, and from then on no stop of
// the program brings it back; the file goes on as before. (A full disk refuses the unit: the
// test after this one.)
TEST(DbLocal, ACommitTheDiskFailsIsNotKnownUntilTheFileDecides) {
    const struct Case {
        const char* name;
        bool syncs; // the syncs fail
        QString said, detail;
    } cases[] = {
        {"the syncs fail", true,
         QStringLiteral("Il disco ha dato un errore leggendo o scrivendo l'archivio."),
         QStringLiteral("\nDettaglio: disk I/O error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        fer::test::SqliteDisk disk;
        auto fail = [&](bool on) { c.syncs ? disk.failSyncs(on) : disk.failWrites(on); };
        ConnectionParams p;
        p.sqliteFile = dir.filePath(QStringLiteral("ditt001.db"));
        p.create = true;
        auto cn = registerAt52(p);
        const auto page = pageOf;
        auto pageAfterAStop = [&](const QString& image) {
            return page(*fer::test::openAfterAStop(p.sqliteFile, dir.filePath(image)));
        };

        for (const bool alone : {false, true}) {
            SCOPED_TRACE(alone ? "a write outside a transaction" : "a transaction's COMMIT");
            const QString write = kWritePage55;
            try {
                writePage55(*cn, alone, [&] { fail(true); });
                ADD_FAILURE() << "committed on a failing disk";
            } catch (const CommitNotKnown& e) {
                EXPECT_EQ(unitOutcome(e), Outcome::NotKnown);
                EXPECT_EQ(e.description(),
                          c.said +
                              QStringLiteral(" Non si può ancora sapere se le modifiche sono state "
                                             "registrate: riaprire i dati tra qualche istante per "
                                             "verificarlo.") +
                              c.detail)
                    << e.description().toStdString();
                EXPECT_EQ(e.sql(), alone ? write : QStringLiteral("COMMIT"));
            }
            EXPECT_GT(disk.failed(), 0);
            EXPECT_EQ(cn->unitNotKnown(), Connection::kFileUnit);
            EXPECT_FALSE(cn->inTransaction());
            // The file, read, does not hold it; yet the disk's log may, for the next opening.
            const QString image = QLatin1String(alone ? "sola-" : "");
            EXPECT_EQ(page(*cn), 52);
            if (c.syncs)
                EXPECT_EQ(pageAfterAStop(image + QStringLiteral("prima")), 55)
                    << "the log on the disk holds the unit";
            // Not decided while the disk fails.
            EXPECT_FALSE(cn->decideFileUnits());
            fail(false);
            EXPECT_TRUE(cn->decideFileUnits());
            EXPECT_FALSE(cn->inTransaction());
            EXPECT_EQ(cn->unitNotKnown(), -1);
            EXPECT_EQ(page(*cn), 52);
            EXPECT_EQ(pageAfterAStop(image + QStringLiteral("dopo")), 52)
                << "decided: no stop brings it back";
        }
        cn->execute(QStringLiteral("UPDATE pagbol SET num_pag = 56"));
        EXPECT_EQ(page(*cn), 56);
        EXPECT_EQ(pageAfterAStop(QStringLiteral("ancora")), 56);
    }
}

// A COMMIT that the disk refuses as full, a transaction's or that of a write outside one: the
// engine writes the page that commits a unit into its log last, so the full disk refused it
// before the unit could stand there, and the engine rolled the unit back. The file knows it is
// not stored: said so (a plain failure of the statement, no outcome left to decide), the
// engine's words on a detail line; no stop of the program brings it back, and the file goes on
// once the disk has room.
TEST(DbLocal, ACommitTheFullDiskRefusedIsKnownNotStored) {
    QTemporaryDir dir;
    fer::test::SqliteDisk disk;
    ConnectionParams p;
    p.sqliteFile = dir.filePath(QStringLiteral("ditt001.db"));
    p.create = true;
    auto cn = registerAt52(p);
    const auto page = pageOf;
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "a write outside a transaction" : "a transaction's COMMIT");
        const QString write = kWritePage55;
        try {
            writePage55(*cn, alone, [&] { disk.failWrites(true); });
            ADD_FAILURE() << "committed on a full disk";
        } catch (const AppError& e) {
            EXPECT_EQ(dynamic_cast<const CommitNotKnown*>(&e), nullptr);
            EXPECT_EQ(unitOutcome(e), std::nullopt);
            EXPECT_EQ(e.description(), QStringLiteral("Il disco è pieno: l'archivio non può registrare altro. Le "
                                                      "modifiche non sono state registrate.\nDettaglio: database or "
                                                      "disk is full"));
            EXPECT_EQ(e.sql(), alone ? write : QStringLiteral("COMMIT"));
        }
        EXPECT_GT(disk.failed(), 0);
        EXPECT_EQ(cn->unitNotKnown(), -1);
        EXPECT_FALSE(cn->inTransaction());
        // The disk as the refused COMMIT left it, opened once it has room again (an opening
        // needs some): it does not hold the unit.
        disk.failWrites(false);
        EXPECT_EQ(page(*fer::test::openAfterAStop(p.sqliteFile, dir.filePath(QLatin1String(alone ? "sola" : "unita")))),
                  52)
            << "the log on the disk does not hold it";
        EXPECT_EQ(page(*cn), 52);
    }
    cn->execute(QStringLiteral("UPDATE pagbol SET num_pag = 56"));
    EXPECT_EQ(page(*cn), 56);
}

// A full disk under an archive that the program opens (a company's, as it opens the year):
// the engine cannot give its shared-memory file the room it needs, and tells an I/O error
// whose system error is the full disk. Said as a full disk, not as a disk that gave an error.
TEST(DbLocal, AFullDiskAtAnOpeningIsSaidFull) {
    QTemporaryDir dir;
    ConnectionParams p;
    p.sqliteFile = dir.filePath(QStringLiteral("ditt001.db"));
    p.create = true;
    Connection::open(p)->execute(QStringLiteral("CREATE TABLE pagbol (anno INTEGER, num_pag INTEGER)"));
    ASSERT_FALSE(QFile::exists(p.sqliteFile + QStringLiteral("-shm"))) << "closed: its shared memory went";
    fer::test::SqliteDisk disk;
    disk.failWrites(true);
    p.create = false;
    try {
        Connection::open(p)->openRecordset(QStringLiteral("SELECT COUNT(*) FROM pagbol"));
        ADD_FAILURE() << "opened on a full disk";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith(
            QStringLiteral("Il disco è pieno: l'archivio non può registrare altro.\nDettaglio: ")))
            << e.description().toStdString();
    }
    EXPECT_GT(disk.failed(), 0);
    disk.failWrites(false);
    EXPECT_EQ(Connection::open(p)->openRecordset(QStringLiteral("SELECT COUNT(*) FROM pagbol")).value(0).toInt(), 0);
}

// The program folder's templates, written by the build.
TEST(DbLocal, BuildWritesEmptyTemplates) {
    const QDir home(qEnvironmentVariable("FERLANO_HOME"));
    ASSERT_TRUE(home.exists(QStringLiteral("ditt000.db"))) << home.path().toStdString();
    ConnectionParams p;
    p.sqliteFile = home.filePath(QStringLiteral("ditt000.db"));
    auto c = Connection::open(p);
    for (const char* table : {"parditta", "bilcee", "tempcee", "tempcee2", "notades", "notaimp", "pdctot",
                              "pdcdes", "beniamm", "ammort", "ammdit", "cespiti", "pagbol", "blocchi", "blcanno",
                              "ivaditta"}) {
        EXPECT_TRUE(c->tableExists(QString::fromLatin1(table))) << table;
        EXPECT_EQ(c->openRecordset(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).value(0).toInt(),
                  0);
    }
    EXPECT_FALSE(c->tableExists(QStringLiteral("pdc")));
    EXPECT_EQ(c->openRecordset(QStringLiteral("PRAGMA journal_mode")).value(0).toString(), QStringLiteral("wal"));
    p.sqliteFile = home.filePath(QStringLiteral("comune.db"));
    EXPECT_TRUE(Connection::open(p)->tableExists(QStringLiteral("pdccee")));
}

// The statements the engine holds prepared on a local connection: the times each ran, by
// its text.
static QMultiHash<QString, int> preparedRuns(Connection& c) {
    QMultiHash<QString, int> runs;
    sqlite3* h = detail::sqliteHandle(c.database());
    for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
        runs.insert(QString::fromUtf8(sqlite3_sql(st)), sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0));
    return runs;
}

// A statement run again (each batch of an insert of many rows, a later insert of as many, a
// read) runs as it was prepared the first time: the engine holds one prepared statement for
// each text, run once for each time the text was run, with the values of its own run (every
// row is stored as given, texts included); it still sees a table as it changed; closing the
// connection lets go of the file.
TEST(DbLocal, StatementsRunAgainAsPreparedAndLetTheFileGoAtClose) {
    QTemporaryDir dir;
    ConnectionParams p;
    p.sqliteFile = dir.filePath(QStringLiteral("ditt001.db"));
    p.create = true;
    auto c = Connection::open(p);
    loadSchema(*c, SchemaKind::Company);
    const QStringList columns{QStringLiteral("anno"), QStringLiteral("quadro"), QStringLiteral("prospetto"),
                              QStringLiteral("sub_prospetto"), QStringLiteral("riga"), QStringLiteral("des_riga")};
    // Two inserts of 400 rows (batches of 150, 150 and 100 rows each), their texts of
    // different lengths, the second's unlike the first's.
    QStringList expected;
    QVariantList values;
    for (int round = 0; round < 2; ++round) {
        values.clear();
        for (int r = 0; r < 400; ++r) {
            const QString text = QStringLiteral("riga %1 %2").arg(r).arg(QString(r % 7 + 1 + round, u'x'));
            values << 2025 << 3 << 1 << round << r << text;
            expected << QStringLiteral("%1/%2 %3").arg(round).arg(r).arg(text);
        }
        c->insertRows(QStringLiteral("notaimp"), columns, values);
        EXPECT_EQ(c->rowsAffected(), 400);
    }
    QStringList stored;
    for (Recordset rs = c->openRecordset(
             QStringLiteral("SELECT sub_prospetto, riga, des_riga FROM notaimp ORDER BY sub_prospetto, riga"));
         !rs.eof(); rs.moveNext())
        stored << QStringLiteral("%1/%2 %3").arg(rs.value(0).toInt()).arg(rs.value(1).toInt()).arg(rs.value(2).toString());
    EXPECT_EQ(stored, expected);
    // Each round ran the same batches (of 150 and of 100 rows): one statement for each text,
    // which ran once per batch of it in each round.
    QHash<QString, int> batches;
    for (const Statement& st : c->insertStatements(QStringLiteral("notaimp"), columns, values)) ++batches[st.sql];
    ASSERT_EQ(batches.size(), 2);
    QMultiHash<QString, int> runs = preparedRuns(*c);
    for (auto it = batches.cbegin(); it != batches.cend(); ++it)
        EXPECT_EQ(runs.values(it.key()), QList<int>{2 * it.value()}) << it.key().left(60).toStdString();

    c->execute(QStringLiteral("CREATE TABLE prova (a INTEGER)"));
    c->execute(QStringLiteral("INSERT INTO prova (a) VALUES (?)"), {1});
    const QString all = QStringLiteral("SELECT * FROM prova");
    EXPECT_EQ(c->openRecordset(all).fieldCount(), 1);
    c->execute(QStringLiteral("ALTER TABLE prova ADD COLUMN b VARCHAR(10) DEFAULT 'x'"));
    const Recordset rs = c->openRecordset(all);
    ASSERT_EQ(rs.fieldCount(), 2);
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("x"));
    // The read, too, ran again on the statement prepared for its text.
    runs = preparedRuns(*c);
    EXPECT_EQ(runs.count(all), 1);

    // Nothing holds the file once closed: another connection leaves its shared journal mode.
    c->close();
    p.create = false;
    EXPECT_EQ(Connection::open(p)
                  ->openRecordset(QStringLiteral("PRAGMA journal_mode = DELETE"))
                  .value(0)
                  .toString(),
              QStringLiteral("delete"));
}

// Local archives are read without the PostgreSQL client library, which only a server
// connection loads: the check runs in a process of its own, since server tests of this
// program load it.
TEST(DbLocal, LocalArchivesLeaveThePostgreSqlClientUnloaded) {
    const auto mapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libpq.so");
    };
    if (qEnvironmentVariableIsSet("FER_TEST_LOCAL_ONLY")) {
        const QDir home(qEnvironmentVariable("FERLANO_HOME"));
        ConnectionParams p;
        p.sqliteFile = home.filePath(QStringLiteral("comune.db"));
        auto c = Connection::open(p);
        EXPECT_EQ(c->openRecordset(QStringLiteral("SELECT COUNT(*) FROM pdccee")).recordCount(), 1);
        EXPECT_FALSE(mapped());
        return;
    }
    const auto child = fer::test::startStation(QStringLiteral("DbLocal.LocalArchivesLeaveThePostgreSqlClientUnloaded"),
                                               {{QStringLiteral("FER_TEST_LOCAL_ONLY"), QStringLiteral("1")}});
    fer::test::finishStation(*child);
}

TEST(DbSchema, CompanyCodesAreLettersAndDigitsOnly) {
    EXPECT_EQ(companySchemaName(QStringLiteral("001")), QStringLiteral("ditt001"));
    EXPECT_EQ(companySchemaName(QStringLiteral("AB1")), QStringLiteral("dittab1"));
    for (const char* bad : {"", "0 1", "01;", "a'b", "../x", "x.y"})
        EXPECT_THROW(companySchemaName(QString::fromLatin1(bad)), AppError) << bad;
}

TEST(DbSchema, OneTextForBothEngines) {
    const QStringList local = schemaStatements(SchemaKind::Company, ArchiveMode::Local);
    const QStringList server = schemaStatements(SchemaKind::Company, ArchiveMode::Server);
    ASSERT_EQ(local.size(), server.size());
    EXPECT_TRUE(local.join(' ').contains(QStringLiteral("rowid INTEGER PRIMARY KEY AUTOINCREMENT")));
    EXPECT_TRUE(server.join(' ').contains(QStringLiteral("rowid BIGSERIAL PRIMARY KEY")));
    EXPECT_TRUE(server.join(' ').contains(QRegularExpression(QStringLiteral("\\bid +SERIAL PRIMARY KEY"))));
    EXPECT_FALSE(local.join(' ').contains(QLatin1Char('{')));
}

// Server mode: a server named by a service of the PostgreSQL service file.
TEST(DbServer, ConnectsThroughAServiceOfTheServiceFile) {
    const auto server = fer::test::pgServer();
    FER_LEAVE_WITHOUT_PG(server);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pg_service.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[ferlano_prova]\nhost=%1\nport=%2\nuser=%3\ndbname=%4\n")
                   .arg(server->host)
                   .arg(server->port)
                   .arg(server->user, server->database)
                   .toUtf8());
    file.close();
    qputenv("PGSERVICEFILE", file.fileName().toLocal8Bit());

    ConnectionParams p;
    p.mode = ArchiveMode::Server;
    p.service = QStringLiteral("ferlano_prova");
    auto c = Connection::open(p);
    EXPECT_EQ(c->openRecordset(QStringLiteral("SELECT current_database()")).value(0).toString(), server->database);

    p.service = QStringLiteral("x host=altro");
    EXPECT_THROW(Connection::open(p), AppError);
    qunsetenv("PGSERVICEFILE");
}
