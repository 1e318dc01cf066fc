/*
 * Runs one save of the program in a second process and checks that what its boxes told the user
 * agrees with what the database holds afterwards. Both sides are here: the test passes its orders
 * as environment variables, and the station prints lines that start with a fixed word, from which
 * the test builds its report. The station stops before the save until the test gives it the go, so
 * the rows can be noted first. A reference run without trouble has to come before the comparisons,
 * since its rows show what a stored save looks like.
 */
#include "RoadStation.h"

#include "ProgramStation.h"
#include "SaveRoads.h"

#include "chart/spComTas.h"
#include "common/LockWaitWindow.h"
#include "platform/db/LockWait.h"
#include "platform/db/Pg.h"
#include "reclass/frmRicC.h"
#include "support/CutLink.h"
#include "support/GapWatch.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>
#include <QtTest/QTest>
#include <dlfcn.h>
#include <iostream>
#include <optional>

extern "C" {
struct pg_result;
}

namespace fer::test {

namespace {

// startRoadStation sets these names and the disabled test reads them. An optional one left out
// reads as empty or 0, which turns its part off.
const char* const kCfg = "FER_STRADA_CFG";       // mode, folder, server path, server, login, password
const char* const kStrada = "FER_STRADA";        // the road
const char* const kUtente = "FER_STRADA_UTENTE"; // "annulla", "una", "attendi"
const char* const kLegame = "FER_STRADA_LEGAME"; // the link's bound in seconds
const char* const kAttiva = "FER_STRADA_ATTIVA"; // set: another window activated during the first wait
const char* const kCancello = "FER_STRADA_CANCELLO"; // no wait given up before this file is there
const char* const kCommit = "FER_STRADA_COMMIT"; // the save's COMMIT answered only once this file is there
const char* const kLimite = "FER_STRADA_LIMITE"; // the statement limit from the click on, in seconds
const char* const kPoi = "FER_STRADA_POI";       // set: a window to be read again is given its next command

// The test splits the output at line breaks, so a text has to stay on one line. CR LF is replaced
// first; otherwise its carriage return would be left over.
std::string oneLine(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(u'\n', QStringLiteral("\\n")).toStdString();
}

const char* buttonsName(MsgButtons b) {
    switch (b) {
    case MsgButtons::OKOnly: return "OKOnly";
    case MsgButtons::OKCancel: return "OKCancel";
    case MsgButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    case MsgButtons::YesNoCancel: return "YesNoCancel";
    case MsgButtons::YesNo: return "YesNo";
    case MsgButtons::RetryCancel: return "RetryCancel";
    }
    return "?";
}

// The station's user at the wait windows: each window is watched by a timer of its own (the
// window's: it runs while the program waits, as the window's own work does) that has the
// other windows repaint; once it has shown for a few turns the user gives it up, as told.
// With `activate`, during the first wait the window system activates the main window and
// another window of the road (as a click on it does).
class WaitUser {
public:
    WaitUser(QString how, bool activate, QString gate, const QElapsedTimer& clock)
        : m_how(std::move(how)), m_activate(activate), m_gate(std::move(gate)), m_clock(clock) {}
    void start() {
        // The handler set before runs first, so that its window is already there when shownWindow
        // looks for it. The new handler uses this object, which therefore has to live until stop
        // puts the old one back.
        m_previous = db::setWaitHandler([this](const QString& awaited) {
            std::unique_ptr<db::WaitShown> shown = m_previous ? m_previous(awaited) : nullptr;
            if (LockWaitWindow* w = shownWindow()) watch(w);
            return shown;
        });
    }
    void stop() { db::setWaitHandler(m_previous); }
    int windows = 0;

private:
    static LockWaitWindow* shownWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<LockWaitWindow*>(w); l && l->isVisible()) return l;
        return nullptr;
    }
    bool givesUp(int index) const {
        // The word "annulla" gives up each wait, "una" only the first, and another word none.
        // While a gate file is named but not there, no wait is given up.
        if (!m_gate.isEmpty() && !QFile::exists(m_gate)) return false;
        return m_how == QLatin1String("annulla") || (m_how == QLatin1String("una") && index == 0);
    }
    void activateAnother() {
        // What the window system delivers when the user clicks the other window: its
        // activation and the click, as events (the program's own calls are not the user's).
        frmMain* main = MainForm();
        for (const QEvent::Type type : {QEvent::ActivationChange, QEvent::WindowActivate}) {
            QEvent e(type);
            QApplication::sendEvent(main, &e);
        }
        for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
            if (qobject_cast<frmRicC*>(sub->widget())) {
                QEvent activate(QEvent::WindowActivate);
                QApplication::sendEvent(sub, &activate);
                QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
                QApplication::sendEvent(sub->widget(), &focus);
                QTest::mouseClick(sub->widget(), Qt::LeftButton);
            }
        std::cout << "attivata " << m_clock.elapsed() << std::endl;
    }
    void watch(LockWaitWindow* w) {
        const int index = windows++;
        std::cout << "finestra " << m_clock.elapsed() << ' ' << oneLine(w->lblAttesa()->text()) << std::endl;
        // Owned by the window, so it ends with the window and its function cannot meet one already
        // deleted.
        auto* timer = new QTimer(w);
        QObject::connect(timer, &QTimer::timeout, w, [this, w, timer, index, turns = 0]() mutable {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t != w && t->isVisible()) t->update();
            if (!w->isVisible()) return;
            ++turns;
            if (m_activate && index == 0 && turns == 3) activateAnother();
            // At 10 ms a turn a wait is given up at the third turn, after about 30 ms. The first
            // wait with an activation lasts to turn 20, which leaves 17 turns after the activation
            // of turn 3. While the gate is shut, each later turn asks again.
            if (turns < (m_activate && index == 0 ? 20 : 3) || !givesUp(index)) return;
            // Stopped before the click, since another turn would click again.
            timer->stop();
            std::cout << "annullato " << m_clock.elapsed() << std::endl;
            w->findChild<QPushButton*>(QStringLiteral("cmdAnnu"))->click();
        });
        timer->start(10);
    }
    QString m_how;
    bool m_activate;
    QString m_gate;
    const QElapsedTimer& m_clock;
    db::WaitHandler m_previous;
};

