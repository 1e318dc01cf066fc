#include "support/TestUser.h"

#include "platform/os/Keyring.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace fer::test {
namespace {

const char* const kDesktopQtVariables[] = {
    "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCALE_FACTOR_ROUNDING_POLICY",
    "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI", "QT_IM_MODULE", "QT_IM_MODULES",
};

// The desktop's programs and what a computer without them answers: the opener finds no
// program for the file (the launcher takes any failure so), the print service is not running.
struct DesktopProgram {
    const char* name;
    const char* answer;
};
const DesktopProgram kDesktopPrograms[] = {
    {"xdg-open", "exit 3"},
    {"lp", "echo 'lp: Error - Scheduler not responding.' >&2; exit 1"},
    {"lpstat", "echo 'scheduler is not running'; exit 1"},
    {"x-www-browser", "exit 1"},
    {"gnome-www-browser", "exit 1"},
    {"sensible-browser", "exit 1"},
    {"firefox", "exit 1"},
    {"firefox-esr", "exit 1"},
    {"chromium", "exit 1"},
    {"chromium-browser", "exit 1"},
    {"google-chrome", "exit 1"},
    {"hardinfo2", "exit 1"},
    {"hardinfo", "exit 1"},
    {"kinfocenter", "exit 1"},
    {"gnome-system-monitor", "exit 1"},
};

QString g_asked; // the file where the stand-ins note each run, one a line

class NoDesktopKeyring : public os::KeyringBackend {
public:
    bool present() override {
        ADD_FAILURE() << "a keyring was asked without a stand-in: the desktop's is not the tests'";
        return false;
    }
    bool write(const QString&, const QString&) override { return false; }
    std::optional<QString> read(const QString&) override { return std::nullopt; }
    bool remove(const QString&) override { return false; }
};

// Fails the test that ran one of the desktop's programs: its end is told to the listeners
// before the framework's own report of it, which then reports the failure.
class DesktopProgramsWatch : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QFile f(g_asked);
        if (!f.open(QIODevice::ReadWrite)) return;
        const QByteArray ran = f.readAll();
        f.resize(0);
        if (!ran.isEmpty())
            ADD_FAILURE() << "the test ran the desktop's programs without a stand-in of its own:\n" << ran.toStdString();
    }
};

} // namespace

void becomeTestUser(const QString& folder) {
    for (const char* name : kDesktopQtVariables) qunsetenv(name);
    const QDir own(folder);
    own.mkpath(QStringLiteral("home"));
    qputenv("HOME", own.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", own.filePath(QStringLiteral("home/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", own.filePath(QStringLiteral("home/.local/share")).toUtf8());
    qputenv("XDG_STATE_HOME", own.filePath(QStringLiteral("home/.local/state")).toUtf8());
    qputenv("XDG_CACHE_HOME", own.filePath(QStringLiteral("cache")).toUtf8());

    own.mkpath(QStringLiteral("desktop"));
    const QDir bin(own.filePath(QStringLiteral("desktop")));
    g_asked = own.filePath(QStringLiteral("desktop-asked"));
    QFile(g_asked).open(QIODevice::WriteOnly);
    for (const DesktopProgram& p : kDesktopPrograms) {
        QFile script(bin.filePath(QString::fromLatin1(p.name)));
        if (!script.open(QIODevice::WriteOnly)) continue;
        script.write("#!/bin/sh\necho \"" + QByteArray(p.name) + " $*\" >> '" + g_asked.toUtf8() + "'\n" + p.answer +
                     "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
}

void watchTheDesktop() {
    static NoDesktopKeyring keyring;
    os::setKeyringBackend(&keyring);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DesktopProgramsWatch);
}

} // namespace fer::test
