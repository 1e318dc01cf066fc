// Saves that wait for another station's lock, on PostgreSQL and on a shared SQLite folder.
// Station 2 is the program (this test program started again to run LockWaitStation.
// DISABLED_Run alone) with the sample company 001's year 2025 open on the test's archives:
// it reaches a save as a user does and stops just before it; the test, station 1, then holds
// the lock of that save in a transaction (on the server the save's advisory lock or the row,
// on the folder the company's or common archive's write lock) and gives station 2 the word.
// While station 2 waits, its wait window names what it waits for, its own timer keeps
// firing and its windows repaint; then either
//  - station 1 changes what station 2 showed and ends: station 2 goes on (its save of what
//    it showed finds it changed and writes nothing, as every save that meets another says;
//    the computation and the statuses go on and are done), or
//  - station 2 answers "Annulla": nothing is written, and it is told so in the program's
//    words, never as an unexpected error.
#include "../company/CompanyFixture.h"
#include "ProgramStation.h"

#include "balance/frmBilM.h"
#include "balance/frmDett.h"
#include "balance/spDett.h"
#include "chart/RecordForm.h"
#include "chart/frmDeNi.h"
#include "common/LockWaitWindow.h"
#include "common/SaveGuard.h"
#include "common/grdComm.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "support/Stations.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>
#include <iostream>