// The COMMIT held: the server tells that a COMMIT that wrote the road's table runs (a warning
// of a trigger the test made, kCommitSign), or that a COMMIT whose wait for its confirmation
// the user gave up is carried out all the same (the server's own warning, kGivenUpCommit); the
// station says so ("commit") and reads the COMMIT's answer only once the test's file is there.
// Meanwhile the server ends the COMMIT and answers it, and the test stops the session or cuts
// the link: from then on the station meets the server as it is right after its COMMIT was
// answered.
class CommitHold {
public:
    using Receiver = void (*)(void*, const pg_result*);
    explicit CommitHold(QString gate) : m_gate(std::move(gate)) {}
    // Holds the COMMITs of `cn`'s session as it stands.
    void on(db::Connection& cn) {
        using Set = Receiver (*)(pg_conn*, Receiver, void*);
        // Looked up by name once for the whole run. Without the function or the connection's
        // handle no hold is set, and COMMITs are answered as usual.
        static const auto set =
            reinterpret_cast<Set>(dlsym(dlopen("libpq.so.5", RTLD_NOW), "PQsetNoticeReceiver"));
        if (pg_conn* h = db::detail::pgHandle(cn.database()); h && set)
            m_previous = set(h, &CommitHold::told, this);
    }

private:
    // libpq calls this while it reads the server's answer, so the station gets no further until it
    // returns: that is the whole hold. The first notice that matches uses it up; later ones, and
    // those that do not match, go to the receiver set before.
    static void told(void* self, const pg_result* r) {
        auto* hold = static_cast<CommitHold*>(self);
        using Field = char* (*)(const pg_result*, int);
        static const auto field =
            reinterpret_cast<Field>(dlsym(dlopen("libpq.so.5", RTLD_NOW), "PQresultErrorField"));
        const char* message = field ? field(r, 'M') : nullptr;
        constexpr char kGivenUpCommit[] = "canceling wait for synchronous replication";
        // The trigger's sign has to match in full, the server's warning only at its start, because
        // the reason follows in the same sentence.
        if (!message ||
            (qstrcmp(message, kCommitSign) != 0 && !QByteArray(message).startsWith(kGivenUpCommit)) ||
            hold->m_held) {
            if (hold->m_previous) hold->m_previous(nullptr, r);
            return;
        }
        hold->m_held = true;
        std::cout << "commit" << std::endl;
        QElapsedTimer t;
        t.start();
        // Sleeps without running the event loop, and for 120 seconds at the longest, so a test
        // that ends without making the file does not leave the station behind.
        while (!QFile::exists(hold->m_gate) && t.elapsed() < 120000)
            QThread::msleep(5);
    }
    QString m_gate;
    Receiver m_previous = nullptr;
    bool m_held = false;
};

