#pragma once
// The register copy BilanInv.docx made from the balance document Bilancio.docx of the
// company-year folder, for the print on the inventory register:
//  - pre-numbered sheets (Bilancio_Blocchi): every later section's headers and footers
//    follow the first's, and the words " / Pagina " after the tax code leave the footers
//    with the page number behind them (the sheets carry the register's numbers);
//  - numbered by the program (Bilancio_Pagbol): pages numbered from the start page in the
//    headers (Courier New 7 points, bold, at the right) under the register heading line.
// Bilancio.docx is never written; BilanInv.docx is written whole under a temporary name
// and renamed over any earlier copy. Failures escape as AppError (a missing or damaged
// Bilancio.docx, a disk error at the save); nothing is then left under the final name.
#include <QString>
#include <functional>

namespace fer {

// The file names in the company-year folder.
QString BollBilancioPath(const QString& folder);
QString BollCopyPath(const QString& folder);

// The register heading line: the first 104 characters of the heading, a blank, the year
// without blanks and "/", filled with blanks to 110 characters.
QString RigaIntestazione(const QString& sInte, const QString& anno);

// Pre-numbered sheets. Answers false when Bilancio.docx lacks the bookmark "INIZ_BILA"
// (the copy is made all the same; the caller reports the damaged template).
bool Bilancio_Blocchi(const QString& folder, const QString& cfis, const std::function<void()>& step = {});

// Program numbering from `start`, under the heading line of `sInte` and the year `anno`.
// Throws AppError when Bilancio.docx lacks the bookmark "INIZ_BILA".
void Bilancio_Pagbol(const QString& folder, int start, const QString& sInte, const QString& anno,
                     const std::function<void()>& step = {});

} // namespace fer
