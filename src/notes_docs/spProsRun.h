#pragma once
// The generation run of a section's table documents ("&Genera" of the notes workbench's
// tables frame) and the opening of a section's table documents for reading ("&Edita", and
// the end of every run).
//
// The run writes the new documents into a folder of its own beside the old ones and, when
// every table is written, puts them in place one by one, each renamed over the old document
// of its name (platform/os/FileSet.h): at every moment each document is there, old or new.
// Documents of an earlier run that this run does not write again are removed once every new
// one is in place on the disk. A run that fails before, or is cancelled, leaves the section's
// documents as they were; a disk that fails on the way is told with what the folder holds.
// What a stopped run left is removed by the next. Before anything is put in place, the
// section's documents open in LibreOffice are named and replaced only when the user says so,
// and none is replaced while one of them is a document the user may not write
// (common/ReplaceAsk.h). Every failure is told through the prompt service; nothing escapes.
#include <QString>
#include <QStringList>

#include <functional>

namespace fer {

// What the run asks of the window: the progress window (caption, maximum; each step's value,
// answering false when the user pressed Cancel; its end) and the showing of a document.
struct ProsRunHooks {
    std::function<void(const QString& caption, int maximum)> progressStart;
    std::function<bool(int value)> progressStep;
    std::function<void()> progressEnd;
    // Shows a document to the user, read-only; unset: the desktop's program for .docx.
    std::function<bool(const QString& path)> show;
};

enum class ProsRunOutcome {
    Written,     // the documents were written
    NothingWritten, // no table had an amount (or a layout): no document, the user was told why
    Kept,        // documents existed and the user did not want them overwritten
    NoTables,    // the section has no table
    SourceW,     // reclassification source "W": nothing is written
    Cancelled,   // the user stopped the run
    NotReplaced, // a document of the section is open in LibreOffice and the user kept it, or
                 // is one the user may not write: nothing was replaced, the user was told
    Failed,      // a template, a table or the disk failed; the user was told
};

struct ProsRunResult {
    ProsRunOutcome outcome = ProsRunOutcome::Written;
    QStringList written; // file names of the documents written by the run
    QStringList opened;  // paths of the documents shown at the end
    // The section's table status became "WORD" (entry of g_QuadNota): the window shows it
    // and switches to the edit mode "M", so that the change waits for "Con&ferma".
    bool statusWord = false;
};

// The run for section `quadro` of the open year (g_Annc, g_PthEser, g_fRic, g_FmtImpo).
ProsRunResult GeneraProspetti(int quadro, const ProsRunHooks& hooks = {});

// The file names of the section's table documents in the company-year folder, by name.
QStringList SectionDocuments(int quadro);

// The tables of a section: from notaimp, or from the reclassification archive when the
// source is "W"; `withZero` lists table 0 too.
QList<int> ListPros(int quadro, bool withZero);

// Opens the section's table documents for reading, in order of table and document number
// (documents 00 to 50 of each listed table); answers their paths.
QStringList ApriPros(int quadro, const ProsRunHooks& hooks = {});

} // namespace fer
