// The inventory register's bookkeeping on both engines: the start page, the block search,
// and the updates of one print taken together or not at all.
#include "support/TestDb.h"

#include "common/RunTime.h"
#include "documents/spBoll.h"
#include "types/AppError.h"

#include <barrier>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace fer::test {
namespace {

class BollTest : public ::testing::TestWithParam<Backend> {
protected:
    static int count(db::Connection& cn, const QString& sql) {
        db::Recordset rs = cn.openRecordset(sql);
        return rs.value(0).toInt();
    }
    static void addBlock(db::Connection& cn, const QVariant& vidim, int residuo, int utilizzo,
                         const QString& registro = QStringLiteral("02")) {
        cn.execute(QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, utilizzo) "
                                  "VALUES (?, '0', ?, 'Notaio Rossi', ?, ?)"),
                   {registro, vidim, residuo, utilizzo});
    }
    // Two stations, each on a connection of its own, run `print` at the same moment (it
    // waits at `sync` until both are ready); the failures they met, joined (none: empty).
    static QString twoStations(Archives& ar,
                               const std::function<void(db::Connection&, int, std::barrier<>&)>& print) {
        std::barrier sync(2);
        std::mutex opening;
        QString failure[2];
        auto station = [&](int i) {
            std::unique_ptr<db::Connection> cn;
            {
                std::lock_guard<std::mutex> g(opening);
                cn = ar.openCompanyAgain();
            }
            try {
                print(*cn, i, sync);
            } catch (const AppError& e) {
                failure[i] = e.description();
            }
            std::lock_guard<std::mutex> g(opening);
            cn.reset();
        };
        std::thread t0(station, 0), t1(station, 1);
        t0.join();
        t1.join();
        return failure[0] + failure[1];
    }
    static QString blocks(db::Connection& cn) {
        QStringList out;
        for (db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT utilizzo, residuo FROM blocchi ORDER BY rowid"));
             !rs.eof(); rs.moveNext())
            out << QStringLiteral("%1/%2").arg(rs.value(0).toInt()).arg(rs.value(1).toInt());
        return out.join(u' ');
    }
};

TEST_P(BollTest, NumberedRegisterContinuesFromLastPage) {
    FER_ARCHIVES(ar, GetParam());
    db::Connection& cn = ar.ditta();
    // First print of a year: page 1, no heading; the row is then inserted.
    PagbolStart s = cerca_Pagbol(cn, 2004);
    EXPECT_EQ(s.nIniz, 1);
    EXPECT_EQ(s.sInte, QString());
    EXPECT_EQ(RegistraPagbol(cn, 2004, s, s.nIniz + 12 - 1), PagbolOutcome::Recorded);
    db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, "
                                                       "num_pag, intestazione FROM pagbol"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("anno")).toInt(), 2004);
    EXPECT_EQ(rs.value(QStringLiteral("registro")).toString(), QStringLiteral("02"));
    EXPECT_EQ(rs.value(QStringLiteral("des_reg")).toString(), QStringLiteral("Libro inventari"));
    EXPECT_EQ(rs.value(QStringLiteral("attiv_iva")).toString(), QStringLiteral("0"));
    EXPECT_EQ(rs.value(QStringLiteral("num_reg")).toInt(), 0);
    EXPECT_EQ(rs.value(QStringLiteral("flag_bollo")).toString(), QStringLiteral("N"));
    EXPECT_EQ(rs.value(QStringLiteral("num_pag")).toInt(), 12);

    // A second print continues; the heading is kept and never written.
    cn.execute(QStringLiteral("UPDATE pagbol SET des_reg = 'x', flag_bollo = 'S', intestazione = 'Ditta Alfa'"));
    s = cerca_Pagbol(cn, 2004);
    EXPECT_EQ(s.nIniz, 13);
    EXPECT_EQ(s.sInte, QStringLiteral("Ditta Alfa"));
    EXPECT_EQ(RegistraPagbol(cn, 2004, s, 100 + 12 - 1), PagbolOutcome::Recorded); // start page typed as 100
    rs = cn.openRecordset(QStringLiteral("SELECT des_reg, flag_bollo, num_pag, intestazione FROM pagbol"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("des_reg")).toString(), QStringLiteral("Libro inventari"));
    EXPECT_EQ(rs.value(QStringLiteral("flag_bollo")).toString(), QStringLiteral("N"));
    EXPECT_EQ(rs.value(QStringLiteral("num_pag")).toInt(), 111);
    EXPECT_EQ(rs.value(QStringLiteral("intestazione")).toString(), QStringLiteral("Ditta Alfa"));
    // Another year is its own register year.
    EXPECT_EQ(cerca_Pagbol(cn, 2005).nIniz, 1);
}

