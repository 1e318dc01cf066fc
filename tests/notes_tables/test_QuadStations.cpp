// Two stations on one PostgreSQL database computing a notes section, or saving one of its
// tables, at the same moment and one after the other. Each station is this test program
// started again to run NotesStation.DISABLED_Run alone, on a connection of its own, with the
// operation and the database in its environment; or, one after the other, two editors of
// this program each on a connection of its own.
//
// "At the same moment" is made certain rather than left to timing: a trigger holds every
// insert into notaimp at a gate (an advisory lock that the test holds) until both stations
// are waiting on a lock, one at the gate, the other at the gate or behind the first one.
#include "QuadFixture.h"

#include "support/Stations.h"

#include "notes_tables/spQuad.h"
#include "platform/db/Schema.h"
#include "types/AppError.h"

#include <QProcess>
#include <QRegularExpression>

namespace fer::test {
namespace {

// "calcolo <quadro>", "salva <quadro>", "modifica <quadro> <prospetto> <cell> <text>"
// (the text into the cell-th text cell of the table, then the save) or "apri 0" (the
// archive brought up to date as the opening of the company does)
const char* const kStazione = "FER_NOTE_STAZIONE";
const char* const kArchivio = "FER_NOTE_STAZIONE_ARCHIVIO"; // the test's company archive

// The editable text cells of the table shown, as (grid line, column).
QList<QPair<int, int>> textCells(QuadEditor& e) {
    QList<QPair<int, int>> out;
    const PianoQuad pl = e.piano();
    for (int line = 0; line < pl.righe.size(); ++line)
        for (int col = 0; col < pl.righe[line].size(); ++col)
            if (pl.righe[line][col].edit && pl.righe[line][col].tipo == u"s") out << qMakePair(line + 1, col);
    return out;
}

// Opens table `prospetto` of a section (false when the section does not list it).
bool openTable(QuadEditor& e, int prospetto) {
    e.apri();
    for (int i = 0; i < e.lista().size(); ++i) {
        e.vai(i == 0 ? 0 : 2);
        if (e.prospetto() == prospetto) return true;
    }
    return false;
}

// Types `text` into the k-th text cell.
void typeText(QuadEditor& e, int k, const QString& text) {
    const QList<QPair<int, int>> cells = textCells(e);
    ASSERT_GT(cells.size(), k);
    bool svuota = false;
    EXPECT_EQ(e.commit(cells[k].first, cells[k].second, text, svuota), QString());
}

// The station: one computation or one save of table 1 on its own connection; the
// computation's questions answered No.
TEST(NotesStation, DISABLED_Run) {
    const QStringList op = qEnvironmentVariable(kStazione).split(u' ');
    ASSERT_GE(op.size(), 2);
    ScriptedPrompts prompts;
    ASSERT_TRUE(openStationYear(kArchivio, prompts));
    const qint16 quadro = op[1].toShort();
    try {
        if (op[0] == u"apri") {
            db::upgradeSchema(*g_cnDitt, db::SchemaKind::Company);
        } else if (op[0] == u"calcolo") {
            EXPECT_TRUE(ElabQuad(quadro));
        } else if (op[0] == u"modifica") {
            ASSERT_GE(op.size(), 5);
            QuadEditor e(quadro);
            ASSERT_TRUE(openTable(e, op[2].toInt()));
            typeText(e, op[3].toInt(), op.mid(4).join(u' '));
            QString msg;
            const QuadEditor::Esito esito = e.registra(msg);
            tellOutcome(int(esito), msg.left(30));
        } else {
            QuadEditor e(quadro);
            e.apri();
            ASSERT_TRUE(e.haTabella());
            ASSERT_EQ(e.prospetto(), 1);
            e.segnaModifica();
            QString msg;
            EXPECT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        }
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    g_cnDitt.reset();
}

class StationsTest : public QuadTest {
protected:
    // Starts a station running `op` on the test's company database.
    std::unique_ptr<QProcess> station(const QString& op) {
        return startStation(QStringLiteral("NotesStation.DISABLED_Run"),
                            {{QString::fromLatin1(kStazione), op},
                             {QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->companyParams())}});
    }
    void inSequenza(const QString& op) {
        for (int i = 0; i < 2; ++i) {
            auto s = station(op);
            finishStation(*s);
        }
    }
    // Both stations started together and held at the gate until both wait; what each wrote.
    QStringList insieme(const QString& op) { return insieme(op, op); }
    QStringList insieme(const QString& op, const QString& op2) {
        Gate gate(*g_cnDitt, QStringLiteral("notaimp"), QStringLiteral("INSERT"));
        auto a = station(op), b = station(op2);
        const int attese = gate.openWhenWaiting(
            2, [&] { return a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning; });
        const QStringList out{finishStation(*a), finishStation(*b)};
        EXPECT_EQ(attese, 2) << "both stations were waiting at the same moment";
        return out;
    }
    // Two editors of one table, each on its own connection, load it; `prima` changes the
    // first, `seconda` the second. The first stores its change; the second, on its older
    // copy, stores nothing, is told and shows the table as stored; made again, its change is
    // stored beside the first.
    void unoDopoLAltro(qint16 quadro, int prospetto, const std::function<void(QuadEditor&)>& prima,
                       const std::function<void(QuadEditor&)>& seconda) {
        std::unique_ptr<db::Connection> altra = m_archives->openCompanyAgain();
        QuadEditor a(quadro), b(quadro);
        ASSERT_TRUE(openTable(a, prospetto));
        std::swap(g_cnDitt, altra);
        ASSERT_TRUE(openTable(b, prospetto));
        std::swap(g_cnDitt, altra);
        prima(a);
        QString msg;
        ASSERT_EQ(a.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        const QStringList stored = rows(quadro, prospetto);
        std::swap(g_cnDitt, altra);
        seconda(b);
        EXPECT_EQ(b.registra(msg), QuadEditor::Esito::Modificato);
        EXPECT_EQ(msg, StoredChangedText());
        EXPECT_EQ(rows(quadro, prospetto), stored);
        EXPECT_FALSE(b.modificato());
        auto shown = [](const QuadEditor& e) {
            QStringList out;
            for (int i = 1; i <= e.n_righe; ++i) {
                QStringList f{e.rg[size_t(i)].des_riga.trimmed()};
                for (const Currency& c : e.rg[size_t(i)].imp)
                    f << c.toSqlString();
                out << f.join(u'|');
            }
            return out;
        };
        EXPECT_EQ(shown(b), shown(a));
        seconda(b);
        EXPECT_EQ(b.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        std::swap(g_cnDitt, altra);
    }
    // Keys (anno, quadro, prospetto, sub_prospetto, riga) that more than one row holds.
    int doppie() {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT anno, quadro, prospetto, sub_prospetto, riga "
                                     "FROM notaimp GROUP BY anno, quadro, prospetto, sub_prospetto, riga "
                                     "HAVING COUNT(*) > 1) d"))
            .toInt();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, StationsTest, ::testing::Values(Backend::PostgreSQL), backendName);

// The same stations on a shared SQLite file as on the server.
class SharedStationsTest : public StationsTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, SharedStationsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(StationsTest, ComputingASectionForTheFirstTime) {
    FER_QUAD_COMPANY("001", "2004");
    // One after the other: the second computation replaces the first one's tables.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 6"));
    inSequenza(QStringLiteral("calcolo 6"));
    const QStringList una = section(6);
    ASSERT_GT(una.size(), 2);
    EXPECT_EQ(doppie(), 0);
    // At the same moment, the section never computed before.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 6"));
    insieme(QStringLiteral("calcolo 6"));
    EXPECT_EQ(doppie(), 0);
    EXPECT_EQ(section(6), una);
}

TEST_P(StationsTest, SavingTheSameTable) {
    FER_QUAD_COMPANY("001", "2004");
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 6"));
    {
        auto s = station(QStringLiteral("calcolo 6"));
        finishStation(*s);
    }
    const QStringList tabella = rows(6, 1);
    ASSERT_GT(tabella.size(), 2);
    inSequenza(QStringLiteral("salva 6"));
    EXPECT_EQ(doppie(), 0);
    EXPECT_EQ(rows(6, 1), tabella);
    insieme(QStringLiteral("salva 6"));
    EXPECT_EQ(doppie(), 0);
    EXPECT_EQ(rows(6, 1), tabella);
}

// Two stations edit different text cells of one table, each on the copy it loaded: the
// later save writes nothing and is told, and the earlier one's text stays; a station that
// loads after a save keeps it. At the same moment and one after the other.
TEST_P(StationsTest, TheLaterSaveOfAnOlderCopyWritesNothing) {
    FER_QUAD_COMPANY("001", "2004");
    auto con = [&](const char* text) { return rows(12, 1).join(u'\n').contains(QLatin1String(text)); };

    unoDopoLAltro(
        12, 1, [](QuadEditor& e) { typeText(e, 0, QStringLiteral("Prima stazione")); },
        [](QuadEditor& e) { typeText(e, 1, QStringLiteral("Seconda stazione")); });
    EXPECT_TRUE(con("Prima stazione"));
    EXPECT_TRUE(con("Seconda stazione"));

    // At the same moment: one of the two saves, the other is told; one text is stored.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 12 AND prospetto = 1"));
    {
        auto s = station(QStringLiteral("calcolo 12"));
        finishStation(*s);
    }
    const QStringList out =
        insieme(QStringLiteral("modifica 12 1 0 StazioneA"), QStringLiteral("modifica 12 1 1 StazioneB"));
    const QList<int> esiti{stationOutcome(out[0]), stationOutcome(out[1])};
    EXPECT_EQ(esiti.count(int(QuadEditor::Esito::Registrato)), 1) << out.join(u'\n').toStdString();
    EXPECT_EQ(esiti.count(int(QuadEditor::Esito::Modificato)), 1) << out.join(u'\n').toStdString();
    EXPECT_NE(con("StazioneA"), con("StazioneB"));
    EXPECT_EQ(doppie(), 0);

    // One station after the other, each loading what the one before stored: both kept.
    for (const char* op : {"modifica 12 1 0 StazioneC", "modifica 12 1 1 StazioneD"}) {
        auto st = station(QString::fromLatin1(op));
        EXPECT_EQ(stationOutcome(finishStation(*st)), int(QuadEditor::Esito::Registrato));
    }
    EXPECT_TRUE(con("StazioneC"));
    EXPECT_TRUE(con("StazioneD"));
}

// Table 3.1 of the recent year: the first station changes row 6 and the second, on its
// older copy, row 9 (amounts within the table's check); the second is refused, then both
// amounts are stored.
TEST_P(StationsTest, TwoRowsOfTheFixedAssetsTable) {
    FER_QUAD_COMPANY("001", "2025");
    // Types an amount into the first column of a row of the table.
    auto amount = [](int riga, const char* text) {
        return [riga, text](QuadEditor& e) {
            const PianoQuad pl = e.piano();
            for (int line = 0; line < pl.righe.size(); ++line)
                for (int col = 0; col < pl.righe[line].size(); ++col) {
                    const CellaQuad& x = pl.righe[line][col];
                    if (x.edit && x.tipo == u"i" && x.trig == riga && x.tcol == 1) {
                        bool svuota = false;
                        EXPECT_EQ(e.commit(line + 1, col, QString::fromLatin1(text), svuota), QString());
                        return;
                    }
                }
            ADD_FAILURE() << "no amount cell in row " << riga;
        };
    };
    unoDopoLAltro(3, 1, amount(6, "3"), amount(9, "2"));
    const QStringList stored = rows(3, 1);
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("^0\\|6\\|[^|]*\\|3\\|"))).size(), 1)
        << stored.join(u'\n').toStdString();
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("^0\\|9\\|[^|]*\\|2\\|"))).size(), 1)
        << stored.join(u'\n').toStdString();
}

