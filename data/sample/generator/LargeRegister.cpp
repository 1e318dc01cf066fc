// The fixed-asset register of the large company: one asset for every five accounts, placed
// on B I, B II and B III directly or through a depreciation category, some with components,
// and movements of every type over the two years (earlier-year sales that leave an asset
// out, this year's sales and eliminations, fiscal-only rows).
#include "BatchInsert.h"
#include "Sample.h"

#include "types/Currency.h"

#include <random>
#include <utility>

namespace fer::sample {

void writeLargeRegister(db::Connection& ditta, const LargeCompany& wanted) {
    std::mt19937 rng(wanted.seed + 7);
    std::uniform_int_distribution<int> amount(500, 200000);
    const int y1 = wanted.year - 1, y2 = wanted.year;
    const int assets = qBound(10, wanted.accounts / 5, 30000);
    // The placements (sub-title, item) of the depreciation categories, by codice (ammort) and
    // by codcom with coddit 1 (ammdit).
    auto ammort = [](int c) { return std::pair{1 + c % 2, 1 + c % 5}; };
    auto ammdit = [](int c) { return std::pair{2, 1 + c % 4}; };
    {
        BatchInsert a(ditta, QStringLiteral("ammort"),
                      {QStringLiteral("codice"), QStringLiteral("codcee1"), QStringLiteral("codcee2")});
        for (int c = 1; c <= 9; ++c)
            a.add({c, ammort(c).first, ammort(c).second});
        a.flush();
        BatchInsert d(ditta, QStringLiteral("ammdit"),
                      {QStringLiteral("codcom"), QStringLiteral("coddit"), QStringLiteral("codcee1"),
                       QStringLiteral("codcee2")});
        for (int c = 1; c <= 9; ++c)
            d.add({c, 1, ammdit(c).first, ammdit(c).second});
        d.flush();
    }
    BatchInsert beni(ditta, QStringLiteral("beniamm"),
                     {QStringLiteral("codice"), QStringLiteral("codcom"), QStringLiteral("coddit"),
                      QStringLiteral("codcee1"), QStringLiteral("codcee2"), QStringLiteral("rifcod")});
    BatchInsert mov(ditta, QStringLiteral("cespiti"),
                    {QStringLiteral("cespite"), QStringLiteral("anno"), QStringLiteral("tipo"),
                     QStringLiteral("flag_civ"), QStringLiteral("valore"), QStringLiteral("fondo"),
                     QStringLiteral("valore_e"), QStringLiteral("fondo_e"), QStringLiteral("segno1"),
                     QStringLiteral("segno2")});
    auto movimento = [&](int cespite, int anno, int tipo, const char* flag, int valore, int fondo,
                         const char* segno = "") {
        // The lire columns at the fixed rate, the euro ones as given.
        mov.add({cespite, anno, QString::number(tipo), QString::fromLatin1(flag), qlonglong(valore * 1936.27),
                 qlonglong(fondo * 1936.27), QVariant::fromValue(Currency::fromUnits(valore)),
                 QVariant::fromValue(Currency::fromUnits(fondo)), QString::fromLatin1(segno), QString()});
    };
    bool leftOutMain = false; // the main asset before a component was left out
    for (int i = 1; i <= assets; ++i) {
        const bool component = i % 10 == 0;
        const int kind = i % 7;
        // Placement: directly (kinds 0-3), through ammort (4, 5) or ammdit (6).
        const int codcom = kind >= 4 ? 1 + i % 9 : 0;
        const int coddit = kind == 6 ? 1 : 0;
        const int codcee1 = kind >= 4 ? 0 : 1 + i % 3;
        const int codcee2 = kind >= 4 ? 0 : 1 + i % (codcee1 == 3 ? 4 : 5); // B III has items 1 to 4
        const int v = amount(rng), f = v / 10;
        // No asset stands on an item that a year leaves out, nor a component of such an asset.
        const std::pair<int, int> placed = kind == 6   ? ammdit(codcom)
                                           : kind >= 4 ? ammort(codcom)
                                                       : std::pair{codcee1, codcee2};
        const bool out = component ? leftOutMain : wanted.leaves(placed.first, placed.second);
        if (!component) leftOutMain = out;
        if (out) continue;
        beni.add({i, codcom, coddit, codcee1, codcee2, component ? i - 1 : 0});
        movimento(i, y1 - 3, 1, "C", v, f);
        movimento(i, y1, 4, "C", 0, f);
        movimento(i, y2, 4, "C", 0, f);
        switch (i % 11) {
        case 0:
            movimento(i, y2, 5, "C", v, 0);
            break; // sold this year
        case 1:
            movimento(i, y1, 6, "C", v, 0);
            break; // eliminated last year: left out
        case 2:
            movimento(i, y2, 3, "C", v / 5, 0);
            break; // revalued
        case 3:
            movimento(i, y2, 8, "C", v / 20, 0, "-");
            break; // other decrease
        case 4:
            movimento(i, y1, 8, "C", v / 20, 0);
            break; // other change of an earlier year
        case 5:
            movimento(i, y2, 7, "C", 0, f / 2);
            break; // accelerated depreciation
        case 6:
            movimento(i, y2, 7, "F", 0, f / 2);
            break; // fiscal only
        case 7:
            movimento(i, y2, 6, "C", 0, 0);
            break; // eliminated this year
        default:
            movimento(i, y2, 2, "C", v / 4, 0);
            break; // a purchase
        }
    }
    beni.flush();
    mov.flush();
}

} // namespace fer::sample
