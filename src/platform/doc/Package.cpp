#include "platform/doc/Package.h"

#include "platform/os/SmallFile.h"
#include "platform/os/DiskFault.h"
#include "platform/os/StagedFile.h"
#include "types/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

#include <expat.h>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

namespace fer::doc {
namespace {

const QString kPackageSource = QStringLiteral("Documento");

AppError damaged(const QString& path, const QString& why) {
    return AppError(
        ErrFileNotFound,
        QStringLiteral("Il documento %1 non è leggibile (%2).").arg(QDir::toNativeSeparators(path), why),
        kPackageSource);
}

QString megabytes(long long bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

// An open archive, discarded at the end.
struct Archive {
    zip_t* z = nullptr;
    explicit Archive(const QString& path, os::Links links = os::Links::Followed) {
        if (!QFileInfo::exists(path))
            throw AppError(ErrFileNotFound,
                           QStringLiteral("Il documento %1 non esiste.").arg(QDir::toNativeSeparators(path)),
                           kPackageSource);
        // Opened only as a regular file, without waiting: a pipe in its place is told, and one
        // swapped in meanwhile is not waited on.
        QFile file;
        if (const QString why = os::openRegularFile(file, path, links); !why.isEmpty())
            throw damaged(path, why);
        const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
        int err = 0;
        z = fd < 0 ? nullptr : zip_fdopen(fd, 0, &err);
        if (!z) {
            if (fd >= 0) ::close(fd);
            throw damaged(path, QStringLiteral("non è un archivio Office Open XML"));
        }
    }
    ~Archive() { zip_discard(z); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
};

// An entry as it declares itself.
struct Entry {
    zip_uint64_t index;
    std::string name;
    zip_uint64_t size;
};

// Whether a part is XML that the layer parses whole (main text, notes, headers, relationships …).
bool xmlPart(const std::string& name) {
    return (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0);
}

// The limits of a part's size, as read and as written: why a part of that name and size is
// refused, nothing when it is within them.
std::optional<QString> sizeRefusal(const std::string& name, zip_uint64_t size) {
    const QString shown = QString::fromStdString(name);
    if (size > zip_uint64_t(Package::kMaxEntryBytes))
        return QStringLiteral("la parte %1 dichiara %2 MB, più dei %3 ammessi")
            .arg(shown, megabytes(qint64(std::min<zip_uint64_t>(size, 1ULL << 62))),
                 megabytes(Package::kMaxEntryBytes));
    if (xmlPart(name) && size > zip_uint64_t(Package::kMaxXmlPartBytes))
        return QStringLiteral("la parte %1 si espande in %2 MB di testo, più dei %3 ammessi")
            .arg(shown, megabytes(qint64(size)), megabytes(Package::kMaxXmlPartBytes));
    return std::nullopt;
}

QString totalRefusal() {
    return QStringLiteral("le parti insieme superano i %1 MB ammessi").arg(megabytes(Package::kMaxTotalBytes));
}

// What the entries declare, checked whole before anything is read: their number, the size
// of each (an XML part's within the bound of the text parsed whole) and of all together, the
// expansion of each and of the whole package.
std::vector<Entry> declaredEntries(zip_t* z, const QString& path) {
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n > Package::kMaxEntries)
        throw damaged(
            path, QStringLiteral("contiene %1 parti, più delle %2 ammesse").arg(n).arg(Package::kMaxEntries));
    std::vector<Entry> entries;
    zip_uint64_t total = 0, packed = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        const std::string name = st.name;
        if (!name.empty() && name.back() == '/') continue;
        const QString shown = QString::fromStdString(name);
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            throw damaged(path, QStringLiteral("parte %1 senza dimensione").arg(shown));
        if (const std::optional<QString> why = sizeRefusal(name, st.size)) throw damaged(path, *why);
        if (st.size > zip_uint64_t(Package::kRatioFreeBytes) &&
            st.size / std::max<zip_uint64_t>(st.comp_size, 1) > zip_uint64_t(Package::kMaxRatio))
            throw damaged(
                path,
                QStringLiteral("la parte %1 si espande più di %2 volte").arg(shown).arg(Package::kMaxRatio));
        total += st.size;
        packed += st.comp_size;
        if (total > zip_uint64_t(Package::kMaxTotalBytes)) throw damaged(path, totalRefusal());
        entries.push_back({zip_uint64_t(i), name, st.size});
    }
    // Many small parts of one kind expand together as one large part would.
    if (total > zip_uint64_t(Package::kRatioFreeBytes) &&
        total / std::max<zip_uint64_t>(packed, 1) > zip_uint64_t(Package::kMaxRatio))
        throw damaged(
            path, QStringLiteral("le parti insieme si espandono più di %1 volte").arg(Package::kMaxRatio));
    return entries;
}

// Reads an entry in pieces, handing each to `take`, checking what it really holds against
// what it declares (the read past the declared end also makes the library check the
// entry's check sum).
void readEntry(zip_t* z, const Entry& e, const QString& path,
               const std::function<void(const char*, size_t)>& take, std::string& buffer) {
    zip_file_t* f = zip_fopen_index(z, e.index, 0);
    bool whole = false;
    if (f) {
        zip_uint64_t got = 0;
        while (got < e.size) {
            const zip_int64_t n =
                zip_fread(f, buffer.data(), std::min<zip_uint64_t>(buffer.size(), e.size - got));
            if (n <= 0) break;
            take(buffer.data(), size_t(n));
            got += zip_uint64_t(n);
        }
        char extra = 0;
        whole = got == e.size && zip_fread(f, &extra, 1) == 0;
        zip_fclose(f);
    }
    if (!whole)
        throw damaged(path, QStringLiteral("la parte %1 non corrisponde a quanto dichiara")
                                .arg(QString::fromStdString(e.name)));
}

// Whether an XML part is well formed, read in pieces with a streaming parser, so that no
// part is ever held whole: the text comes in pieces, and a single piece of markup (a tag
// with its attributes, a comment) larger than kMaxMarkupBytes is refused. A document type
// declaration is refused too (packages carry none, and with it no entity is expanded). On
// the way it notes the content types declared and whether the main text has its body.
class XmlCheck {
public:
    static constexpr size_t kMaxMarkupBytes = 16u << 20;

