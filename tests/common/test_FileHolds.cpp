// What holds a file the program is about to replace: LibreOffice's lock file beside it, read
// as another station may have written it (its fields, a name in any encoding or none, a lock
// that is no regular file, never followed nor waited on), and the user's right to write it,
// by the file's mode and owner (the tests may run as the superuser, whom the system lets write
// everything). The file layer's writers keep a file the user may not write in its place.
#include "support/FifoWatch.h"
#include "support/OfficeLock.h"

#include "common/ReplaceAsk.h"
#include "common/prompt/Prompt.h"

#include "platform/os/FileHolds.h"
#include "platform/os/FileSet.h"
#include "platform/os/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::test {
namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(FileHolds, WhoHasADocumentOpenAsItsLockFileSays) {
    const QByteArray tail = ",16.12.2026 10:15,file:///home/mario/.config/libreoffice/4;";
    enum class Kind { File, Pipe, Link, DanglingLink, Folder };
    const struct Case {
        const char* name;
        Kind kind;
        QByteArray text;
        const char* who; // nullptr: no lock
    } cases[] = {
        {"no lock file", Kind::File, {}, nullptr},
        {"as LibreOffice writes it", Kind::File, "Mario Rossi,mario,pc-01" + tail, "Mario Rossi (computer pc-01)"},
        {"a comma in the name", Kind::File, "Rossi\\, Mario,mario,pc-01" + tail, "Rossi, Mario (computer pc-01)"},
        {"no name set in LibreOffice: the login", Kind::File, ",mario,pc-01" + tail, "mario (computer pc-01)"},
        {"accents in UTF-8", Kind::File, "Nicol\xC3\xB2 Bianchi,nicolo,pc-02" + tail, "Nicolò Bianchi (computer pc-02)"},
        {"a byte-order mark first", Kind::File, "\xEF\xBB\xBFMario Rossi,mario,pc-01" + tail, "Mario Rossi (computer pc-01)"},
        {"accents in Latin-1", Kind::File, "Nicol\xF2 Bianchi,nicolo,pc-02" + tail, "un altro utente"},
        {"a direction override in the name", Kind::File, "Mario\xE2\x80\xAEtxt.exe,mario,pc-01" + tail,
         "mario (computer pc-01)"},
        {"a line break in the name", Kind::File, "Mario\nRossi,mario,pc-01" + tail, "mario (computer pc-01)"},
        {"a name too long, no login", Kind::File, QByteArray(300, 'A') + ",,pc-01" + tail, "un altro utente (computer pc-01)"},
        {"not a lock file", Kind::File, "questo non è un file di blocco", "un altro utente"},
        {"empty", Kind::File, "", "un altro utente"},
        {"larger than a lock file", Kind::File, "Mario Rossi,mario,pc-01" + tail + QByteArray(8192, ' '),
         "un altro utente"},
        // What is no file is neither opened nor followed, and holds the document all the same.
        {"a pipe", Kind::Pipe, {}, "un altro utente"},
        {"a link to a lock file", Kind::Link, "Mario Rossi,mario,pc-01" + tail, "un altro utente"},
        {"a link to nothing", Kind::DanglingLink, {}, "un altro utente"},
        {"a folder", Kind::Folder, {}, "un altro utente"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("Nota.docx"));
        ASSERT_TRUE(write(document, "documento"));
        const QString lock = os::officeLockPath(document);
        EXPECT_EQ(lock, dir.filePath(QStringLiteral(".~lock.Nota.docx#")));
        std::optional<FifoWatch> pipe;
        switch (c.kind) {
        case Kind::File:
            if (c.who) ASSERT_TRUE(write(lock, c.text));
            break;
        case Kind::Pipe: ASSERT_TRUE(pipe.emplace(lock).made()); break;
        case Kind::Link:
            ASSERT_TRUE(write(dir.filePath(QStringLiteral("altro")), c.text));
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("altro")), lock));
            break;
        case Kind::DanglingLink: ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("niente")), lock)); break;
        case Kind::Folder: ASSERT_TRUE(QDir().mkdir(lock)); break;
        }
        const std::optional<os::OfficeLock> held = os::officeLock(document);
        ASSERT_EQ(held.has_value(), c.who != nullptr);
        const QList<os::FileHold> holds = os::fileHolds({document});
        ASSERT_EQ(holds.size(), c.who ? 1 : 0);
        if (c.who) {
            EXPECT_EQ(held->who(), QString::fromUtf8(c.who));
            EXPECT_EQ(holds[0].file, document);
            EXPECT_FALSE(holds[0].refusal);
        }
        if (pipe) EXPECT_FALSE(pipe->opened()) << "the pipe was opened";
    }
}