// A print from a page typed below the register's next page, over pages it records already,
// never takes the register back: it stands at the later of its last page and the print's.
TEST_P(BollTest, APrintOverRecordedPagesNeverTakesTheRegisterBack) {
    struct Case {
        int lastPage, stored;
    } cases[] = {{8, 52}, {52, 52}, {57, 57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastPage);
        FER_ARCHIVES(ar, GetParam());
        db::Connection& cn = ar.ditta();
        cn.execute(QStringLiteral("INSERT INTO pagbol (anno, registro, attiv_iva, num_reg, num_pag) "
                                  "VALUES (2004, '02', '0', 0, 52)"));
        EXPECT_EQ(RegistraPagbol(cn, 2004, cerca_Pagbol(cn, 2004), c.lastPage), PagbolOutcome::Recorded);
        EXPECT_EQ(count(cn, QStringLiteral("SELECT num_pag FROM pagbol")), c.stored);
        EXPECT_EQ(cerca_Pagbol(cn, 2004).nIniz, c.stored + 1);
    }
}

// The archive's clock as a text "yyyy-MM-dd HH:mm:ss", to the second (a moment the engine
// gives as a date-time or as its text); empty for none.
QString toSecond(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString().left(19).replace(u'T', u' ');
}

// Each print's record keeps the login that recorded it and the moment, by the archive's clock,
// written with the record in either mode; the record of a print that an earlier version kept on
// the year's row alone, written when the year is printed again, has neither.
TEST_P(BollTest, EachPrintsRecordKeepsWhoAndWhenItWasRecorded) {
    FER_ARCHIVES(ar, GetParam());
    db::Connection& cn = ar.ditta();
    const QString login = g_Login;
    g_Login = QStringLiteral(" mario ");
    const auto clock = [&] {
        return toSecond(cn.openRecordset(QStringLiteral("SELECT ") + cn.clockSql()).value(0));
    };
    cn.execute(QStringLiteral("INSERT INTO pagbol (anno, registro, attiv_iva, num_reg, num_pag, id_stampa) "
                              "VALUES (2004, '02', '0', 0, 52, 'prima')"));
    addBlock(cn, QDate(2003, 12, 10), 70, 30);
    const QString before = clock();
    EXPECT_EQ(RegistraPagbol(cn, 2004, cerca_Pagbol(cn, 2004), 55, nullptr, MarcaStampa{QStringLiteral("seconda"), 53, 55},
                             {QStringLiteral("prima")}),
              PagbolOutcome::Recorded);
    const std::optional<Blocco> b = cerca_Blocchi(cn, 3);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(RegistraBlocchi(cn, 2005, *b, 3, b->residuo, QDate(2006, 3, 31), QStringLiteral("rossi"), nullptr,
                              MarcaStampa{QStringLiteral("terza"), 31, 33}),
              BlocchiOutcome::Recorded);
    const QString after = clock();
    g_Login = login;
    ASSERT_FALSE(before.isEmpty());
    db::Recordset rs =
        cn.openRecordset(QStringLiteral("SELECT id_stampa, login, registrata FROM bolstampe ORDER BY rowid"));
    QStringList ids;
    for (; !rs.eof(); rs.moveNext()) {
        const QString id = rs.value(0).toString();
        SCOPED_TRACE(id.toStdString());
        ids << id;
        const QString at = toSecond(rs.value(2));
        if (id == u"prima") {
            EXPECT_TRUE(rs.field(1).isNull());
            EXPECT_TRUE(rs.field(2).isNull());
            continue;
        }
        EXPECT_EQ(rs.value(1).toString(), QStringLiteral("mario"));
        EXPECT_LE(before, at);
        EXPECT_LE(at, after);
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("prima"), QStringLiteral("seconda"), QStringLiteral("terza")}));
}

TEST_P(BollTest, NullLastPageFailsTheLookup) {
    FER_ARCHIVES(ar, GetParam());
    ar.ditta().execute(QStringLiteral("INSERT INTO pagbol (anno, registro, attiv_iva, num_reg) VALUES (2004, '02', '0', 0)"));
    EXPECT_THROW(cerca_Pagbol(ar.ditta(), 2004), AppError);
}

