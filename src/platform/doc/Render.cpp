#include "platform/doc/Render.h"

#include "platform/os/Launcher.h"
#include "platform/os/Office.h"
#include "types/AppError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace fer::doc {

int pageCount(const QString& document, const std::function<void()>& tick) {
    QTemporaryDir out;
    return os::pdfPageCount(os::convertToPdf(document, out.path(), tick));
}

QString toPdf(const QString& document, const QString& outDir, const std::function<void()>& tick) {
    return os::convertToPdf(document, outDir, tick);
}

void print(const QString& document, const QString& printer, const std::function<void()>& tick) {
    QTemporaryDir out;
    os::printFile(os::convertToPdf(document, out.path(), tick), printer, tick);
}

int show(const QString& document, bool readOnly) {
    QString file = document;
    if (readOnly) {
        // A copy of its own in the user's temporary folder, write-protected.
        const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                .filePath(QStringLiteral("ferlano-lettura/") +
                                          QString::number(QDateTime::currentMSecsSinceEpoch()));
        QDir().mkpath(dir);
        file = QDir(dir).filePath(QFileInfo(document).fileName());
        if (!QFile::copy(document, file))
            throw AppError(ErrFileNotFound,
                           QStringLiteral("Impossibile aprire il documento %1.").arg(QDir::toNativeSeparators(document)),
                           QStringLiteral("Documento"));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    os::LaunchRequest r;
    r.file = file;
    r.verb = QStringLiteral("open");
    return os::launch(r);
}

} // namespace fer::doc
