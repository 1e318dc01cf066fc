#pragma once
// Crafting damaged zip packages from good ones: the central-directory record of an entry
// and its little-endian fields (check sum at +16, compressed size at +20, size at +24); and
// packages whose entries are stored as they are, without compression.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

#include <zip.h>

namespace fer::test {

// The offset of the entry's central-directory record in the zip's bytes, or -1.
inline qsizetype centralRecord(const QByteArray& zip, const QByteArray& name) {
    const QByteArray sig("PK\x01\x02", 4);
    for (qsizetype at = zip.indexOf(sig); at >= 0; at = zip.indexOf(sig, at + 4)) {
        const int nameLength = quint8(zip[at + 28]) | quint8(zip[at + 29]) << 8;
        if (zip.mid(at + 46, nameLength) == name) return at;
    }
    return -1;
}

inline quint32 get32(const QByteArray& zip, qsizetype at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v |= quint32(quint8(zip[at + i])) << (8 * i);
    return v;
}

inline void put32(QByteArray& zip, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = char((v >> (8 * i)) & 0xff);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A good package whose entry now declares `size` bytes (its data unchanged).
inline QByteArray withDeclaredSize(QByteArray zip, const QByteArray& entry, quint32 size) {
    const qsizetype at = centralRecord(zip, entry);
    if (at >= 0) put32(zip, at + 24, size);
    return zip;
}

// An entry of a stored package: its bytes, or the file on disk that holds them (a large one).
struct StoredEntry {
    std::string name;
    QByteArray bytes;
    QString file;
};

// A package whose entries are stored without compression, as some archivers write them: a
// part of any size expands at a ratio of one. Whether it was written.
inline bool writeStored(const QString& zip, const std::vector<StoredEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const StoredEntry& e : entries) {
        zip_source_t* src = e.file.isEmpty() ? zip_source_buffer(z, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0)
                                             : zip_source_file(z, QFile::encodeName(e.file).constData(), 0, -1);
        const zip_int64_t at = src ? zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
        if (at < 0 || zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_STORE, 0) != 0) {
            if (at < 0 && src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// A copy of the package `from` at `to` with `count` more small parts (the program writes no
// package past its limit on entries: a larger one is crafted here). Whether it was written.
inline bool withMoreParts(const QString& from, const QString& to, int count) {
    QFile::remove(to);
    if (!QFile::copy(from, to)) return false;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(to).constData(), 0, &err);
    if (!z) return false;
    static const char part[] = "<a/>";
    for (int i = 0; i < count; ++i) {
        zip_source_t* src = zip_source_buffer(z, part, sizeof part - 1, 0);
        const std::string name = "customXml/item" + std::to_string(i) + ".xml";
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

} // namespace fer::test
