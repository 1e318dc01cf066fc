// What the program makes in the office's shared documents folder (a folder of the office's
// group with the setgid bit) is the group's to write, whatever the umask of the session the
// program runs in: the company's and the year's folders, the documents written through a
// temporary, the lock files, the temporary folder of a run. In a folder of the user's own,
// without the bit, what it makes keeps what the umask gives.
#include "platform/os/FileLock.h"
#include "platform/os/SharedMode.h"
#include "platform/os/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fer::test {
namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return mode_t(-1);
    return st.st_mode & 07777;
}

TEST(SharedFolder, WhatTheProgramMakesThereIsTheGroups) {
    const struct {
        mode_t folder, umask;
        mode_t madeFolder, madeFile, tempFolder; // expected
    } cases[] = {
        // The office's folder: the group gets the owner's rights, the folders keep the bit.
        {02770, 022, 02775, 0664, 02770},
        {02770, 077, 02770, 0660, 02770},
        {02770, 002, 02775, 0664, 02770},
        // A folder of the user's own: what the umask gives.
        {0755, 022, 0755, 0644, 0700},
        {0700, 077, 0700, 0600, 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("cartella %1, umask %2").arg(c.folder, 0, 8).arg(c.umask, 3, 8, QLatin1Char('0')).toStdString());
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString shared = work.filePath(QStringLiteral("documenti"));
        ASSERT_TRUE(QDir().mkdir(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folder), 0);
        ASSERT_EQ(modeOf(shared), c.folder);
        const mode_t before = ::umask(c.umask);
        const auto back = qScopeGuard([before] { ::umask(before); });

        // The company's and the year's folders, made with what they lack.
        const QString company = shared + QStringLiteral("/001"), year = company + QStringLiteral("/2025");
        ASSERT_TRUE(os::makeFolders(year));
        EXPECT_EQ(modeOf(company), c.madeFolder);
        EXPECT_EQ(modeOf(year), c.madeFolder);
        EXPECT_TRUE(os::makeFolders(year)); // there already

        // A document, written through its temporary.
        const QString document = year + QStringLiteral("/comm0001.docx");
        ASSERT_EQ(os::writeFileWhole(document, "documento"), QString());
        EXPECT_EQ(modeOf(document), c.madeFile);

        // A lock file, while held.
        {
            os::FileLock lock(year + QStringLiteral("/.BilanInv.docx.blocco"));
            ASSERT_EQ(lock.tryTake(), os::FileLock::State::Taken) << lock.fault().cause().toStdString();
            EXPECT_EQ(modeOf(lock.path()), c.madeFile);
        }

        // The temporary folder of a run beside the documents.
        QTemporaryDir run(year + QStringLiteral("/.prospetti-XXXXXX"));
        ASSERT_TRUE(run.isValid());
        os::shareFolderWithGroup(run.path());
        EXPECT_EQ(modeOf(run.path()), c.tempFolder);
    }
}

} // namespace
} // namespace fer::test
