// Saves that wait for another station's lock, on PostgreSQL and on a shared SQLite folder.
// Station 2 is the program (this test program started again to run LockWaitStation.
// DISABLED_Run alone) with the sample company 001's year 2025 open on the test's archives:
// it reaches a save as a user does and stops just before it; the test, station 1, then holds
// the lock of that save in a transaction (on the server the save's advisory lock or the row,
// on the folder the company's or common archive's write lock) and gives station 2 the word.
// While station 2 waits, its wait window names what it waits for, the window's own timer
// keeps firing, its windows repaint, and nothing else of the program starts (a timer of the
// main window, a call put off, a process that ends: each runs once, after); then either
//  - station 1 changes what station 2 showed and ends: station 2 goes on (its save of what
//    it showed finds it changed and writes nothing, as every save that meets another says;
//    the computation and the statuses go on and are done), or
//  - station 2 answers "Annulla": nothing is written, and it is told so in the program's
//    words, never as an unexpected error.
#include "../company/CompanyFixture.h"
#include "ProgramStation.h"
#include "SaveRoads.h"

#include "balance/frmBilM.h"
#include "balance/spDett.h"
#include "documents/frmBoll.h"
#include "documents/spBollCopia.h"
#include "common/LockWaitWindow.h"
#include "common/SaveGuard.h"
#include "common/grdComm.h"
#include "notes_compute/spNotaCalc.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "support/OfficeWait.h"
#include "support/Stations.h"
#include "../documents/BollFixture.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPushButton>
#include <QtTest/QTest>
#include <iostream>

namespace fer::test {
namespace {

const char* const kCaso = "FER_ATTESA_CASO"; // the save (a name of kCases)
const char* const kModo = "FER_ATTESA_MODO"; // "annulla": gives the wait up; "attendi": waits
const char* const kCfg = "FER_ATTESA_CFG";   // the configuration: mode, folder, server path, server, login, password
const char* const kTavola = "FER_ATTESA_TAVOLA"; // set: station 1 holds the whole table (or file) of the road
const char* const kRegistro = "FER_ATTESA_REGISTRO"; // set: the register window counts its pages meanwhile

// Whether a LibreOffice this process started still runs (one that ended and was not taken
// yet is no longer running). The program's other child, the guard that ends LibreOffice
// with the program, runs as long as the program.
bool childRunning() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(self));
    if (!list.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& pid : list.readAll().split(' ')) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
        if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QByteArray name = line.mid(open + 1, close - open - 1);
        if ((name.startsWith("soffice") || name == "oosplash") && line.mid(close + 2, 1) != "Z") return true;
    }
    return false;
}

// A line of the station's output: newlines kept apart.
QString oneLine(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(u'\n', QStringLiteral("\\n"));
}

// Station 2's look at its own waits. A shown wait is its road's turn: only the wait window
// and what is its own take events. The probe gives each wait window a timer of its own,
// which counts its turns and asks every other window to repaint; the repaints that arrive
// are counted. Once both have come a few times it answers: "annulla" presses Annulla on
// every wait window, "attendi" says on its output what the first names ("attesa <text>")
// for station 1 to end.
// What the turn lets nothing else start is watched beside it: a repeating timer of the main
// window, and, posted when the first wait window shows, a single shot of the main window,
// a call put off (controls::Later) and a short process. None may run while a wait window
// shows; each then runs once, after the wait (put off, never lost).
class WaitProbe : public QObject {
public:
    // `gate`: a file made when the first wait window shows (the station's LibreOffice starts
    // its work then); with one, the probe answers only once the processes the station
    // started have ended.
    WaitProbe(bool giveUp, QString gate) : m_giveUp(giveUp), m_gate(std::move(gate)) {}
    void start() {
        qApp->installEventFilter(this);
        m_previous = db::setWaitHandler([this](const QString& awaited) {
            std::unique_ptr<db::WaitShown> shown = m_previous(awaited);
            if (LockWaitWindow* w = window()) join(w);
            return shown;
        });
        auto* outside = new QTimer(MainForm());
        connect(outside, &QTimer::timeout, this, [this] { ranDuringWait += window() ? 1 : 0; });
        outside->start(10);
    }
    void stop() { db::setWaitHandler(m_previous); }
    // Whether the put-off work ran (it runs from the events once the road is over).
    bool outsideRan() const { return shot > 0 && later > 0 && processEnded > 0; }
    int ticks = 0, paints = 0, windows = 0;
    QString shown; // what the first wait window named
    int ranDuringWait = 0, shot = 0, later = 0, processEnded = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && window() && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window() != window())
            ++paints;
        return false;
    }

