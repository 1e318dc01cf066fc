// What a gesture tells and shows when the server fails it after its save was stored: for each
// gesture that reads or writes after its save's COMMIT (a station, RoadStation.h, reaches it
// through the menus and saves) and each thing the server does right after that COMMIT was
// carried out and answered (the station reads the answer only then, RoadOrders::commitGate)
//  - the server's process of the station's session stops (SIGSTOP), and the user gives the
//    wait up with "Annulla";
//  - the same, and the user waits until the statement limit ends the wait;
//  - the link is cut (the station reaches the server through a network of the test's own,
//    support/CutLink.h), and the user waits until the link's bound ends it;
// the archive holds the rows as the save writes them, the station shows at most one box
// about the outcome, none "Errore non previsto", and it says that the changes were stored;
// the window shows what the archive holds (or, where it could not read it again, that it is
// to be read again, and then, the server taking new sessions, what the archive holds after
// its next command), never an empty form, a change pending or amounts in red that the
// archive does not hold; the event loop never stops for 3 s or more.
#include "../company/CompanyFixture.h"
#include "RoadStation.h"
#include "SaveRoads.h"

#include "support/CutLink.h"
#include "support/OwnServer.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"
#include "support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace fer::test {
namespace {

enum class After { Stopped, Limit, Cut };

const After kCells[] = {After::Stopped, After::Limit, After::Cut};

std::string cellName(After a) {
    switch (a) {
    case After::Stopped:
        return "the session's process stopped after the COMMIT, Annulla";
    case After::Limit:
        return "the session's process stopped after the COMMIT, the statement limit";
    case After::Cut:
        return "the link cut after the COMMIT";
    }
    return "?";
}

// The statement limit of the station from the click on, and its link's bound behind the
// network the test cuts (seconds).
constexpr int kLimitS = 4;
constexpr int kLinkBoundS = 4;

// The gestures that read or write after their save: roads of the save table, and others.
std::vector<SaveRoad> afterSaveRoads() {
    std::vector<SaveRoad> out;
    for (const char* name : {"dettaglio", "ordine", "rielabora", "prospetto", "pcee", "archivio"})
        out.push_back(saveRoad(QString::fromLatin1(name)));
    const SaveRoad& notes = saveRoad(QStringLiteral("prospetto"));
    const SaveRoad& chart = saveRoad(QStringLiteral("pcee"));
    out.push_back({"elaborazione", "notaimp", false, notes.rows, false,
                   "DELETE FROM notaimp WHERE anno = 2025 AND quadro = 3"});
    out.push_back(
        {"cancella",
         "pdccee",
         true,
         {chart.rows.front(),
          QStringLiteral("SELECT xmin::text, data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
                         "sotto_titolo, progressivo, sub_progressivo, id_tasson, operazione FROM pdctas")},
         true,
         nullptr});
    out.push_back(
        {"tassonomia",
         "tasson",
         true,
         {QStringLiteral("SELECT xmin::text, id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                         "descrizione FROM tasson"),
          QStringLiteral("SELECT xmin::text, data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
                         "sotto_titolo, progressivo, sub_progressivo, id_tasson, operazione FROM pdctas"),
          QStringLiteral("SELECT xmin::text, num_pdc, conto, id_tasson, operazione FROM ordtas")},
         false,
         nullptr});
    return out;
}

class AfterSaveTable : public RoadStationTest, public ::testing::WithParamInterface<SaveRoad> {
protected:
    // A COMMIT that wrote the road's table says so: a warning of a deferred trigger, once per
    // transaction.
    void signCommits() {
        look->execute(
            QStringLiteral("CREATE FUNCTION firma() RETURNS trigger AS $$ BEGIN "
                           "IF current_setting('ferlano.firma', true) IS DISTINCT FROM 'si' THEN "
                           "PERFORM set_config('ferlano.firma', 'si', true); RAISE WARNING '%1'; END IF; "
                           "RETURN NULL; END $$ LANGUAGE plpgsql")
                .arg(QLatin1String(kCommitSign)));
        look->execute(QStringLiteral("CREATE CONSTRAINT TRIGGER firma AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                     "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION firma()")
                          .arg(QLatin1String(GetParam().table)));
    }
    void runCell(After a, CutLink& link);
    // What the window showed against the archive.
    void expectShowsTheArchive(const QStringList& shown);
};

void AfterSaveTable::runCell(After a, CutLink& link) {
    const SaveRoad& road = GetParam();
    if (a == After::Cut && !linkReady(link, road.name, cellName(a))) return;
    ASSERT_TRUE(prepare(road)) << skipReason().toStdString();
    signCommits();
    const QTemporaryDir gates;
    RoadOrders orders{QString::fromLatin1(road.name),
                      a == After::Stopped ? QStringLiteral("annulla") : QStringLiteral("attendi")};
    orders.commitGate = gates.filePath(QStringLiteral("commit"));
    if (a == After::Limit) orders.limit = kLimitS;
    // The server takes new sessions: a window left to be read again reads at its next command.
    orders.nextCommand = a != After::Cut;
    if (a == After::Cut) {
        orders.server = link.server();
        orders.linkBound = kLinkBoundS;
    }
    auto st = startRoadStation(orders);
    StationSessions sessions;
    ASSERT_TRUE(stationReady(*st, sessions));
    const int saving = road.common ? sessions.common : sessions.company;
    const QStringList before = rowsNow();
    go(*st);
    QStringList seen;
    std::optional<StoppedSession> stop;
    if (!saidWithin(*st, QStringLiteral("commit"), 120000)) {
        seen << "no COMMIT of the save was held";
    } else if (!idleOnItsLink(*look, saving)) {
        seen << "the session did not end its COMMIT";
    } else if (a == After::Cut) {
        link.cut();
    } else {
        stop.emplace(saving);
        EXPECT_TRUE(stop->stopped()) << stop->why().toStdString();
    }
    QFile(orders.commitGate).open(QIODevice::WriteOnly);
    if (!saidWithin(*st, QStringLiteral("esito"), 120000)) seen << "not done within 120 s of the COMMIT";
    if (stop) stop->goOn();
    const QString out = stationOutput(*st);
    if (!settleSessions(*look, 120000)) seen << "a session still ran 120 s after the station";
    if (a == After::Cut) link.mend();
    const QStringList after = rowsNow();
    const RoadReport r = readReport(out);
    const Held h = held(before, after);
    std::cout << "[cell] " << road.name << " / " << cellName(a) << ": " << reportLine(r, h)
              << "\n    shown: " << r.shown.join(QStringLiteral(" / ")).toStdString()
              << (r.after.isEmpty() ? std::string()
                                    : "\n    then: " + r.after.join(QStringLiteral(" / ")).toStdString())
              << (seen.isEmpty() ? std::string()
                                 : "\n    seen: " + seen.join(QStringLiteral("; ")).toStdString())
              << std::endl;
    EXPECT_TRUE(r.told) << out.toStdString();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(h, Held::Stored) << "the COMMIT was answered: the save is stored";
    expectToldAsHeld(r, h);
    expectShowsTheArchive(r.shown);
    // Read again at its next command, the window shows what the archive holds.
    const bool marked = r.shown.join(u'\n').contains(QStringLiteral("da rileggere"));
    if (orders.nextCommand && marked) EXPECT_FALSE(r.after.isEmpty()) << "not read again at its next command";
    if (!r.after.isEmpty()) {
        SCOPED_TRACE("after the next command");
        EXPECT_FALSE(r.after.join(u'\n').contains(QStringLiteral("da rileggere")))
            << r.after.join(u'\n').toStdString();
        expectShowsTheArchive(r.after);
    }
}

namespace {
// A fact the window showed: the line that starts with `word` and a blank, split at blanks
// (the word left out); empty when none.
QStringList fact(const QStringList& shown, const QString& word) {
    for (const QString& l : shown)
        if (l.startsWith(word + u' ') || l == word) return l.mid(word.size()).split(u' ', Qt::SkipEmptyParts);
    return {};
}
bool has(const QStringList& shown, const QString& word) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const QString& l) { return l == word || l.startsWith(word + u' '); });
}
double amount(const QString& text) {
    return text.isEmpty() ? 0.0 : text.toDouble();
}
} // namespace

