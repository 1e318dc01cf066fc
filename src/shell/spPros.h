#pragma once
// The loader of one computed notes table of the open year (notaimp) in the form in which
// the table documents are written: one slot per sub-table, row 0 its heading and rows 1..n
// the table's rows by number (151 the rounding row), with what the documents show and the
// stored table lacks: the group totals and "di cui" rows of section 16, the headings of
// the sub-tables of tables 8 and 9 of section 14, the label of the rounding row, and a
// grand-total slot for those two tables and for section 19.
#include "types/Currency.h"

#include <QString>
#include <QVector>

namespace fer {

struct RigaPros {
    qint16 prospetto = 0;
    QString des_prospetto;
    qint16 sub_prospetto = 0;
    QString des_subprospetto;
    QString des_voce;
    QString des_riga;
    Currency imp[7]; // imp1 .. imp7
};

// rows[slot][row]: slots 0..50, rows 0..row count (the same in every slot).
using ProsRows = QVector<QVector<RigaPros>>;

constexpr int kProsSlots = 51;

// Loads table (quadro, prospetto) of g_Annc. The arrays are made anew; `rowCount` is the
// highest row number, `slotCount` the number of the last slot used (from 0). A table with
// more sub-tables than the slots hold fails with a clear message.
void LeggPros(qint16 quadro, qint16 prospetto, ProsRows& rows, QVector<RigaPros>& totals, int& rowCount,
              int& slotCount);
// Makes row `row` exist in every slot (empty rows added), growing `rowCount`.
void RediPros(qint16 row, int& rowCount, ProsRows& rows);

} // namespace fer