private:
    static LockWaitWindow* window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<LockWaitWindow*>(w); l && l->isVisible()) return l;
        return nullptr;
    }
    void join(LockWaitWindow* w) {
        if (windows++ == 0) {
            shown = w->lblAttesa()->text();
            QObject* main = MainForm();
            QTimer::singleShot(1, main, [this] { ++shot, ranDuringWait += window() ? 1 : 0; });
            controls::Later(main, [this] { ++later, ranDuringWait += window() ? 1 : 0; });
            auto* p = new QProcess(main);
            connect(p, &QProcess::finished, this, [this] { ++processEnded, ranDuringWait += window() ? 1 : 0; });
            p->start(QStringLiteral("true"), {});
            if (!m_gate.isEmpty()) QFile(m_gate).open(QIODevice::WriteOnly);
        }
        auto* own = new QTimer(w);
        int seen = 0, over = 0;
        bool said = false;
        connect(own, &QTimer::timeout, w, [this, w, seen, over, said]() mutable {
            ++ticks;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t != w && t->isVisible()) t->update();
            // With a gate, the station's processes over for a few turns (what their end
            // would start has had its chance to).
            over = !m_gate.isEmpty() && childRunning() ? 0 : over + 1;
            if (++seen < 3 || paints < 3 || !w->isVisible() || over < 5) return;
            if (m_giveUp) {
                w->findChild<QPushButton*>(QStringLiteral("cmdAnnu"))->click();
            } else if (!said && windows == 1) {
                said = true;
                std::cout << "attesa " << oneLine(shown).toStdString() << std::endl;
            }
        });
        own->start(10);
    }
    bool m_giveUp;
    QString m_gate;
    db::WaitHandler m_previous;
};

class LockWaitStation : public CompanyTest {
protected:
    // Stops before the save: tells the test, waits for its word, then watches the wait.
    void beforeTheSave() {
        readThenWaitForGo();
        probe->start();
    }
    std::unique_ptr<WaitProbe> probe;
    bool quadShown = false; // the notes tables window opened
    bool dettShown = false; // the account detail dialog opened
};

