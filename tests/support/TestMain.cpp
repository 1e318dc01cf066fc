// The main of every test program: a widget application (the offscreen platform unless
// another is asked for), run as a user of the tests' own (support/TestUser.h) with a
// per-user settings store in a temporary folder, so that no test reads or writes what the
// user running it has, nor depends on what his desktop adds to a bare computer;
// LibreOffice's conversions waited for as long as the tests wait (support/OfficeWait.h).
#include "common/LockWaitWindow.h"
#include "common/prompt/Prompt.h"
#include "platform/os/Office.h"
#include "support/OfficeWait.h"
#include "support/TestUser.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when ctest lists the tests, which it does without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir user;
    fer::test::becomeTestUser(user.path());
    QApplication app(argc, argv);
    fer::test::watchTheDesktop();
    // A statement that waits for another station shows its window, as in the program.
    fer::InstallLockWaitWindow();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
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
