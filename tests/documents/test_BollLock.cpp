// The lock of the year's register copy and what a stopped print leaves, with two stations of
// the program on one server (or one shared SQLite folder) and one documents folder: the year
// 2004 of company 001, the register at page 52, a balance whose copy has 3 pages.
//  - A station that holds the lock (stopped under it at a point of its "&Crea") is waited for
//    by this one's "&Crea" in the program's wait window, which names the register of the year
//    while the program keeps painting: "Annulla" gives the wait up (nothing recorded, told
//    so); waiting on, the other's copy is the year's. A lock older than any time limit and
//    said to be another computer's is never taken from a station that works; one whose station
//    was killed is taken at once.
//  - A station stopped before the commit of its record while this one prints: its copy never
//    becomes the year's; opened again, the year's copy is this one's, numbered from 53, and the
//    register goes on from 56.
//  - A copy whose own record was not committed never goes in place, whatever another print
//    recorded meanwhile; beside a note of an earlier version, without a mark, only when no
//    print of this version recorded the year.
//  - Two stations whose documents folders differ record the year once, in either mode: the
//    second is told that the register records the year's print, one after the other or when
//    both found the year unprinted.
//  - Killed during "&Crea" (LibreOffice counting the copy, the lock just taken, the record
//    before its commit): the next opening leaves nothing of the killed run in the year's folder
//    nor in the work folders, and no LibreOffice outlives the killed program.
// Each station is this test program started again to run BollLockStation.DISABLED_Run alone.
#include "../company/CompanyFixture.h"
#include "BollFixture.h"

#include "common/ReplaceAsk.h"
#include "documents/RegisterBoll.h"
#include "documents/spBoll.h"
#include "documents/spBollCopia.h"
#include "platform/db/LockWait.h"
#include "platform/os/RunFolder.h"
#include "support/DiskCallsLog.h"
#include "support/OfficeLock.h"
#include "support/OfficeWait.h"
#include "support/Stations.h"
#include "support/WaitWindowProbe.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <iostream>

