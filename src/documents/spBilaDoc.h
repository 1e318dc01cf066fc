#pragma once
// The writers of the balance body at the template's bookmarks: the item lines with their
// sub-items, the sotto_titolo, titolo and section totals, the result rows, the memorandum
// accounts after the liabilities. Each writer finds its row by a bookmark made of the item
// key and types into it, or into new rows inserted right above it.
#include "documents/spBilaBody.h"
#include "platform/doc/Document.h"

#include <QSet>

#include <functional>

namespace fer {

// What the writers read of the window: the options and texts of the run.
struct BilaDocOptions {
    bool fOrdi = true;          // "Conti d'Ordine"
    bool fMovi = false;         // "Solo Movimentati"
    QString criterio;           // inventory valuation criterion (txtFlds(1))
    QString templateFolder;     // where BILANORD.dotx lies
    std::function<void()> yield; // lets the window's events run at every bookmark
};

class BilaDocWriter : public BilaWriter {
public:
    BilaDocWriter(doc::Document& d, const BilaDocOptions& o) : m_doc(d), m_opt(o) {}

    bool GotoBkmk(const QString& name);

    void StamProg(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott, const QString& prog,
                  const QString& label, const QString& desc) override;
    void StamSott(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott) override;
    void StamTito(BilaTotals& t, const QString& sez, const QString& tit) override;
    void StamSezi(BilaTotals& t, const QString& sez) override;
    void StamDiff(const Quad& risu) override;
    void StamEsub(const Quad& risu) override;
    void StamUtil(const Quad& risu) override;
    // The memorandum accounts at FINE_PATR (BILANORD), one row per account with a balance.
    void StamOrdi();

private:
    void StamSubP(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott, int prog, int index);
    void ScriTito(BilaTotals& t, const QString& sez, const QString& tit);
    void CancBkmk(const QString& sez, const QString& tit, const QString& sott);
    // At the end of the items: the template rows of the items of groups that the year has no
    // item of (their groups never closed), so that no empty line stays in the tables.
    void CancResti();
    static bool outsideTitle(const QString& itemBookmark);
    QString itemBookmark(const QString& sez, const QString& tit, const QString& sott, int prog) const;
    void newLineRow();
    void nextCell();
    void typeDescription(const QString& lead, const QString& description);
    void amount(const Currency& c);
    void twoAmounts(const Quad& q, int before = 0, int indent = 0, bool italic = false);
    void resultRow(const QString& bookmark, const Quad& r);
    // The format of a two-line row, as each writer asks for it.
    struct SplitFmt {
        int before = 0;           // space before the first line of each cell, in twips
        double labelSize = 0;     // font size of the labels (0: the row's)
        bool plainLabels = false; // labels not bold, not in capitals, at the left
        bool italic = false;      // labels and amounts in italics
        int indent = 0;           // right indent of the amounts, in twips
        double amountSize = 0;    // font size of the amounts, not bold (0: the row's)
        bool topBorder = false;   // a single line over the amount cells
    };
    // Amounts within and beyond the next fiscal year as two lines of one row, with their labels.
    void split(const Quad& q, bool beyondFirst, bool total, const SplitFmt& f, BilaTotals* flags = nullptr);

    doc::Document& m_doc;
    BilaDocOptions m_opt;
    bool m_ordiDone = false;
    QSet<QString> m_titlesClosed; // section and title letters of the titles written
};

} // namespace fer
