#include "platform/os/Launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace fer::os {
namespace {
std::function<int(const LaunchRequest&)> g_hook;
}

int launch(const LaunchRequest& r) {
    if (g_hook) return g_hook(r);
    const QFileInfo fi(r.file);
    if (!fi.exists()) return LaunchFileNotFound;
    if (!r.folder.isEmpty() && !QFileInfo(r.folder).isDir()) return LaunchPathNotFound;
    if (fi.isExecutable() && !fi.isDir()) {
        QProcess p;
        p.setProgram(fi.absoluteFilePath());
        p.setArguments(r.arguments);
        if (!r.folder.isEmpty()) p.setWorkingDirectory(r.folder);
        p.setStandardInputFile(QProcess::nullDevice());
        return p.startDetached() ? LaunchOk : LaunchAccessDenied;
    }
    if (!fi.isReadable()) return LaunchAccessDenied;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? LaunchOk : LaunchNoAssociation;
}

void setLaunchHook(std::function<int(const LaunchRequest&)> hook) { g_hook = std::move(hook); }

} // namespace fer::os