    XmlCheck(const std::string& name, std::vector<std::string>* types) : m_types(types) {
        m_main = name == "word/document.xml";
        m_parser = XML_ParserCreate(nullptr);
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &XmlCheck::start, &XmlCheck::end);
        XML_SetCharacterDataHandler(m_parser, [](void* self, const XML_Char*, int) { token(self); });
        XML_SetCommentHandler(m_parser, [](void* self, const XML_Char*) { token(self); });
        XML_SetProcessingInstructionHandler(
            m_parser, [](void* self, const XML_Char*, const XML_Char*) { token(self); });
        XML_SetXmlDeclHandler(m_parser,
                              [](void* self, const XML_Char*, const XML_Char*, int) { token(self); });
        XML_SetStartDoctypeDeclHandler(
            m_parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
                auto* c = static_cast<XmlCheck*>(self);
                c->m_refused = QStringLiteral("dichiarazione del tipo di documento non ammessa");
                XML_StopParser(c->m_parser, XML_FALSE);
            });
    }
    ~XmlCheck() { XML_ParserFree(m_parser); }
    XmlCheck(const XmlCheck&) = delete;
    XmlCheck& operator=(const XmlCheck&) = delete;

    // Feeds a piece; the reason of the refusal when the part is not well formed.
    std::optional<QString> feed(const char* data, size_t n, bool last) {
        m_quiet += n;
        if (XML_Parse(m_parser, data, int(n), last) == XML_STATUS_ERROR) {
            if (!m_refused.isEmpty()) return m_refused;
            return QStringLiteral("riga %1: %2")
                .arg(XML_GetCurrentLineNumber(m_parser))
                .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))));
        }
        if (m_quiet > kMaxMarkupBytes)
            return QStringLiteral("un elemento supera i %1 MB ammessi").arg(kMaxMarkupBytes >> 20);
        return std::nullopt;
    }
    bool hasBody() const { return m_body; }

private:
    static void token(void* self) { static_cast<XmlCheck*>(self)->m_quiet = 0; }
    static void start(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* c = static_cast<XmlCheck*>(self);
        c->m_quiet = 0;
        if (c->m_main) {
            // As the layer finds it: the element w:body inside the root element w:document.
            if (c->m_depth == 0) c->m_document = std::strcmp(name, "w:document") == 0;
            if (c->m_depth == 1 && c->m_document && std::strcmp(name, "w:body") == 0) c->m_body = true;
        }
        if (c->m_types && c->m_depth == 1)
            for (int i = 0; atts[i]; i += 2)
                if (std::strcmp(atts[i], "ContentType") == 0) c->m_types->emplace_back(atts[i + 1]);
        ++c->m_depth;
    }
    static void end(void* self, const XML_Char*) {
        auto* c = static_cast<XmlCheck*>(self);
        c->m_quiet = 0;
        --c->m_depth;
    }

    XML_Parser m_parser;
    std::vector<std::string>* m_types;
    QString m_refused;
    size_t m_quiet = 0;
    int m_depth = 0;
    bool m_main = false, m_document = false, m_body = false;
};