class RoadStation : public CompanyTest {};

// Disabled, so a plain run of the test program passes it over; startRoadStation starts it by its
// full name. readReport finds lines by their first word, so a word it reads has to change on both
// sides.
TEST_F(RoadStation, DISABLED_Run) {
    // Set before OpenAsStation makes its connections; 0 or no value leaves the bound as it is.
    if (const int bound = qEnvironmentVariableIntValue(kLegame)) db::Connection::setLinkTimeout(bound);
    const QString road = qEnvironmentVariable(kStrada);
    // The taxonomy's release file, for the road that updates the taxonomy.
    QFile::copy(QDir(QString::fromLocal8Bit(m_oldHome)).filePath(tassFileName()),
                QDir(home()).filePath(tassFileName()));
    OpenAsStation(qEnvironmentVariable(kCfg), documents(), prompts, roadCompany(road), roadYear(road));
    ASSERT_FALSE(HasFatalFailure());
    // Takes the place of the answers OpenAsStation set. Cancel on a Retry/Cancel box ends the save
    // at its first failure, where Retry would run it once more.
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        switch (r.buttons) {
        case MsgButtons::RetryCancel: a.answer = AnsCancel; break;
        case MsgButtons::YesNoCancel:
            // The road's own deletion is confirmed.
            a.answer = r.title.contains(QStringLiteral("Cancellazione")) ? AnsYes : AnsNo;
            break;
        case MsgButtons::YesNo: a.answer = AnsNo; break;
        default: a.answer = AnsOK; break;
        }
        return a;
    };
    const bool activate = qEnvironmentVariableIsSet(kAttiva);
    if (activate) {
        // The other window of the road, open behind the one that saves.
        MainForm()->item(QStringLiteral("mnuRiclBCEE"))->trigger();
        QCoreApplication::processEvents();
        ASSERT_NE(MainForm()->findChild<frmRicC*>(), nullptr);
    }
    // The one clock for all the times printed. It starts only in the callback below, and the wait
    // user holds a reference to it, so it is declared first.
    QElapsedTimer clock;
    WaitUser user(qEnvironmentVariable(kUtente), activate, qEnvironmentVariable(kCancello), clock);
    std::optional<GapWatch> gaps;
    RoadSeen seen;
    seen.nextCommand = qEnvironmentVariableIsSet(kPoi);
    CommitHold hold(qEnvironmentVariable(kCommit));
    saveThroughTheWindow(
        road,
        [&] {
            std::cout << "sessioni " << sessionPid(*g_cnDitt) << ' ' << sessionPid(*g_cnComu) << std::endl;
            readThenWaitForGo();
            if (const int limit = qEnvironmentVariableIntValue(kLimite)) {
                g_cnDitt->setCommandTimeout(limit);
                g_cnComu->setCommandTimeout(limit);
            }
            // Hooked up only now, so that an earlier COMMIT cannot use up the one hold. Both
            // connections share it: whichever matches first is held.
            if (qEnvironmentVariableIsSet(kCommit)) {
                hold.on(*g_cnDitt);
                hold.on(*g_cnComu);
            }
            // Emptied so that the report has only what the save tells. The gap watch and the clock
            // come last, so the time spent waiting for the go counts for neither.
            prompts.clear();
            user.start();
            gaps.emplace();
            clock.start();
        },
        seen);
    ASSERT_TRUE(gaps);
    // Printed before the extra wait, which therefore is not part of the road's time, while the gap
    // watch and the wait user still cover it.
    std::cout << "fine " << clock.elapsed() << std::endl;
    QTest::qWait(500); // what the road put off runs
    std::cout << "salto " << gaps->stop() << std::endl;
    user.stop();
    std::cout << "finestre " << user.windows << std::endl;
    for (const QString& l : seen.shown)
        std::cout << "mostra " << oneLine(l) << std::endl;
    for (const QString& l : seen.after)
        std::cout << "poi " << oneLine(l) << std::endl;
    for (const PromptRequest& r : prompts.requests())
        std::cout << "box " << buttonsName(r.buttons) << ' ' << oneLine(r.title) << " | " << oneLine(r.text) << std::endl;
    tellOutcome(1);
}

