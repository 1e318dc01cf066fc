/*
 * Resolves names of installed files to cleaned paths, reading the environment at each call and
 * never checking that the folder or file exists.
 */
#include "platform/os/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace fer::os {

QString programFolder() {
    const QString home = qEnvironmentVariable("FERLANO_HOME");
    if (!home.isEmpty()) return QDir::cleanPath(QDir(home).absolutePath());
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ferlano"));
}

QString programFile(const QString& name) { return QDir(programFolder()).filePath(name); }

} // namespace fer::os
