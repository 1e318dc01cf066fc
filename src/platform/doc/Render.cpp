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

// The counts kept in a count file: one line each, the checksum, a blank, the pages.
QList<std::pair<QByteArray, int>> keptCounts(const QString& countFile) {
    QList<std::pair<QByteArray, int>> out;
    QFile kept(countFile);
    if (!kept.open(QIODevice::ReadOnly)) return out;
    while (!kept.atEnd()) {
        const QList<QByteArray> items = kept.readLine(200).trimmed().split(' ');
        bool ok = false;
        const int pages = items.size() == 2 ? items[1].toInt(&ok) : 0;
        if (ok && pages > 0) out.append({items[0], pages});
    }
    return out;
}

// The counts of the last versions that a count file keeps.
constexpr int kKeptVersions = 4;

// Keeps the count of `c.document` for `c.keptFor`, only for the file LibreOffice read (`sum`,
// taken before it ran): not when the file changed meanwhile. Whether it is the file's.
bool keepPageCount(const QByteArray& sum, const Counted& c, int pages) {
    if (sum.isEmpty() || checksum(c.document) != sum) return false;
    const QString file = keptCountFile(c.keptFor);
    QByteArray lines = sum + ' ' + QByteArray::number(pages) + '\n';
    int versions = 1;
    for (const auto& [other, n] : keptCounts(file))
        if (other != sum && versions++ < kKeptVersions) lines += other + ' ' + QByteArray::number(n) + '\n';
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return true;
    out.write(lines);
    out.commit();
    return true;
}

// The count kept for `file` of the version whose checksum is `sum`.
std::optional<int> keptCount(const QByteArray& sum, const QString& file) {
    if (sum.isEmpty()) return std::nullopt;
    for (const auto& [kept, pages] : keptCounts(keptCountFile(file)))
        if (kept == sum) return pages;
    return std::nullopt;
}

} // namespace

std::optional<int> keptPageCount(const QString& document) { return keptPageCount(Counted{document, document}); }

std::optional<int> keptPageCount(const Counted& c) { return keptCount(checksum(c.document), c.keptFor); }

int pageCount(const QString& document, const std::function<void()>& tick) {
    return pageCounts({{document, document}}, tick).value(0);
}

QList<int> pageCounts(const QList<Counted>& documents, const std::function<void()>& tick) {
    QList<int> pages;
    QStringList missing;
    QList<QByteArray> sums;
    for (const Counted& c : documents) {
        const QByteArray sum = checksum(c.document);
        const std::optional<int> kept = keptCount(sum, c.keptFor);
        pages << kept.value_or(0);
        if (!kept) missing << c.document;
        sums << sum;
    }
    if (missing.isEmpty()) return pages;
    QTemporaryDir out, profile;
    const os::PdfConversion conversion = os::pdfConversion(missing, out.path(), profile.path());
    os::runPdfConversion(conversion, tick);
    for (int i = 0, m = 0; i < documents.size(); ++i) {
        if (pages[i] > 0) continue;
        pages[i] = os::pdfPageCount(conversion.pdfs[m++]);
        keepPageCount(sums[i], documents[i], pages[i]);
    }
    return pages;
}

struct PageCounting::Run {
    QList<Counted> documents;
    QList<QByteArray> sums;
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
        bool counted = status == QProcess::NormalExit && code == 0;
        for (int i = 0; counted && i < documents.size(); ++i) {
            try {
                const int pages = QFileInfo::exists(conversion.pdfs[i]) ? os::pdfPageCount(conversion.pdfs[i]) : 0;
                counted = pages > 0 && keepPageCount(sums[i], documents[i], pages);
            } catch (const AppError&) {
                // Not counted: the register print counts when it opens, and says why.
                counted = false;
            }
        }
        finish(counted);
    }
};

PageCounting::PageCounting(const QList<Counted>& documents, std::function<void(bool counted)> done)
    : m(std::make_unique<Run>()) {
    m->done = std::move(done);
    // Counted already, or no LibreOffice to count with: over at once.
    m->over = true;
    QStringList files;
    for (const Counted& c : documents) {
        if (keptPageCount(c)) continue;
        m->documents << c;
        m->sums << checksum(c.document);
        files << c.document;
    }
    if (files.isEmpty()) return;
    try {
        m->conversion = os::pdfConversion(files, m->out.path(), m->profile.path());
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
    r->limit.start(os::pdfConversionTimeoutMs());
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
