#pragma once
// The small files the program reads whole from outside its own documents: its configuration
// (Ferlano.CFG), the notes list (NOTA.CFG), the database service file, the taxonomy and link
// files (tasson.agg, pdctas.def, pdctas.sav) that the release update and the default links
// load, and the notes the program keeps beside a document in the year's folder (its page
// counts, the register copy's note). Each kind has its limit here, for every road that reads
// it, far above what the program ships or writes; a larger file is not read at all, and the
// reader says why in Italian, so that a file that is not what its name says cannot take the
// memory it claims.
//
// Only a regular file (or a link to one) is read: a named pipe, a device, a folder or a
// socket put in a file's place is told as such without being opened, and the file is opened
// without waiting, so that one put there between the look and the opening is not waited on
// either (the program would hang, deaf to the session's end, until something wrote to it).
//
// The documents (.docx, .dotx) have their own limits (platform/doc/Package.h).
#include <QByteArray>
#include <QString>

class QFile;

namespace fer::os {

// Ferlano.CFG, NOTA.CFG and the database service file: a few lines each.
inline constexpr qint64 kMaxConfigBytes = 1LL << 20;
// A release of the taxonomy (tasson.agg): one line for each place of an element in a tree of
// the release; the shipped release holds 827 lines in 70 KB, a release with every tree of the
// taxonomy some thousands in a few hundred kilobytes.
inline constexpr qint64 kMaxTaxonomyBytes = 8LL << 20;
// The link files (pdctas.def, pdctas.sav): one line for each CEE item linked in a release; the
// shipped file holds 222 lines in 8 KB, the items of both charts of both variants in both
// releases make about a thousand.
inline constexpr qint64 kMaxLinkFileBytes = 2LL << 20;
// What the program keeps beside a document (its page counts, the register copy's note, the
// note of a set of files published together): a few short lines of its own.
inline constexpr qint64 kMaxKeptFileBytes = 4096;

struct SmallFile {
    QByteArray bytes;
    QString refusal; // why the file was not read ("è di 12 MB, oltre il limite di 8 MB"); empty: read
    bool ok() const { return refusal.isEmpty(); }
};

// The bytes of `path` when it is a regular file of at most `limit` bytes; otherwise none, and
// the reason (not a regular file, too large, or cannot be read: the system's words), to follow
// the file's name.
SmallFile readSmallFile(const QString& path, qint64 limit);

// Whether a symbolic link in a file's place is followed to the file it names, or refused.
enum class Links { Followed, Refused };

// Opens `file` for reading on `path` when `path` is a regular file, or a link to one where
// `links` follows them (a Qt resource is opened as it is). Answers why not, to follow the
// file's name ("non è un file ordinario, ma una pipe con nome", "al posto del file c'è un
// collegamento simbolico", or the system's words); empty when open.
QString openRegularFile(QFile& file, const QString& path, Links links = Links::Followed);

// Why what stands at `path` is not a regular file ("non è un file ordinario, ma una pipe con
// nome"; for a link, followed or not, "al posto del file c'è un collegamento simbolico");
// empty when it is one, or when nothing is there. For the files that stand in their place
// only as the program's own (the lock files, which another library may open and read by
// their name, and would wait on a pipe in their place; the year's register copy).
QString notRegularFile(const QString& path);

// Whether a regular file (not a link to one) stands at `path`.
bool isRegularFile(const QString& path);

} // namespace fer::os
