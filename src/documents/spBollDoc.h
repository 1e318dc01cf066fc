#pragma once
// The register copy BilanInv.docx made from the balance document Bilancio.docx of the
// company-year folder, for the print on the inventory register:
//  - pre-numbered sheets (Bilancio_Blocchi): every later section's headers and footers
//    follow the first's, and the words " / Pagina " after the tax code leave the footers
//    with the page number behind them (the sheets carry the register's numbers);
//  - numbered by the program (Bilancio_Pagbol): pages numbered from the start page in the
//    headers (Courier New 7 points, bold, at the right) under the register heading line.
// Bilancio.docx is never written, nor read through a link in its place; BilanInv.docx is
// written whole under a temporary name and renamed over any earlier copy. Failures escape as
// AppError (a missing or damaged Bilancio.docx, a link in its place, a disk error at the
// save); nothing is then left under the final name.
#include "platform/doc/Render.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace fer {

// The file names in the company-year folder.
QString BollBilancioPath(const QString& folder);
QString BollCopyPath(const QString& folder);

// The year's register copy is a regular file of that name in the folder, never a link in its
// place (whatever it names, or nothing): whether one stands there.
bool BollCopyExists(const QString& folder);
// Why what stands in the copy's place is not the copy, told in full ("Impossibile usare il
// file ...: al posto del file c'è un collegamento simbolico."): a link, a pipe, a folder.
// Empty when the copy is there or nothing is.
QString BollCopyRefusal(const QString& folder);

// Why the year's balance document cannot be the source of the register copy, told in full:
// missing ("Il documento di Bilancio non è stato trovato!"), or something else than a regular
// file in its place (a link, whatever it names, as "Apri" refuses it; a pipe, a folder).
// Empty when it is there.
QString BollBilancioRefusal(const QString& folder);

// The register heading line: the first 104 characters of the heading, a blank, the year
// without blanks and "/", filled with blanks to 110 characters.
QString RigaIntestazione(const QString& sInte, const QString& anno);

// The builders write the copy to `out`, BilanInv.docx of the folder when empty. Endnotes
// stand as text at the end of the copy, so that their page carries the heading and the
// number of every other page.

// Pre-numbered sheets. Answers false when Bilancio.docx lacks the bookmark "INIZ_BILA"
// (the copy is made all the same; the caller reports the damaged template).
bool Bilancio_Blocchi(const QString& folder, const QString& cfis, const std::function<void()>& step = {},
                      const QString& out = {});

// Program numbering from `start`, under the heading line of `sInte` and the year `anno`.
// Throws AppError when Bilancio.docx lacks the bookmark "INIZ_BILA".
void Bilancio_Pagbol(const QString& folder, int start, const QString& sInte, const QString& anno,
                     const std::function<void()>& step = {}, const QString& out = {});

// The register takes the pages of the copy that is printed, not those of Bilancio.docx (its
// heading lines and numbers, or its headers as the first section's, make it longer). The
// copies of both modes as "&Crea" would make them now, in a temporary folder, to be counted
// for BilanInv.docx: the window shows their pages before the copy is made, and the copy that
// "&Crea" then writes of the same balance, with the same start page, is counted already.
// Throws AppError as the builders do.
class BollCopie {
public:
    BollCopie(const QString& folder, int start, const QString& sInte, const QString& anno, const QString& cfis);
    // The numbered copy, then the copy for pre-numbered sheets.
    QList<doc::Counted> counted() const { return m_counted; }

private:
    QTemporaryDir m_dir;
    QList<doc::Counted> m_counted;
};

} // namespace fer
