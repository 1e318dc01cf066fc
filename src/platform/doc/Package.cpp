#include "platform/doc/Package.h"

#include "types/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>

#include <zip.h>

namespace fer::doc {
namespace {

const QString kSource = QStringLiteral("Documento");

AppError damaged(const QString& path, const QString& why) {
    return AppError(ErrFileNotFound,
                    QStringLiteral("Il documento %1 non è leggibile (%2).").arg(QDir::toNativeSeparators(path), why), kSource);
}

QString megabytes(long long bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

// Reads one entry whole, checking what it really holds against what it declares (the read
// past the declared end also makes the library check the entry's check sum).
bool readEntry(zip_t* z, zip_uint64_t index, std::string& data) {
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f) return false;
    zip_uint64_t got = 0;
    while (got < data.size()) {
        const zip_int64_t n = zip_fread(f, data.data() + got, data.size() - got);
        if (n <= 0) break;
        got += zip_uint64_t(n);
    }
    char extra = 0;
    const bool whole = got == data.size() && zip_fread(f, &extra, 1) == 0;
    zip_fclose(f);
    return whole;
}

} // namespace

Package Package::load(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw AppError(ErrFileNotFound, QStringLiteral("Il documento %1 non esiste.").arg(QDir::toNativeSeparators(path)),
                       kSource);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) throw damaged(path, QStringLiteral("non è un archivio Office Open XML"));
    struct Close {
        zip_t* z;
        ~Close() { zip_discard(z); }
    } close{z};
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n > kMaxEntries)
        throw damaged(path, QStringLiteral("contiene %1 parti, più delle %2 ammesse").arg(n).arg(kMaxEntries));
    // What the entries declare, checked whole before anything is read.
    struct Entry {
        zip_uint64_t index;
        std::string name;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        const std::string name = st.name;
        if (!name.empty() && name.back() == '/') continue;
        const QString shown = QString::fromStdString(name);
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            throw damaged(path, QStringLiteral("parte %1 senza dimensione").arg(shown));
        if (st.size > zip_uint64_t(kMaxEntryBytes))
            throw damaged(path, QStringLiteral("la parte %1 dichiara %2 MB, più dei %3 ammessi")
                                    .arg(shown, megabytes(qint64(std::min<zip_uint64_t>(st.size, 1ULL << 62))),
                                         megabytes(kMaxEntryBytes)));
        if (st.size > zip_uint64_t(kRatioFreeBytes) && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > zip_uint64_t(kMaxRatio))
            throw damaged(path, QStringLiteral("la parte %1 si espande più di %2 volte").arg(shown).arg(kMaxRatio));
        total += st.size;
        if (total > zip_uint64_t(kMaxTotalBytes))
            throw damaged(path, QStringLiteral("le parti insieme superano i %1 MB ammessi").arg(megabytes(kMaxTotalBytes)));
        entries.push_back({zip_uint64_t(i), name, st.size});
    }
    Package pkg;
    pkg.m_source = path;
    for (Entry& e : entries) {
        std::string data(size_t(e.size), '\0');
        if (!readEntry(z, e.index, data))
            throw damaged(path, QStringLiteral("la parte %1 non corrisponde a quanto dichiara").arg(QString::fromStdString(e.name)));
        pkg.m_parts[e.name] = std::move(data);
    }
    if (!pkg.has("[Content_Types].xml") || !pkg.has("word/document.xml"))
        throw damaged(path, QStringLiteral("manca il testo del documento"));
    return pkg;
}

const std::string& Package::part(const std::string& name) const {
    auto it = m_parts.find(name);
    if (it == m_parts.end())
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il documento %1 è incompleto: manca %2.")
                           .arg(QDir::toNativeSeparators(m_source), QString::fromStdString(name)),
                       kSource);
    return it->second;
}

std::vector<std::string> Package::names() const {
    std::vector<std::string> out;
    for (const auto& [name, data] : m_parts) out.push_back(name);
    return out;
}

void Package::save(const QString& path) const {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir(folder).exists())
        throw AppError(ErrPathNotFound, QStringLiteral("La cartella %1 non esiste.").arg(QDir::toNativeSeparators(folder)),
                       kSource);
    auto diskError = [&](const QString& why) {
        return AppError(ErrPathNotFound,
                        QStringLiteral("Impossibile salvare il documento %1: %2.").arg(QDir::toNativeSeparators(path), why),
                        kSource);
    };
    // A temporary name in the same folder, so that the rename is a move inside one file system.
    // The file is made as any new file of the user's (the umask applies), so the document can
    // be read by whom the user's other files can: the archive keeps the mode of the file it
    // writes over.
    QString temp;
    for (int attempt = 0; temp.isEmpty(); ++attempt) {
        const QString name = folder + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                             QString::number(QRandomGenerator::global()->generate(), 36);
        QFile probe(name);
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            temp = name;
        else if (!probe.exists() || attempt >= 100)
            throw diskError(probe.errorString());
    }
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        QFile::remove(temp);
        throw diskError(QStringLiteral("archivio non creato"));
    }
    // [Content_Types].xml first, as the word processors write it.
    std::vector<const std::pair<const std::string, std::string>*> order;
    if (auto it = m_parts.find("[Content_Types].xml"); it != m_parts.end()) order.push_back(&*it);
    for (const auto& kv : m_parts)
        if (kv.first != "[Content_Types].xml") order.push_back(&kv);
    for (const auto* kv : order) {
        zip_source_t* src = zip_source_buffer(z, kv->second.data(), kv->second.size(), 0);
        if (!src || zip_file_add(z, kv->first.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            QFile::remove(temp);
            throw diskError(QStringLiteral("parte non scritta"));
        }
    }
    if (zip_close(z) != 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(z));
        zip_discard(z);
        QFile::remove(temp);
        throw diskError(why);
    }
    // rename(2) replaces an existing file in one step: the old document stays whole until then.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temp).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec) {
        QFile::remove(temp);
        throw diskError(QString::fromLocal8Bit(ec.message().c_str()));
    }
}

} // namespace fer::doc