void AfterSaveTable::expectShowsTheArchive(const QStringList& shown) {
    const QString road = QString::fromLatin1(GetParam().name);
    const std::string said = shown.join(QStringLiteral(" / ")).toStdString();
    if (road == QLatin1String("dettaglio")) {
        // The item's amounts as stored; its sums as stored, with the red cells they give, or
        // not read again and compared with nothing.
        const QStringList v = fact(shown, QStringLiteral("voce"));
        ASSERT_EQ(v.size(), 11) << said;
        const db::Recordset b = look->openRecordset(
            QStringLiteral(
                "SELECT importo1::text, importo2::text, importo3::text, importo4::text, sezione, titolo, "
                "sotto_titolo, progressivo, sub_progressivo FROM bilcee WHERE anno = 2025 AND codice = ?"),
            {v[0].toInt()});
        ASSERT_FALSE(b.eof()) << said;
        const bool ce = b.value(4).toInt() == 3;
        const double stored[4] = {amount(b.value(0).toString()), amount(b.value(ce ? 2 : 1).toString()),
                                  ce ? 0.0 : amount(b.value(2).toString()),
                                  ce ? 0.0 : amount(b.value(3).toString())};
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(amount(v[2 + i]), stored[i]) << "amount " << i + 1 << ": " << said;
        if (has(shown, QStringLiteral("saldi da rileggere"))) {
            EXPECT_EQ(v[10], QStringLiteral("0")) << "amounts in red against sums not read: " << said;
            return;
        }
        const db::Recordset t = look->openRecordset(
            QStringLiteral(
                "SELECT COALESCE(SUM(saldo_att), 0)::text, COALESCE(SUM(saldo_pre), 0)::text FROM tempcee "
                "WHERE anno = 2025 "
                "AND f_cee IN (0, 1) AND sezione = ? AND titolo = ? AND sotto_titolo = ? AND progressivo = ? "
                "AND sub_progressivo = ?"),
            {b.value(4), b.value(5), b.value(6), b.value(7), b.value(8)});
        const double sa = amount(t.value(0).toString()), sp = amount(t.value(1).toString());
        EXPECT_DOUBLE_EQ(amount(v[7]), sa) << said;
        EXPECT_DOUBLE_EQ(amount(v[8]), sp) << said;
        const auto off = [](double a, double b) { return std::abs(a - b) > 1.0; };
        const int red =
            ce ? int(off(stored[0], sa)) + int(off(stored[1], sp))
               : 2 * int(off(stored[0] + stored[1], sa)) + 2 * int(off(stored[2] + stored[3], sp));
        EXPECT_EQ(v[10].toInt(), red) << said;
    } else if (road == QLatin1String("ordine") || road == QLatin1String("tassonomia")) {
        // The window shows the accounts and links as stored, nothing pending; the update of
        // the taxonomy that could not read again opens no window.
        if (road == QLatin1String("tassonomia") &&
            fact(shown, QStringLiteral("finestra")) == QStringList{"0"})
            return;
        EXPECT_TRUE(fact(shown, QStringLiteral("modo")).isEmpty()) << "a change pending: " << said;
        // The chart's accounts that the chart of accounts holds, in order, each with its link
        // to a reported memorandum element of the ordinary form.
        QStringList stored;
        for (const QString& r :
             rowsOf(*look,
                    QStringLiteral(
                        "SELECT TRIM(o.conto), COALESCE((SELECT t.id_tasson::text FROM ordtas t JOIN "
                        "tasson e ON e.id = t.id_tasson AND e.tipo_tassonomia = 'P' AND e.tipo_bilancio "
                        "= 'O' AND e.tipo_conto = 'O' WHERE t.num_pdc = o.numero AND t.conto = o.conto "
                        "ORDER BY t.id_tasson LIMIT 1), '') FROM ordcee o WHERE o.numero = ? AND EXISTS "
                        "(SELECT 1 FROM pdc WHERE pdc.numero = o.numero AND pdc.codice = o.conto) "
                        "ORDER BY o.riga, o.rowid"),
                    {fact(shown, QStringLiteral("pdc")).value(0)}))
            stored << r.section(u'|', 0, 0) + u':' + r.section(u'|', 1);
        EXPECT_EQ(fact(shown, QStringLiteral("conti")), stored) << said;
    } else if (road == QLatin1String("cancella") || road == QLatin1String("pcee") ||
               road == QLatin1String("archivio")) {
        // The form holds the records stored, on one of them.
        const QStringList f = fact(shown, QStringLiteral("record"));
        ASSERT_EQ(f.size(), 3) << said;
        const bool chart = road != QLatin1String("archivio");
        const int count =
            rowsOf(*look,
                   chart ? QStringLiteral("SELECT codice FROM pdccee WHERE anno = 9999 AND abbreviato = 'O'")
                         : QStringLiteral("SELECT rowid FROM desni"))
                .size();
        EXPECT_EQ(f[0].toInt(), count) << said;
        EXPECT_GT(f[1].toInt(), 0) << "no record shown: " << said;
        EXPECT_EQ(
            rowsOf(*look,
                   chart
                       ? QStringLiteral("SELECT codice FROM pdccee WHERE codice = %1").arg(f[2].toLongLong())
                       : QStringLiteral("SELECT rowid FROM desni WHERE rowid = %1").arg(f[2].toLongLong()))
                .size(),
            1)
            << "the record shown is not stored: " << said;
    } else {
        // The notes tables editor: the section's tables and the table shown as stored, or
        // the table it showed, marked to be read again; an opening that could not read the
        // section shows nothing.
        if (shown.isEmpty() && road == QLatin1String("elaborazione")) return;
        const QStringList n = fact(shown, QStringLiteral("prospetti"));
        ASSERT_EQ(n.size(), 1) << said;
        EXPECT_GT(n[0].toInt(), 0) << "an empty editor: " << said;
        if (has(shown, QStringLiteral("da rileggere"))) return;
        EXPECT_EQ(n[0].toInt(),
                  rowsOf(*look, QStringLiteral("SELECT DISTINCT prospetto, sub_prospetto, des_prospetto, "
                                               "des_subprospetto FROM notaimp WHERE anno = 2025 AND "
                                               "quadro = 3 AND prospetto > 0"))
                      .size())
            << said;
        const QStringList t = fact(shown, QStringLiteral("prospetto"));
        ASSERT_GE(t.size(), 3) << said;
        QHash<int, double> imp1;
        for (db::Recordset r =
                 look->openRecordset(QStringLiteral("SELECT riga, imp1::text FROM notaimp WHERE anno = 2025 "
                                                    "AND quadro = 3 AND prospetto = ? "
                                                    "AND (? = 0 OR sub_prospetto = ?)"),
                                     {t[0].toInt(), t[1].toInt(), t[1].toInt()});
             !r.eof(); r.moveNext())
            imp1.insert(r.value(0).toInt(), amount(r.value(1).toString()));
        for (int i = 3; i < t.size(); ++i)
            EXPECT_DOUBLE_EQ(amount(t[i]), imp1.value(i - 2)) << "row " << i - 2 << ": " << said;
    }
}

TEST_P(AfterSaveTable, TheBoxSaysTheSaveIsStoredAndTheWindowShowsIt) {
    FER_OWN_SERVER(server);
    CutLink link(server);
    OnOwnServer onIt(server);
    expectShowsTheArchive(referenceRun(GetParam()).shown);
    ASSERT_FALSE(HasFailure());
    for (const After a : kCells) {
        SCOPED_TRACE(cellName(a));
        runCell(a, link);
    }
}

INSTANTIATE_TEST_SUITE_P(Strade, AfterSaveTable, ::testing::ValuesIn(afterSaveRoads()),
                         [](const ::testing::TestParamInfo<SaveRoad>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace fer::test