TEST_P(BollTest, BlockSearch) {
    struct Case {
        const char* name;
        int pages;
        int expectedResiduo; // 0: none found
    } cases[] = {
        {"the older block has too few sheets: the newer is taken", 12, 100},
        {"a block with exactly the pages is taken", 5, 5},
        {"no block covers the pages", 101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FER_ARCHIVES(ar, GetParam());
        db::Connection& cn = ar.ditta();
        addBlock(cn, QDate(2003, 12, 10), 100, 0);
        addBlock(cn, QDate(2001, 2, 15), 5, 95);
        addBlock(cn, QVariant(), 500, 0);                 // not visaed
        addBlock(cn, QDate(1999, 3, 1), 0, 100);          // used up
        addBlock(cn, QDate(1998, 1, 1), 500, 0, "01");    // another register
        const std::optional<Blocco> b = cerca_Blocchi(cn, c.pages);
        if (!c.expectedResiduo) {
            EXPECT_FALSE(b.has_value());
            EXPECT_EQ(MsgNoBlocchi(), QStringLiteral("Non sono stati trovati blocchi disponibili! Aggiornare i dati "
                                                     "relativi ai MODULI PER BOLLATI dal ORVE."));
            continue;
        }
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->residuo, c.expectedResiduo);
        EXPECT_EQ(b->soggetto, QStringLiteral("Notaio Rossi"));
        EXPECT_EQ(b->primoFoglio(), b->nUtil + 1);
    }
}

TEST_P(BollTest, PrenumberedPrintTakesTheSheetsAndRecordsTheYear) {
    FER_ARCHIVES(ar, GetParam());
    db::Connection& cn = ar.ditta();
    addBlock(cn, QDate(2003, 12, 10), 70, 30);
    std::optional<Blocco> b = cerca_Blocchi(cn, 12);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->primoFoglio(), 31);
    EXPECT_EQ(b->dataVidim, QDate(2003, 12, 10));
    EXPECT_EQ(RegistraBlocchi(cn, 2004, *b, 12, b->residuo, QDate(2005, 3, 31), QStringLiteral("rossi     ")),
              BlocchiOutcome::Recorded);
    EXPECT_EQ(blocks(cn), QStringLiteral("42/58"));
    db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT anno, registro, attiv_iva, pagine, data_stampa, utente FROM blcanno"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("anno")).toInt(), 2004);
    EXPECT_EQ(rs.value(QStringLiteral("pagine")).toInt(), 42);
    EXPECT_EQ(rs.value(QStringLiteral("utente")).toString(), QStringLiteral("rossi"));
    EXPECT_EQ(rs.field(QStringLiteral("data_stampa")).value().toDate(), QDate(2005, 3, 31));

    // A second print of the year continues on the same block and updates the year's row.
    b = cerca_Blocchi(cn, 12);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->primoFoglio(), 43);
    EXPECT_EQ(RegistraBlocchi(cn, 2004, *b, 12, b->residuo, QDate(2005, 4, 1), QStringLiteral("bianchi")),
              BlocchiOutcome::Recorded);
    EXPECT_EQ(blocks(cn), QStringLiteral("54/46"));
    EXPECT_EQ(count(cn, QStringLiteral("SELECT COUNT(*) FROM blcanno")), 1);
    EXPECT_EQ(count(cn, QStringLiteral("SELECT pagine FROM blcanno")), 54);
}

TEST_P(BollTest, FailurePartWayLeavesTheCountersAsTheyWere) {
    FER_ARCHIVES(ar, GetParam());
    db::Connection& cn = ar.ditta();
    addBlock(cn, QDate(2003, 12, 10), 70, 30);
    const std::optional<Blocco> b = cerca_Blocchi(cn, 12);
    ASSERT_TRUE(b.has_value());
    // The yearly row cannot be written: the block's update goes back too.
    cn.execute(QStringLiteral("ALTER TABLE blcanno RENAME TO blcanno_via"));
    EXPECT_THROW(RegistraBlocchi(cn, 2004, *b, 12, b->residuo, QDate(2005, 3, 31), QStringLiteral("rossi")), AppError);
    EXPECT_FALSE(cn.inTransaction());
    EXPECT_EQ(blocks(cn), QStringLiteral("30/70"));
    // A count beyond the register's 16-bit counters writes nothing.
    cn.execute(QStringLiteral("ALTER TABLE blcanno_via RENAME TO blcanno"));
    Blocco big = *b;
    big.nUtil = 32760;
    EXPECT_THROW(RegistraBlocchi(cn, 2004, big, 12, b->residuo, QDate(2005, 3, 31), QStringLiteral("rossi")), AppError);
    EXPECT_EQ(blocks(cn), QStringLiteral("30/70"));
    EXPECT_EQ(count(cn, QStringLiteral("SELECT COUNT(*) FROM blcanno")), 0);
}

