#pragma once
// Crafting damaged zip packages from good ones: the central-directory record of an entry
// and its little-endian fields (check sum at +16, compressed size at +20, size at +24).
#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace fer::test