// The lines of an output that start with `word` and a blank (the word taken off).
QStringList linesOf(const QString& output, const QString& word) {
    QStringList out;
    // The blank is part of the match: for "fine" the line "fine 840" gives "840", while "finestra
    // 120" and "finestre 1" are passed over.
    for (const QString& l : output.split(u'\n'))
        if (l.startsWith(word + u' ')) out << l.mid(word.size() + 1).trimmed();
    return out;
}

} // namespace

void PrintTo(const SaveRoad& r, std::ostream* os) { *os << r.name; }

const std::vector<SaveRoad>& saveRoads() {
    // PostgreSQL gives a row a new xmin when another transaction writes it, even with the same
    // values, so the rows show that a save wrote at all. It has to stay the first column in these
    // queries, since withoutXmin takes away that place.
    static const QString kQuadro3 =
        QStringLiteral("SELECT xmin::text, prospetto, sub_prospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, "
                       "imp6, imp7 FROM notaimp WHERE anno = 2025 AND quadro = 3");
    static const std::vector<SaveRoad> roads{
        {"prospetto", "notaimp", false, {kQuadro3}, false, nullptr},
        // The section as the editor opened it (computed), then stored otherwise: computed
        // again, it is written.
        {"rielabora", "notaimp", false, {kQuadro3}, false,
         "UPDATE notaimp SET imp1 = COALESCE(imp1, 0) + 1 WHERE anno = 2025 AND quadro = 3"},
        {"archivio", "desni", true,
         {QStringLiteral("SELECT xmin::text, quadro, prospetto, riga, descrizione, gruppo, utente FROM desni")}, false, nullptr},
        {"pcee", "pdccee", true,
         {QStringLiteral("SELECT xmin::text, anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, prog_label, "
                         "sub_progressivo, descrizione, sub_totale, utente FROM pdccee")},
         true, nullptr},
        {"dettaglio", "tempcee", false,
         {QStringLiteral("SELECT xmin::text, conto, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
                         "entro_att, oltre_att, entro_pre, oltre_pre FROM tempcee WHERE anno = 2025"),
          QStringLiteral("SELECT xmin::text, codice, importo1, importo2, importo3, importo4, importo5, utente "
                         "FROM bilcee WHERE anno = 2025")},
         false, nullptr},
        {"stati", "notades", false,
         {QStringLiteral("SELECT xmin::text, quadro, riga, des_riga FROM notades WHERE anno = 2025")}, false, nullptr},
        {"riclassificazione", "tempcee2", false,
         {QStringLiteral("SELECT xmin::text, numero, conto, imp1_att, imp2_att, imp3_att, imp1_pre, imp2_pre, sezione, "
                         "titolo, sotto_titolo, progressivo, sub_progressivo, quadro, prospetto, riga, segno, utente "
                         "FROM tempcee2 WHERE anno = 2004")},
         false, nullptr},
        {"ordine", "ordtas", true,
         {QStringLiteral("SELECT xmin::text, num_pdc, conto, id_tasson, operazione FROM ordtas"),
          QStringLiteral("SELECT xmin::text, riga, numero, conto FROM ordcee")},
         true, nullptr},
        {"registro", "pagbol", false,
         {QStringLiteral("SELECT xmin::text, anno, registro, attiv_iva, num_reg, num_pag FROM pagbol")}, false, nullptr},
    };
    return roads;
}

