#pragma once
// The body of the balance document: one forward pass over the CEE items of the year in key
// order (section, titolo, sotto_titolo, progressivo, sub_progressivo), four amounts kept per
// level, and a writer told each time a level closes. The writer of the document types the
// lines at the template's bookmarks; the tests hand in a writer that records the events.
#include "chart/WholeUnits.h"
#include "platform/db/Connection.h"
#include "types/Currency.h"

#include <QString>
#include <QVector>

#include <array>
#include <functional>

namespace fer {

// Amount quadruple: this year within / beyond the next fiscal year, last year within / beyond.
using Quad = std::array<Currency, 4>;
bool QuadZero(const Quad& q);
void QuadAdd(Quad& to, const Quad& q);
void QuadSub(Quad& to, const Quad& q);

struct RigaSubP {
    QString sub_progressivo;
    QString descrizione;
    Quad importo{};
};

// The state of the body, alive as long as the window: the current row, the level totals, the
// sub-item buffer (records 1..nSubP, index 0 unused), the taxes and the running result.
struct BilaTotals {
    QString sezione = QStringLiteral("0");
    QString titolo;
    QString sotto_titolo = QStringLiteral("00");
    QString progressivo = QStringLiteral("00");
    QString prog_label = QStringLiteral("00");
    QString descrizione;
    QString sub_progressivo = QStringLiteral("00");
    Quad importo{};

    Quad TotSezi{}, TotTito{}, TotSott{}, TotProg{};
    Quad TotImps{};
    Quad RisuEcon{};
    QVector<RigaSubP> VociSubP{RigaSubP{}};
    int nSubP = 0;
    bool fRighVoci = false; // the group has lines (set by the writer)
    bool fTotaSott = false; // the group is a sotto_titolo (set by the writer)
};

// Level events. The writer reads the totals and may set the two group flags; the running
// result of the income statement is kept by the pass, which hands it over at its rows.
class BilaWriter {
public:
    virtual ~BilaWriter() = default;
    virtual void StamProg(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott,
                          const QString& prog, const QString& label, const QString& desc) = 0;
    virtual void StamSott(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott) = 0;
    virtual void StamTito(BilaTotals& t, const QString& sez, const QString& tit) = 0;
    virtual void StamSezi(BilaTotals& t, const QString& sez) = 0;
    // Difference between value and costs of production (DIFFPROD), after titolo B of E.
    virtual void StamDiff(const Quad& risu) = 0;
    // Result before taxes (ESUBTOT), then the result of the year (UTILE).
    virtual void StamEsub(const Quad& risu) = 0;
    virtual void StamUtil(const Quad& risu) = 0;
};

// Progress and cancel of the pass: start(count) before the first row (never for an empty
// year), row(position 1..count) before each row answering true to stop, end() after the last
// row or the stop; cancelled() at the end of the items, true to leave the open groups unwritten.
struct BilaHooks {
    std::function<void(int)> start;
    std::function<bool(int)> row;
    std::function<void()> end;
    std::function<bool()> cancelled; // asked once more at the end of the items
};

// The statement and the year and chart it reads (for the whole-unit rule).
struct BilaQuery {
    QString sql;
    QVariantList bound;
    int annc = 0;
    int annoCee = 0;
    QString fAbb;
};
// The statement of the pass: server archives read every item of the CEE chart of the year's
// variant joined to the balance, local archives the balance's own rows; the reclassification
// archive is read alike by both, its rows with the chart's captions.
BilaQuery StamBilaQuery(bool server, BilaSource source, int annoCee, const QString& fAbb, int annc,
                        const QString& nPdc);

void AzzeSezi(BilaTotals& t);
void AzzeTito(BilaTotals& t);
void AzzeSott(BilaTotals& t);
void AzzeProg(BilaTotals& t);

enum class BilaEnd { Empty, Done, Cancelled };

// The pass over the items of the run-time year (g_cnDitt, g_Modo, g_fRic, g_AnnoCee, g_fAbb,
// g_Annc, g_nPdc): level events to the writer, result rows at the end unless stopped. The
// rows read are brought to whole units first (ToWholeUnits), so that every line and total
// is printed as the sum of rounded lines and the statements square.
BilaEnd StamBila(BilaTotals& t, BilaWriter& w, const BilaHooks& hooks = {});
BilaEnd StamBila(db::Connection& cn, const BilaQuery& q, BilaSource source, BilaTotals& t, BilaWriter& w,
                 const BilaHooks& hooks = {});

} // namespace fer