TEST_F(LockWaitStation, DISABLED_Run) {
    OpenAsStation(qEnvironmentVariable(kCfg), documents(), prompts);
    ASSERT_FALSE(HasFatalFailure());
    const bool registro = qEnvironmentVariableIsSet(kRegistro);
    // LibreOffice starts counting once the station waits (it waits for the gate first).
    const QTemporaryDir gated;
    const QString gate = registro ? gated.filePath(QStringLiteral("via")) : QString();
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    FakePrograms programs;
    if (registro)
        programs.add(QStringLiteral("soffice"), "while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\nexec '" +
                                                    office.toUtf8() + "' \"$@\"\n");
    probe = std::make_unique<WaitProbe>(qEnvironmentVariable(kModo) == QLatin1String("annulla"), gate);
    frmBoll* boll = nullptr;
    if (registro) {
        // The register window opens on a balance document whose pages are not counted yet:
        // LibreOffice counts them beside the user's work, and the window goes on when done.
        writeBilancio(g_PthEser);
        MainForm()->item(QStringLiteral("mnuBilaStamInv"))->trigger();
        boll = MainForm()->findChild<frmBoll*>();
        ASSERT_NE(boll, nullptr);
        ASSERT_TRUE(childRunning()) << "the count runs";
        ASSERT_FALSE(boll->findChild<QWidget*>(QStringLiteral("cmd_Create"))->isEnabled());
    }

    const QString caso = qEnvironmentVariable(kCaso);
    if (caso == QLatin1String("dettaglio") && qEnvironmentVariableIsSet(kTavola)) {
        // "Dettaglio Conti" of the balance editor's first item: the detail reads the item.
        MainForm()->item(QStringLiteral("mnuBilaEdit"))->trigger();
        auto* w = MainForm()->findChild<frmBilM*>();
        ASSERT_NE(w, nullptr);
        w->clsGrid->setRow(2);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            dettShown = true;
            d->reject();
        });
        beforeTheSave();
        click(w, QStringLiteral("cmdDett"));
    } else {
        RoadSeen seen;
        saveThroughTheWindow(caso, [this] { beforeTheSave(); }, seen);
        ASSERT_FALSE(HasFatalFailure());
        quadShown = seen.quadShown;
    }
    if (caso == QLatin1String("registro")) {
        std::cout << "copia " << (QFile::exists(BollCopyPath(g_PthEser)) ? 1 : 0) << std::endl;
        // What a given-up "Crea" leaves in the year's folder beside the lock's own file: nothing.
        const QStringList left = QDir(g_PthEser).entryList({QStringLiteral(".BilanInv.nuova.docx*"),
                                                            QStringLiteral(".BilanInv.docx.registrazione*")},
                                                           QDir::Files | QDir::Hidden | QDir::System);
        std::cout << "avanzi " << left.size() << ' ' << left.join(u',').toStdString() << std::endl;
    }
    // What the station went through: its waits, what it let run meanwhile and after, the
    // boxes it showed (title, text), and whether the notes tables window opened.
    QTest::qWaitFor([&] { return probe->outsideRan(); }, 30000);
    probe->stop();
    std::cout << "visto " << probe->ticks << ' ' << probe->paints << ' ' << oneLine(probe->shown).toStdString()
              << std::endl;
    std::cout << "finestre " << probe->windows << std::endl;
    std::cout << "fuori " << probe->ranDuringWait << ' ' << probe->shot << ' ' << probe->later << ' '
              << probe->processEnded << std::endl;
    for (const PromptRequest& r : prompts.requests())
        std::cout << "box " << oneLine(r.title).toStdString() << " | " << oneLine(r.text).toStdString() << std::endl;
    if (boll) {
        // The register window went on after the wait: its pages shown, its commands on.
        QTest::qWaitFor([&] { return boll->findChild<QWidget*>(QStringLiteral("cmd_Create"))->isEnabled(); },
                        kOfficeWaitMs);
        std::cout << "registro " << boll->findChild<controls::edtCampo*>(QStringLiteral("txt_pagine_bilancio"))->Text().toStdString()
                  << std::endl;
    }
    std::cout << "prospetti " << (quadShown ? 1 : 0) << std::endl;
    std::cout << "dettaglio " << (dettShown ? 1 : 0) << std::endl;
    tellOutcome(1);
}

// A save that can wait for another station.
struct SaveCase {
    const char* name;
    bool company;            // on the company's archive (else the common one)
    const char* lockTable;   // the save's lock (server), by its table ...
    int lockKey;             // ... and key; no table: the row `hold` locks
    const char* hold;        // a statement of station 1's transaction (a file: the write lock)
    const char* awaited;     // what the wait window names
    const char* change;      // station 1's change of what station 2 showed, before it ends
    QStringList snapshot;    // the stored rows station 2's save would write
    const char* goesOn;      // what station 2 says once station 1 has ended ("" nothing)
};