// When a lock file says its document was opened, as LibreOffice writes the date (its day,
// month and hour maybe of one digit); nothing of a date that is none.
TEST(FileHolds, ALockFileSaysWhenItsDocumentWasOpened) {
    const struct Case {
        QByteArray date;
        const char* when;
    } cases[] = {
        {"16.12.2026 10:15", "il 16/12/2026 alle 10:15"},
        {"1.2.2026 9:05", "il 01/02/2026 alle 09:05"},
        {"31.02.2026 10:15", ""},
        {"16/12/2026 10:15", ""},
        {"ieri", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        const os::OfficeLock lock =
            os::parseOfficeLock("Mario Rossi,mario,pc-01," + c.date + ",file:///home/mario;");
        EXPECT_EQ(lock.when(), QString::fromUtf8(c.when));
        EXPECT_EQ(lock.who(), kHeldBy);
    }
    EXPECT_EQ(os::parseOfficeLock("Mario Rossi,mario,pc-01;").when(), QString())
        << "a lock file without its date";
}

// A lock file of this computer and of this user whose LibreOffice (an office process of his
// whose profile is the lock's) no longer runs is left over, and only such a one is removed: a
// lock of another computer or of another user of this one, or whose LibreOffice runs, stays.
TEST(FileHolds, ALockOfThisComputerWhoseLibreOfficeEndedIsLeftOver) {
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("profilo")),
                  other = dir.filePath(QStringLiteral("altro"));
    const QString home = dir.filePath(QStringLiteral("casa"));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray mine = ownOfficeLockText(profile);
    const QByteArray login = mine.split(',').at(1);
    // The lock text with the computer or the login changed.
    const auto with = [&](int field, const QByteArray& value) {
        QList<QByteArray> fields = mine.split(',');
        fields[field] = value;
        return fields.join(',');
    };
    enum Office { None, OfItsProfile, OfAnotherProfile, OfTheDefaultProfile };
    const struct Case {
        const char* name;
        QByteArray text;
        Office office;
        bool leftOver;
    } cases[] = {
        {"its LibreOffice ended", mine, None, true},
        {"its LibreOffice runs", mine, OfItsProfile, false},
        {"a LibreOffice of another profile runs", mine, OfAnotherProfile, true},
        {"its LibreOffice runs on the default profile",
         ownOfficeLockText(home + QStringLiteral("/.config/libreoffice/4")), OfTheDefaultProfile, false},
        {"a LibreOffice runs on another default profile", mine, OfTheDefaultProfile, true},
        {"this computer named with its domain", with(2, host + ".studio.local"), None, true},
        {"another computer", with(2, "pc-01"), None, false},
        {"another user of this computer", with(1, login + "x"), None, false},
        {"no login", with(1, ""), None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("comm0003.docx"));
        ASSERT_TRUE(write(document, "documento"));
        ASSERT_TRUE(writeOfficeLock(document, c.text));
        std::optional<StandInOffice> office;
        if (c.office != None)
            ASSERT_TRUE(office
                            .emplace(folder.path(),
                                     c.office == OfItsProfile       ? profile
                                     : c.office == OfAnotherProfile ? other
                                                                    : QString(),
                                     home)
                            .started());
        const std::optional<os::OfficeLock> lock = os::officeLock(document);
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock->leftOver, c.leftOver);
        EXPECT_EQ(lock->when(), QStringLiteral("il 16/12/2026 alle 10:15"));
        EXPECT_EQ(os::removeLeftOverOfficeLock(document), c.leftOver);
        EXPECT_EQ(QFileInfo::exists(os::officeLockPath(document)), !c.leftOver);
        EXPECT_TRUE(QFileInfo::exists(document));
    }
}