namespace fer::test {
namespace {

const char* const kCaso = "FER_ATTESA_CASO"; // the save (a name of kCases)
const char* const kModo = "FER_ATTESA_MODO"; // "annulla": gives the wait up; "attendi": waits
const char* const kCfg = "FER_ATTESA_CFG";   // the configuration: mode, folder, server path, server, login, password

// A line of the station's output: newlines kept apart.
QString oneLine(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(u'\n', QStringLiteral("\\n"));
}

// Station 2's look at its own wait: while the wait window is shown, its timer counts its
// turns and asks every other window to repaint, and the repaints that arrive are counted.
// Once both have come a few times it answers: "annulla" presses Annulla, "attendi" says on
// its output what the window names ("attesa <text>") for station 1 to end.
class WaitProbe : public QObject {
public:
    explicit WaitProbe(bool giveUp) : m_giveUp(giveUp) {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        qApp->installEventFilter(this);
        m_timer.start(10);
    }
    int ticks = 0, paints = 0;
    QString shown; // what the wait window named
    bool answered = false;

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
    void tick() {
        LockWaitWindow* w = window();
        if (!w) return;
        ++ticks;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != w && t->isVisible()) t->update();
        if (answered || ticks < 3 || paints < 3) return;
        answered = true;
        shown = w->lblAttesa()->text();
        if (m_giveUp) {
            w->findChild<QPushButton*>(QStringLiteral("cmdAnnu"))->click();
        } else {
            std::cout << "attesa " << oneLine(shown).toStdString() << std::endl;
        }
    }
    bool m_giveUp;
    QTimer m_timer;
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
};

// The cell of row `riga`'s first amount in the notes tables window.
std::pair<int, int> amountCell(frmQuad* w, int riga) {
    for (int line = 1; line < w->GRDNota->Rows(); ++line)
        for (int k = 1; k < w->piano.colonne; ++k)
            if (const CellaQuad* x = w->piano.cella(line, k);
                x && x->edit && x->trig == riga && x->tipo == u"i" && x->tcol == 1)
                return {line, k};
    return {-1, -1};
}

TEST_F(LockWaitStation, DISABLED_Run) {
    OpenAsStation(qEnvironmentVariable(kCfg), documents(), prompts);
    ASSERT_FALSE(HasFatalFailure());
    probe = std::make_unique<WaitProbe>(qEnvironmentVariable(kModo) == QLatin1String("annulla"));

    const QString caso = qEnvironmentVariable(kCaso);
    if (caso == QLatin1String("prospetto")) {
        // The notes tables editor: a figure of table 3.1 typed, then "&Salva".
        frmNota* nota = openWorkbench(3);
        ASSERT_NE(nota, nullptr);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* w = qobject_cast<frmQuad*>(d);
            ASSERT_NE(w, nullptr);
            quadShown = true;
            const auto [line, col] = amountCell(w, 9);
            ASSERT_GT(line, 0);
            w->clsGrid->setRow(line);
            w->clsGrid->setCol(col);
            QTest::keyClicks(w->GRDNota, QStringLiteral("2"));
            w->f_aggiorna_cella();
            beforeTheSave();
            click(w, QStringLiteral("cmdSave"));
            w->done(0);
        });
        nota->cmdMPro->click();
    } else if (caso == QLatin1String("elaborazione")) {
        // The workbench's "&Modifica" of a section not computed yet: the computation first.
        frmNota* nota = openWorkbench(3);
        ASSERT_NE(nota, nullptr);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            quadShown = qobject_cast<frmQuad*>(d) != nullptr;
            d->done(0);
        });
        beforeTheSave();
        nota->cmdMPro->click();
    } else if (caso == QLatin1String("archivio")) {
        // A record form: the notes titles archive, a description typed, then "Con&ferma".
        MainForm()->item(QStringLiteral("mnuArchDeNI"))->trigger();
        auto* w = MainForm()->findChild<frmDeNi*>();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->form().hasRecord());
        w->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(3)"))->setText(QStringLiteral("Seconda"));
        ASSERT_EQ(w->form().mode(), QStringLiteral("M"));
        beforeTheSave();
        w->form().cmdConf()->click();
    } else if (caso == QLatin1String("dettaglio")) {
        // The account detail of the balance editor's first item with accounts: an amount
        // typed, then "Con&ferma" (the previous year's amounts left).
        MainForm()->item(QStringLiteral("mnuBilaEdit"))->trigger();
        auto* w = MainForm()->findChild<frmBilM*>();
        ASSERT_NE(w, nullptr);
        bool typed = false;
        for (int row = 2; row < w->GRDBilM->Rows() && !typed; ++row) {
            w->clsGrid->setRow(row);
            ModalDriver driver;
            driver.then([&](QDialog* d) {
                auto* dlg = qobject_cast<frmDett*>(d);
                ASSERT_NE(dlg, nullptr);
                if (dlg->aRighe.size() < 3 || dlg->aRighe[2].conto.trimmed().isEmpty()) {
                    click(dlg, QStringLiteral("cmdEsci"));
                    return;
                }
                dlg->clsDett->setRow(2);
                dlg->clsDett->setCol(4);
                QTest::keyClicks(dlg->grdDett, QStringLiteral("9"));
                QTest::keyClicks(dlg->txtDett1, QStringLiteral("10100"));
                typed = true;
                beforeTheSave();
                click(dlg, QStringLiteral("cmdConf"));
            });
            if (w->cmdDett->isEnabled()) click(w, QStringLiteral("cmdDett"));
        }
        ASSERT_TRUE(typed);
    } else if (caso == QLatin1String("stati")) {
        // The workbench's statuses: section 7's table status typed "NO", then "Con&ferma".
        frmNota* nota = openWorkbench(7);
        ASSERT_NE(nota, nullptr);
        nota->clsGrid->setCol(3);
        QTest::keyClicks(nota->GRDNota, QStringLiteral("n"));
        nota->clsGrid->setCol(4);
        ASSERT_EQ(nota->Oper, QStringLiteral("M")) << prompts.texts().join(u'|').toStdString();
        beforeTheSave();
        nota->cmdConf->click();
    } else {
        FAIL() << "caso " << caso.toStdString();
    }
    // What the station went through: its wait, the boxes it showed (title, text), and
    // whether the notes tables window opened.
    std::cout << "visto " << probe->ticks << ' ' << probe->paints << ' ' << oneLine(probe->shown).toStdString()
              << std::endl;
    for (const PromptRequest& r : prompts.requests())
        std::cout << "box " << oneLine(r.title).toStdString() << " | " << oneLine(r.text).toStdString() << std::endl;
    std::cout << "prospetti " << (quadShown ? 1 : 0) << std::endl;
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
    std::unique_ptr<QProcess> station(const SaveCase& c, const char* mode) {
        return startStation(QStringLiteral("LockWaitStation.DISABLED_Run"),
                            {{QString::fromLatin1(kCaso), QString::fromLatin1(c.name)},
                             {QString::fromLatin1(kModo), QString::fromLatin1(mode)},
                             {QString::fromLatin1(kCfg), StationConfig()}});
    }
    // The stored rows of a case, as text.
    static QStringList snapshot(db::Connection& cn, const SaveCase& c) {
        QStringList out;
        for (const QString& sql : c.snapshot)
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
    auto st = station(c, mode);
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
