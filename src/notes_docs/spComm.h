#pragma once
// The comment documents of the notes sections: made from the standard comment text of a
// section (its lines in notades, of this or of another company year) through the markup
// below, made empty, or copied in from a document the user chooses. The document is
// "comm" + the section (numbered as every name of the notes, CommentDocumentName) in the
// company-year folder; it is always written to a temporary name and renamed over the old one.
//
// Markup of one line: "~" is a blank; a line starting ".G" toggles bold and types nothing;
// a line starting "<PROSPETTO>" (any case) with the table number in the next two characters
// places the bookmark "pros" + section and table in four digits, alone between two paragraph
// breaks; any other line is typed trimmed and followed by a blank, and a paragraph ends
// after a line ending with a full stop.
//
// Failures escape as AppError with an Italian text (a database failure, a document that
// cannot be written); a refused copy answers its reason.
#include "platform/db/Connection.h"
#include "platform/os/DiskFault.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace fer {

namespace doc {
class Document;
}

// The standard comment lines of a section and year, in order of `riga`; Null lines left out.
QStringList CommentLines(db::Connection& cn, int year, int section);

// Types the lines into the document at its selection, by the markup.
void WriteCommentMarkup(doc::Document& d, int section, const QStringList& lines);

// Builds and saves the section's comment document from the lines (none: an empty document);
// answers its path. `notSure`, when given, gets why the disk did not confirm the document in
// place (the sync of its folder failed); nothing when it did.
QString CreaComm(int section, const QStringList& lines, os::DiskFault* notSure = nullptr);

// Whether a file can be copied in as a comment document: nothing when it can, else the
// Italian reason (the comment document itself, a file that does not open as the document
// layer opens documents, within its limits on parts and sizes, a document that is no Word
// document by its content or has macros).
std::optional<QString> CopyRefusal(const QString& source, int section);
// Copies the file in as the section's comment document: the bytes read are checked as
// CopyRefusal checks a file and are the ones written (a temporary name in the folder, then
// renamed); throws AppError with the reason when refused or when the disk fails, and the
// comment document stays as it was. `notSure` as for CreaComm.
QString CopiaDoc(const QString& source, int section, os::DiskFault* notSure = nullptr);

// The standard comment lines of a section in another company's year, read through a
// connection of its own (the open year's connection when the company is the open one):
// the company connection of the run-time state is never moved.
QStringList OtherCompanyLines(const QString& code, int year, int section);

} // namespace fer
