// The main of every test program: a widget application (the offscreen platform unless
// another is asked for) and a per-user settings store in a temporary folder, so that no
// test writes the settings or the cache of the user running it; LibreOffice's conversions
// waited for as long as the tests wait (support/OfficeWait.h).
#include "common/LockWaitWindow.h"
#include "common/prompt/Prompt.h"
#include "platform/os/Office.h"
#include "support/OfficeWait.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when ctest lists the tests, which it does without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A statement that waits for another station shows its window, as in the program.
    fer::InstallLockWaitWindow();
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // Nor its cache (the read-only copies of the documents shown).
    qputenv("XDG_CACHE_HOME", QDir(settingsDir.path()).filePath(QStringLiteral("cache")).toUtf8());
    // A box that would keep a person waiting while a transaction holds its locks fails the
    // test that asked it.
    fer::setUnderLockWatcher([](const fer::PromptRequest& r, const QStringList& transactions) {
        ADD_FAILURE() << "box asked while a transaction is open on "
                      << transactions.join(QStringLiteral(", ")).toStdString() << ": \""
                      << r.title.toStdString() << "\" " << r.text.toStdString();
    });
    fer::os::setPdfConversionTimeoutMs(fer::test::kOfficeWaitMs);
    return RUN_ALL_TESTS();
}
