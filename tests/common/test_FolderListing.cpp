// One read of a folder answering for the files in it: a regular file is there, a link is there
// where it leads to one and links are followed, anything else (a pipe, a folder, a link to
// nothing or to a folder) is not; what the folder gains or loses after the read is not seen.
#include "platform/os/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fer::test {
namespace {

bool write(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("PK") == 2;
}

TEST(FolderListing, OnlyRegularFilesAsTheReadFoundThem) {
    QTemporaryDir dir, outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const QDir d(dir.path());
    auto at = [&](const char* name) { return QFile::encodeName(d.filePath(QString::fromUtf8(name))); };
    ASSERT_TRUE(write(d.filePath(QStringLiteral("pros030100.docx"))));
    ASSERT_TRUE(write(d.filePath(QStringLiteral(".nascosto.docx"))));
    ASSERT_TRUE(write(d.filePath(QStringLiteral("perché.docx"))));
    ASSERT_TRUE(write(QDir(outside.path()).filePath(QStringLiteral("altro.docx"))));
    ASSERT_EQ(::symlink(QFile::encodeName(QDir(outside.path()).filePath(QStringLiteral("altro.docx"))).constData(),
                        at("pros030200.docx")), 0);
    ASSERT_EQ(::symlink("pros030100.docx", at("pros030300.docx")), 0);
    ASSERT_EQ(::symlink("nessuno.docx", at("pros030400.docx")), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), at("pros030500.docx")), 0);
    ASSERT_EQ(::mkfifo(at("pros030600.docx").constData(), 0600), 0);
    ASSERT_TRUE(d.mkdir(QStringLiteral("pros030700.docx")));
    ASSERT_TRUE(write(d.filePath(QStringLiteral("pros030800.docx"))));

    const os::FolderListing followed(dir.path()), refused(dir.path(), os::Links::Refused);
    // Made and removed after the read.
    ASSERT_TRUE(write(d.filePath(QStringLiteral("pros030900.docx"))));
    ASSERT_TRUE(QFile::remove(d.filePath(QStringLiteral("pros030800.docx"))));
    const struct Case {
        const char* name;
        bool followed, refused;
    } cases[] = {
        {"pros030100.docx", true, true},   // a regular file
        {".nascosto.docx", true, true},    // hidden
        {"perché.docx", true, true},       // a name beyond ASCII
        {"pros030200.docx", true, false},  // a link to a file of another folder
        {"pros030300.docx", true, false},  // a link to a file of the folder
        {"pros030400.docx", false, false}, // a link to nothing
        {"pros030500.docx", false, false}, // a link to a folder
        {"pros030600.docx", false, false}, // a pipe
        {"pros030700.docx", false, false}, // a folder
        {"pros030800.docx", true, true},   // removed after the read
        {"pros030900.docx", false, false}, // made after the read
        {"pros031000.docx", false, false}, // never there
        {".", false, false},
        {"..", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(followed.has(QString::fromUtf8(c.name)), c.followed);
        EXPECT_EQ(refused.has(QString::fromUtf8(c.name)), c.refused);
    }
    EXPECT_EQ(followed.path(QStringLiteral("pros030100.docx")), d.filePath(QStringLiteral("pros030100.docx")));
    // A folder that is not there, or none: nothing.
    EXPECT_FALSE(os::FolderListing(d.filePath(QStringLiteral("manca"))).has(QStringLiteral("pros030100.docx")));
    EXPECT_FALSE(os::FolderListing(QString()).has(QStringLiteral("pros030100.docx")));
    EXPECT_FALSE(os::FolderListing().has(QStringLiteral("pros030100.docx")));
}

} // namespace
} // namespace fer::test
