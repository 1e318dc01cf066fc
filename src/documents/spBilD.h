#pragma once
// The run of the balance document window: Bilancio.docx (balance sheet, income statement,
// memorandum accounts and, on request, the notes) or Nota.docx (the notes alone) made from
// the templates of the program folder for the open company year. The document is written
// under a temporary name and renamed only when the run completes: a stop or a failure leaves
// the previous document as it was.
#include "documents/spBilaBody.h"
#include "platform/os/DiskFault.h"

#include <QDate>
#include <QString>

#include <functional>

namespace fer {

struct BilDOptions {
    bool fBila = true, fNota = true, fOrdi = true, fMovi = false;
    QDate dBila;                        // the balance date
    QString criterio;                   // txtFlds(1)
    QString dPar1, vPar1, dPar2, vPar2; // txtFlds(2) .. txtFlds(5)
    QString annotazioni;                // txtFlds(6)
};

struct BilDHooks {
    std::function<void(const QString&)> phase; // a phase begins, with its label
    std::function<void(int)> progress;          // the bar's value, 0..100
    std::function<void()> yield;                // the window's events let run
    std::function<bool()> cancelled;            // "Ann&ulla" pressed
    // The document is in place, but the disk did not confirm it (the sync of its folder
    // failed): why.
    std::function<void(const os::DiskFault&)> notSure;
    // The document was replaced while open in LibreOffice, on the user's word: the words for
    // the closing question (common/ReplaceAsk.h).
    std::function<void(const QString&)> replacedOpen;
    // The document is in place: the words for the closing question that name the tables with
    // documents that the notes leave out, because their section's comment carries the places
    // of other tables of the section, not theirs ("Prospetti non inseriti nella Nota perché il
    // commento del quadro 3 non li richiama: 3.3, 3.4."), and the tables whose places the
    // comment carries that have no document ("Prospetti richiamati dal commento del quadro 3
    // senza documento: 3.1, 3.2."); one line a section and kind, empty for none.
    std::function<void(const QString&)> leftOut;
};

// NotReplaced: the document is open in LibreOffice and the user kept it, or is one the user
// may not write (he was told): the run wrote nothing.
enum class BilDEnd { Done, Cancelled, Stopped, NotReplaced };

// The start of a phase on the progress bar (phases 1..4: 0, 25, 50, 75).
int f_getMinProg(int ordine);
// valore (a percentage of the phase, 0 taken as 1) as a value of the bar, halves to even.
int f_getValueProg(long& valore, int ordine);

// The check of the options and date before a run: the message to show, empty when fine.
QString CheckBilD(const BilDOptions& o);
// The output document of the options (g_PthEser/Bilancio.docx or Nota.docx).
QString BilDOutput(const BilDOptions& o);

// The question at the end of a run: the document `path` is saved (and what could not be made
// sure of it, when `notSure` is a failure; `leftOut`, the tables the notes leave out or miss;
// `open`, what was open in LibreOffice); does the user want to see it.
QString MsgDocumentoSalvato(const QString& path, const os::DiskFault& notSure, const QString& open = QString(),
                            const QString& leftOut = QString());

// Headings of the balance and of the notes (D_BIL, F_BIL).
QString HeadBila(const QDate& dBila);
QString FootBila(QString& last);
QString HeadNota(const QDate& dBila);
QString FootNota();

// The whole run; a missing bookmark is reported with ModeCorr and stops the run (Stopped).
// The document is put in place only when the user says so while it is open in LibreOffice,
// never when he may not write it (common/ReplaceAsk.h).
// Failures escape as AppError. `sFBil` is the window's form heading (F_BIL) of its last run,
// kept for a year whose form is not known; the run without it is that of a new window.
BilDEnd CreaDocs(const BilDOptions& o, const BilDHooks& h, BilaTotals& body, QString& sFBil);
BilDEnd CreaDocs(const BilDOptions& o, const BilDHooks& h, BilaTotals& body);

} // namespace fer