// The securities' movements typed in table 7.1 stay with their item when one station edits the
// row's description in the tables editor and another computes the section: one after the
// other the computation finds the row by its item; at the same moment (the balance changed
// meanwhile, so that both write), whichever goes first, the item's row keeps its increase of
// 5.000 and the rounding row holds only what the movements do not explain.
TEST_P(SharedStationsTest, TypedSecuritiesMovementsStayWithTheirItem) {
    FER_QUAD_COMPANY("001", "2004");
    auto voce = [&] {
        return scalar(QStringLiteral("SELECT voce FROM notaimp WHERE anno = 2004 AND quadro = 7 AND riga = 1"));
    };
    auto run = [&](const char* op) {
        auto s = station(QString::fromLatin1(op));
        return finishStation(*s);
    };
    const QString riga = QStringLiteral("0|1|%1|85000|90000|5000|85000|5000|0|90000");
    run("calcolo 7");
    ASSERT_EQ(rows(7, 1), QStringList{riga.arg(QStringLiteral("altri titoli"))});

    // One after the other.
    EXPECT_EQ(stationOutcome(run("modifica 7 1 0 altri titoli quotati")), int(QuadEditor::Esito::Registrato));
    EXPECT_EQ(rows(7, 1), QStringList{riga.arg(QStringLiteral("altri titoli quotati"))});
    run("calcolo 7");
    EXPECT_EQ(rows(7, 1), QStringList{riga.arg(QStringLiteral("altri titoli"))});
    EXPECT_EQ(voce(), QStringLiteral("1 C 3 6 0"));

    // At the same moment (held at the gate on the server).
    exec(QStringLiteral("UPDATE bilcee SET importo1 = importo1 - 50 WHERE anno = 2004 AND sezione = 1 AND "
                        "titolo = 'C' AND sotto_titolo = 3 AND progressivo = 6"));
    const QString modifica = QStringLiteral("modifica 7 1 0 titoli quotati"), calcolo = QStringLiteral("calcolo 7");
    if (GetParam() == Backend::PostgreSQL) {
        insieme(modifica, calcolo);
    } else {
        auto a = station(modifica), b = station(calcolo);
        finishStation(*a);
        finishStation(*b);
    }
    EXPECT_EQ(rows(7, 1), (QStringList{"0|1|altri titoli|85000|89950|4950|85000|5000|0|90000",
                                       "0|151|Arrotondamenti +/- euro|0|0|0|0|0|-50|0"}));
    EXPECT_EQ(voce(), QStringLiteral("1 C 3 6 0"));
    EXPECT_EQ(doppie(), 0);
}