// A document of the user's, or of another user (where the test can make one: as the
// superuser), with its mode: whether the user may replace it and why not; the file layer's
// writers (a file written whole, a file put in place, a set of files) keep it in its place,
// as it was, when he may not, and replace it when he may.
TEST(FileHolds, ADocumentTheUserMayNotWriteKeepsItsPlace) {
    const bool root = ::geteuid() == 0;
    const char* const nobodys = "manca il permesso di scrittura (il file è dell'utente nobody)";
    enum Owner { Mine, NobodyOfMyGroup, NobodyOfNogroup };
    const struct Case {
        const char* name;
        Owner owner;
        mode_t mode;
        const char* cause; // nullptr: may replace
        const char* said;
    } cases[] = {
        {"the user's, 0644", Mine, 0644, nullptr, nullptr},
        {"the user's, 0444", Mine, 0444, "manca il permesso di scrittura (il file è di sola lettura)", "-r--r--r--"},
        {"another user's, 0444", NobodyOfMyGroup, 0444, nobodys, "-r--r--r-- nobody"},
        {"another user's, 0644", NobodyOfMyGroup, 0644, nobodys, "-rw-r--r-- nobody"},
        {"another user's, the group's to write", NobodyOfMyGroup, 0664, nullptr, nullptr},
        {"another user's, the others' to write", NobodyOfNogroup, 0606, nullptr, nullptr},
        // The mode's class of the user is his group's, which may not write.
        {"another user's, the others' to write, not the group's", NobodyOfMyGroup, 0646, nobodys, "-rw-r--rw- nobody"},
    };
    enum Writer { Whole, Placed, Set };
    for (const Case& c : cases) {
        if (c.owner != Mine && !root) continue; // only the superuser gives a file to another user
        for (const Writer w : {Whole, Placed, Set}) {
            SCOPED_TRACE(QStringLiteral("%1, writer %2").arg(QString::fromUtf8(c.name)).arg(int(w)).toStdString());
            QTemporaryDir dir;
            const QString document = dir.filePath(QStringLiteral("pros020100.docx"));
            ASSERT_TRUE(write(document, "vecchio"));
            const QByteArray name = QFile::encodeName(document);
            if (c.owner != Mine)
                ASSERT_EQ(::chown(name.constData(), 65534, c.owner == NobodyOfMyGroup ? ::getegid() : 65534), 0);
            ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
            struct stat before {};
            ASSERT_EQ(::lstat(name.constData(), &before), 0);

            const os::DiskFault refusal = os::replaceRefusal(document);
            EXPECT_EQ(refusal.cause(), c.cause ? QString::fromUtf8(c.cause) : QString());
            if (c.said)
                EXPECT_EQ(refusal.said(), QString::fromUtf8(c.said) +
                                              (c.owner != Mine ? QString() : u' ' + QFileInfo(document).owner()));
            EXPECT_EQ(os::fileHolds({document}).size(), c.cause ? 1 : 0);

            os::DiskOutcome outcome;
            if (w == Whole) {
                outcome = os::writeFile(document, "nuovo");
            } else if (w == Placed) {
                const QString made = dir.filePath(QStringLiteral("nuovo"));
                ASSERT_TRUE(write(made, "nuovo"));
                outcome = os::placeFile(made, document);
            } else {
                // The document second in its set, after one the user may write: nothing of the
                // set is replaced when he may not write it.
                const QString first = dir.filePath(QStringLiteral("pros020000.docx"));
                ASSERT_TRUE(write(first, "vecchio"));
                os::FileSet set(dir.path(), QStringLiteral(".prospetti"));
                ASSERT_TRUE(set.isValid());
                for (const QString& n : {QStringLiteral("pros020000.docx"), QStringLiteral("pros020100.docx")})
                    ASSERT_TRUE(write(QDir(set.staging()).filePath(n), "nuovo"));
                const os::SetReport r =
                    set.replace({QStringLiteral("pros020000.docx"), QStringLiteral("pros020100.docx")});
                outcome = {r.placement, r.fault};
                EXPECT_EQ(bytesOf(first), c.cause ? QByteArray("vecchio") : QByteArray("nuovo"));
                if (c.cause) EXPECT_EQ(r.failedName, QStringLiteral("pros020100.docx"));
            }
            struct stat after {};
            ASSERT_EQ(::lstat(name.constData(), &after), 0);
            if (c.cause) {
                EXPECT_EQ(outcome.placement, os::Placement::NotPlaced);
                EXPECT_EQ(outcome.fault.cause(), QString::fromUtf8(c.cause));
                EXPECT_EQ(bytesOf(document), QByteArray("vecchio"));
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_mode, before.st_mode);
            } else {
                EXPECT_EQ(outcome.placement, os::Placement::Placed) << outcome.fault.cause().toStdString();
                EXPECT_EQ(bytesOf(document), QByteArray("nuovo"));
            }
            // No temporary stays beside it.
            EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".pros*")}, QDir::AllEntries | QDir::Hidden), QStringList());
        }
    }
}