const SaveRoad& saveRoad(const QString& name) {
    for (const SaveRoad& r : saveRoads())
        if (name == QLatin1String(r.name)) return r;
    return saveRoads().front();
}

std::unique_ptr<QProcess> startRoadStation(const RoadOrders& o) {
    QStringList cfg = StationConfig().split(u'\n');
    // Field 3 is the server in StationConfig's order. Only the station gets the other server; this
    // process keeps its own.
    if (!o.server.isEmpty()) cfg[3] = o.server;
    QList<QPair<QString, QString>> env{{QString::fromLatin1(kCfg), cfg.join(u'\n')},
                                       {QString::fromLatin1(kStrada), o.road},
                                       {QString::fromLatin1(kUtente), o.user}};
    if (o.linkBound > 0) env.append({QString::fromLatin1(kLegame), QString::number(o.linkBound)});
    // The station asks only whether this one is set, so it is left out when off: a value of 0
    // would still turn it on.
    if (o.activate) env.append({QString::fromLatin1(kAttiva), QStringLiteral("1")});
    if (!o.gate.isEmpty()) env.append({QString::fromLatin1(kCancello), o.gate});
    if (!o.commitGate.isEmpty()) env.append({QString::fromLatin1(kCommit), o.commitGate});
    if (o.limit > 0) env.append({QString::fromLatin1(kLimite), QString::number(o.limit)});
    if (o.nextCommand) env.append({QString::fromLatin1(kPoi), QStringLiteral("1")});
    return startStation(QStringLiteral("RoadStation.DISABLED_Run"), env);
}

bool readyToSave(QProcess& p, StationSessions& s) {
    QString said;
    if (!saidWithin(p, QStringLiteral("sessioni"), kStationWaitMs, &said) ||
        !saidWithin(p, QStringLiteral("letto"), kStationWaitMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the station did not reach its save; its output:\n" << QString::fromUtf8(p.readAll()).toStdString();
        return false;
    }
    s.company = said.section(u' ', 0, 0).toInt();
    s.common = said.section(u' ', 1, 1).toInt();
    return true;
}

QString stationOutput(QProcess& p) {
    // waitForFinished also returns false for a process that had ended before the call, so its
    // state is asked too.
    const bool ended = p.waitForFinished(kStationWaitMs) || p.state() == QProcess::NotRunning;
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_TRUE(ended) << "the station did not end within " << kStationWaitMs / 1000 << " s; its output:\n"
                       << out.toStdString();
    if (ended) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    }
    return out;
}