TEST_P(BollTest, TwoPrintsNeverTakeTheSameSheets) {
    FER_ARCHIVES(ar, GetParam());
    std::unique_ptr<db::Connection> other = ar.openCompanyAgain();
    addBlock(ar.ditta(), QDate(2003, 12, 10), 70, 30);
    // Both windows found the same block when they opened.
    const std::optional<Blocco> mine = cerca_Blocchi(ar.ditta(), 12);
    const std::optional<Blocco> theirs = cerca_Blocchi(*other, 10);
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(RegistraBlocchi(*other, 2005, *theirs, 10, theirs->residuo, QDate(2006, 3, 1), QStringLiteral("b")),
              BlocchiOutcome::Recorded);
    EXPECT_EQ(RegistraBlocchi(ar.ditta(), 2004, *mine, 12, mine->residuo, QDate(2006, 3, 1), QStringLiteral("a")),
              BlocchiOutcome::BlockGone);
    EXPECT_EQ(blocks(ar.ditta()), QStringLiteral("40/60"));
    EXPECT_EQ(count(ar.ditta(), QStringLiteral("SELECT COUNT(*) FROM blcanno WHERE anno = 2004")), 0);
    // Searched again, the block offers the sheets after the other print's.
    const std::optional<Blocco> again = cerca_Blocchi(ar.ditta(), 12);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->primoFoglio(), 41);
    EXPECT_EQ(RegistraBlocchi(ar.ditta(), 2004, *again, 12, again->residuo, QDate(2006, 3, 1), QStringLiteral("a")),
              BlocchiOutcome::Recorded);
    EXPECT_EQ(blocks(ar.ditta()), QStringLiteral("52/48"));
}