// The zip library's error as the cause of a disk's error where it has one (its own words kept).
os::DiskFault zipFault(zip_error_t* e) {
    const QString said = QString::fromLocal8Bit(zip_error_strerror(e));
    if (zip_error_system_type(e) == ZIP_ET_SYS)
        return os::DiskFault::ofCause(os::diskCause(zip_error_code_system(e)), said);
    if (zip_error_code_zip(e) == ZIP_ER_MEMORY) return os::DiskFault::ofCause(os::diskCause(ENOMEM), said);
    return os::DiskFault::ofCause(QStringLiteral("la libreria degli archivi zip ha dato un errore"), said);
}

// An archive made in memory, freed at the end.
struct ZipBuffer {
    zip_source_t* source = nullptr;
    ZipBuffer() = default;
    ZipBuffer(ZipBuffer&& o) noexcept : source(std::exchange(o.source, nullptr)) {}
    ZipBuffer(const ZipBuffer&) = delete;
    ZipBuffer& operator=(const ZipBuffer&) = delete;
    ~ZipBuffer() {
        if (source) zip_source_free(source);
    }
};

// The parts zipped in memory, [Content_Types].xml first as the word processors write it,
// every part dated as Word dates them on the first day of the archive's calendar (the same
// document saved again gives the same bytes, and keeps the page count taken of them).
// Throws what `fails` makes of the library's error.
template <typename Fails>
ZipBuffer zipParts(const std::map<std::string, std::string>& parts, const Fails& fails) {
    ZipBuffer out;
    zip_error_t ze;
    zip_error_init(&ze);
    out.source = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!out.source) throw fails(zipFault(&ze));
    zip_source_keep(out.source);
    zip_t* z = zip_open_from_source(out.source, ZIP_TRUNCATE, &ze);
    if (!z) {
        zip_source_free(out.source); // the reference the archive did not take
        throw fails(zipFault(&ze));
    }
    std::vector<const std::pair<const std::string, std::string>*> order;
    if (auto it = parts.find("[Content_Types].xml"); it != parts.end()) order.push_back(&*it);
    for (const auto& kv : parts)
        if (kv.first != "[Content_Types].xml") order.push_back(&kv);
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    const time_t dated = std::mktime(&first);
    for (const auto* kv : order) {
        zip_source_t* src = zip_source_buffer(z, kv->second.data(), kv->second.size(), 0);
        const zip_int64_t at = src ? zip_file_add(z, kv->first.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            const os::DiskFault why = zipFault(zip_get_error(z));
            if (src) zip_source_free(src);
            zip_discard(z);
            throw fails(why);
        }
        zip_file_set_mtime(z, zip_uint64_t(at), dated, 0);
    }
    if (zip_close(z) != 0) {
        const os::DiskFault why = zipFault(zip_get_error(z));
        zip_discard(z);
        throw fails(why);
    }
    return out;
}

} // namespace

Package Package::load(const QString& path, os::Links links) {
    const Archive a(path, links);
    const std::vector<Entry> entries = declaredEntries(a.z, path);
    Package pkg;
    pkg.m_source = path;
    std::string buffer(1u << 16, '\0');
    for (const Entry& e : entries) {
        std::string data;
        data.reserve(size_t(e.size));
        readEntry(
            a.z, e, path, [&](const char* p, size_t n) { data.append(p, n); }, buffer);
        pkg.m_parts[e.name] = std::move(data);
    }
    if (!pkg.has("[Content_Types].xml") || !pkg.has("word/document.xml"))
        throw damaged(path, QStringLiteral("manca il testo del documento"));
    return pkg;
}