const QString kQuadro3 = QStringLiteral(
    "SELECT prospetto, sub_prospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7 FROM notaimp "
    "WHERE anno = 2025 AND quadro = 3 ORDER BY prospetto, sub_prospetto, riga");

const SaveCase kCases[] = {
    {"prospetto", true, "notaimp", 202503, "DELETE FROM notaimp WHERE 1 = 0",
     "Il quadro 3 della Nota Integrativa 2025 è in elaborazione o in registrazione su un'altra postazione.",
     "UPDATE notaimp SET imp7 = COALESCE(imp7, 0) + 1 WHERE anno = 2025 AND quadro = 3 AND prospetto = 1",
     {kQuadro3}, "changed"},
    {"elaborazione", true, "notaimp", 202503, "DELETE FROM notaimp WHERE 1 = 0",
     "Il quadro 3 della Nota Integrativa 2025 è in elaborazione o in registrazione su un'altra postazione.", "",
     {kQuadro3}, "opened"},
    {"archivio", false, "desni", 0, "DELETE FROM desni WHERE 1 = 0",
     "L'archivio «Descrizioni Nota Integrativa» è in registrazione su un'altra postazione.",
     "UPDATE desni SET utente = 'altra'",
     {QStringLiteral("SELECT quadro, prospetto, riga, descrizione, utente FROM desni ORDER BY quadro, prospetto, riga")},
     "changed"},
    {"dettaglio", true, "tempcee", 2025, "DELETE FROM tempcee WHERE 1 = 0",
     "Il Bilancio CEE dell'esercizio 2025 è in registrazione su un'altra postazione.",
     "UPDATE bilcee SET utente = 'altra' WHERE anno = 2025",
     {QStringLiteral("SELECT codice, importo1, importo2, importo3, importo4, utente FROM bilcee WHERE anno = 2025 "
                     "ORDER BY codice"),
      QStringLiteral("SELECT conto, entro_att, oltre_att, entro_pre, oltre_pre FROM tempcee WHERE anno = 2025 "
                     "ORDER BY conto, sezione, titolo, sotto_titolo, progressivo, sub_progressivo")},
     "changed"},
    {"stati", true, nullptr, 0, "UPDATE notades SET des_riga = des_riga WHERE anno = 2025 AND quadro = 0",
     "Lo stato della Nota Integrativa dell'esercizio 2025 è in registrazione su un'altra postazione.", "",
     {QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2025 AND quadro = 0")}, "written"},
};

class LockWaitStations : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    std::unique_ptr<QProcess> station(const char* caso, const char* mode, bool table = false, bool registro = false) {
        QList<QPair<QString, QString>> env{{QString::fromLatin1(kCaso), QString::fromLatin1(caso)},
                                           {QString::fromLatin1(kModo), QString::fromLatin1(mode)},
                                           {QString::fromLatin1(kCfg), StationConfig()}};
        if (table) env.append({QString::fromLatin1(kTavola), QStringLiteral("1")});
        if (registro) env.append({QString::fromLatin1(kRegistro), QStringLiteral("1")});
        return startStation(QStringLiteral("LockWaitStation.DISABLED_Run"), env);
    }
    // The stored rows of a case, as text.
    static QStringList snapshot(db::Connection& cn, const SaveCase& c) { return snapshot(cn, c.snapshot); }
    static QStringList snapshot(db::Connection& cn, const QStringList& queries) {
        QStringList out;
        for (const QString& sql : queries)
            for (db::Recordset rs = cn.openRecordset(sql); !rs.eof(); rs.moveNext()) {
                QStringList row;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row << rs.value(i).toString();
                out << row.join(u'|');
            }
        return out;
    }
    // Station 1: the transaction that holds what station 2's save waits for.
    void hold(db::Connection& cn, const SaveCase& c) {
        cn.beginTrans();
        if (GetParam() == Backend::PostgreSQL && c.lockTable)
            LockForSave(cn, SaveLock{QString::fromLatin1(c.lockTable), c.lockKey, QString()});
        else
            cn.execute(QString::fromUtf8(c.hold));
    }
    // The lines of a station's output that start with `word` (the word taken off).
    static QStringList lines(const QString& output, const QString& word) {
        QStringList out;
        for (const QString& l : output.split(u'\n'))
            if (l.startsWith(word + u' ')) out << l.mid(word.size() + 1).trimmed();
        return out;
    }
    // Reaches the moment station 2 waits for `c`, as `mode` says, and checks what it showed.
    void run(const SaveCase& c, const char* mode);
};
INSTANTIATE_TEST_SUITE_P(Archivi, LockWaitStations, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

void LockWaitStations::run(const SaveCase& c, const char* mode) {
    const bool giveUp = QLatin1String(mode) == QLatin1String("annulla");
    std::unique_ptr<db::Connection> company = companyDb(QStringLiteral("001"));
    db::Connection& cn = c.company ? *company : *g_cnComu;
    // The computation's case: a section not computed yet.
    if (QLatin1String(c.name) == QLatin1String("elaborazione"))
        company->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2025 AND quadro = 3"));
    auto st = station(c.name, mode);
    ASSERT_TRUE(waitUntilRead(*st)) << finishStation(*st).toStdString();
    hold(cn, c);
    const QStringList before = snapshot(cn, c);
    go(*st);
    QStringList expected = before;
    if (!giveUp) {
        QString said;
        EXPECT_TRUE(waitForLine(*st, QStringLiteral("attesa"), &said));
        EXPECT_EQ(said, QString::fromUtf8(c.awaited));
        if (*c.change) cn.execute(QString::fromUtf8(c.change));
        expected = snapshot(cn, c);
        cn.commitTrans();
    }
    const QString out = finishStation(*st);
    if (cn.inTransaction()) cn.rollbackTrans();
    SCOPED_TRACE(out.toStdString());
    EXPECT_EQ(stationOutcome(out), 1);

    // It waited with its window naming what, its timer running and its windows repainting.
    const QStringList seen = lines(out, QStringLiteral("visto"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_GE(seen[0].section(u' ', 0, 0).toInt(), 3);
    EXPECT_GE(seen[0].section(u' ', 1, 1).toInt(), 3);
    EXPECT_EQ(seen[0].section(u' ', 2), QString::fromUtf8(c.awaited));

    // One wait for the road; nothing else started while it waited, all of it after.
    EXPECT_EQ(lines(out, QStringLiteral("finestre")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(lines(out, QStringLiteral("fuori")), QStringList{QStringLiteral("0 1 1 1")});

    const QStringList boxes = lines(out, QStringLiteral("box"));
    for (const QString& b : boxes) EXPECT_FALSE(b.contains(QStringLiteral("Errore non previsto"))) << b.toStdString();
    const QString opened = lines(out, QStringLiteral("prospetti")).value(0);
    if (giveUp) {
        // Told in the program's words once, nothing written.
        const QString told = oneLine(db::waitGivenUpText(QString::fromUtf8(c.awaited)));
        ASSERT_EQ(boxes.filter(told).size(), 1) << boxes.join(u'\n').toStdString();
        if (QLatin1String(c.name) != QLatin1String("archivio")) {
            EXPECT_TRUE(boxes.filter(told)[0].startsWith(QStringLiteral("Ferlano: Operazione annullata. | ")));
        }
        EXPECT_EQ(snapshot(cn, c), expected);
        return;
    }
    const QString goesOn = QString::fromLatin1(c.goesOn);
    if (goesOn == QLatin1String("changed")) {
        // Station 2's save found what it showed changed: told, nothing written.
        EXPECT_EQ(boxes.filter(oneLine(StoredChangedText())).size(), 1) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(snapshot(cn, c), expected);
    } else if (goesOn == QLatin1String("opened")) {
        EXPECT_EQ(opened, QStringLiteral("1"));
        EXPECT_GT(snapshot(cn, c).size(), 0); // computed
    } else {
        // The statuses are stored: section 7's table "NO".
        EXPECT_EQ(snapshot(cn, c).value(0).mid(6, 1), QStringLiteral("N"));
    }
}

// Station 1 holds a whole table that a road of station 2 reads and writes (as an upgrade of
// the table or a restore does: LOCK TABLE ... IN ACCESS EXCLUSIVE MODE; on a shared folder the
// company file's write lock), and station 2 gives up each wait it shows. Every statement of
// the road waits as the saves do, reads included: the wait window names what it waits for,
// paints, and Annulla ends the road; nothing more of the road waits (the road's rest is
// answered at once or given up unseen), it is told once, and nothing is written.
struct TableCase {
    const char* name;
    const char* table;     // what station 1 holds on the server
    bool serverOnly;       // a file's readers never wait
    const char* awaited;   // what each wait window names
    int waits[2];          // the wait windows of station 2 on a file, on a server (a road each)
    QStringList snapshot;  // the stored rows, unchanged
    const char* notShown;  // the output line of a window that the road given up does not open
    bool readsFirst;       // on a server the wait is at a read before any unit: nothing read nor changed
};

const QString kQuadro3Attesa =
    QStringLiteral("Il quadro 3 della Nota Integrativa 2025 è in elaborazione o in registrazione su un'altra postazione.");

const TableCase kTableCases[] = {
    // "Modifica" of a section not computed: the computation given up, the editor not opened.
    {"elaborazione", "notaimp", false, "", {1, 1}, {kQuadro3}, "prospetti", true},
    // "Rielabora", then the editor closed: the workbench's read of the section is part of the
    // gesture given up, and is not waited for again (a file's reader does not wait).
    {"rielabora", "notaimp", false, "", {1, 1}, {kQuadro3}, nullptr, false},
    // "Dettaglio Conti": the detail's read given up, the dialog not opened.
    {"dettaglio",
     "tempcee",
     true,
     "Il Bilancio CEE dell'esercizio 2025 è in registrazione su un'altra postazione.",
     {1, 1},
     {QStringLiteral(
         "SELECT conto, entro_att, oltre_att, entro_pre, oltre_pre FROM tempcee WHERE anno = 2025 "
         "ORDER BY conto, sezione, titolo, sotto_titolo, progressivo, sub_progressivo")},
     "dettaglio",
     true},
    // "Crea" of the register: its record given up, no copy and no page recorded.
    {"registro",
     "pagbol",
     false,
     "La stampa su Libro Inventari dell'esercizio 2025 è in registrazione su un'altra postazione.",
     {1, 1},
     {QStringLiteral("SELECT anno, num_pag FROM pagbol ORDER BY anno")},
     "copia",
     true},
};

TEST_P(LockWaitStations, StationOneHoldsTheTableAndStationTwoGivesUp) {
    FER_USE_SAMPLE(GetParam());
    const bool server = GetParam() == Backend::PostgreSQL;
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        if (c.serverOnly && !server) continue;
        std::unique_ptr<db::Connection> cn = companyDb(QStringLiteral("001"));
        if (QLatin1String(c.name) == QLatin1String("elaborazione"))
            cn->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2025 AND quadro = 3"));
        auto st = station(c.name, "annulla", true);
        ASSERT_TRUE(waitUntilRead(*st)) << finishStation(*st).toStdString();
        cn->beginTrans();
        cn->execute(server ? QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(QLatin1String(c.table))
                           : QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(QLatin1String(c.table)));
        const QStringList before = snapshot(*cn, c.snapshot);
        go(*st);
        const QString out = finishStation(*st);
        cn->rollbackTrans();
        SCOPED_TRACE(out.toStdString());
        EXPECT_EQ(stationOutcome(out), 1);
        const QString awaited = *c.awaited ? QString::fromUtf8(c.awaited) : kQuadro3Attesa;
        const QStringList seen = lines(out, QStringLiteral("visto"));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_GE(seen[0].section(u' ', 0, 0).toInt(), 3);
        EXPECT_GE(seen[0].section(u' ', 1, 1).toInt(), 3);
        EXPECT_EQ(seen[0].section(u' ', 2), awaited);
        const int waits = c.waits[server ? 1 : 0];
        EXPECT_EQ(lines(out, QStringLiteral("finestre")), QStringList{QString::number(waits)});
        EXPECT_EQ(lines(out, QStringLiteral("fuori")), QStringList{QStringLiteral("0 1 1 1")});
        const QStringList boxes = lines(out, QStringLiteral("box"));
        for (const QString& b : boxes) EXPECT_FALSE(b.contains(QStringLiteral("Errore non previsto"))) << b.toStdString();
        const QString told =
            QStringLiteral("Ferlano: Operazione annullata. | ") +
            oneLine(server && c.readsFirst ? db::readGivenUpText(awaited) : db::waitGivenUpText(awaited));
        EXPECT_EQ(boxes.filter(QStringLiteral("Operazione annullata")), QStringList(waits, told));
        if (c.notShown) EXPECT_EQ(lines(out, QString::fromLatin1(c.notShown)), QStringList{QStringLiteral("0")});
        if (QLatin1String(c.name) == QLatin1String("registro"))
            EXPECT_EQ(lines(out, QStringLiteral("avanzi")), QStringList{QStringLiteral("0")});
        EXPECT_EQ(snapshot(*cn, c.snapshot), before);
    }
}

// The register window of station 2 counts the pages of its copies with LibreOffice while
// another road of the station (the computation of a section) waits for station 1's save and
// the count ends during the wait: the window goes on once the wait is over (its pages shown,
// its commands on), not during it on the waiting archive, and no unexpected error is shown.
TEST_P(LockWaitStations, ARegisterCountThatEndsDuringAWaitGoesOnAfterIt) {
    FER_USE_SAMPLE(GetParam());
    const SaveCase& c = kCases[1]; // the computation of a section not computed yet
    ASSERT_EQ(QLatin1String(c.name), QLatin1String("elaborazione"));
    std::unique_ptr<db::Connection> cn = companyDb(QStringLiteral("001"));
    cn->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2025 AND quadro = 3"));
    auto st = station(c.name, "annulla", false, true);
    ASSERT_TRUE(waitUntilRead(*st)) << finishStation(*st).toStdString();
    hold(*cn, c);
    go(*st);
    const QString out = finishStation(*st);
    cn->rollbackTrans();
    SCOPED_TRACE(out.toStdString());
    EXPECT_EQ(stationOutcome(out), 1);
    EXPECT_EQ(lines(out, QStringLiteral("fuori")), QStringList{QStringLiteral("0 1 1 1")});
    const QStringList pages = lines(out, QStringLiteral("registro"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_GT(pages[0].toInt(), 0);
    const QStringList boxes = lines(out, QStringLiteral("box"));
    for (const QString& b : boxes) EXPECT_FALSE(b.contains(QStringLiteral("Errore non previsto"))) << b.toStdString();
    EXPECT_EQ(boxes.filter(QStringLiteral("Operazione annullata")).size(), 1);
}

TEST_P(LockWaitStations, StationOneEndsAndStationTwoGoesOn) {
    FER_USE_SAMPLE(GetParam());
    for (const SaveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(run(c, "attendi"));
    }
}

TEST_P(LockWaitStations, StationTwoGivesUpAndNothingIsWritten) {
    FER_USE_SAMPLE(GetParam());
    for (const SaveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(run(c, "annulla"));
    }
}

} // namespace
} // namespace fer::test
