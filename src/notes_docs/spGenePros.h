#pragma once
// The table documents of the notes: one .docx per table (or per group of sub-tables for the
// special layouts), written from the table templates pros<code>.dotx of the program folder
// into the company-year folder. The layouts walk the template's table cell by cell as the
// templates are laid out for (data/templates).
//
// The loaded table is the state that LeggPros fills; the writer holds the document being
// written. Failures (a template missing or damaged, a disk error) escape as AppError.
#include "platform/doc/Document.h"
#include "shell/spPros.h"
#include "types/Currency.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace fer {

// A table as LeggPros loads it (the window state of the generation run).
struct LoadedPros {
    ProsRows RighPros;
    QVector<RigaPros> TotaPros;
    int NumRighe = 0;
    int NumSubP = 0;
    // Row r of sub-table s; an empty row where the table has none.
    const RigaPros& row(int s, int r) const;
    RigaPros& rowRef(int s, int r);
};

// The documents of one run: each made on a template, written through its selection, saved
// under its table-document name into `folder` and closed. A document that cannot be saved is
// told by its name in `shown` (the folder it is made for), when given.
class ProsWriter {
public:
    explicit ProsWriter(QString folder, QString shown = QString());
    // A new document on the template pros<code>.dotx of the program folder.
    void ApriMode(const QString& code);
    // Saves the open document as the document `numero` of the table and closes it.
    void SalvPros(int quadro, int prospetto, int numero);
    doc::Selection& sel();
    const QStringList& saved() const { return m_saved; }

    // The layouts' shorthand: type, move n cells on.
    void type(const QString& text) { sel().typeText(text); }
    void next(int n = 1) { sel().moveRight(doc::Unit::Cell, n); }

private:
    QString m_folder, m_shown;
    std::optional<doc::Document> m_doc;
    QStringList m_saved;
};

// Whether the loaded table carries an amount: sub -1 every sub-table, else that one; in
// table 14/8 the rows "Valore di bilancio" do not count.
bool CntrImpo(const LoadedPros& t, int sub, int quadro, int prospetto);
// A date kept as the number yyyymmdd: dd-mm-yyyy, and "dd mmmm yyyy" (month by name); "" for 0.
QString DataTrat(Currency value);
QString DataLett(Currency value);
// Table 14/8 as a reconciliation of the equity that the statements print: the result of the
// balance (Passivo A, progressivo 90) gets a sub-table before the total, with the result at
// the start of the previous year and last year's result each going out entirely (what the
// items received, the dividends where some are typed, and the part nobody allocated, on the
// rows below), last year's result on row 7 and this year's on row 13, so that it closes at
// this year's result. The reserve for the rounding to whole units that last year's statements
// print at the start of that year gets a sub-table too when no item holds it. The total takes
// them in, and its closing rows are the sums of the rows above them.
void SommVoce(LoadedPros& t);
// The rows that SommVoce adds after the stored ones: the part of the result at the start of
// the previous year, and of last year's result, that neither the items received nor went as
// dividends; described "Risultato non destinato" only when there is such a part.
constexpr int kUnallocatedBefore = 16;
constexpr int kUnallocated = 17;
// Format(value, format) with every "0" of the format made "#" when blank: a zero gives "".
QString my2_Format(Currency value, const QString& format, bool blank);
// The leasing amounts and counts in the notes' whole units (g_FmtImpo); marker " " empties a
// zero, a zero marker shows it "0".
QString FormImpo(Currency value, const QString& marker);
// An amount as plain text: no grouping, only the decimals it has, the decimal comma.
QString PlainAmount(Currency value);

// The table writer: the table's documents by its layout (none for a table without amounts
// or a section without layout).
void GenePros(ProsWriter& w, LoadedPros& t, int quadro, int prospetto);
void GeneVari(ProsWriter& w, LoadedPros& t);
void GeneDisp(ProsWriter& w, LoadedPros& t);
void GeneDiff(ProsWriter& w, LoadedPros& t, int prospetto);
void GeneFina(ProsWriter& w, LoadedPros& t, int prospetto);
void GeneLeas(ProsWriter& w, LoadedPros& t, int prospetto);

} // namespace fer
