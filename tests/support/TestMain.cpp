// The main of every test program: a widget application (the offscreen platform unless
// another is asked for) and a per-user settings store in a temporary folder, so that no
// test writes the settings or the cache of the user running it; LibreOffice's conversions
// waited for as long as the tests wait (support/OfficeWait.h).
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
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // Nor its cache (the read-only copies of the documents shown).
    qputenv("XDG_CACHE_HOME", QDir(settingsDir.path()).filePath(QStringLiteral("cache")).toUtf8());
    fer::os::setPdfConversionTimeoutMs(fer::test::kOfficeWaitMs);
    return RUN_ALL_TESTS();
}