RoadReport readReport(const QString& output) {
    RoadReport r;
    r.told = !linesOf(output, QStringLiteral("esito")).isEmpty();
    // A line that never came gives -1, which no real time can be, so expectToldAsHeld can tell a
    // station that broke off from one without a gap.
    r.gap = linesOf(output, QStringLiteral("salto")).value(0, QStringLiteral("-1")).toLongLong();
    r.end = linesOf(output, QStringLiteral("fine")).value(0, QStringLiteral("-1")).toLongLong();
    for (const QString& w : linesOf(output, QStringLiteral("finestra")))
        r.windows << ShownWait{w.section(u' ', 0, 0).toLongLong(), w.section(u' ', 1)};
    r.waits = linesOf(output, QStringLiteral("attende"));
    r.shown = linesOf(output, QStringLiteral("mostra"));
    r.after = linesOf(output, QStringLiteral("poi"));
    for (const QString& ms : linesOf(output, QStringLiteral("annullato"))) r.givenUp << ms.toLongLong();
    // "box RetryCancel Nota | Testo | fine" gives the buttons RetryCancel, the title "Nota" and
    // the text "Testo | fine": only the first bar divides, so a title must not hold one.
    for (const QString& b : linesOf(output, QStringLiteral("box")))
        r.boxes << ShownBox{b.section(u' ', 0, 0), b.section(u' ', 1).section(QStringLiteral(" | "), 0, 0),
                            b.section(QStringLiteral(" | "), 1)};
    return r;
}

Told toldBy(const QString& text) {
    // The order of the tests matters: "non sono state registrate" holds the words "sono state
    // registrate", so the refusals have to be looked for before the successes. A text with none of
    // the phrases is Other, which expectToldAsHeld counts as a failure.
    const QString t = text.toLower();
    if (t.contains(QStringLiteral("non si può")) && t.contains(QStringLiteral("sapere"))) return Told::NotKnown;
    for (const char* notStored : {"non sono state registrate", "non è stato registrato",
                                  "nulla è stato scritto", "nulla è stato modificato", "non è stata eseguita",
                                  "aggiornamento annullato", "non è stata aggiornata"})
        if (t.contains(QString::fromUtf8(notStored))) return Told::NotStored;
    if (t.contains(QStringLiteral("aveva già registrato")) ||
        t.contains(QStringLiteral("sono state registrate")) ||
        t.contains(QStringLiteral("è stato creato e salvato")) ||
        t.contains(QStringLiteral("elaborazione terminata")))
        return Told::Stored;
    return Told::Other;
}

const char* toldName(Told t) {
    switch (t) {
    case Told::Stored: return "stored";
    case Told::NotStored: return "not stored";
    case Told::NotKnown: return "not known";
    case Told::Other: return "neither";
    }
    return "?";
}

QList<ShownBox> outcomeBoxes(const RoadReport& r) {
    QList<ShownBox> out;
    // Notices and Retry/Cancel boxes count as telling the outcome, and so does a box with other
    // buttons that says something was created and saved. Other questions do not count, nor does
    // the warning about some amounts, whatever its buttons.
    for (const ShownBox& b : r.boxes)
        if ((b.buttons == QLatin1String("OKOnly") || b.buttons == QLatin1String("RetryCancel") ||
             b.text.contains(QStringLiteral("è stato creato e salvato"))) &&
            !b.text.startsWith(QStringLiteral("Attenzione! Alcuni importi")))
            out << b;
    return out;
}

const char* heldName(Held h) {
    switch (h) {
    case Held::Unchanged: return "unchanged";
    case Held::Stored: return "stored";
    case Held::Other: return "neither unchanged nor as the save writes";
    }
    return "?";
}

