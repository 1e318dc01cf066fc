// The register copy of the balance document: see spBollDoc.h.
#include "documents/spBollDoc.h"

#include "platform/doc/Document.h"
#include "platform/os/ReadOnlyCopy.h"
#include "platform/os/RunFolder.h"
#include "platform/os/SmallFile.h"
#include "types/AppError.h"

#include <QDir>
#include <QFileInfo>

namespace fer {

namespace {

const QString kIniz = QStringLiteral("INIZ_BILA");

void advance(const std::function<void()>& step) {
    if (step) step();
}

// The heading line at the top of a header: a paragraph of its own above the header's first
// line; in a header that starts with a table, a merged row above the first row carries it and
// the first cell gets the caption "Ragione sociale".
void typeHeading(doc::Selection& sel, const QString& line) {
    if (sel.inTable()) {
        sel.setFontName(QStringLiteral("Arial Narrow"));
        sel.setSize(10);
        sel.typeText(QStringLiteral("Ragione sociale"));
        sel.insertRowsAbove(1);
        sel.mergeCells();
    } else {
        sel.homeKey();
        sel.typeParagraph();
        sel.moveLeft(doc::Unit::Character);
    }
    // At the left, whatever the header's own lines are: the line keeps its own blanks.
    sel.setAlignment(doc::Align::Left);
    sel.setFontName(QStringLiteral("Courier New"));
    sel.setBold(false);
    sel.setSize(7);
    sel.typeText(line);
}

// The balance document, only as the regular file in the year's folder.
doc::Document openBilancio(const QString& folder) {
    if (const QString no = BollBilancioRefusal(folder); !no.isEmpty()) throw AppError(ErrFileNotFound, no);
    return doc::Document::open(BollBilancioPath(folder), true, os::Links::Refused);
}

} // namespace

QString BollBilancioRefusal(const QString& folder) {
    const QString path = BollBilancioPath(folder);
    if (const QString no = os::notRegularFile(path); !no.isEmpty()) return os::documentRefusedText(path, no);
    if (!QFileInfo::exists(path))
        return QStringLiteral("Il documento di Bilancio non è stato trovato!\r\n(File: ") +
               QDir::toNativeSeparators(path) + QLatin1Char(')');
    return {};
}

QString BollBilancioPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("Bilancio.docx")); }
QString BollCopyPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("BilanInv.docx")); }

bool BollCopyExists(const QString& folder) { return os::isRegularFile(BollCopyPath(folder)); }

QString BollCopyRefusal(const QString& folder) {
    const QString no = os::notRegularFile(BollCopyPath(folder));
    if (no.isEmpty()) return {};
    return QStringLiteral("Impossibile usare il file %1: %2.").arg(QDir::toNativeSeparators(BollCopyPath(folder)), no);
}

QString RigaIntestazione(const QString& sInte, const QString& anno) {
    return (sInte.left(104) + QLatin1Char(' ') + anno.trimmed() + QLatin1Char('/')).leftJustified(110, QLatin1Char(' '), true);
}

bool Bilancio_Blocchi(const QString& folder, const QString& cfis, const std::function<void()>& step,
                      const QString& out) {
    advance(step);
    doc::Document d = openBilancio(folder);
    d.endnotesAsText();
    const bool found = d.selection().goToBookmark(kIniz);
    // Every page after the balance's first section shows that section's header and footer;
    // the sections before it (a cover) stay as they are.
    const int first = found ? d.selection().section() : 0;
    for (int s = first + 1; s < d.sectionCount(); ++s) d.setLinkToPrevious(s, doc::Story::Header, true);
    advance(step);
    for (int s = first + 1; s < d.sectionCount(); ++s) d.setLinkToPrevious(s, doc::Story::Footer, true);
    advance(step);
    // The sheets carry the register's own numbers: the words " / Pagina " after the tax code
    // leave the footers and so does the document's page number that followed them, which
    // would otherwise run into the code.
    if (d.replaceIn(doc::Story::Footer, cfis + QStringLiteral(" / Pagina "), cfis) > 0)
        d.removePageFields(doc::Story::Footer);
    advance(step);
    // Made in the run's work folder and read back at once: its folder's sync does not matter.
    (void)d.saveAs(out.isEmpty() ? BollCopyPath(folder) : out);
    return found;
}

void Bilancio_Pagbol(const QString& folder, int start, const QString& sInte, const QString& anno,
                     const std::function<void()>& step, const QString& out) {
    advance(step);
    doc::Document d = openBilancio(folder);
    d.endnotesAsText();
    advance(step);
    const QString line = RigaIntestazione(sInte, anno);
    doc::Selection& sel = d.selection();
    if (!sel.goToBookmark(kIniz))
        throw AppError(5941, QStringLiteral("Il segnalibro %1 non esiste nel documento.").arg(kIniz));
    advance(step);
    // The count starts again at the start page in the section of INIZ_BILA and goes on in the
    // later ones; the sections before it (a cover) are left alone.
    const int first = sel.section();
    d.setPageNumbering(first, start);
    for (int s = first + 1; s < d.sectionCount(); ++s) d.setPageNumbering(s, 0);
    advance(step);
    // A header of its own for the first numbered section, not the cover's.
    if (first > 0) d.setLinkToPrevious(first, doc::Story::Header, false);
    // Each header of its own gets the heading line and, under it, the page number.
    for (int s = first; s < d.sectionCount(); ++s) {
        if (s > first && d.isLinkedToPrevious(s, doc::Story::Header)) continue;
        sel.seek(doc::Story::Header, s);
        typeHeading(sel, line);
        sel.typeParagraph();
        sel.setAlignment(doc::Align::Right);
        sel.setFontName(QStringLiteral("Courier New"));
        sel.setSize(7);
        sel.setBold(true);
        sel.insertPageField();
        advance(step);
    }
    sel.seek(doc::Story::Main);
    advance(step);
    // Made in the run's work folder and read back at once: its folder's sync does not matter.
    (void)d.saveAs(out.isEmpty() ? BollCopyPath(folder) : out);
    advance(step);
}

BollCopie::BollCopie(const QString& folder, int start, const QString& sInte, const QString& anno, const QString& cfis)
    : m_dir(os::workTemplate()) {
    if (!m_dir.isValid())
        throw AppError(ErrPathNotFound, QStringLiteral("Impossibile creare una cartella temporanea: ") + m_dir.errorString());
    // Names of their own: LibreOffice counts both in one run, each into its PDF.
    const QString numerata = m_dir.filePath(QStringLiteral("BilanInv-numerata.docx"));
    const QString blocchi = m_dir.filePath(QStringLiteral("BilanInv-blocchi.docx"));
    Bilancio_Pagbol(folder, start, sInte, anno, {}, numerata);
    Bilancio_Blocchi(folder, cfis, {}, blocchi);
    m_counted = {{numerata, BollCopyPath(folder)}, {blocchi, BollCopyPath(folder)}};
}

} // namespace fer
