#include "platform/doc/Render.h"

#include "platform/os/Launcher.h"
#include "platform/os/Office.h"
#include "platform/os/ReadOnlyCopy.h"
#include "platform/os/RunFolder.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

namespace fer::doc {

// The documents of a count as they stand: the pages kept for them (0 when none), and those
// that LibreOffice has to count.
struct CountPlan {
    QList<Counted> documents;
    QList<QByteArray> sums;   // each document's checksum, taken before LibreOffice reads it
    QList<int> pages;         // kept, else 0
    QList<int> missing;       // the documents not kept, by their place in `documents`
    QStringList files() const {
        QStringList out;
        for (int i : missing) out << documents[i].document;
        return out;
    }
};

namespace {

// The file that keeps a document's page count: ".<name>.pagine" in the document's folder.
QString keptCountFile(const QString& document) {
    const QFileInfo fi(document);
    return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".pagine"));
}

// The SHA-256 of the file in hexadecimal; empty when it cannot be read.
QByteArray checksum(const QString& document) {
    QFile f;
    if (!os::openRegularFile(f, document).isEmpty()) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return {};
    return h.result().toHex();
}

// The counts of the last versions that a count file keeps.
constexpr int kKeptVersions = 4;

// The user's key of the count files: 32 random bytes made once and kept in the user's
// settings (group "Documenti", key "ChiaveConteggioPagine"), in hexadecimal.
QByteArray countKey() {
    QSettings settings(productName(), productName());
    settings.beginGroup(QStringLiteral("Documenti"));
    const QString name = QStringLiteral("ChiaveConteggioPagine");
    QByteArray key = QByteArray::fromHex(settings.value(name).toString().toLatin1());
    if (key.size() != 32) {
        key.resize(32);
        QRandomGenerator::system()->generate(key.begin(), key.end());
        settings.setValue(name, QString::fromLatin1(key.toHex()));
    }
    return key;
}

// The digest that makes an entry the program's own: the version's checksum and its pages,
// for the file of that name, under the user's key.
QByteArray entryDigest(const QByteArray& key, const QByteArray& sum, int pages, const QString& keptFor) {
    return QMessageAuthenticationCode::hash(sum + ' ' + QByteArray::number(pages) + ' ' +
                                                QFileInfo(keptFor).fileName().toUtf8(),
                                            key, QCryptographicHash::Sha256)
        .toHex();
}

// The counts kept for `keptFor`: one line each, the checksum, a blank, the pages, a blank,
// the digest. A line that another program (or another user) wrote does not carry the
// digest of this user's key, and is not believed.
QList<std::pair<QByteArray, int>> keptCounts(const QString& keptFor) {
    QList<std::pair<QByteArray, int>> out;
    const QByteArray key = countKey();
    for (const QByteArray& line : os::readSmallFile(keptCountFile(keptFor), os::kMaxKeptFileBytes).bytes.split('\n')) {
        const QList<QByteArray> items = line.trimmed().split(' ');
        if (items.size() != 3) continue;
        bool ok = false;
        const int pages = items[1].toInt(&ok);
        if (ok && pages > 0 && items[2] == entryDigest(key, items[0], pages, keptFor)) out.append({items[0], pages});
    }
    return out;
}

// Keeps the count of `c.document` for `c.keptFor`, only for the file LibreOffice read (`sum`,
// taken before it ran): not when the file changed meanwhile. Whether it is the file's.
bool keepPageCount(const QByteArray& sum, const Counted& c, int pages) {
    if (sum.isEmpty() || checksum(c.document) != sum) return false;
    const QByteArray key = countKey();
    auto line = [&c, &key](const QByteArray& s, int n) {
        return s + ' ' + QByteArray::number(n) + ' ' + entryDigest(key, s, n, c.keptFor) + '\n';
    };
    QByteArray lines = line(sum, pages);
    int versions = 1;
    for (const auto& [other, n] : keptCounts(c.keptFor))
        if (other != sum && versions++ < kKeptVersions) lines += line(other, n);
    const QString file = keptCountFile(c.keptFor);
    os::writeFileWhole(file, lines, QFileInfo(file).fileName() + QLatin1Char('.'));
    return true;
}

// The count kept for `file` of the version whose checksum is `sum`.
std::optional<int> keptCount(const QByteArray& sum, const QString& file) {
    if (sum.isEmpty()) return std::nullopt;
    for (const auto& [kept, pages] : keptCounts(file))
        if (kept == sum) return pages;
    return std::nullopt;
}

CountPlan planCount(const QList<Counted>& documents) {
    CountPlan plan;
    plan.documents = documents;
    for (int i = 0; i < documents.size(); ++i) {
        plan.sums << checksum(documents[i].document);
        const std::optional<int> kept = keptCount(plan.sums.last(), documents[i].keptFor);
        plan.pages << kept.value_or(0);
        if (!kept) plan.missing << i;
    }
    return plan;
}

// The pages of LibreOffice's PDFs (one for each document not kept, in order), each kept for
// its document. Whether every one was counted and kept. Throws AppError when a PDF cannot
// be read.
bool takeCounts(CountPlan& plan, const os::PdfConversion& conversion) {
    bool all = true;
    for (int m = 0; m < plan.missing.size(); ++m) {
        const int i = plan.missing[m];
        const QString pdf = conversion.pdfs.value(m);
        plan.pages[i] = QFileInfo::exists(pdf) ? os::pdfPageCount(pdf) : 0;
        all = plan.pages[i] > 0 && keepPageCount(plan.sums[i], plan.documents[i], plan.pages[i]) && all;
    }
    return all;
}

} // namespace

QString keptCountRefusal(const QString& keptFor) {
    const QString file = keptCountFile(keptFor);
    const QFileInfo fi(file);
    if (!fi.isDir() || fi.isSymLink()) return {};
    return QStringLiteral("Al posto del file %1, dove sono conservate le pagine contate, c'è una cartella")
        .arg(QDir::toNativeSeparators(file));
}

std::optional<int> keptPageCount(const QString& document) { return keptPageCount(Counted{document, document}); }

std::optional<int> keptPageCount(const Counted& c) { return keptCount(checksum(c.document), c.keptFor); }

int pageCount(const QString& document, const std::function<void()>& tick) {
    return pageCounts({{document, document}}, tick).value(0);
}

QList<int> pageCounts(const QList<Counted>& documents, const std::function<void()>& tick) {
    CountPlan plan = planCount(documents);
    if (plan.missing.isEmpty()) return plan.pages;
    QTemporaryDir out(os::workTemplate()), profile(os::workTemplate());
    const os::PdfConversion conversion = os::pdfConversion(plan.files(), out.path(), profile.path());
    os::runPdfConversion(conversion, tick);
    takeCounts(plan, conversion);
    return plan.pages;
}

struct PageCounting::Run {
    CountPlan plan;
    QTemporaryDir out{os::workTemplate()}, profile{os::workTemplate()};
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
        try {
            counted = counted && takeCounts(plan, conversion);
        } catch (const AppError&) {
            // Not counted: the register print counts when it opens, and says why.
            counted = false;
        }
        finish(counted);
    }
};

PageCounting::PageCounting(const QList<Counted>& documents, std::function<void(bool counted)> done)
    : m(std::make_unique<Run>()) {
    m->done = std::move(done);
    // Counted already, or no LibreOffice to count with: over at once.
    m->over = true;
    m->plan = planCount(documents);
    if (m->plan.missing.isEmpty()) return;
    try {
        m->conversion = os::pdfConversion(m->plan.files(), m->out.path(), m->profile.path());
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
    QTemporaryDir out(os::workTemplate());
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
