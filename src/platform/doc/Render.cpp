#include "platform/doc/Render.h"

#include "platform/os/Launcher.h"
#include "platform/os/Office.h"
#include "platform/os/ReadOnlyCopy.h"
#include "types/AppError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

namespace fer::doc {

namespace {

// The file that keeps a document's page count: ".<name>.pagine" in the document's folder.
QString keptCountFile(const QString& document) {
    const QFileInfo fi(document);
    return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".pagine"));
}

// The SHA-256 of the file in hexadecimal; empty when it cannot be read.
QByteArray checksum(const QString& document) {
    QFile f(document);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return {};
    return h.result().toHex();
}

// One line: the checksum, a blank, the pages. Kept only for the file LibreOffice read (`sum`,
// taken before it ran): not when the file changed meanwhile. Whether it is the file's.
bool keepPageCount(const QByteArray& sum, const QString& document, int pages) {
    if (sum.isEmpty() || checksum(document) != sum) return false;
    QSaveFile out(keptCountFile(document));
    if (!out.open(QIODevice::WriteOnly)) return true;
    out.write(sum + ' ' + QByteArray::number(pages) + '\n');
    out.commit();
    return true;
}

} // namespace

std::optional<int> keptPageCount(const QString& document) {
    QFile kept(keptCountFile(document));
    if (!kept.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> items = kept.readLine(200).trimmed().split(' ');
    bool ok = false;
    const int pages = items.size() == 2 ? items[1].toInt(&ok) : 0;
    if (!ok || pages < 1 || items[0] != checksum(document)) return std::nullopt;
    return pages;
}

int pageCount(const QString& document, const std::function<void()>& tick) {
    if (const std::optional<int> kept = keptPageCount(document)) return *kept;
    const QByteArray sum = checksum(document);
    QTemporaryDir out;
    const int pages = os::pdfPageCount(os::convertToPdf(document, out.path(), tick));
    keepPageCount(sum, document, pages);
    return pages;
}

struct PageCounting::Run {
    QString document;
    QByteArray sum;
    QTemporaryDir out, profile;
    os::PdfConversion conversion;
    QProcess process;
    QTimer limit;
    std::function<void(bool)> done;
    bool over = false;

    void finish(bool counted) {
        if (std::exchange(over, true)) return;
        limit.stop();
        if (done) done(counted);
    }
    // Ends LibreOffice; false when it was over already. What ending it emits is no count.
    bool stop() {
        if (std::exchange(over, true)) return false;
        limit.stop();
        os::endProcessGroup(process);
        return true;
    }
    void finished(int code, QProcess::ExitStatus status) {
        if (over) return;
        bool counted = false;
        if (status == QProcess::NormalExit && code == 0 && QFileInfo::exists(conversion.pdf)) {
            try {
                const int pages = os::pdfPageCount(conversion.pdf);
                counted = pages > 0 && keepPageCount(sum, document, pages);
            } catch (const AppError&) {
                // Not counted: the register print counts when it opens, and says why.
            }
        }
        finish(counted);
    }
};

PageCounting::PageCounting(const QString& document, std::function<void(bool counted)> done) : m(std::make_unique<Run>()) {
    m->document = document;
    m->done = std::move(done);
    // Counted already, or no LibreOffice to count with: over at once.
    m->over = true;
    if (keptPageCount(document)) return;
    m->sum = checksum(document);
    try {
        m->conversion = os::pdfConversion(document, m->out.path(), m->profile.path());
    } catch (const AppError&) {
        return;
    }
    m->over = false;
    Run* r = m.get();
    r->process.setStandardInputFile(QProcess::nullDevice());
    r->process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&r->process, &QProcess::finished, &r->limit,
                     [r](int code, QProcess::ExitStatus status) { r->finished(code, status); });
    QObject::connect(&r->process, &QProcess::errorOccurred, &r->limit, [r](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) r->finish(false);
    });
    r->limit.setSingleShot(true);
    QObject::connect(&r->limit, &QTimer::timeout, &r->limit, [r] {
        if (r->stop() && r->done) r->done(false);
    });
    r->limit.start(os::kPdfConversionTimeoutMs);
    os::startInOwnGroup(r->process, r->conversion.program, r->conversion.args);
}

PageCounting::~PageCounting() { cancel(); }

bool PageCounting::running() const { return !m->over; }

void PageCounting::cancel() { m->stop(); }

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