std::vector<std::string> Package::check(const QString& path) {
    const Archive a(path);
    const std::vector<Entry> entries = declaredEntries(a.z, path);
    std::vector<std::string> types;
    bool hasTypes = false, hasMain = false, hasBody = false;
    std::string buffer(1u << 16, '\0');
    for (const Entry& e : entries) {
        if (!xmlPart(e.name)) {
            readEntry(
                a.z, e, path, [](const char*, size_t) {}, buffer);
            continue;
        }
        const bool typesPart = e.name == "[Content_Types].xml";
        hasTypes = hasTypes || typesPart;
        hasMain = hasMain || e.name == "word/document.xml";
        XmlCheck xml(e.name, typesPart ? &types : nullptr);
        std::optional<QString> bad;
        readEntry(
            a.z, e, path,
            [&](const char* p, size_t n) {
                if (!bad) bad = xml.feed(p, n, false);
            },
            buffer);
        if (!bad) bad = xml.feed(nullptr, 0, true);
        if (bad)
            throw AppError(ErrFileNotFound,
                           QStringLiteral("Il documento %1 è danneggiato (%2: %3).")
                               .arg(QDir::toNativeSeparators(path), QString::fromStdString(e.name), *bad),
                           kPackageSource);
        hasBody = hasBody || xml.hasBody();
    }
    if (!hasTypes || !hasMain) throw damaged(path, QStringLiteral("manca il testo del documento"));
    if (!hasBody)
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il documento %1 è danneggiato (manca il corpo del testo).")
                           .arg(QDir::toNativeSeparators(path)),
                       kPackageSource);
    return types;
}

const std::string& Package::part(const std::string& name) const {
    auto it = m_parts.find(name);
    if (it == m_parts.end())
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il documento %1 è incompleto: manca %2.")
                           .arg(QDir::toNativeSeparators(m_source), QString::fromStdString(name)),
                       kPackageSource);
    return it->second;
}

std::vector<std::string> Package::names() const {
    std::vector<std::string> out;
    for (const auto& [name, data] : m_parts) out.push_back(name);
    return out;
}

os::DiskOutcome Package::save(const QString& path) const {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir(folder).exists())
        throw AppError(ErrPathNotFound,
                       QStringLiteral("La cartella %1 non esiste.").arg(QDir::toNativeSeparators(folder)),
                       kPackageSource);
    // What the folder holds then: the document of that name as it was, when there was one.
    const bool had = QFileInfo::exists(path);
    auto diskError = [&](const os::DiskFault& why) {
        return AppError(ErrPathNotFound,
                        QStringLiteral("Impossibile salvare il documento %1: %2.")
                                .arg(QDir::toNativeSeparators(path), why.cause()) +
                            (had ? QStringLiteral(" Il documento già presente non è stato modificato.") : QString()) +
                            why.detailLine(),
                        kPackageSource);
    };
    // Nothing is written that the program would refuse to read back.
    zip_uint64_t total = 0;
    for (const auto& [name, data] : m_parts) {
        if (const std::optional<QString> why = sizeRefusal(name, data.size())) throw diskError(os::DiskFault::ofCause(*why));
        total += data.size();
    }
    if (total > zip_uint64_t(kMaxTotalBytes)) throw diskError(os::DiskFault::ofCause(totalRefusal()));
    if (qint64(m_parts.size()) > kMaxEntries)
        throw diskError(os::DiskFault::ofCause(
            QStringLiteral("%1 parti, più delle %2 ammesse").arg(m_parts.size()).arg(kMaxEntries)));
    // The archive is made in memory and written as one file through a temporary name in the
    // same folder, renamed over the document once synced: the archive library makes no
    // temporary of its own beside it.
    const ZipBuffer zipped = zipParts(m_parts, diskError);
    os::StagedFile staged(path);
    if (!staged.isOpen()) throw diskError(staged.fault());
    if (zip_source_open(zipped.source) < 0) throw diskError(zipFault(zip_source_error(zipped.source)));
    std::string piece(1u << 20, '\0');
    zip_int64_t n = 0;
    while ((n = zip_source_read(zipped.source, piece.data(), piece.size())) > 0)
        if (!staged.write(QByteArray::fromRawData(piece.data(), qsizetype(n)))) break;
    const os::DiskFault readFault = n < 0 ? zipFault(zip_source_error(zipped.source)) : os::DiskFault();
    zip_source_close(zipped.source);
    if (readFault) throw diskError(readFault);
    if (staged.fault()) throw diskError(staged.fault());
    staged.publish();
    if (!staged.outcome().inPlace()) throw diskError(staged.fault());
    return staged.outcome();
}

} // namespace fer::doc
