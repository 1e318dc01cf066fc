#include "platform/doc/Package.h"

#include "types/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

#include <zip.h>

namespace fer::doc {
namespace {

const QString kSource = QStringLiteral("Documento");

AppError damaged(const QString& path, const QString& why) {
    return AppError(ErrFileNotFound,
                    QStringLiteral("Il documento %1 non è leggibile (%2).").arg(QDir::toNativeSeparators(path), why), kSource);
}

} // namespace

Package Package::load(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw AppError(ErrFileNotFound, QStringLiteral("Il documento %1 non esiste.").arg(QDir::toNativeSeparators(path)),
                       kSource);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) throw damaged(path, QStringLiteral("non è un archivio Office Open XML"));
    Package pkg;
    pkg.m_source = path;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) continue;
        const std::string name = st.name;
        if (!name.empty() && name.back() == '/') continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) {
            zip_discard(z);
            throw damaged(path, QStringLiteral("parte %1 illeggibile").arg(QString::fromStdString(name)));
        }
        std::string data(size_t(st.size), '\0');
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got < 0 || zip_uint64_t(got) != st.size) {
            zip_discard(z);
            throw damaged(path, QStringLiteral("parte %1 troncata").arg(QString::fromStdString(name)));
        }
        pkg.m_parts[name] = std::move(data);
    }
    zip_discard(z);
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
