#include "platform/os/Launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace fer::os {
namespace {

std::function<int(const LaunchRequest&)> g_hook;

// How long an opener has to say that it found nothing to open the file with.
constexpr int kVerdictMs = 3000;

// Runs the opener and waits for its verdict. The windows keep repainting meanwhile; the
// user's input waits. An opener still running afterwards (it shows
// the file itself) is left to run on its own: its process object lives until it ends.
int runForVerdict(const QString& program, const QStringList& arguments, const QString& folder) {
    auto* p = new QProcess;
    p->setProgram(program);
    p->setArguments(arguments);
    if (!folder.isEmpty()) p->setWorkingDirectory(folder);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted(10000)) {
        delete p;
        return LaunchAccessDenied;
    }
    QElapsedTimer clock;
    clock.start();
    // Events run while it waits: the opener's end can be taken there, after which
    // waitForFinished no longer answers true.
    while (p->state() != QProcess::NotRunning && !p->waitForFinished(50)) {
        if (clock.elapsed() > kVerdictMs) {
            QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
            return LaunchOk;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    delete p;
    return ok ? LaunchOk : LaunchNoAssociation;
}

} // namespace

// The caller shows the wait pointer until the verdict (the program's pointer, which gives
// the arrow to a dialog shown meanwhile); this layer sets none of its own.
int launch(const LaunchRequest& r) {
    if (g_hook) return g_hook(r);
    const QFileInfo fi(r.file);
    if (!fi.exists()) return LaunchFileNotFound;
    if (!r.folder.isEmpty() && !QFileInfo(r.folder).isDir()) return LaunchPathNotFound;
    if (fi.isExecutable() && !fi.isDir()) return runForVerdict(fi.absoluteFilePath(), r.arguments, r.folder);
    if (!fi.isReadable()) return LaunchAccessDenied;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return LaunchNoAssociation;
    return runForVerdict(opener, {fi.absoluteFilePath()}, QString());
}

void setLaunchHook(std::function<int(const LaunchRequest&)> hook) {
    g_hook = std::move(hook);
}

} // namespace fer::os
