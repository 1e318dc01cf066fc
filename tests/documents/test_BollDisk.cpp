// The register print on a disk that fails: the year 2004 of company 001, the register at page
// 52, a balance whose copy has 3 pages (53 to 55). Whatever the disk refuses, the register's
// record and the year's copy agree (pages recorded with their copy in place, or set aside to
// go in place at the next opening; no pages recorded and no copy), and the one box says what
// the folder holds:
//  - each sync and each rename of "&Crea" failing in turn, on both engines;
//  - the sync of SQLite's own log failing at the record's COMMIT: the file may hold the record
//    or not, and the copy waits aside until it tells;
//  - what stands in the place of the files the register reads beside the documents: a link in
//    place of the balance document is never followed, a folder in place of the kept page
//    counts is said once.
#include "../company/CompanyFixture.h"
#include "BollFixture.h"

#include "documents/RegisterBoll.h"
#include "documents/spBollCopia.h"
#include "platform/doc/Render.h"
#include "platform/os/ReadOnlyCopy.h"
#include "support/DiskCallsLog.h"
#include "support/OfficeWait.h"
#include "support/SqliteDisk.h"
#include "types/Product.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace fer::test {
namespace {

class BollDiskTest : public BollYearTest {
protected:
    QString made() const { return QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx")); }
    QString note() const { return QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.registrazione")); }
    // What the year's folder holds beside the balance document, its copy and their counts.
    QStringList leftovers() const {
        QStringList out;
        for (const QString& f : QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (f != u"Bilancio.docx" && f != u"BilanInv.docx" && !f.endsWith(u".pagine")) out << f;
        return out;
    }
    static int lastPage() { return number(QStringLiteral("SELECT num_pag FROM pagbol")); }
    static int prints() { return number(QStringLiteral("SELECT COUNT(*) FROM bolstampe")); }
    // The register at 52 with no print of the year, and no copy.
    void backTo52() {
        QFile::remove(copy());
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
    }
    // Opened again: the register and the year's copy agree (pages 53 to 55 recorded with their
    // copy numbered from 53, or nothing recorded and no copy), nothing else stays in the folder,
    // and the window says it.
    void agreeOnceOpenedAgain(bool recorded) {
        closeWindow();
        prompts.clear();
        if (recorded) prompts.answer(AnsOK);
        ASSERT_NE(openWindow(), nullptr);
        EXPECT_EQ(lastPage(), recorded ? 55 : 52);
        EXPECT_EQ(prints(), recorded ? 1 : 0);
        EXPECT_EQ(QFile::exists(copy()), recorded);
        if (recorded) EXPECT_EQ(firstPageNumber(copy()), 53);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_EQ(prompts.texts(), recorded ? QStringList{kGiaGenerata} : QStringList());
        EXPECT_EQ(enabled("cmd_Create"), !recorded);
        closeWindow();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BollDiskTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);
// The disk under SQLite's own file: the server's archive has none under the program.
class BollDiskSqliteFileTest : public BollDiskTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, BollDiskSqliteFileTest, ::testing::Values(Backend::SQLite), backendName);
// The files beside the documents alone: no record is written, the archive plays no part.
class BollDiskFilesOnlyTest : public BollDiskTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, BollDiskFilesOnlyTest, ::testing::Values(Backend::SQLite), backendName);

// Each sync and each rename of "&Crea", failing in turn (EIO): the copy written in the work
// folder, the copy and its note written beside the year's copy (each a temporary synced,
// renamed, the folder synced), the copy given its name once recorded, the folder synced after.
// Before the record nothing is recorded, nothing stays, and the box says so; after it the pages
// stay recorded, and the box says where the copy is (in place, its name not made sure; or aside,
// to take its name at the next opening). The table covers every call that "&Crea" makes.
TEST_P(BollDiskTest, EachSyncAndRenameOfCreaFailing) {
    const QString year = QFileInfo(g_PthEser).absoluteFilePath();
    auto under = [&](const QString& line) {
        return line.contains(u' ' + year + u'/') || line.endsWith(u' ' + year);
    };
    auto is = [](const QString& line, const char* kind, const QString& name) {
        return line.startsWith(QLatin1String(kind) + u' ') && line.contains(name);
    };
    enum class After { Nothing, Recorded, NotSure, Aside };
    struct Case {
        const char* name;
        std::function<bool(const QString& line)> call; // the calls of its kind, in their order
        int nth;                                       // the one that fails
        After after;
    };
    // The temporaries of the copy and of its note beside the year's copy.
    const QString newCopy = u'/' + os::stagedPrefix(QStringLiteral(".BilanInv.nuova.docx")),
                  newNote = u'/' + os::stagedPrefix(QStringLiteral(".BilanInv.docx.registrazione"));
    const QString folderSync = QStringLiteral("folder ") + year;
    const Case cases[] = {
        {"nothing fails", nullptr, 0, After::Recorded},
        {"the copy made in the work folder, its temporary's sync",
         [&](const QString& l) { return !under(l) && is(l, "sync", QStringLiteral("/.BilanInv.docx.")); }, 0,
         After::Nothing},
        {"the copy made in the work folder, its rename",
         [&](const QString& l) { return !under(l) && is(l, "rename", QString()); }, 0, After::Nothing},
        // The work folder is the run's own: the copy made there is read back at once, and only
        // what is put beside the year's copy has to outlast a fall of the machine.
        {"the work folder's sync", [&](const QString& l) { return !under(l) && is(l, "folder", QString()); },
         0, After::Recorded},
        {"the copy beside the year's, its temporary's sync",
         [&](const QString& l) { return is(l, "sync", newCopy); }, 0, After::Nothing},
        {"the copy beside the year's, its rename",
         [&](const QString& l) { return is(l, "rename", year + newCopy); }, 0, After::Nothing},
        {"the year's folder synced after the copy", [&](const QString& l) { return l == folderSync; }, 0,
         After::Nothing},
        {"the note's temporary's sync", [&](const QString& l) { return is(l, "sync", newNote); }, 0,
         After::Nothing},
        {"the note's rename", [&](const QString& l) { return is(l, "rename", year + newNote); }, 0,
         After::Nothing},
        {"the year's folder synced after the note", [&](const QString& l) { return l == folderSync; }, 1,
         After::Nothing},
        {"the recorded copy's rename into BilanInv.docx",
         [&](const QString& l) { return is(l, "rename", made() + QStringLiteral(" > ") + copy()); }, 0,
         After::Aside},
        {"the year's folder synced after that rename", [&](const QString& l) { return l == folderSync; }, 2,
         After::NotSure},
    };
    const os::DiskFault why = os::DiskFault::ofSystem(EIO);
    const QString pages = QStringLiteral("le pagine dalla 53 alla 55");
    const QString vuoi = QStringLiteral("\r\n\r\nVuoi vederlo adesso?");
    QStringList calls; // what "&Crea" asked of the disk, nothing failing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backTo52();
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_TRUE(enabled("cmd_Create"));
        click("opt_pagbol");
        DiskCallsLog disk;
        int seen = 0;
        if (c.call) disk.failWhen([&](const QString& line) { return c.call(line) && seen++ == c.nth; });
        prompts.clear();
        prompts.answer(c.after == After::Nothing ? AnsIgnore : c.after == After::Aside ? AnsOK : AnsNo);
        click("cmd_Create");
        if (!c.call) calls = disk.lines();
        EXPECT_EQ(seen, c.call ? c.nth + 1 : 0) << "the call failed was made";
        ASSERT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'|').toStdString();
        const QString told = prompts.texts()[0];
        // The cause in Italian, the system's own words after what the folder holds.
        if (c.after != After::Recorded) {
            const qsizetype said =
                told.indexOf(c.after == After::Nothing ? QStringLiteral("Nulla è stato registrato")
                                                       : QStringLiteral("alla prossima apertura"));
            EXPECT_TRUE(told.contains(QStringLiteral("il disco ha dato un errore"))) << told.toStdString();
            EXPECT_GE(said, 0);
            EXPECT_GT(told.indexOf(QStringLiteral("\nDettaglio: Input/output error")), said)
                << told.toStdString();
        }
        switch (c.after) {
        case After::Nothing:
            EXPECT_TRUE(told.contains(QStringLiteral("Nulla è stato registrato sul Libro Inventari.")))
                << told.toStdString();
            EXPECT_EQ(lastPage(), 52);
            EXPECT_FALSE(QFile::exists(copy()));
            EXPECT_EQ(leftovers(), QStringList());
            EXPECT_TRUE(enabled("cmd_Create")) << "made again at once";
            break;
        case After::Recorded:
            EXPECT_EQ(told, QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") +
                                copy() + QLatin1Char('.') + vuoi);
            EXPECT_EQ(leftovers(), QStringList());
            break;
        case After::NotSure:
            // In place and recorded; its note stays until the name is sure, to put it back.
            EXPECT_EQ(told, MsgCopiaRegistrata(CopiaOutcome::RecordedNotSure, g_PthEser, pages, why) + vuoi);
            EXPECT_TRUE(told.contains(copy()));
            EXPECT_EQ(leftovers(), QStringList{QFileInfo(note()).fileName()});
            break;
        case After::Aside:
            EXPECT_EQ(told, MsgCopiaRegistrata(CopiaOutcome::RecordedAside, g_PthEser, pages, why));
            EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::OKOnly);
            EXPECT_TRUE(QFile::exists(made()));
            EXPECT_TRUE(QFile::exists(note()));
            break;
        }
        if (c.after != After::Nothing) {
            // The window as the archive and the folder stand: the year printed, its copy to print
            // again only when it has its name.
            EXPECT_EQ(lastPage(), 55);
            EXPECT_EQ(QFile::exists(copy()), c.after != After::Aside);
            EXPECT_FALSE(enabled("cmd_Create"));
            EXPECT_EQ(enabled("cmd_PrintCopy"), c.after != After::Aside);
            EXPECT_TRUE(enabled("cmd_Exit"));
            EXPECT_FALSE(child<QLabel>("lbl_generato")->isHidden());
        }
        EXPECT_EQ(prompts.unexpected(), 0);
        ASSERT_NO_FATAL_FAILURE(agreeOnceOpenedAgain(c.after != After::Nothing));
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    // Every call of "&Crea" is the one of a case, in its order.
    ASSERT_FALSE(calls.isEmpty());
    std::vector<int> met(std::size(cases), 0);
    for (const QString& line : calls) {
        int covering = 0;
        for (size_t i = 0; i < std::size(cases); ++i)
            if (cases[i].call && cases[i].call(line) && met[i]++ == cases[i].nth) ++covering;
        EXPECT_EQ(covering, 1) << line.toStdString();
    }
    EXPECT_EQ(calls.count(folderSync), 3);
}

// A recorded copy that the disk refused its name takes it later, and the sync of the year's
// folder fails after the rename: at the next opening of the window, and at a "&Crea" that finds
// it first. The copy is in place and said so, with what could not be made sure (never as a
// rename that failed); its note stays, to put it back should the name be lost, and the opening
// after says nothing more of it.
TEST_P(BollDiskTest, ACopyAsideTakesItsNameTheDiskNotMakingItSure) {
    const QString named = QStringLiteral("rename %1 > %2").arg(made(), copy());
    const QString folderSync = QStringLiteral("folder ") + QFileInfo(g_PthEser).absoluteFilePath();
    const QString notSure = MsgCopiaSistemata(SospesaOutcome::None, g_PthEser, os::DiskFault::ofSystem(EIO));
    EXPECT_TRUE(notSure.contains(copy()) && notSure.contains(QStringLiteral("il disco ha dato un errore")) &&
                notSure.endsWith(QStringLiteral("\r\nDettaglio: Input/output error")))
        << notSure.toStdString();
    for (const bool atOpening : {true, false}) {
        SCOPED_TRACE(atOpening ? "at the opening" : "at \"&Crea\"");
        backTo52();
        ASSERT_NE(openWindow(), nullptr);
        click("opt_pagbol");
        {
            DiskCallsLog disk;
            disk.failWhen([&](const QString& line) { return line == named; });
            prompts.clear();
            prompts.answer(AnsOK);
            click("cmd_Create");
        }
        ASSERT_TRUE(QFile::exists(made())) << "recorded, the copy aside";
        closeWindow();
        DiskCallsLog disk;
        bool renamed = false, failed = false;
        disk.failWhen([&](const QString& line) {
            renamed = renamed || line == named;
            return renamed && line == folderSync && !std::exchange(failed, true);
        });
        prompts.clear();
        if (atOpening) {
            prompts.answer(AnsOK).answer(AnsOK);
            ASSERT_NE(openWindow(), nullptr);
            EXPECT_EQ(prompts.texts(), (QStringList{notSure, kGiaGenerata}));
            EXPECT_FALSE(enabled("cmd_Create"));
            EXPECT_TRUE(enabled("cmd_PrintCopy"));
        } else {
            // Another station's "&Crea" (this window opens after it): the draft is never read,
            // the year's copy found in place first.
            os::DiskFault disco;
            EXPECT_EQ(RegistraCopiaPagbol(*g_cnDitt, g_PthEser, made() + QStringLiteral(".bozza"), 2004,
                                          cerca_Pagbol(*g_cnDitt, 2004), 56, 58, nullptr, {}, &disco),
                      CopiaOutcome::InPlace);
            EXPECT_EQ(MsgCopiaSistemata(SospesaOutcome::None, g_PthEser, disco), notSure);
        }
        EXPECT_TRUE(failed) << "the folder's sync after the rename was made";
        EXPECT_EQ(lastPage(), 55);
        ASSERT_TRUE(QFile::exists(copy()));
        EXPECT_EQ(firstPageNumber(copy()), 53);
        EXPECT_EQ(leftovers(), QStringList{QFileInfo(note()).fileName()});
        disk.failWhen(nullptr);
        if (!atOpening) {
            prompts.answer(AnsOK);
            ASSERT_NE(openWindow(), nullptr);
        }
        EXPECT_EQ(prompts.unexpected(), 0);
        ASSERT_NO_FATAL_FAILURE(agreeOnceOpenedAgain(true));
    }
}

// The sync of SQLite's own log fails at the COMMIT of the record (the disk answers EIO from
// then on): the file, read, does not hold the pages, yet the log on the disk does, and the
// next opening after a stop of the program would find them. The box says that it is not known
// yet and that the copy waits aside; the copy waits, with its mark, for the file to tell:
//  - the program stops before the disk comes back: opened again on what the disk held, the
//    file holds the pages with this print's mark, and the copy goes in place, told so;
//  - the disk comes back while the window is open: the window has the file decide (the pages
//    are not recorded, and no stop brings them back), removes the copy and says so; the year
//    is then printed as any other.
TEST_P(BollDiskSqliteFileTest, TheDiskFailingTheRecordsCommitKeepsTheCopyOfRecordedPages) {
    SqliteDisk disk;
    g_cnDitt = m_archives->openCompanyAgain(); // through the failing disk
    const QString file = g_cnDitt->params().sqliteFile;
    QTemporaryDir images;
    const QString said =
        QStringLiteral("Il disco ha dato un errore leggendo o scrivendo l'archivio. Non si può ancora sapere "
                       "se le modifiche sono "
                       "state registrate: riaprire i dati tra qualche istante per verificarlo.");
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "the program stopped" : "the disk came back");
        backTo52();
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_TRUE(enabled("cmd_Create"));
        click("opt_pagbol");
        setBollStepHook([&disk](const char* at) {
            if (QByteArray(at) == "RegistraPagbol") disk.failSyncs(true);
        });
        prompts.clear();
        prompts.answer(AnsOK);
        click("cmd_Create");
        setBollStepHook(nullptr);
        // What the disk holds as the box is answered, before anything else runs.
        const QString image = crashImage(file, images.filePath(QString::number(stopped)));
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_EQ(prompts.texts()[0],
                  said + MsgCopiaDaParte() + QStringLiteral("\nDettaglio: disk I/O error"));
        EXPECT_EQ(prompts.requests()[0].title,
                  productName() + QStringLiteral(": Registrazione non confermata."));
        EXPECT_EQ(lastPage(), 52) << "as the file reads";
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_TRUE(QFile::exists(made()));
        EXPECT_EQ(BollCopiaSospesa(g_PthEser), db::Connection::kFileUnit) << "aside, waiting for the file";
        auto pageIn = [](const QString& archive) {
            db::ConnectionParams p;
            p.sqliteFile = archive;
            return db::Connection::open(p)
                ->openRecordset(QStringLiteral("SELECT num_pag FROM pagbol"))
                .value(0)
                .toInt();
        };
        if (stopped) {
            // The program ends here; its next run opens the archive as the disk held it.
            closeWindow();
            g_cnDitt.reset();
            disk.failSyncs(false);
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
            for (const char* suffix : {"", "-wal"})
                ASSERT_TRUE(QFile::copy(image + QLatin1String(suffix), file + QLatin1String(suffix)));
            EXPECT_EQ(pageIn(image), 55) << "the disk holds the record";
            g_cnDitt = m_archives->openCompanyAgain();
            prompts.clear();
            prompts.answer(AnsOK).answer(AnsOK);
            ASSERT_NE(openWindow(), nullptr);
            EXPECT_EQ(prompts.texts(),
                      (QStringList{MsgCopiaSistemata(SospesaOutcome::Placed, g_PthEser), kGiaGenerata}));
            EXPECT_EQ(lastPage(), 55);
            EXPECT_EQ(prints(), 1);
            ASSERT_TRUE(QFile::exists(copy()));
            EXPECT_EQ(firstPageNumber(copy()), 53);
        } else {
            // Still failing: the copy waits, and nothing is said.
            QTest::qWait(1500);
            EXPECT_EQ(prompts.texts().size(), 1);
            EXPECT_TRUE(QFile::exists(made()));
            disk.failSyncs(false);
            EXPECT_EQ(pageIn(image), 55) << "the disk held the record";
            prompts.answer(AnsOK);
            QDeadlineTimer limit(60000); // a watch of the archive, on a loaded computer
            while (prompts.texts().size() < 2 && !limit.hasExpired())
                QTest::qWait(50);
            ASSERT_EQ(prompts.texts().size(), 2) << "the settling was never said";
            EXPECT_EQ(prompts.texts()[1], MsgCopiaSistemata(SospesaOutcome::Removed, g_PthEser));
            EXPECT_EQ(lastPage(), 52);
            EXPECT_FALSE(QFile::exists(copy()));
            EXPECT_EQ(pageIn(crashImage(file, images.filePath(QStringLiteral("deciso")))), 52)
                << "decided: no stop brings the record back";
            // The year is printed as any other.
            prompts.clear();
            prompts.answer(AnsNo);
            click("cmd_Create");
            EXPECT_EQ(lastPage(), 55);
            EXPECT_EQ(firstPageNumber(copy()), 53);
        }
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
    }
}