// Two stations number the same year's register, one after the other and at the same moment:
// the pages of one print are never numbered by the other; the print that lost records
// nothing and learns where the register now continues.
TEST_P(BollTest, TwoNumberedPrintsNeverNumberTheSamePages) {
    FER_ARCHIVES(ar, GetParam());
    auto lastPage = [&](int anno) {
        return count(ar.ditta(), QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = %1").arg(anno));
    };
    ar.ditta().execute(QStringLiteral("INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, "
                                      "num_pag) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    std::unique_ptr<db::Connection> other = ar.openCompanyAgain();
    // Both windows opened on page 53; the other station records 53-62 first.
    const PagbolStart mine = cerca_Pagbol(ar.ditta(), 2004);
    const PagbolStart theirs = cerca_Pagbol(*other, 2004);
    EXPECT_EQ(RegistraPagbol(*other, 2004, theirs, 62), PagbolOutcome::Recorded);
    PagbolStart now;
    EXPECT_EQ(RegistraPagbol(ar.ditta(), 2004, mine, 62, &now), PagbolOutcome::Moved);
    EXPECT_EQ(now.nIniz, 63);
    EXPECT_EQ(lastPage(2004), 62);
    // Made again from where the register stands, the print is recorded.
    EXPECT_EQ(RegistraPagbol(ar.ditta(), 2004, now, 72), PagbolOutcome::Recorded);
    EXPECT_EQ(lastPage(2004), 72);
    // The year's first print on both stations: the second finds the row the first inserted.
    const PagbolStart first = cerca_Pagbol(ar.ditta(), 2005);
    const PagbolStart firstToo = cerca_Pagbol(*other, 2005);
    EXPECT_EQ(RegistraPagbol(*other, 2005, firstToo, 10), PagbolOutcome::Recorded);
    EXPECT_EQ(RegistraPagbol(ar.ditta(), 2005, first, 10, &now), PagbolOutcome::Moved);
    EXPECT_EQ(now.nIniz, 11);
    other.reset();

    // At the same moment: five rounds of two stations released together, on a year without
    // a row and on a year already printed.
    for (int round = 0; round < 5; ++round) {
        for (const bool firstPrint : {true, false}) {
            SCOPED_TRACE(QStringLiteral("round %1, %2").arg(round).arg(firstPrint ? "first print" : "continued").toStdString());
            const int anno = 2010 + 2 * round + (firstPrint ? 0 : 1);
            if (!firstPrint)
                ar.ditta().execute(
                    QStringLiteral(
                        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, "
                        "flag_bollo, num_pag) VALUES (?, '02', 'Libro inventari', '0', 0, 'N', 52)"),
                    {anno});
            PagbolOutcome outcome[2] = {PagbolOutcome::Moved, PagbolOutcome::Moved};
            PagbolStart start[2], after[2];
            EXPECT_EQ(twoStations(ar,
                                  [&](db::Connection& cn, int i, std::barrier<>& sync) {
                                      start[i] = cerca_Pagbol(cn, anno);
                                      sync.arrive_and_wait();
                                      outcome[i] =
                                          RegistraPagbol(cn, anno, start[i], start[i].nIniz + 9, &after[i]);
                                  }),
                      QString());
            const int winners = (outcome[0] == PagbolOutcome::Recorded) + (outcome[1] == PagbolOutcome::Recorded);
            ASSERT_EQ(winners, 1);
            const int loser = outcome[0] == PagbolOutcome::Recorded ? 1 : 0;
            const int expectedLast = firstPrint ? 10 : 62;
            EXPECT_EQ(lastPage(anno), expectedLast);
            EXPECT_EQ(count(ar.ditta(), QStringLiteral("SELECT COUNT(*) FROM pagbol WHERE anno = %1").arg(anno)), 1);
            EXPECT_EQ(after[loser].nIniz, expectedLast + 1);
        }
    }
}

// Two pre-numbered prints of the same year on two blocks at the same moment, on the server:
// the second station's insert of the year's row meets the first's before it is committed.
// Neither print fails on the year's row, which is written once, with the later print's use.
TEST_P(BollTest, TwoPrenumberedPrintsOfTheFirstYearAtOnce) {
    FER_ARCHIVES(ar, GetParam());
    if (ar.backend() != Backend::PostgreSQL) GTEST_SKIP() << "SQLite lets one station write at a time";
    db::Connection& first = ar.ditta();
    addBlock(first, QDate(2003, 12, 10), 12, 0);
    addBlock(first, QDate(2003, 12, 11), 12, 0);
    std::optional<Blocco> mine = cerca_Blocchi(first, 12);
    ASSERT_TRUE(mine.has_value());
    std::unique_ptr<db::Connection> watcher = ar.openCompanyAgain();
    // The first station has taken its block and inserted the year's row, not yet committed.
    first.beginTrans();
    ASSERT_TRUE(aggiorna_Blocchi(first, mine->nBloc, 0, 12, 12, 0));
    aggiorna_Blcanno(first, 2011, 12, QDate(2012, 3, 1), QStringLiteral("primo"));
    BlocchiOutcome outcome = BlocchiOutcome::BlockGone;
    QString failure;
    std::mutex opening;
    std::thread second([&] {
        std::unique_ptr<db::Connection> cn;
        {
            std::lock_guard<std::mutex> g(opening);
            cn = ar.openCompanyAgain();
        }
        try {
            Blocco other;
            other.nBloc = cn->openRecordset(QStringLiteral("SELECT MAX(rowid) FROM blocchi")).value(0).toLongLong();
            other.residuo = 12;
            outcome = RegistraBlocchi(*cn, 2011, other, 12, 12, QDate(2012, 3, 2), QStringLiteral("secondo"));
        } catch (const AppError& e) {
            failure = e.description();
        }
        std::lock_guard<std::mutex> g(opening);
        cn.reset();
    });
    // The second station waits on the first's row; then the first commits.
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> g(opening);
        waiting = count(*watcher, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                 "current_database() AND wait_event_type = 'Lock'")) > 0;
    }
    EXPECT_TRUE(waiting);
    first.commitTrans();
    second.join();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(outcome, BlocchiOutcome::Recorded);
    EXPECT_EQ(count(first, QStringLiteral("SELECT COUNT(*) FROM blcanno WHERE anno = 2011")), 1);
    db::Recordset rs = first.openRecordset(QStringLiteral("SELECT utente FROM blcanno WHERE anno = 2011"));
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("secondo"));
    EXPECT_EQ(blocks(first), QStringLiteral("12/0 12/0"));
}