void expectToldAsHeld(const RoadReport& r, Held held) {
    QStringList words;
    for (const ShownBox& b : r.boxes) words << b.buttons + u' ' + b.title + QStringLiteral(" | ") + b.text;
    for (const ShownBox& b : r.boxes)
        EXPECT_FALSE(b.text.contains(QStringLiteral("Errore non previsto"))) << b.text.toStdString();
    const QList<ShownBox> told = outcomeBoxes(r);
    EXPECT_LE(told.size(), 1) << "boxes about the save's outcome:\n" << words.join(u'\n').toStdString();
    EXPECT_NE(held, Held::Other) << "the archive holds a part of the save";
    // Silence is accepted only for a save that was stored: the user would otherwise believe in a
    // save that is not there.
    if (told.isEmpty()) {
        EXPECT_EQ(held, Held::Stored) << "no box, and the save was not stored";
    }
    for (const ShownBox& b : told) {
        switch (toldBy(b.text)) {
        case Told::Stored:
            EXPECT_EQ(held, Held::Stored) << "the box says stored: " << b.text.toStdString();
            break;
        case Told::NotStored:
            EXPECT_EQ(held, Held::Unchanged) << "the box says not stored: " << b.text.toStdString();
            break;
        case Told::NotKnown:
            break;
        case Told::Other:
            ADD_FAILURE() << "the box says neither stored, nor not stored, nor not known: " << b.text.toStdString();
            break;
        }
    }
    // Needed beside the upper limit, which the -1 of a missing line would pass.
    EXPECT_GE(r.gap, 0) << "the station did not say its gap";
    EXPECT_LT(r.gap, 3000) << "the event loop stopped for " << r.gap << " ms";
}

std::string reportLine(const RoadReport& r, Held held) {
    const QList<ShownBox> told = outcomeBoxes(r);
    QStringList boxes, waits, givenUp;
    for (const ShownBox& b : r.boxes) boxes << b.buttons + u' ' + b.title + QStringLiteral(" | ") + b.text;
    for (const ShownWait& w : r.windows) waits << QString::number(w.at) + QStringLiteral(" ms ") + w.named;
    for (qint64 ms : r.givenUp) givenUp << QString::number(ms);
    std::string line = std::to_string(told.size()) + " outcome box(es)";
    if (!told.isEmpty()) line += std::string(", the first told ") + toldName(toldBy(told[0].text));
    line += std::string(" - archive ") + heldName(held) + " - largest gap " + std::to_string(r.gap) +
            " ms - road over at " + std::to_string(r.end) + " ms - Annulla at [" +
            givenUp.join(QStringLiteral(", ")).toStdString() + "] ms";
    line += "\n    waits: " + waits.join(QStringLiteral("\n           ")).toStdString();
    line += "\n    boxes: " + boxes.join(QStringLiteral("\n           ")).toStdString();
    return line;
}

namespace {
// The rows without their xmin, sorted.
QStringList withoutXmin(const QStringList& rows) {
    QStringList out;
    // "0|812|3|50" becomes "0|3|50": the number of the query stays and the xmin behind it goes.
    // The sort is done again because the xmin had its part in the earlier order.
    for (const QString& r : rows)
        out << r.section(u'|', 0, 0) + u'|' + r.section(u'|', 2);
    out.sort();
    return out;
}
} // namespace

RoadReport RoadStationTest::referenceRun(const SaveRoad& road) {
    RoadReport r;
    if (!prepare(road)) {
        ADD_FAILURE() << skipReason().toStdString();
        return r;
    }
    auto st = startRoadStation({QString::fromLatin1(road.name)});
    StationSessions sessions;
    if (!stationReady(*st, sessions)) return r;
    // Read after stationReady, which may itself change rows, and before the go, so that a
    // difference is the save's.
    const QStringList before = rowsNow();
    go(*st);
    const QString out = stationOutput(*st);
    // The process is over, but its sessions on the server can outlast it for a moment; the rows
    // are read once they are settled.
    settleSessions(*look, 60000);
    const QStringList after = rowsNow();
    r = readReport(out);
    EXPECT_TRUE(r.told) << out.toStdString();
    for (const ShownBox& b : outcomeBoxes(r))
        EXPECT_EQ(toldBy(b.text), Told::Stored) << b.text.toStdString();
    EXPECT_NE(after, before) << "the save stored nothing:\n" << out.toStdString();
    reference = withoutXmin(after);
    std::cout << "[road] " << road.name << ": a save that meets nothing, " << after.size()
              << " rows, largest gap " << r.gap << " ms" << std::endl;
    return r;
}

