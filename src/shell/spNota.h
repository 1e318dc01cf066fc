#pragma once
// The notes state of a company year: the notes list of NOTA.CFG, the per-year state record
// `StatNota` (the row of table notades with quadro 0) and the notes flags of the run-time
// state; the titles of the notes (table desni); the reclassification source of the year
// and the scan of the balance for the sections that apply.
//
// StatNota, positions from 1: 1-20 table letters of sections 1-20, 21-40 comment letters,
// 41-59 blanks, 60 source (g_fRic), 61 form (g_Forma), 62 definition flag (g_fDefn), 63-70
// definition date mmddyyyy, 71-80 user who defined. Trailing blanks are not stored.
//
// Nothing here traps a failure: database and file failures reach the caller's handling.
#include "chart/spDeNi.h"
#include "common/RunTime.h"

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace fer {

// The state record of a year opened for the first time.
inline constexpr char kStatNotaDefault[] = "-SSSSSSSSSSS-SSS--S-SSSSSSSSSSSSSSSSSSSS";

// Reads a notes list file: entries 1..n (entry 0 empty), four items a record (description
// and heading upper-cased, table and comment status). Fails with a clear message when the
// file is missing or unreadable, its last record is short, or it has fewer than 20 records.
QVector<QuadNota> ReadNotaCfg(const QString& path);

void InitNota();
void LeggNota(QString& text);
void ParsNota(const QString& text);
void WritNota();
void OpenNota();
// The same, with the notes list the caller has just read from NOTA.CFG.
void OpenNota(const QVector<QuadNota>& list);
void RiLeNota();
bool NotaDefn();
int QuadAnte(int section);

// The record of the layout above (letters cut or padded to 40, then 19 blanks, the three
// flags one character each, the date in 8 and the user in 10), trailing blanks dropped.
QString StatNotaRecord(const QString& letters, const QString& fRic, const QString& forma, const QString& fDefn,
                       const QString& date, const QString& user);
// The 40 letters of the notes list (a missing or blank status keeps its place as a blank).
QString StatNotaLetters();
// A date dd/mm/yyyy as mmddyyyy; 8 blanks when the text holds no date.
QString StatNotaDate(const QString& ddmmyyyy);
// The user of a record cut or padded to 10 characters, as a record stores it.
QString LoginOfRecord(const QString& login);

// Rewrites the stored state record of g_Annc: `build` gets the stored text and gives the
// new one, or nothing to leave it. The new text is written only over the text it was
// built from (a record changed meanwhile by another user is read and built again).
// False when the year has no state record or `build` gave nothing.
bool StoreStatNota(const std::function<std::optional<QString>(const QString& stored)>& build);

// The status rules of one section: L its table letter, C its comment letter (a null
// character for a missing one); the documents are looked for only when a rule needs them.
void ApplyStatus(QuadNota& q, QChar L, QChar C, const std::function<bool()>& tablesDocument,
                 const std::function<bool()>& commentDocument);

// Names of a section's documents in the company-year folder (the section numbered by
// QuadAnte): the comment "comm" + four digits + ".docx", the tables "pros" + two digits +
// any text + ".docx".
QString CommentDocumentName(int section);
QString TablesDocumentPattern(int section);
// The document of a table: "pros" + the section (numbered by QuadAnte), the table and the
// document number (00 a standard layout, 01 and up the documents of a special layout),
// two digits each, + ".docx". The one name rule of the generator, the opening, the notes
// state and the delete.
QString TableDocumentName(int section, int table, int number);
bool TablesDocumentExists(int section);
// What the user reads of something by the section's tables name that is no regular file (a
// pipe, a link): the first such, by name; empty when there is none.
QString TablesDocumentRefusal(int section);
bool CommentDocumentExists(int section);

// The notes section that a CEE item feeds (0 for none).
int SectionOfItem(int sezione, const QString& titolo, int sotto_titolo);
void MarkQuad(qint16 sezione, const QString& titolo, qint16 sotto_titolo);
void VeriQuad();
// The choice of the reclassification source (dialog frmfRic); leaves it in g_fRic.
void TipoRiclImpl();
// The dialog of that choice, as the shell's windows provide it: it gets the current source
// and gives the one chosen (the same when nothing changed). Without one, nothing changes.
using RiclChooser = std::function<QString(const QString& current)>;
void SetRiclChooser(RiclChooser chooser);

} // namespace fer