// Two documents of a set open in LibreOffice, replaced on the user's word: the closing box
// names those of them that the set replaced (or removed), and no other; none when it replaced
// none of them.
TEST(ReplaceAsk, TheClosingWordsNameTheDocumentsReplacedWhileOpenAndNoOther) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("pros140100.docx")), b = dir.filePath(QStringLiteral("pros140801.docx"));
    for (const QString& f : {a, b}) {
        ASSERT_TRUE(write(f, "documento"));
        ASSERT_TRUE(writeOfficeLock(f));
    }
    ScriptedPrompts prompts;
    prompts.answer(AnsYes);
    const ReplaceConsent held = AskReplace({a, b, dir.filePath(QStringLiteral("pros140802.docx"))},
                                           QStringLiteral("Ferlano: Generazione Prospetti."));
    ASSERT_TRUE(held.go);
    ASSERT_EQ(held.openAnyway.size(), 2);
    const struct Case {
        const char* name;
        std::optional<QStringList> only;
        bool removed;
        QString said;
    } cases[] = {
        {"all of them", std::nullopt, false,
         QStringLiteral(
             "Sono stati sostituiti i documenti seguenti, che secondo i file di blocco di LibreOffice sono "
             "stati aperti: pros140100.docx da %1, pros140801.docx da %1. Se sono ancora aperti, vanno "
             "chiusi in LibreOffice senza salvarli, poi riaperti.")
             .arg(kHeldBy)},
        {"one of them", QStringList{b}, false, replacedWhileHeld(QStringLiteral("pros140801.docx"))},
        {"one of them removed", QStringList{a, dir.filePath(QStringLiteral("altro.docx"))}, true,
         QStringLiteral(
             "È stato eliminato il documento pros140100.docx, che secondo il file di blocco di LibreOffice "
             "è stato aperto da %1: se è ancora aperto, va chiuso in LibreOffice senza salvarlo.")
             .arg(kHeldBy)},
        {"none of them", QStringList{}, false, QString()},
        {"none of them removed", QStringList{}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplacedWhileOpen(held, c.only, c.removed), c.said);
    }
}

// A lock file of this computer whose LibreOffice ended is said to look left over, never as a
// document still open; the user's Yes removes it with the replacement, and the closing words
// leave it out; another's lock beside it stays, its document said as one that may be open. No
// replaces nothing and removes nothing.
TEST(ReplaceAsk, ALockLeftOverIsSaidSoAndGoesWithTheUsersYes) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("Nota.docx")),
                  b = dir.filePath(QStringLiteral("Bilancio.docx"));
    const QString host = QSysInfo::machineHostName();
    const QString leftOver =
        QStringLiteral("LibreOffice non è più in esecuzione su questo computer: il file di blocco "
                       "sembra rimasto da una sessione terminata");
    const struct Case {
        const char* name;
        QStringList files;
        MsgAnswer answer;
        QString asked;
    } cases[] = {
        {"alone, Sì",
         {a},
         AnsYes,
         QStringLiteral(
             "Secondo il file di blocco di LibreOffice, il documento\n%1\nè stato aperto da Mario Rossi "
             "(computer %2) il 16/12/2026 alle 10:15, ma %3.\n\nRispondendo Sì, il file di blocco rimasto "
             "viene tolto.\n\nSostituisco comunque il documento?")
             .arg(a, host, leftOver)},
        {"alone, No", {a}, AnsNo, {}},
        {"beside another's, Sì",
         {a, b},
         AnsYes,
         QStringLiteral(
             "Secondo i file di blocco di LibreOffice, i documenti seguenti sono stati aperti:\n%1, da Mario "
             "Rossi (computer %2) il 16/12/2026 alle 10:15 (%3);\n%4, da %5 il 16/12/2026 alle 10:15.\n\nSe "
             "sono ancora aperti e li sostituisco, salvandoli in LibreOffice i nuovi andrebbero persi.\n"
             "Rispondendo Sì, il file di blocco rimasto viene tolto.\n\nSostituisco comunque i documenti?")
             .arg(a, host, leftOver, b, kHeldBy)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(a, "documento"));
        ASSERT_TRUE(writeOfficeLock(a, ownOfficeLockText(dir.filePath(QStringLiteral("profilo")))));
        if (c.files.contains(b)) {
            ASSERT_TRUE(write(b, "documento"));
            ASSERT_TRUE(writeOfficeLock(b));
        }
        ScriptedPrompts prompts;
        prompts.answer(c.answer);
        const ReplaceConsent held = AskReplace(c.files, QStringLiteral("Ferlano: Creazione Documenti."));
        ASSERT_EQ(prompts.requests().size(), 1);
        if (!c.asked.isEmpty()) EXPECT_EQ(prompts.texts().first(), c.asked);
        EXPECT_EQ(prompts.requests().first().defaultButton, MsgDefault::Second);
        EXPECT_EQ(held.go, c.answer == AnsYes);
        EXPECT_EQ(QFileInfo::exists(os::officeLockPath(a)), c.answer == AnsNo);
        if (c.files.contains(b)) {
            EXPECT_TRUE(QFileInfo::exists(os::officeLockPath(b)));
            ASSERT_EQ(held.openAnyway.size(), 1);
            EXPECT_EQ(held.openAnyway.first().file, b);
            EXPECT_EQ(ReplacedWhileOpen(held), replacedWhileHeld(QStringLiteral("Bilancio.docx")));
        } else {
            EXPECT_TRUE(held.openAnyway.isEmpty());
            EXPECT_EQ(ReplacedWhileOpen(held), QString());
        }
        QFile::remove(os::officeLockPath(b));
    }
}

} // namespace
} // namespace fer::test
