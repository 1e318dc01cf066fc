#pragma once
// The rules of the notes workbench (frmNota): which commands a section's statuses allow,
// the typing of a status in the sections grid and its checks, the deletion of a section's
// table documents and of its comment. The statuses live in g_QuadNota (entry = grid row =
// section); the documents are looked for and deleted under the names of shell/spNota
// (TableDocumentName, CommentDocumentName); the database is read under the section itself.
//
// Every question and refusal goes through the prompt service; database failures escape as
// AppError to the window's handler. A deletion is asked as every deletion of documents the
// user may have open or may not write (common/ReplaceAsk.h, DeleteAsked): the documents whose
// LibreOffice lock file stands beside them are named with who opened them and when, before
// the question; a document the user may not write is never deleted, and is named. A document
// that stays is told to the user and its status stays as it is: statuses follow the files.
#include <QString>

namespace fer {

// The enabled commands of the workbench for one section.
struct NotaCommands {
    bool cmdGCom = false;
    bool cmdECom = false;
    bool cmdCCom = false;
    bool cmdMPro = false;
    bool cmdGPro = false;
    bool cmdEPro = false;
    bool cmdCPro = false;
    bool cmdElaNot = false;
    QString cmdMProCaption; // "&Visualizza" while the notes are defined, else "&Modifica"
};

// The commands that the definition flag and a section's table and comment statuses allow.
// "Edita" and "Cancella" need the year suspended: the flag "N", or blank for a year never
// defined nor suspended; "Elabora &Tutti" has no action and stays disabled.
NotaCommands AbilBott(const QString& fDefn, const QString& staPros, const QString& staComm);

// The definition line under the grid: "Nota Integrativa definita il dd/mm/yyyy dall'utente
// <user>" while the flag is "S", else empty.
QString DefnLine(const QString& fDefn, const QString& dDefn, const QString& uDefn);

// Whether a status editor may open on a column (3 tables, 4 comment) of a section with
// these statuses: never while the notes are defined, never on a table status "--", and not
// once the comment is prepared ("OK" or "WORD") unless the tables are marked "NO".
bool EditStatAllowed(const QString& fDefn, int column, const QString& staPros, const QString& staComm);

// The status that the first letter of a typed text stands for: N "NO", S "SI", O "OK",
// W "WORD"; empty for any other first character or an empty text.
QString StatOfText(const QString& text);

enum class StatKind { Table = 0, Comment = 1 };

// Outcome of a typed status: Accepted (`value` recorded), Back (the status held before the
// editor opened recorded again), Unchanged (nothing recorded, no edit mode).
enum class StatOutcome { Accepted, Back, Unchanged };
struct StatResult {
    StatOutcome outcome = StatOutcome::Unchanged;
    QString value; // what goes into the cell and g_QuadNota (Accepted and Back)
};

// Commits the typed text of a status editor for section `section`: the checks of the kind
// and letter (asking, deleting documents or comment lines where the letter says so), the
// value written into g_QuadNota when it is recorded. `previous` is the status of the kind
// held when the editor opened.
StatResult AggiStat(StatKind kind, int section, const QString& typed, const QString& previous);

// The section has stored table rows in notaimp.
bool CntrPros(int section);
// The section has at least one table document.
bool CntrWord(int section);
// The section has standard comment lines (notades) for the open year.
bool EsisteComm(int section);

// Result of a deletion: Refused (the user said No), Failed (a document stays: the user may not
// write it, or the disk refused; the user was told and the status stayed), Done.
enum class CancOutcome { Done, Refused, Failed };

// Deletes the section's table documents after the question and makes its table status
// follow: "WORD" becomes "OK" once no document is left, "OK" becomes "SI" when the section
// has no table rows (in tempcee2 when the source is "W").
CancOutcome CancPros(int section);

// Deletes the section's comment document after the question and, when the section has
// standard comment lines, those too after a second question. `modified`: the comment lines
// were deleted (the window switches to the edit mode "M"); `fileDeleted`: the document went.
struct CancCommResult {
    CancOutcome outcome = CancOutcome::Done;
    bool modified = false;
    bool fileDeleted = false;
};
CancCommResult CancComm(int section);

// After the notes tables editor closed: the table status follows what it saved ("SI" becomes
// "OK" when the section now has table rows, "OK" becomes "SI" when it has none).
void TakeEditorStatus(int section);

// The full path of the section's comment document in the company-year folder.
QString CommentDocumentPath(int section);

} // namespace fer
