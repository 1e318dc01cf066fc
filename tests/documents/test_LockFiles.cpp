// Every lock file of the program, as a writer stopped between its making and its first write
// leaves it (an empty file), and as a living writer holds it: the file's presence holds
// nothing, so the next writer goes on; a living writer's lock still refuses it. The writers:
// the link files of the program folder, the record of the year's register copy, the staging
// folders of the sets of files (the section's table documents, the XBRL instance and its
// trace, the link files), the run folders of the user's work folder.
#include "../company/CompanyFixture.h"

#include "chart/spComTas.h"
#include "common/RunTime.h"
#include "documents/spBollCopia.h"
#include "platform/os/FileLock.h"
#include "platform/os/FileSet.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/RunFolder.h"
#include "types/AppError.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace fer::test {
namespace {

class LockFilesTest : public CompanyTest {};

TEST_F(LockFilesTest, AnEmptyLockFileHoldsNothingALivingWritersLockRefuses) {
    FER_USE_ARCHIVES(Backend::SQLite);
    const QString year = QDir(documents()).filePath(QStringLiteral("001/2004"));
    const QString runs = QDir(home()).filePath(QStringLiteral("lavoro"));
    ASSERT_TRUE(QDir().mkpath(year));
    ASSERT_TRUE(QDir().mkpath(runs));
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const QString saved = os::programFile(savedLinksFileName());
    const struct Case {
        const char* name;
        QString lock;
        std::function<bool()> leave; // what the stopped writer left beside its lock
        std::function<bool()> next;  // the next writer: whether it went on (and cleared what was left)
    } cases[] = {
        {"the link files", QDir(os::programFolder()).filePath(QStringLiteral(".pdctas.lock")),
         [&] { return !QFile::exists(saved) || QFile::remove(saved); },
         [&] {
             try {
                 WritLinkFiles({saved}, {});
             } catch (const AppError& e) {
                 EXPECT_EQ(e.description(), QStringLiteral("I file dei collegamenti della Tassonomia sono in "
                                                           "scrittura da parte di un altro programma: riprovare al "
                                                           "suo termine."));
                 return false;
             }
             return QFile::exists(saved);
         }},
        {"the year's register copy", QDir(year).filePath(QStringLiteral(".BilanInv.docx.lock")),
         [&] { return write(QDir(year).filePath(QStringLiteral(".BilanInv.nuova.docx")), "mezza"); },
         [&] {
             SistemaCopiaInterrotta(*g_cnDitt, year);
             return !QFile::exists(QDir(year).filePath(QStringLiteral(".BilanInv.nuova.docx")));
         }},
        {"a staging folder", QDir(year).filePath(QStringLiteral(".prospetti-Ab12Cd.lock")),
         [&] {
             return QDir().mkpath(QDir(year).filePath(QStringLiteral(".prospetti-Ab12Cd"))) &&
                    write(QDir(year).filePath(QStringLiteral(".prospetti-Ab12Cd/pros140100.docx")), "mezzo");
         },
         [&] {
             const os::FileSet set(year, QStringLiteral(".prospetti"));
             return set.isValid() && !QFile::exists(QDir(year).filePath(QStringLiteral(".prospetti-Ab12Cd")));
         }},
        {"a run folder", QDir(runs).filePath(QStringLiteral("4242-1.lock")),
         [&] { return QDir().mkpath(QDir(runs).filePath(QStringLiteral("4242-1/profilo"))); },
         [&] {
             os::removeEndedRuns(runs);
             return !QFile::exists(QDir(runs).filePath(QStringLiteral("4242-1")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopped before its first write: the lock file empty.
        ASSERT_TRUE(c.leave());
        ASSERT_TRUE(write(c.lock, QByteArray()));
        EXPECT_TRUE(c.next());
        // Held by a living writer (another station's, or another work of this program); then
        // that writer stops as the first did, its lock file naming it.
        ASSERT_TRUE(c.leave());
        {
            os::FileLock living(c.lock);
            ASSERT_EQ(living.tryTake(), os::FileLock::State::Taken);
            EXPECT_FALSE(c.next());
            living.letGo();
        }
        ASSERT_TRUE(QFile::exists(c.lock));
        EXPECT_TRUE(c.next());
        EXPECT_FALSE(QFile::exists(c.lock)) << "the lock file stays after its writer";
    }
}

} // namespace
} // namespace fer::test
