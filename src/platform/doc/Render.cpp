#include "platform/doc/Render.h"

#include "platform/os/Launcher.h"
#include "platform/os/Office.h"
#include "platform/os/ReadOnlyCopy.h"
#include "types/AppError.h"

#include <QDir>
#include <QFileInfo>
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
    // Read-only: a write-protected copy in the user's own folder (platform/os/ReadOnlyCopy.h).
    const QString file = readOnly ? os::readOnlyCopy(document) : document;
    os::LaunchRequest r;
    r.file = file;
    r.verb = QStringLiteral("open");
    const int code = os::launch(r);
    if (readOnly && code >= 0 && code <= 32) os::dropReadOnlyCopy(file);
    return code;
}

} // namespace fer::doc