namespace fer::test {
namespace {

const char* const kArchivio = "FER_BOLLLOCK_ARCHIVIO"; // the company's archive
const char* const kCartella = "FER_BOLLLOCK_CARTELLA"; // the year's folder
const char* const kChiave = "FER_BOLLLOCK_CHIAVE";     // the test's key of the kept page counts
const char* const kPunto = "FER_BOLLLOCK_PUNTO";       // the point of "&Crea" where it stops
const char* const kAzione = "FER_BOLLLOCK_AZIONE";     // there: "uccidi", "attendi" (the word), "segnala"
const char* const kLavoro = "FER_BOLLLOCK_LAVORO";     // the temporary and cache folders of the program
const char* const kConta = "FER_BOLLLOCK_CONTA";       // "1": the copy's kept count forgotten before "&Crea"
const char* const kApri = "FER_BOLLLOCK_APRI";         // "1": the window opened only

const QString kCountKey = QStringLiteral("Documenti/ChiaveConteggioPagine");

// The program's temporary and cache folders under `work`.
void useWorkFolders(const QString& work) {
    qputenv("TMPDIR", QDir(work).filePath(QStringLiteral("tmp")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(work).filePath(QStringLiteral("cache")).toUtf8());
    QDir().mkpath(QDir(work).filePath(QStringLiteral("tmp")));
}

// The test's own temporary and cache folders, given back at the end of the scope.
class WorkFoldersBack {
public:
    ~WorkFoldersBack() {
        give("TMPDIR", m_tmp);
        give("XDG_CACHE_HOME", m_cache);
    }

private:
    static std::optional<QByteArray> kept(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void give(const char* name, const std::optional<QByteArray>& value) {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    std::optional<QByteArray> m_tmp = kept("TMPDIR"), m_cache = kept("XDG_CACHE_HOME");
};

// What the year's folder holds beside the balance document, its copy and their counts.
QStringList leftovers(const QString& folder) {
    QStringList out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f != u"Bilancio.docx" && f != u"BilanInv.docx" && !f.endsWith(u".pagine")) out << f;
    return out;
}

class BollLockStation : public CompanyTest, public BollWindowDriver {};

// The station: the window from its menu item, "No" (the program numbers the pages), "&Crea";
// at the point it is killed, stops until the word, or says it passed. Its outcome: whether
// the year's copy is there, then what it was told.
TEST_F(BollLockStation, DISABLED_Run) {
    if (const QString work = qEnvironmentVariable(kLavoro); !work.isEmpty()) useWorkFolders(work);
    QSettings(productName(), productName()).setValue(kCountKey, qEnvironmentVariable(kChiave));
    g_cnDitt = openStationArchive(qEnvironmentVariable(kArchivio));
    ASSERT_NE(g_cnDitt, nullptr);
    setBollYear(qEnvironmentVariable(kCartella));
    RegisterBoll();
    const QByteArray point = qgetenv(kPunto), action = qgetenv(kAzione);
    setBollStepHook([point, action](const char* at) {
        if (point != at) return;
        if (action == "uccidi") stopHere(QString::fromLatin1(at));
        std::cout << "punto " << at << std::endl;
        if (action == "attendi") readThenWaitForGo();
    });
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        return PromptReply{r.buttons == MsgButtons::YesNo ? AnsNo : AnsOK, std::nullopt};
    };
    ASSERT_NE(openWindow(), nullptr);
    if (qgetenv(kApri) != "1") {
        ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
        ASSERT_TRUE(child<QWidget>("cmd_Create")->isEnabled());
        if (qgetenv(kConta) == "1")
            QFile::remove(QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.pagine")));
        child<QAbstractButton>("opt_pagbol")->click();
        child<QAbstractButton>("cmd_Create")->click();
    }
    QStringList told = prompts.texts();
    told.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    tellOutcome(QFile::exists(BollCopyPath(g_PthEser)) ? 1 : 0,
                told.join(u'|') + QStringLiteral(" avanzi:") + leftovers(g_PthEser).join(u','));
    closeWindow();
    setBollStepHook(nullptr);
    WindowFactories::remove(WindowKey::frmBoll);
    g_cnDitt.reset();
}

// The processes that descend from `pid` (pid and command name).
QList<QPair<qint64, QString>> descendants(qint64 pid) {
    QMultiHash<qint64, QPair<qint64, QString>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 p = entry.toLongLong(&number);
        if (!number) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 2) continue;
        children.insert(rest[1].toLongLong(), {p, QString::fromUtf8(stat.mid(open + 1, close - open - 1))});
    }
    QList<QPair<qint64, QString>> out;
    QList<qint64> next{pid};
    while (!next.isEmpty()) {
        for (const auto& child : children.values(next.takeFirst())) {
            out << child;
            next << child.first;
        }
    }
    return out;
}

// Whether a process has ended (gone, or ended and not reaped yet).
bool ended(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// The year with stations of this program beside it, which believe the counts of the copies as
// their own (the test's key).
class BollLockTest : public BollYearTest {
protected:
    // A station with what it must do in its environment, on the year's folder `folder` (this
    // one's when empty).
    std::unique_ptr<QProcess> station(QList<QPair<QString, QString>> environment, const QString& folder = {}) {
        environment << QPair{QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->companyParams())}
                    << QPair{QString::fromLatin1(kCartella), folder.isEmpty() ? g_PthEser : folder}
                    << QPair{QString::fromLatin1(kChiave),
                             QSettings(productName(), productName()).value(kCountKey).toString()};
        return startStation(QStringLiteral("BollLockStation.DISABLED_Run"), environment);
    }
    // A station stopped under the lock at `point`, waiting for the word (on `folder`, as
    // station()).
    void heldAt(const char* point, std::unique_ptr<QProcess>& p, const QString& folder = {}) {
        p = station({{QString::fromLatin1(kPunto), QString::fromLatin1(point)},
                     {QString::fromLatin1(kAzione), QStringLiteral("attendi")}},
                    folder);
        QString at;
        ASSERT_TRUE(waitForLine(*p, QStringLiteral("punto"), &at));
        ASSERT_EQ(at, QString::fromLatin1(point));
    }
    // The window's "&Crea" here (its copies counted already), `during` run once in the wait
    // for the lock.
    void creaWaiting(const std::function<void(LockWaitWindow*)>& during, const char* what) {
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_TRUE(child<QWidget>("cmd_Create")->isEnabled());
        WaitWindowProbe probe(during);
        child<QAbstractButton>("cmd_Create")->click();
        ASSERT_TRUE(probe.answered) << what << ": no wait window";
        EXPECT_EQ(probe.named, MsgBollInRegistrazione(2004));
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BollLockTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// Another station holds the lock while it records the year's copy (stopped just after it took
// it), its lock file aged past any time limit and saying it is another computer's: "Crea"
// here waits in the wait window. "Annulla" gives the wait up: nothing recorded here, told so;
// or the wait goes on until the other station is done: its copy is the year's, and this one
// is told so. The lock is never taken from the station that works.
TEST_P(BollLockTest, ALiveStationsLockIsWaitedForNeverTakenOver) {
    const QString lock = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.lock"));
    for (const bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "Annulla" : "waited for");
        std::unique_ptr<QProcess> other;
        ASSERT_NO_FATAL_FAILURE(heldAt("bloccata", other));
        {
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray::number(other->processId()) + "\nferlano\naltro-computer\n");
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        prompts.clear();
        prompts.answer(AnsOK);
        ASSERT_NO_FATAL_FAILURE(creaWaiting(
            [&](LockWaitWindow* w) {
                if (giveUp) WaitWindowProbe::giveUp(w);
                else go(*other);
            },
            "a live station's lock"));
        if (giveUp) {
            EXPECT_EQ(prompts.texts(), QStringList{MsgBollInRegistrazione(2004) +
                                                   QStringLiteral("\r\nL'operazione è stata annullata: le modifiche "
                                                                  "in corso non sono state registrate.")});
            EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 52);
            EXPECT_FALSE(QFile::exists(copy()));
            go(*other);
        } else {
            EXPECT_EQ(prompts.texts(), QStringList{kGiaGenerata});
        }
        EXPECT_EQ(stationOutcome(finishStation(*other)), 1);
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
        EXPECT_EQ(firstPageNumber(copy()), 53);
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        QFile::remove(copy());
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
    }
}

// The other station stops dead before the commit of its record (its copy and note in the
// year's folder, the lock held) while this one's "Crea" waits for it: its lock is free at
// once, and this print records pages 53 to 55 with its own copy. Opened again, the stopped
// station is told that the year's copy is made: no second copy, no page printed twice or left
// out.
TEST_P(BollLockTest, AStopBeforeTheCommitWhileAnotherStationPrints) {
    std::unique_ptr<QProcess> other;
    ASSERT_NO_FATAL_FAILURE(heldAt("RegistraPagbol", other));
    prompts.answer(AnsNo);
    ASSERT_NO_FATAL_FAILURE(creaWaiting([&](LockWaitWindow*) { ::kill(pid_t(other->processId()), SIGKILL); },
                                        "a station stopped before its commit"));
    other->waitForFinished();
    EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
    closeWindow();
    std::unique_ptr<QProcess> again = station({{QString::fromLatin1(kApri), QStringLiteral("1")}});
    const QString told = finishStation(*again);
    EXPECT_EQ(stationOutcome(told), 1) << told.toStdString();
    QString giaGenerata = kGiaGenerata;
    EXPECT_TRUE(told.contains(QStringLiteral("esito 1 ") + giaGenerata.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")) +
                              QStringLiteral(" avanzi:\n")))
        << told.toStdString();
    EXPECT_EQ(firstPageNumber(copy()), 53);
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
    EXPECT_EQ(cerca_Pagbol(*g_cnDitt, 2004).nIniz, 56);
    EXPECT_EQ(leftovers(g_PthEser), QStringList());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A print stopped with its copy and note in the year's folder (before the commit of its
// record, or after it), then another print recording the same pages or sheets of the year
// from another documents folder: the stopped print's copy goes in place only when its own
// record was committed, whatever the register stores now.
TEST_P(BollLockTest, ACopyWhoseOwnRecordWasNotCommittedNeverGoesInPlace) {
    struct Stop {};
    struct Case {
        const char* point;
        bool blocchi;
        bool committed;
    } cases[] = {{"RegistraPagbol", false, false}, {"registrata", false, true}, {"RegistraBlocchi", true, false}};
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const QDate today(2005, 3, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
        g_cnDitt->execute(QStringLiteral("DELETE FROM blocchi"));
        g_cnDitt->execute(QStringLiteral("DELETE FROM blcanno"));
        g_cnDitt->execute(QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, "
                                         "utilizzo) VALUES ('02', '0', ?, 'Notaio Ferrari', 70, 30)"),
                          {QDate(2003, 12, 10)});
        const PagbolStart from = cerca_Pagbol(*g_cnDitt, 2004);
        const Blocco block = *cerca_Blocchi(*g_cnDitt, 3);
        auto print = [&](db::Connection& cn, const QString& folder) {
            return c.blocchi ? RegistraCopiaBlocchi(cn, folder, draft, 2004, block, 3, 70, today, g_uDefn)
                             : RegistraCopiaPagbol(cn, folder, draft, 2004, from, 53, 55);
        };
        const QByteArray point = c.point;
        setBollStepHook([point](const char* at) {
            if (point == at) throw Stop{};
        });
        EXPECT_THROW(print(*g_cnDitt, g_PthEser), Stop);
        setBollStepHook(nullptr);
        ASSERT_EQ(leftovers(g_PthEser).size(), 2) << leftovers(g_PthEser).join(u' ').toStdString();
        if (!c.committed) {
            const QString theirs = QDir(elsewhere.path()).filePath(QString::fromLatin1(c.point));
            QDir().mkpath(theirs);
            EXPECT_EQ(print(*m_archives->openCompanyAgain(), theirs), CopiaOutcome::Recorded);
        }
        SistemaCopiaInterrotta(*g_cnDitt, g_PthEser);
        EXPECT_EQ(QFile::exists(copy()), c.committed);
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        EXPECT_EQ(number(c.blocchi ? QStringLiteral("SELECT utilizzo FROM blocchi") : QStringLiteral("SELECT num_pag FROM pagbol")),
                  c.blocchi ? 33 : 55);
        QFile::remove(copy());
    }
}

// A copy of recorded pages waiting aside (the run stopped after its record) goes in the place of
// the year's copy over whatever file has that name, but over a held one only on the user's
// word, asked as every writer asks: LibreOffice's lock file beside the name (the copy taken
// away while open there, or the document open in its place) names who opened it, and "No",
// the answer offered, leaves the name and its file as they were and the copy aside with its
// note, the next settling asking again; "Sì" puts the copy in place and says so with the rest.
// A write-protected document is never replaced, told so each time. Nothing is asked without
// the window (a "&Crea" under the lock): such a copy stays aside and the "&Crea" records
// nothing. The register's rows stay as the record left them throughout.
TEST_P(BollLockTest, ACopyOfRecordedPagesTakesAHeldNameOnlyOnTheUsersWord) {
    struct Stop {};
    const QString made = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx"));
    const QString note = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.registrazione"));
    const QString title = productName() + QStringLiteral(": Stampa Bilancio.");
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const QByteArray theirs = "il documento aperto in LibreOffice";
    enum class Place { Nothing, Document, ReadOnly };
    const struct Case {
        const char* name;
        Place place;
        bool lock;
    } cases[] = {
        {"the year's copy taken away, its lock file left beside the name", Place::Nothing, true},
        {"a document open in LibreOffice in its place", Place::Document, true},
        {"a write-protected document in its place", Place::ReadOnly, false},
        {"a document in its place that nobody holds", Place::Document, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(copy());
        QFile::remove(os::officeLockPath(copy()));
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
        setBollStepHook([](const char* at) {
            if (qstrcmp(at, "registrata") == 0) throw Stop{};
        });
        EXPECT_THROW(RegistraCopiaPagbol(*g_cnDitt, g_PthEser, draft, 2004, cerca_Pagbol(*g_cnDitt, 2004), 53, 55),
                     Stop);
        setBollStepHook(nullptr);
        ASSERT_TRUE(QFile::exists(made) && QFile::exists(note));
        const QStringList recorded = registerRows();
        ASSERT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
        if (c.place != Place::Nothing) {
            QFile f(copy());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(theirs) == theirs.size());
        }
        const QString detail = c.place == Place::ReadOnly ? writeProtect(copy()) : QString();
        if (c.place == Place::ReadOnly) ASSERT_FALSE(detail.isEmpty());
        if (c.lock) ASSERT_TRUE(writeOfficeLock(copy()));
        const bool held = c.lock || c.place == Place::ReadOnly;
        const QString asked = c.lock ? heldQuestion(copy()) : refusedReadOnly(copy(), detail);
        // As it stood before the settling: the name's file and the copy aside with its note.
        const auto keptAside = [&] {
            EXPECT_EQ(bytesOf(copy()), c.place == Place::Nothing ? QByteArray() : theirs);
            EXPECT_EQ(QFile::exists(copy()), c.place != Place::Nothing);
            EXPECT_TRUE(QFile::exists(made) && QFile::exists(note));
            EXPECT_EQ(registerRows(), recorded);
        };
        if (held) {
            // Without the window: nothing asked, the copy aside; a "&Crea" records nothing.
            prompts.clear();
            EXPECT_EQ(SistemaCopiaInterrotta(*g_cnDitt, g_PthEser), SospesaOutcome::Held);
            try {
                RegistraCopiaPagbol(*g_cnDitt, g_PthEser, draft, 2004, cerca_Pagbol(*g_cnDitt, 2004), 56, 58);
                ADD_FAILURE() << "a second print recorded beside the copy aside";
            } catch (const AppError& e) {
                EXPECT_EQ(e.description(), MsgCopiaSistemata(SospesaOutcome::Held, g_PthEser));
            }
            EXPECT_EQ(prompts.texts(), QStringList());
            keptAside();
            // Asked (a write-protected document told), "No": as it was, and asked again.
            for (int opening = 0; opening < 2; ++opening) {
                prompts.clear();
                prompts.answer(c.lock ? AnsNo : AnsOK);
                ReplaceConsent consent;
                EXPECT_EQ(SistemaCopiaInterrotta(*g_cnDitt, g_PthEser, nullptr, title, &consent), SospesaOutcome::Held);
                EXPECT_EQ(prompts.texts(), QStringList{asked});
                EXPECT_EQ(prompts.requests().value(0).title, title);
                if (c.lock) EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second);
                EXPECT_EQ(ReplacedWhileOpen(consent), QString());
                keptAside();
            }
        }
        if (c.place == Place::ReadOnly) {
            QFile(copy()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            continue;
        }
        // "Sì" (or nothing to ask): the copy in place, its note gone, and said.
        prompts.clear();
        if (held) prompts.answer(AnsYes);
        ReplaceConsent consent;
        EXPECT_EQ(SistemaCopiaInterrotta(*g_cnDitt, g_PthEser, nullptr, title, &consent), SospesaOutcome::None);
        EXPECT_EQ(prompts.texts(), held ? QStringList{asked} : QStringList());
        EXPECT_EQ(ReplacedWhileOpen(consent), held ? replacedWhileHeld(QStringLiteral("BilanInv.docx")) : QString());
        EXPECT_EQ(firstPageNumber(copy()), 53);
        // Another's lock file stays for its LibreOffice to remove.
        EXPECT_EQ(leftovers(g_PthEser), c.lock ? QStringList{QFileInfo(os::officeLockPath(copy())).fileName()}
                                               : QStringList());
        EXPECT_EQ(registerRows(), recorded);
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    QFile::remove(os::officeLockPath(copy()));
}

// The copy and its note are on the disk (each written under a temporary that is synced, then
// named, the folder synced after) before the record of the pages commits, and the copy takes
// the year's name only after the commit, its folder synced then: after a power cut the
// register never records pages whose copy is empty or missing. A sync that fails before the
// record is a failed "&Crea": nothing is recorded, and what it left is settled at the next
// opening.
TEST_P(BollLockTest, TheCopyAndItsNoteAreOnTheDiskBeforeTheRecordCommits) {
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const QString made = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx"));
    const QString note = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.registrazione"));
    const QString folderSync = QStringLiteral("folder ") + QFileInfo(copy()).absolutePath();
    const struct Case {
        const char* name;
        std::function<bool(const QString& line, int folderSyncs)> failing;
    } cases[] = {
        {"recorded", nullptr},
        {"the note's temporary not synced",
         [](const QString& line, int) { return line.startsWith(QStringLiteral("sync ")) && line.contains(u"registrazione"); }},
        {"the folder not synced after the copy",
         [&](const QString& line, int syncs) { return line == folderSync && syncs == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskCallsLog disk;
        int folderSyncs = 0;
        if (c.failing)
            disk.failWhen([&](const QString& line) {
                const bool fails = c.failing(line, folderSyncs);
                if (line == folderSync) ++folderSyncs;
                return fails;
            });
        setBollStepHook([&disk](const char* at) { disk.mark(QString::fromLatin1(at)); });
        QString told;
        try {
            EXPECT_EQ(RegistraCopiaPagbol(*g_cnDitt, g_PthEser, draft, 2004, cerca_Pagbol(*g_cnDitt, 2004), 53, 55),
                      CopiaOutcome::Recorded);
        } catch (const AppError& e) {
            told = e.description();
        }
        setBollStepHook(nullptr);
        if (!c.failing) {
            qsizetype copyAt = -1, noteAt = -1;
            ASSERT_TRUE(disk.writtenDurably(made, &copyAt));
            ASSERT_TRUE(disk.writtenDurably(note, &noteAt));
            const qsizetype record = disk.at(QStringLiteral("mark RegistraPagbol")),
                            committed = disk.at(QStringLiteral("mark registrata")),
                            placed = disk.at(QStringLiteral("rename %1 > %2").arg(made, copy()));
            ASSERT_GE(record, 0);
            EXPECT_GT(disk.lines().lastIndexOf(folderSync, record), std::max(copyAt, noteAt))
                << "the folder synced after both were named, before the record";
            EXPECT_GT(placed, committed) << "named the year's copy only once recorded";
            EXPECT_GT(disk.lines().indexOf(folderSync, placed), placed) << "its folder synced after";
            EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
            EXPECT_EQ(firstPageNumber(copy()), 53);
        } else {
            EXPECT_TRUE(told.startsWith(QStringLiteral("Impossibile scrivere il file "))) << told.toStdString();
            EXPECT_EQ(disk.at(QStringLiteral("mark RegistraPagbol")), -1) << "recorded without its copy on the disk";
            EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 52);
            SistemaCopiaInterrotta(*g_cnDitt, g_PthEser);
        }
        EXPECT_EQ(QFile::exists(copy()), !c.failing);
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        QFile::remove(copy());
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
    }
}

// Two stations whose documents folders differ (one set up before the office shared its folder,
// or by mistake) print the year: the register records it once. The other station prints
// first, then this one opens the window on its own folder: it is told that the register
// records the year's print, with its pages and where this station expects the copy, and
// asked whether to print the year again: No, and nothing can be created. Or both windows
// open before either records (both find the year unprinted): the other stops in its record
// before the commit, holding it; this one's "Crea" waits for it in the wait window and then
// finds the year recorded, and is asked the same. Either way the register stands at 55, and
// the only copy is the other station's, numbered from 53.
TEST_P(BollLockTest, TwoDocumentsFoldersRecordTheYearOnce) {
    const QString theirs = g_PthEser;
    QTemporaryDir office; // this station's documents folder
    g_PthEser = QDir(office.path()).filePath(QStringLiteral("001/2004"));
    QDir().mkpath(g_PthEser);
    writeBilancio(g_PthEser);
    doc::pageCounts(BollCopie(g_PthEser, 53, QString(), g_Annc, g_CFis).counted());
    StampaRegistrata recorded;
    recorded.dal = 53;
    recorded.al = 55;
    const QString told = MsgStampaRegistrata(recorded, 2004, copy());
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "both windows opened before the record" : "one after the other");
        std::unique_ptr<QProcess> other;
        prompts.clear();
        if (!atOnce) {
            other = station({}, theirs);
            ASSERT_EQ(stationOutcome(finishStation(*other)), 1);
            prompts.answer(AnsNo);
            ASSERT_NE(openWindow(), nullptr);
            EXPECT_EQ(prompts.texts(), QStringList{told});
            EXPECT_TRUE(openingDone());
        } else {
            ASSERT_NE(openWindow(), nullptr);
            ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
            ASSERT_TRUE(child<QWidget>("cmd_Create")->isEnabled());
            ASSERT_NO_FATAL_FAILURE(heldAt("RegistraPagbol", other, theirs));
            prompts.answer(AnsNo);
            WaitWindowProbe probe([&](LockWaitWindow*) { go(*other); });
            child<QAbstractButton>("cmd_Create")->click();
            EXPECT_TRUE(probe.answered) << "no wait window";
            EXPECT_EQ(probe.named, MsgBollInRegistrazione(2004));
            EXPECT_EQ(prompts.texts(), QStringList{told});
            EXPECT_EQ(stationOutcome(finishStation(*other)), 1);
        }
        EXPECT_FALSE(child<QWidget>("cmd_Create")->isEnabled());
        EXPECT_FALSE(child<QWidget>("cmd_PrintCopy")->isEnabled()) << "no copy here to print";
        EXPECT_TRUE(child<QWidget>("cmd_Exit")->isEnabled());
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        EXPECT_EQ(firstPageNumber(BollCopyPath(theirs)), 53);
        EXPECT_EQ(leftovers(theirs), QStringList());
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        QFile::remove(BollCopyPath(theirs));
        registerAt52();
    }
}

// Two stations whose documents folders differ record the year in either mode, each having
// read the register before the other's record: the second records nothing and keeps no copy,
// whatever the mode of the first, and the register says what the first recorded.
TEST_P(BollLockTest, TheYearsPrintIsRecordedOnceInEitherMode) {
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    const QString theirs = QDir(elsewhere.path()).filePath(QStringLiteral("001/2004"));
    QDir().mkpath(theirs);
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const QDate today(2005, 3, 31);
    const struct Case {
        bool first, second; // on pre-numbered sheets
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first ? "sheets" : "numbered") + " then " + (c.second ? "sheets" : "numbered"));
        registerAt52();
        const PagbolStart from = cerca_Pagbol(*g_cnDitt, 2004);
        const Blocco block = *cerca_Blocchi(*g_cnDitt, 3);
        auto print = [&](db::Connection& cn, const QString& folder, bool blocchi) {
            return blocchi ? RegistraCopiaBlocchi(cn, folder, draft, 2004, block, 3, 70, today, g_uDefn)
                           : RegistraCopiaPagbol(cn, folder, draft, 2004, from, 53, 55);
        };
        ASSERT_EQ(print(*m_archives->openCompanyAgain(), theirs, c.first), CopiaOutcome::Recorded);
        EXPECT_EQ(print(*g_cnDitt, g_PthEser, c.second), CopiaOutcome::YearRecorded);
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        EXPECT_TRUE(QFile::exists(BollCopyPath(theirs)));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), c.first ? 52 : 55);
        EXPECT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), c.first ? 33 : 30);
        EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM blcanno")), c.first ? 1 : 0);
        const std::optional<StampaRegistrata> s = StampaRegistrataAnno(*g_cnDitt, 2004);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->blocchi, c.first);
        EXPECT_EQ(s->dal, c.first ? 31 : 53);
        EXPECT_EQ(s->al, c.first ? 33 : 55);
        EXPECT_EQ(s->data, c.first ? today : QDate());
        QFile::remove(BollCopyPath(theirs));
        QFile::remove(copy());
    }
}

