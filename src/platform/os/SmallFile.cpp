#include "platform/os/SmallFile.h"

#include <QFile>

namespace fer::os {

namespace {

// Kilobytes up to 10 MB, megabytes beyond, rounded up.
QString size(qint64 bytes) {
    if (bytes >= (10LL << 20)) return QStringLiteral("%1 MB").arg((bytes + (1LL << 20) - 1) >> 20);
    return QStringLiteral("%1 KB").arg((bytes + 1023) >> 10);
}

QString tooLarge(qint64 bytes, qint64 limit) {
    return QStringLiteral("è di %1, oltre il limite di %2").arg(size(bytes), size(limit));
}

} // namespace

SmallFile readSmallFile(const QString& path, qint64 limit) {
    SmallFile out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.refusal = f.errorString();
        return out;
    }
    // The size the file claims first (nothing is read of a file larger than the limit), then
    // what it really holds, in pieces (a file that grows meanwhile, or has no size at all).
    if (f.size() > limit) {
        out.refusal = tooLarge(f.size(), limit);
        return out;
    }
    for (QByteArray piece; !(piece = f.read(1 << 16)).isEmpty();) {
        if (out.bytes.size() + piece.size() > limit) {
            out.refusal = tooLarge(out.bytes.size() + piece.size(), limit);
            out.bytes.clear();
            return out;
        }
        out.bytes += piece;
    }
    if (f.error() != QFileDevice::NoError) {
        out.refusal = f.errorString();
        out.bytes.clear();
    }
    return out;
}

} // namespace fer::os
