#pragma once
// A small balance document for the register print tests, written with the document layer:
// a first section of two pages starting at "INIZ_BILA", with its header and the footer
// "C.F. <cf> / Pagina <n>", and a second section with a header of its own.
#include "documents/spBollDoc.h"
#include "platform/doc/Document.h"

namespace fer::test {

inline const QString kBollCf = QStringLiteral("02345670968");

// With `cover`, a cover page of a section of its own (header "Copertina") comes first.
inline void writeBilancio(const QString& folder, bool bookmark = true, bool cover = false) {
    doc::Document d = doc::Document::blank();
    doc::Selection& s = d.selection();
    const int b = cover ? 1 : 0; // the balance's first section
    if (cover) {
        s.typeText(QStringLiteral("COPERTINA"));
        s.insertBreak(doc::BreakKind::SectionNextPage);
    }
    if (bookmark) s.addBookmark(QStringLiteral("INIZ_BILA"));
    s.typeText(QStringLiteral("STATO PATRIMONIALE"));
    s.insertBreak(doc::BreakKind::Page);
    s.typeText(QStringLiteral("CONTO ECONOMICO"));
    s.insertBreak(doc::BreakKind::SectionNextPage);
    s.typeText(QStringLiteral("NOTA INTEGRATIVA"));
    s.seek(doc::Story::Header, 0);
    s.typeText(QStringLiteral("Tessitura Brianza S.p.A."));
    s.seek(doc::Story::Footer, 0);
    s.typeText(QStringLiteral("C.F. ") + kBollCf + QStringLiteral(" / Pagina "));
    s.insertPageField();
    if (cover) {
        d.setLinkToPrevious(1, doc::Story::Header, false);
        d.replaceInSection(0, doc::Story::Header, QStringLiteral("Tessitura Brianza S.p.A."), QStringLiteral("Copertina"));
    }
    d.setLinkToPrevious(b + 1, doc::Story::Header, false);
    s.seek(doc::Story::Header, b + 1);
    s.typeText(QStringLiteral("Nota integrativa"));
    d.saveAs(BollBilancioPath(folder));
}

} // namespace fer::test
