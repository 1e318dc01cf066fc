#pragma once
// The small files the program reads whole from outside its own documents: its configuration
// (Ferlano.CFG), the notes list (NOTA.CFG), the database service file, the taxonomy and link
// files (tasson.agg, pdctas.def, pdctas.sav) that the release update and the default links
// load. Each kind has its limit here, for every road that reads it, far above what the
// program ships or writes; a larger file is not read at all, and the reader says why in
// Italian, so that a file that is not what its name says cannot take the memory it claims.
// The documents (.docx, .dotx) have their own limits (platform/doc/Package.h), and so has the
// page count kept beside a document (platform/doc/Render.h).
#include <QByteArray>
#include <QString>

namespace fer::os {

// Ferlano.CFG, NOTA.CFG and the database service file: a few lines each.
inline constexpr qint64 kMaxConfigBytes = 1LL << 20;
// The taxonomy and link files: thousands of lines each.
inline constexpr qint64 kMaxLinkFileBytes = 32LL << 20;

struct SmallFile {
    QByteArray bytes;
    QString refusal; // why the file was not read ("è di 40 MB, oltre il limite di 32 MB"); empty: read
    bool ok() const { return refusal.isEmpty(); }
};

// The bytes of `path` when it holds at most `limit` of them; otherwise none, and the reason
// (the file is too large, or cannot be read: the system's words), to follow the file's name.
SmallFile readSmallFile(const QString& path, qint64 limit);

} // namespace fer::os
