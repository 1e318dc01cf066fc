#pragma once
// The CEE balance of a year in whole currency units, the one rule that the balance
// documents, the notes tables and the XBRL instance share:
//  - every amount of every row is rounded to whole units, halves away from zero, so that
//    each total, being the sum of the rows under it, is the sum of the rounded lines;
//  - what rounding moves between assets and liabilities goes on the equity's rounding
//    reserve (ordinary chart: P A VII 4, the reserve for the rounding to the euro unit;
//    abridged chart: P A VII, the other reserves that hold it), so that assets equal
//    liabilities again;
//  - what it moves between the income statement's result and the year's result in the
//    balance sheet (P A IX) goes on the income statement line that takes rounding
//    differences in the year's scheme: up to 2015 the extraordinary income (E 20) or
//    charges (E 21), from 2016, when the scheme has no extraordinary section any more,
//    the other revenues (A 5 b) or the sundry operating charges (B 14); so the two results
//    agree.
// A difference that the figures in cents already carry (a balance that does not square,
// a result that differs from the income statement's) is left where it is: only what the
// rounding itself moves is placed.
//
// The rows are those of the source as its readers take them: one row per item of
// `bilcee`, or one per account share of the reclassification archive `tempcee2` (whose
// amounts keep the accounts' own signs, liabilities and the income statement negated).
// Nothing here traps a failure: a failing query reaches the caller.
#include "chart/VoceKey.h"
#include "platform/db/Connection.h"
#include "types/Currency.h"

#include <QString>
#include <QVector>

#include <array>

namespace fer {

// Where the figures of a year come from: the balance or the reclassification archive.
enum class BilaSource { Bilcee, Tempcee2 };

// One row of the source. The four amounts are this year within and beyond the next fiscal
// year, last year within and beyond (the archive's imp2_att and imp3_att make the second).
struct BalanceRow {
    VoceKey key;
    QString prog_label;
    QString descrizione;
    std::array<Currency, 4> importo{};
    std::array<bool, 4> nullo{}; // the source's column was null (its amount is 0)
    bool added = false;          // a rounding line that the source did not hold
    int position = 0;            // the row's place among those its reader read (0 when added)
};

// An amount in whole units, halves away from zero.
Currency WholeUnit(Currency c);

// The lines that take the rounding differences of a fiscal year and chart variant ("O",
// "A"): the equity reserve, the income-statement line for a gain and the one for a loss.
struct RoundingLines {
    VoceKey reserve;
    VoceKey gain;
    VoceKey loss;
};
RoundingLines RoundingLinesOf(int annc, const QString& fAbb);

// What the rounding puts on one line, in the source's signs.
struct RoundingShift {
    VoceKey key;
    std::array<Currency, 4> importo{};
};
// The shifts of a set of rows still in cents: every shift not zero, at most one per line.
QVector<RoundingShift> RoundingShifts(const QVector<BalanceRow>& rows, BilaSource source, const RoundingLines& lines);

// Rounds every amount of the rows (in key order) and adds the shifts to the first row of
// their line; a line the rows lack is inserted at its place in key order, marked `added`,
// with the label and description of the CEE chart (anno, variant) read on `cn`.
void ApplyRoundingShifts(QVector<BalanceRow>& rows, const QVector<RoundingShift>& shifts, db::Connection& cn,
                         int annoCee, const QString& fAbb);

// Both steps on rows read by a caller, in cents: the rows of one year of one chart.
void ToWholeUnits(QVector<BalanceRow>& rows, BilaSource source, db::Connection& cn, int annc, int annoCee,
                  const QString& fAbb);

// The rows of a year of the source in key order (the archive's rows of chart `nPdc`), with
// their own label and description, the amounts as stored: rows with a null key are left out.
QVector<BalanceRow> ReadBalanceRows(db::Connection& cn, BilaSource source, int annc, const QString& nPdc);

// The year's rows in whole units: ReadBalanceRows, then ToWholeUnits.
QVector<BalanceRow> WholeUnitBalance(db::Connection& cn, BilaSource source, int annc, int annoCee,
                                     const QString& fAbb, const QString& nPdc);

// This year's amount (within plus beyond) of the rows of a sezione and titolo, of one
// sotto_titolo when `sotto_titolo` is not negative.
Currency BalanceSum(const QVector<BalanceRow>& rows, qint16 sezione, const QString& titolo, int sotto_titolo = -1);

} // namespace fer