// A symbolic link in the place of the balance document, naming a document elsewhere: the
// window refuses it in the words of "Apri", when it opens or, when the link came after, at
// "&Crea" (nothing recorded, no copy) and at "&Stampa"; the document it names stays as it was.
// A folder in the place of the copies' kept page counts: said once in the program's run, the
// window working all the same.
TEST_P(BollDiskFilesOnlyTest, WhatStandsInPlaceOfTheFilesBesideTheDocuments) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("altro.docx"));
    const QString bilancio = BollBilancioPath(g_PthEser);
    ASSERT_TRUE(QFile::copy(bilancio, target));
    const QByteArray before = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString refused =
        os::documentRefusedText(bilancio, QStringLiteral("al posto del file c'è un collegamento simbolico"));
    auto linked = [&] {
        QFile::remove(bilancio);
        return QFile::link(target, bilancio);
    };
    // At the opening.
    ASSERT_TRUE(linked());
    prompts.answer(AnsOK);
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{refused});
    EXPECT_FALSE(enabled("cmd_Create"));
    closeWindow();
    // After the opening, at "&Crea" and "&Stampa".
    QFile::remove(bilancio);
    writeBilancio(g_PthEser);
    prompts.clear();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_TRUE(enabled("cmd_Create"));
    ASSERT_TRUE(linked());
    prompts.answer(AnsIgnore).answer(AnsOK);
    click("cmd_Create");
    click("cmd_Print");
    ASSERT_EQ(prompts.texts().size(), 2);
    EXPECT_TRUE(prompts.texts()[0].contains(refused)) << prompts.texts()[0].toStdString();
    EXPECT_EQ(prompts.texts()[1], refused);
    EXPECT_EQ(lastPage(), 52);
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_TRUE(QFileInfo(bilancio).isSymLink());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    closeWindow();
    QFile::remove(bilancio);
    writeBilancio(g_PthEser);

    // A folder where the counts are kept: said once, the window counting (and working) all the same.
    const QString counts = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.pagine"));
    QFile::remove(counts);
    ASSERT_TRUE(QDir().mkdir(counts));
    const QString notKept =
        doc::keptCountRefusal(copy()) +
        QStringLiteral(
            ": le pagine delle copie per il Libro Inventari non possono essere conservate, e LibreOffice "
            "le conta di nuovo a ogni apertura di questa finestra e a ogni \"Crea\" (qualche secondo ogni "
            "volta). Togliere la cartella per evitarlo.");
    EXPECT_TRUE(notKept.startsWith(QStringLiteral("Al posto del file ") + counts));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        prompts.clear();
        prompts.answer(AnsOK);
        ASSERT_NE(openWindow(), nullptr);
        EXPECT_EQ(prompts.texts(), opening == 0 ? QStringList{notKept} : QStringList());
        ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
        EXPECT_TRUE(enabled("cmd_Create"));
        EXPECT_EQ(text("txt_pagine_bilancio"), QStringLiteral("3"));
        EXPECT_TRUE(QFileInfo(counts).isDir());
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
    }
}

} // namespace
} // namespace fer::test