// Two pre-numbered prints on the blocks of 3 and 100 sheets left, both of 3 pages, one after
// the other and at the same moment: the print that lost learns where the register continues
// now (the block of 100, after the other print's sheets when it took them there) and is
// told so; made again from there, it is recorded.
TEST_P(BollTest, APrenumberedPrintThatLostLearnsWhereTheRegisterStands) {
    FER_ARCHIVES(ar, GetParam());
    addBlock(ar.ditta(), QDate(2003, 12, 10), 3, 27);
    addBlock(ar.ditta(), QDate(2004, 6, 1), 100, 0);
    std::unique_ptr<db::Connection> other = ar.openCompanyAgain();
    const std::optional<Blocco> mine = cerca_Blocchi(ar.ditta(), 3);
    const std::optional<Blocco> theirs = cerca_Blocchi(*other, 3);
    ASSERT_TRUE(mine && theirs);
    ASSERT_EQ(mine->residuo, 3);
    EXPECT_EQ(RegistraBlocchi(*other, 2005, *theirs, 3, 3, QDate(2006, 3, 1), QStringLiteral("b")),
              BlocchiOutcome::Recorded);
    std::optional<Blocco> now;
    EXPECT_EQ(RegistraBlocchi(ar.ditta(), 2004, *mine, 3, 3, QDate(2006, 3, 1), QStringLiteral("a"), &now),
              BlocchiOutcome::BlockGone);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->residuo, 100);
    EXPECT_EQ(MsgBlocchiMoved(now, 3),
              QStringLiteral(
                  "Un'altra stampa ha usato i fogli prenumerati del Libro Inventari mentre questa era in "
                  "corso: nulla è stato registrato.\r\nIl registro ora continua dal foglio 1 del blocco "
                  "vidimato il 01/06/2004 (100 fogli disponibili); premere \"Crea\" per rifare la stampa da "
                  "quel foglio."));
    EXPECT_EQ(
        RegistraBlocchi(ar.ditta(), 2004, *now, 3, now->residuo, QDate(2006, 3, 1), QStringLiteral("a")),
        BlocchiOutcome::Recorded);
    EXPECT_EQ(blocks(ar.ditta()), QStringLiteral("30/0 3/97"));
    // No block left with the sheets: said so.
    EXPECT_EQ(
        MsgBlocchiMoved(std::nullopt, 3),
        QStringLiteral(
            "Un'altra stampa ha usato i fogli prenumerati del Libro Inventari mentre questa era in "
            "corso: nulla è stato registrato.\r\nNessun blocco vidimato ha ora fogli sufficienti per le "
            "3 pagine del Bilancio: aggiornare i dati relativi ai MODULI PER BOLLATI dal ORVE."));
    other.reset();

    // At the same moment, five rounds: both stations found the block of 100 (the only one
    // with sheets); the loser learns the sheet after the winner's.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::optional<Blocco> start = cerca_Blocchi(ar.ditta(), 3);
        ASSERT_TRUE(start.has_value());
        BlocchiOutcome outcome[2] = {BlocchiOutcome::BlockGone, BlocchiOutcome::BlockGone};
        std::optional<Blocco> after[2];
        EXPECT_EQ(twoStations(ar,
                              [&](db::Connection& cn, int i, std::barrier<>& sync) {
                                  sync.arrive_and_wait();
                                  outcome[i] = RegistraBlocchi(cn, 2020 + round, *start, 3, start->residuo,
                                                               QDate(2021, 3, 1),
                                                               QStringLiteral("s%1").arg(i), &after[i]);
                              }),
                  QString());
        ASSERT_EQ((outcome[0] == BlocchiOutcome::Recorded) + (outcome[1] == BlocchiOutcome::Recorded), 1);
        const int loser = outcome[0] == BlocchiOutcome::Recorded ? 1 : 0;
        ASSERT_TRUE(after[loser].has_value());
        EXPECT_EQ(after[loser]->primoFoglio(), start->primoFoglio() + 3);
        EXPECT_EQ(after[loser]->residuo, start->residuo - 3);
    }
    EXPECT_EQ(blocks(ar.ditta()), QStringLiteral("30/0 18/82"));
}

INSTANTIATE_TEST_SUITE_P(Archivi, BollTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
} // namespace fer::test
