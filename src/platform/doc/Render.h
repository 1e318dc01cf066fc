#pragma once
// What the program asks of a finished document beyond writing it: its page count and PDF
// (LibreOffice headless, its own profile per run and a time-out, see platform/os/Office.h),
// printing, and showing it to the user with the desktop's program for .docx.
// Failures escape as AppError with an Italian text (LibreOffice missing, a conversion that
// fails or runs out of time).
//
// A page count costs a LibreOffice run (a second or more), so it is taken once per version
// of a document: the count is kept beside the document, in ".<name>.pagine", with the
// SHA-256 of the file it was taken of, and taken again only when the file changed (the
// user edited and saved it, the program wrote it anew). The file keeps the counts of the
// last few versions, so that a document made in a temporary folder before it is written
// under its name (a copy the user may still choose) is counted once for it. A count that
// cannot be kept (a folder without write rights) is not kept, and nothing else follows from
// it. A count is believed only when it is the program's own for that file: each line
// carries, beside the checksum and the pages, a keyed digest of both and of the file's name
// under a random key of the user's (kept in the user's settings), so that a line written by
// anything else, or copied from another document's, is passed over and the document
// counted again; a count file larger than a few kilobytes, or that is not a regular file, is
// not read at all. A count file is written as the program writes its own files
// (platform/os/StagedFile.h): a link or a pipe in its place is replaced, never written through.
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fer::doc {

// The pages of the document as LibreOffice lays it out: the count kept for the file as it
// stands, else LibreOffice's, which is then kept.
int pageCount(const QString& document, const std::function<void()>& tick = {});
// The count kept for the file as it stands; nothing when none is kept or the file changed
// since (then pageCount runs LibreOffice).
std::optional<int> keptPageCount(const QString& document);
// A document to count, and the file it is counted for: its count is kept beside `keptFor`,
// which answers it (keptPageCount, pageCount) once it holds the same bytes.
struct Counted {
    QString document;
    QString keptFor;
};
// Why no count of `keptFor` can be kept beside it: a folder stands in the place of its count
// file, which no file replaces (then LibreOffice counts it at every count). Said in full, the
// file named; empty when counts can be kept there (what else stands there is replaced by the
// next count's file).
QString keptCountRefusal(const QString& keptFor);
// The count kept for the document as it stands, as the count of `keptFor`.
std::optional<int> keptPageCount(const Counted& c);
// The pages of each document, in their order: the counts kept, else LibreOffice's, one run
// for all of those not kept, which are then kept.
QList<int> pageCounts(const QList<Counted>& documents, const std::function<void()>& tick = {});
// A page count taken beside the user's work: LibreOffice runs in a process of its own while
// the event loop goes on, and the counts are kept as pageCounts keeps them. cancel(), or the
// end of the object, ends LibreOffice and keeps nothing. `done` runs once when LibreOffice is
// over by itself (counted: every count kept; false: it failed or ran out of time), never
// after cancel(). Counts kept already, or no LibreOffice, are over at once: running() is
// false from the start and `done` never runs. A count of versions that another count under
// way is taking (the same bytes, kept for the same file) waits for that one rather than run
// a second LibreOffice beside it, and is over with it; what that one did not keep (it was
// cancelled) is then counted by a LibreOffice of its own, under its own time limit. Nothing
// escapes.
class PageCounting {
public:
    PageCounting(const QList<Counted>& documents, std::function<void(bool counted)> done);
    ~PageCounting();
    PageCounting(const PageCounting&) = delete;
    PageCounting& operator=(const PageCounting&) = delete;
    bool running() const;
    void cancel();

private:
    struct Run;
    std::unique_ptr<Run> m;
};

// The document as PDF in outDir; its path.
QString toPdf(const QString& document, const QString& outDir, const std::function<void()>& tick = {});
// Prints the document (through its PDF) on the printer, the default one when empty.
void print(const QString& document, const QString& printer, const std::function<void()>& tick = {});
// Opens the document with the desktop's program; readOnly opens a write-protected copy of
// the user's own (platform/os/ReadOnlyCopy.h), so that the user's changes cannot reach the
// file. Answers the launcher's code (above 32: shown; 31: no program for the document).
int show(const QString& document, bool readOnly);

} // namespace fer::doc