// A note of an earlier version names no mark, so it cannot tell whose copy lies beside it: the
// copy goes in place only when no print that marks its record recorded the year and the
// register stores what the note says (the earlier version's own record). A year that a print
// of this version recorded, from another documents folder, in either mode, was not recorded
// by that note's print: its copy goes.
TEST_P(BollLockTest, AnEarlierVersionsNoteWithoutAMark) {
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const struct Case {
        const char* name;
        bool blocchi; // the note's print on pre-numbered sheets
        bool stored;  // the register stores what the note says
        const char* marked; // the table whose row of the year carries a mark of this version
        bool inPlace;
    } cases[] = {
        {"numbered, stored without a mark", false, true, nullptr, true},
        {"numbered, stored with a mark", false, true, "pagbol", false},
        {"numbered, stored, the year marked on sheets", false, true, "blcanno", false},
        {"numbered, not stored", false, false, nullptr, false},
        {"sheets, stored without a mark", true, true, nullptr, true},
        {"sheets, stored with a mark", true, true, "blcanno", false},
        {"sheets, stored, the year marked numbered", true, true, "pagbol", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registerAt52();
        const qint64 block = cerca_Blocchi(*g_cnDitt, 3)->nBloc;
        if (c.stored && c.blocchi) {
            g_cnDitt->execute(QStringLiteral("UPDATE blocchi SET utilizzo = 33, residuo = 67"));
            g_cnDitt->execute(QStringLiteral("INSERT INTO blcanno (anno, registro, attiv_iva, pagine, data_stampa, "
                                             "utente) VALUES (2004, '02', '0', 33, ?, 'rossi')"),
                              {QDate(2005, 3, 31)});
        } else if (c.stored) {
            g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 55"));
        }
        if (c.marked && QByteArray(c.marked) == "blcanno" && !c.blocchi)
            g_cnDitt->execute(QStringLiteral("INSERT INTO blcanno (anno, registro, attiv_iva, pagine, data_stampa, "
                                             "utente) VALUES (2004, '02', '0', 3, ?, 'bianchi')"),
                              {QDate(2005, 4, 1)});
        if (c.marked)
            g_cnDitt->execute(QStringLiteral("UPDATE %1 SET id_stampa = 'altra-postazione', stampa_dal = 1, "
                                             "stampa_al = 3 WHERE anno = 2004")
                                  .arg(QString::fromLatin1(c.marked)));
        ASSERT_TRUE(QFile::copy(draft, QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx"))));
        QFile note(QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.registrazione")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(c.blocchi ? "blocchi 2004 " + QByteArray::number(block) + " 33 2005-03-31 rossi\n"
                             : QByteArray("pagbol 2004 55\n"));
        note.close();
        SistemaCopiaInterrotta(*g_cnDitt, g_PthEser);
        EXPECT_EQ(QFile::exists(copy()), c.inPlace);
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        QFile::remove(copy());
    }
}

// A record whose COMMIT went out and whose outcome the archive does not tell in time: the
// COMMIT waits for another session's hold (a deferred trigger that takes it, and takes it
// again however often it is cancelled: the server may deliver one request to cancel as two
// interrupts, to the session's process and to its group), the user gives the wait up, and
// the archive, asked, says the unit is still under way. The copy stays aside with the unit in its note,
// "&Crea" records nothing meanwhile, and the copy is settled once the unit has ended, as the watch of the
// unit says: put in place when the COMMIT went through (the hold released), removed when it did not (the
// session ended), and the settling says which.
TEST_P(BollLockTest, ACopyWhoseRecordsOutcomeIsNotKnownWaitsAsideForTheArchive) {
    if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "a file's commit is known as it ends";
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    auto holder = companyDb(QStringLiteral("001"));
    holder->setAnotherStation(true);
    holder->execute(QStringLiteral(
        "CREATE FUNCTION attesa() RETURNS trigger AS $$ BEGIN "
        "LOOP BEGIN PERFORM pg_advisory_xact_lock(4242); EXIT; "
        "EXCEPTION WHEN query_canceled THEN NULL; END; END LOOP; RETURN NULL; END $$ "
        "LANGUAGE plpgsql"));
    holder->execute(QStringLiteral("CREATE CONSTRAINT TRIGGER attesa AFTER UPDATE ON pagbol DEFERRABLE INITIALLY "
                                   "DEFERRED FOR EACH ROW EXECUTE FUNCTION attesa()"));
    const auto dropped = qScopeGuard([&] {
        holder->execute(QStringLiteral("DROP TRIGGER IF EXISTS attesa ON pagbol"));
        holder->execute(QStringLiteral("DROP FUNCTION IF EXISTS attesa()"));
    });
    const auto restore = qScopeGuard([] { db::setGivenUpEndBound(0); });
    db::setGivenUpEndBound(1000);
    // The user gives the wait up as soon as it is shown.
    struct GiveUp : db::WaitShown {
        bool goOn() override { return false; }
    };
    const db::WaitHandler old =
        db::setWaitHandler([](const QString&) -> std::unique_ptr<db::WaitShown> { return std::make_unique<GiveUp>(); });
    const auto handler = qScopeGuard([old] { db::setWaitHandler(old); });
    const QString made = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx"));
    for (const bool goesThrough : {true, false}) {
        SCOPED_TRACE(goesThrough ? "the COMMIT goes through" : "the session ends");
        // The session's own check of its client would end it once its link goes: the server
        // here carries the COMMIT out whatever became of the link.
        g_cnDitt->execute(QStringLiteral("SET client_connection_check_interval = 0"));
        const int pid = g_cnDitt->openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toInt();
        holder->beginTrans();
        holder->execute(QStringLiteral("SELECT pg_advisory_xact_lock(4242)"));
        QString told;
        try {
            RegistraCopiaPagbol(*g_cnDitt, g_PthEser, draft, 2004, cerca_Pagbol(*g_cnDitt, 2004), 53, 55);
            ADD_FAILURE() << "recorded while the COMMIT waited";
        } catch (const AppError& e) {
            told = e.description() + QStringLiteral("\n(statement: ") + e.sql() + u')';
        }
        EXPECT_TRUE(told.contains(QStringLiteral("non si può ancora sapere"))) << told.toStdString();
        const qint64 unit = BollCopiaSospesa(g_PthEser);
        ASSERT_GE(unit, 0) << "the copy kept aside with its unit";
        EXPECT_TRUE(QFile::exists(made));
        EXPECT_FALSE(QFile::exists(copy()));
        // Nothing else is recorded while the unit is under way, nor is the copy settled.
        try {
            RegistraCopiaPagbol(*g_cnDitt, g_PthEser, draft, 2004, cerca_Pagbol(*g_cnDitt, 2004), 53, 55);
            ADD_FAILURE() << "recorded beside the copy kept aside";
        } catch (const AppError& e) {
            EXPECT_EQ(e.description(), MsgCopiaInSospeso());
        }
        EXPECT_EQ(SistemaCopiaInterrotta(*g_cnDitt, g_PthEser), SospesaOutcome::Pending);
        EXPECT_EQ(BollCopiaSospesa(g_PthEser), unit);
        const std::function<bool()> ended = g_cnDitt->watchUnitEnd(unit);
        EXPECT_FALSE(ended());
        if (goesThrough) {
            holder->rollbackTrans();
        } else {
            holder->execute(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
            holder->rollbackTrans();
        }
        QElapsedTimer t;
        t.start();
        while (!ended() && t.elapsed() < 60000) QThread::msleep(50);
        ASSERT_TRUE(ended()) << "the watch never saw the unit end";
        const SospesaOutcome settled = SistemaCopiaInterrotta(*g_cnDitt, g_PthEser);
        EXPECT_EQ(settled, goesThrough ? SospesaOutcome::Placed : SospesaOutcome::Removed);
        EXPECT_EQ(MsgCopiaSistemata(settled, g_PthEser).isEmpty(), false);
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), goesThrough ? 55 : 52);
        EXPECT_EQ(QFile::exists(copy()), goesThrough);
        if (goesThrough) EXPECT_EQ(firstPageNumber(copy()), 53);
        EXPECT_EQ(BollCopiaSospesa(g_PthEser), -1);
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        QFile::remove(copy());
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
    }
}

// Killed during "&Crea": while LibreOffice counts the copy made, just after the lock was taken,
// while the copy or its note is written beside the year's copy (their temporaries half
// written), before the commit of the record. The next opening of the window leaves nothing of the killed
// run: in the year's folder (nor the lock files that earlier versions left), in the program's
// temporary folder, in the work folders; and LibreOffice ended with the killed program, all of
// it.
TEST_P(BollLockTest, KillsDuringCreaLeaveNothingBehind) {
    struct Case {
        const char* point;
        bool office; // killed while LibreOffice counts the copy
    } cases[] = {{"conteggio", true},
                 {"bloccata", false},
                 {"copia in scrittura", false},
                 {"nota in scrittura", false},
                 {"RegistraPagbol", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        QTemporaryDir work;
        QList<QPair<QString, QString>> environment{{QString::fromLatin1(kPunto), QString::fromLatin1(c.point)},
                                                   {QString::fromLatin1(kLavoro), work.path()}};
        QList<QPair<qint64, QString>> office;
        if (c.office) {
            environment << QPair{QString::fromLatin1(kAzione), QStringLiteral("segnala")}
                        << QPair{QString::fromLatin1(kConta), QStringLiteral("1")};
        } else {
            environment << QPair{QString::fromLatin1(kAzione), QStringLiteral("uccidi")};
        }
        std::unique_ptr<QProcess> killed = station(environment);
        if (c.office) {
            QString at;
            ASSERT_TRUE(waitForLine(*killed, QStringLiteral("punto"), &at));
            ASSERT_EQ(at, QString::fromLatin1(c.point));
            // LibreOffice at work when its program is killed.
            QElapsedTimer clock;
            clock.start();
            auto soffice = [&] {
                office.clear();
                for (const auto& [pid, name] : descendants(killed->processId()))
                    if (name.startsWith(u"soffice") || name == u"oosplash") office << QPair{pid, name};
                return std::any_of(office.begin(), office.end(), [](const auto& p) { return p.second == u"soffice.bin"; });
            };
            while (!soffice() && killed->state() == QProcess::Running && clock.elapsed() < kOfficeWaitMs)
                QThread::msleep(10);
            ASSERT_FALSE(office.isEmpty()) << "LibreOffice was not seen at work";
            ::kill(pid_t(killed->processId()), SIGKILL);
        }
        if (c.office) {
            killed->waitForFinished(kStationWaitMs);
            ASSERT_EQ(killed->exitStatus(), QProcess::CrashExit) << killed->readAll().toStdString();
        } else {
            ASSERT_TRUE(stoppedAt(*killed, QString::fromLatin1(c.point)));
        }
        if (c.office) {
            // Kept from ending by itself (stopped once its program is gone, so that the system
            // does not end it for the stop), LibreOffice ends only if it is ended.
            for (const auto& p : office) ::kill(pid_t(p.first), SIGSTOP);
            QElapsedTimer clock;
            clock.start();
            auto running = [&] {
                return std::any_of(office.begin(), office.end(), [](const auto& p) { return !ended(p.first); });
            };
            while (running() && clock.elapsed() < 60000) QThread::msleep(20);
            EXPECT_FALSE(running()) << "LibreOffice outlived the killed program";
            for (const auto& p : office) ::kill(pid_t(p.first), SIGKILL);
        }
        // What earlier versions of the program left when they were killed taking a lock over.
        for (const char* name : {".BilanInv.docx.lock.rmlock", ".BilanInv.docx.lock.rmlock.rmlock"}) {
            QFile f(QDir(g_PthEser).filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(killed->processId()) + "\ntest_documents\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
        }

        const WorkFoldersBack back;
        useWorkFolders(work.path());
        prompts.clear();
        ASSERT_NE(openWindow(), nullptr);
        EXPECT_EQ(leftovers(g_PthEser), QStringList());
        EXPECT_EQ(QDir(QDir(work.path()).filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::Hidden |
                                                                                     QDir::NoDotAndDotDot),
                  QStringList());
        const QString mine = QFileInfo(os::workFolder()).fileName();
        QStringList others = QDir(os::workBase()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        others.removeAll(mine);
        others.removeAll(mine + QStringLiteral(".lock"));
        EXPECT_EQ(others, QStringList());
        EXPECT_EQ(prompts.texts(), QStringList());
        closeWindow();
    }
}

} // namespace
} // namespace fer::test
