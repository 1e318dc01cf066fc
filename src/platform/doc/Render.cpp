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
    Run* leader = nullptr; // the count of the same versions that this one waits for, while it runs
    QList<Run*> followers; // the counts that wait for this one

    // Every count alive in the program, so that one that waits for another is told only
    // while it is there.
    static QList<Run*>& alive() {
        static QList<Run*> runs;
        return runs;
    }
    Run() { alive().append(this); }
    ~Run() {
        alive().removeOne(this);
        if (leader) leader->followers.removeOne(this);
    }

    // The versions this count has LibreOffice count: each document's checksum and the file
    // its count is kept for.
    QList<std::pair<QByteArray, QString>> versions() const {
        QList<std::pair<QByteArray, QString>> out;
        for (int i : plan.missing) out.append({plan.sums[i], QFileInfo(plan.documents[i].keptFor).absoluteFilePath()});
        return out;
    }
    // The count under way (LibreOffice running for it) that counts every version this one
    // lacks; none when there is none.
    Run* countingTheSame() const {
        const auto mine = versions();
        for (Run* r : alive()) {
            if (r == this || r->over || r->leader) continue;
            const auto theirs = r->versions();
            if (std::all_of(mine.cbegin(), mine.cend(), [&theirs](const auto& v) { return theirs.contains(v); }))
                return r;
        }
        return nullptr;
    }

    // LibreOffice started for the versions not kept; false when it cannot be (no LibreOffice).
    bool start() {
        try {
            conversion = os::pdfConversion(plan.files(), out.path(), profile.path());
        } catch (const AppError&) {
            return false;
        }
        over = false;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::finished, &limit,
                         [this](int code, QProcess::ExitStatus status) { finished(code, status); });
        QObject::connect(&process, &QProcess::errorOccurred, &limit, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) finish(false);
        });
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &limit, [this] {
            if (stop(true) && done) done(false);
        });
        limit.start(os::pdfConversionTimeoutMs());
        os::startInOwnGroup(process, conversion.program, conversion.args);
        return true;
    }
    // Waits for `r`, which counts the same versions, instead of a LibreOffice of its own.
    void follow(Run* r) {
        over = false;
        leader = r;
        r->followers.append(this);
    }
    // The count this one waited for is over (counted, failed, ended): what it kept is taken;
    // what it did not keep is counted here, in a LibreOffice of this count's own, unless the
    // other count failed by itself (LibreOffice would fail here as well).
    void leaderOver(bool failed) {
        plan = planCount(plan.documents);
        if (plan.missing.isEmpty()) return finish(true);
        if (failed || !start()) finish(false);
    }
    // Tells the counts that waited for this one that it is over.
    void releaseFollowers(bool failed) {
        const QList<Run*> waiting = std::exchange(followers, {});
        for (Run* f : waiting) f->leader = nullptr;
        for (Run* f : waiting)
            if (alive().contains(f) && !f->over && !f->leader) f->leaderOver(failed);
    }

    void finish(bool counted) {
        if (std::exchange(over, true)) return;
        limit.stop();
        // `done` may end the object of this count: the counts that waited for it are let go
        // of first, and told afterwards (those still waiting).
        const QList<Run*> waiting = std::exchange(followers, {});
        for (Run* f : waiting) f->leader = nullptr;
        if (done) done(counted);
        for (Run* f : waiting)
            if (alive().contains(f) && !f->over && !f->leader) f->leaderOver(!counted);
    }
    // Ends LibreOffice (or the wait for another count); false when it was over already. What
    // ending it emits is no count. The counts that waited for this one count on their own,
    // but after a LibreOffice that ran out of time (`failed`).
    bool stop(bool failed = false) {
        if (std::exchange(over, true)) return false;
        limit.stop();
        if (leader) {
            leader->followers.removeOne(this);
            leader = nullptr;
        }
        os::endProcessGroup(process);
        releaseFollowers(failed);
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
    // The same versions counted by another count under way (the balance document's window
    // counts the register copies of the document it has just written): this one waits for
    // it, not for a second LibreOffice beside it.
    if (Run* other = m->countingTheSame())
        m->follow(other);
    else
        m->start();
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