// An archive made before the notes tables kept the item of their rows, opened by two stations
// one after the other and at the same moment (on the server both find the column missing and
// wait to add it): both open, the column is there once and the rows are as they were.
TEST_P(SharedStationsTest, TwoStationsOpenAnArchiveMadeBeforeTheItemColumn) {
    FER_QUAD_COMPANY("001", "2004");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM notaimp");
    const QString rows = scalar(count);
    auto column = [&] {
        int type = 0, size = 0;
        return g_cnDitt->columnInfo(QStringLiteral("notaimp"), QStringLiteral("voce"), type, size);
    };
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at the same moment" : "one after the other");
        exec(QStringLiteral("ALTER TABLE notaimp DROP COLUMN voce"));
        ASSERT_FALSE(column());
        const bool held = atOnce && GetParam() == Backend::PostgreSQL;
        // The table held by another connection, so that both stations find the column missing and
        // wait to add it; the waits are watched from outside that transaction.
        std::unique_ptr<db::Connection> holder;
        if (held) {
            holder = m_archives->openCompanyAgain();
            holder->beginTrans();
            holder->execute(QStringLiteral("LOCK TABLE notaimp IN ACCESS EXCLUSIVE MODE"));
        }
        auto a = station(QStringLiteral("apri 0"));
        if (!atOnce) finishStation(*a);
        auto b = station(QStringLiteral("apri 0"));
        if (held) {
            EXPECT_TRUE(waitUntilWaiting(*g_cnDitt, 2, {a.get(), b.get()}));
            holder->commitTrans();
        }
        finishStation(*a);
        finishStation(*b);
        EXPECT_TRUE(column());
        EXPECT_EQ(scalar(count), rows);
    }
}

} // namespace
} // namespace fer::test