// True once the session is idle and its server process sleeps in a poll; the state alone can turn
// to idle shortly before the process waits for its client. The second part reads /proc, so it
// needs the server on this same Linux machine; elsewhere the answer is false after 60 seconds.
bool idleOnItsLink(db::Connection& look, int pid) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        const QString state =
            look.openRecordset(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = ?"), {pid})
                .value(0)
                .toString();
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
        const QByteArray where = wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
        if (state == QLatin1String("idle") && where.contains("poll")) return true;
        QThread::msleep(5);
    }
    return false;
}

Held RoadStationTest::held(const QStringList& before, const QStringList& after) const {
    // The xmin counts here and not in the next comparison: a row "0|812|50" that comes back as
    // "0|840|50" was written again, so it is not Unchanged, but it is Stored if the reference has
    // "0|50". Another run has other transaction numbers.
    if (after == before) return Held::Unchanged;
    return withoutXmin(after) == reference ? Held::Stored : Held::Other;
}

bool RoadStationTest::linkReady(const CutLink& link, const char* road, const std::string& cell) {
    if (link.ready()) return true;
    // A cell that cannot run is a failure where CI is set and only a printed line elsewhere; in
    // both cases the caller has to leave it out.
    if (qEnvironmentVariableIsSet("CI")) ADD_FAILURE() << link.why().toStdString();
    std::cout << "[cell] " << road << " / " << cell << ": not run, " << link.why().toStdString() << std::endl;
    return false;
}

void RoadStationTest::SetUp() {
    CompanyTest::SetUp();
    // The taxonomy's release file, for the windows that want the release stored.
    QFile::copy(QDir(QString::fromLocal8Bit(m_oldHome)).filePath(tassFileName()), QDir(home()).filePath(tassFileName()));
}

void RoadStationTest::TearDown() {
    // Closed before the base class clears up, so this session is not still open on the database
    // then.
    look.reset();
    CompanyTest::TearDown();
}

bool RoadStationTest::prepare(const SaveRoad& road) {
    m_road = &road;
    look.reset();
    if (!useSample(Backend::PostgreSQL)) return false;
    // Holds for sessions opened from here on, so it stands before the station's start. From a path
    // such as "a/b" the second part, "b", is taken as the database's name.
    g_cnComu->execute(QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = on").arg(g_PthServ.section(u'/', 1, 1)));
    look = fresh();
    look->setAnotherStation(true);
    // For this session alone: its own COMMITs then do not wait for a confirmation that a test may
    // be holding back.
    look->execute(QStringLiteral("SET synchronous_commit = off"));
    if (road.taxonomy) {
        prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, std::nullopt}; };
        const bool stored = spComTas::AggiTass();
        prompts.onAsk = nullptr;
        prompts.clear();
        if (!stored) {
            m_skip = QStringLiteral("the taxonomy's release was not stored");
            return false;
        }
    }
    return true;
}

bool RoadStationTest::stationReady(QProcess& p, StationSessions& sessions) {
    if (!readyToSave(p, sessions)) return false;
    // Run only now that the station has read its rows, so its window still holds the values from
    // before this change.
    if (m_road->setUp) look->execute(QString::fromLatin1(m_road->setUp));
    return true;
}

std::unique_ptr<db::Connection> RoadStationTest::fresh() {
    return companyDb(roadCompany(QString::fromLatin1(m_road->name)));
}

QStringList RoadStationTest::rowsNow() {
    QStringList out;
    int q = 0;
    for (const QString& sql : m_road->rows) {
        // The query's number leads each row, so equal rows of two tables stay apart: for
        // "dettaglio", tempcee gives "0|..." and bilcee "1|...".
        for (const QString& r : rowsOf(*look, sql)) out << QString::number(q) + u'|' + r;
        ++q;
    }
    // Without ORDER BY the server may return rows in any order, and the lists are compared place
    // by place.
    out.sort();
    return out;
}

} // namespace fer::test
