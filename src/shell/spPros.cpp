/*
 * Loads one table of a notes section, for the year g_Annc, from notaimp into a grid: one slot per
 * distinct sub_prospetto, with the slot's header in entry 0 and its lines from entry 1. A single
 * pass over the sorted records picks slot and row, and the grid grows as higher rows turn up.
 * Section 16 also gets group totals between its lines, and the equity tables and section 19 get a
 * closing slot that sums the others.
 */
#include "shell/spPros.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "types/AppError.h"
#include "types/Product.h"

namespace fer {
namespace {

AppError tooManySlots(qint16 quadro, qint16 prospetto) {
    return AppError(9,
                    QStringLiteral("Il prospetto %1.%2 ha più sottoprospetti (oltre %3) di quanti un documento ne "
                                   "possa contenere.")
                        .arg(quadro)
                        .arg(prospetto)
                        .arg(kProsSlots - 1),
                    productName());
}

} // namespace

// Grows every slot together, so any row up to rowCount can be indexed in any slot. It never
// shrinks, and it relies on rowCount matching the current size: each slot holds rowCount + 1
// entries.
void RediPros(qint16 row, int& rowCount, ProsRows& rows) {
    if (row <= rowCount) return;
    rowCount = row;
    for (QVector<RigaPros>& slot : rows) slot.resize(rowCount + 1);
}

// On return slotCount is the index of the last slot in use, not a number of slots: it is 0 both
// for one sub-table and for no records. The output arguments are reset first, and a throw leaves
// them partly filled.
void LeggPros(qint16 quadro, qint16 prospetto, ProsRows& rows, QVector<RigaPros>& totals, int& rowCount,
              int& slotCount) {
    rows = ProsRows(kProsSlots, QVector<RigaPros>(1));
    totals = QVector<RigaPros>(kProsSlots);
    rowCount = 0;
    slotCount = 0;
    int current = 0;

    // The sort is essential: a new slot starts whenever sub_prospetto changes, and the section 16
    // totals add up rows in reading order.
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT prospetto, des_prospetto, sub_prospetto, des_subprospetto, riga, des_riga, imp1, imp2, "
                       "imp3, imp4, imp5, imp6, imp7 FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = ? "
                       "ORDER BY sub_prospetto, riga"),
        {g_Annc.toInt(), int(quadro), int(prospetto)});
    if (rs.eof()) return;
    // A first record with riga 151 leaves the table empty, as if there were no records.
    if (!rs.field(4).isNull() && rs.value(4).toInt() == 151) return;

    const bool q16 = quadro == 16;
    const bool equity = quadro == 14 && (prospetto == 8 || prospetto == 9);
    auto amount = [&](int k) { return FldCurr(rs.field(6 + k)); };
    qint16 previous = rs.field(2).isNull() ? qint16(0) : qint16(rs.value(2).toInt());
    int mark = 0;
    // Section 16: the "di cui" runs met so far in the slot. Every row after a run moves
    // down by one more row, the place of the group total before it, so that no row lands
    // on a row already placed.
    int runs = 0;
    int previousMark = 0;

    // Writes into the slot and just below the row last placed, so it must run before slotCount or
    // current moves on. A zero total writes no row.
    auto closeGroup = [&] {
        if (!totals[slotCount].imp[0].isZero()) {
            ++current;
            RediPros(qint16(current), rowCount, rows);
            rows[slotCount][current].des_riga = QStringLiteral("T O T A L I");
            rows[slotCount][current].imp[0] = totals[slotCount].imp[0];
        }
    };

    for (; !rs.eof(); rs.moveNext()) {
        if (rs.field(2).isNull() || rs.field(4).isNull()) continue;
        const qint16 sub = qint16(rs.value(2).toInt());
        const int riga = rs.value(4).toInt();
        if (q16) {
            mark = rs.field(7).isNull() ? 0 : int(amount(1).toUnits(Rounding::HalfEven));
            // A marked row closes the group above it.
            if (sub != previous || mark == 1) {
                closeGroup();
                totals[slotCount].imp[0] = Currency();
            }
        }
        if (sub != previous) {
            ++slotCount;
            if (slotCount >= kProsSlots) throw tooManySlots(quadro, prospetto);
            previous = sub;
            runs = 0;
            previousMark = 0;
        }
        // With riga 1 and 2 plain, 3 marked and 4 plain, the total goes to row 3, riga 3 to row 4
        // and riga 4 to row 5. Row 151 is never shifted.
        if (q16 && riga != 151) {
            if (mark == 1 && previousMark != 1) ++runs;
            previousMark = mark;
            current = riga + runs;
        } else {
            current = riga;
        }
        // Must precede the references below, since resizing can move the entries they point to.
        RediPros(qint16(current), rowCount, rows);

        RigaPros& head = rows[slotCount][0];
        if (!rs.field(0).isNull()) head.prospetto = qint16(rs.value(0).toInt());
        if (!rs.field(1).isNull()) head.des_prospetto = rs.value(1).toString();
        if (!rs.field(3).isNull()) head.des_subprospetto = rs.value(3).toString();
        head.sub_prospetto = sub;

        RigaPros& row = rows[slotCount][current];
        if (!rs.field(5).isNull()) row.des_riga = rs.value(5).toString();
        for (int k = 0; k < 7; ++k)
            if (!rs.field(6 + k).isNull()) row.imp[k] = amount(k);

        if (equity && current == 2) {
            switch (amount(0).toUnits(Rounding::HalfEven)) {
            case 1: head.des_voce = QStringLiteral("Capitale Sociale"); break;
            case 2: head.des_voce = QStringLiteral("Riserva di Capitale"); break;
            case 3: head.des_voce = QStringLiteral("Riserva di Utili"); break;
            case 4: head.des_voce = QStringLiteral("Risultato d'esercizio"); break;
            default: break;
            }
        }
        // Marked rows stay out of the total.
        if (q16) {
            if (mark == 1)
                row.des_riga = QStringLiteral("di cui ") + (rs.field(5).isNull() ? QString() : rs.value(5).toString().trimmed());
            else
                totals[slotCount].imp[0] += amount(0);
        }
        if (current == 151 && (!amount(6).isZero() || !amount(5).isZero()))
            row.des_riga = QStringLiteral("Arrotondamenti +/- Euro");
    }
    // No later record closes the last group.
    if (q16) closeGroup();

    // The total needs a free slot of its own: sub-tables in slots 0 to 2 put it in slot 3.
    if (equity || quadro == 19) {
        ++slotCount;
        if (slotCount >= kProsSlots) throw tooManySlots(quadro, prospetto);
        RigaPros& head = rows[slotCount][0];
        head = RigaPros();
        head.des_subprospetto = QStringLiteral("TOTALE");
        for (int r = 1; r <= rowCount; ++r) {
            RigaPros& total = rows[slotCount][r];
            for (int s = 0; s < slotCount; ++s)
                for (int k = 0; k < 7; ++k) total.imp[k] += rows[s][r].imp[k];
            // Line descriptions come from the last sub-table.
            if (quadro == 19) total.des_riga = rows[slotCount - 1][r].des_riga;
        }
        // Row 2 of the equity tables holds the code of the item a sub-table shows, not an
        // amount: the grand total has none.
        if (equity && rowCount >= 2) rows[slotCount][2].imp[0] = Currency();
    }
}

} // namespace fer
