/*
 * Turns balance rows held in cents into rows of whole units that still square. Rows are read in
 * key order, the differences that rounding will cause are worked out as shifts, and then the rows
 * are rounded in place and the shifts added to them. The shifts have to be computed before the
 * rounding, because they compare sums in cents with sums of rounded amounts. The search for the
 * line that takes a shift relies on the key order of the rows. Sums are compared in the balance's
 * signs, while rows and shifts keep those of the source.
 */
#include "chart/WholeUnits.h"

#include "common/Conversions.h"

#include <algorithm>

namespace fer {

// The rounding is symmetric (2.50 gives 3, -2.50 gives -3), so a sign may be changed before or
// after it with the same result.
Currency WholeUnit(Currency c) { return c.roundedToUnits(Rounding::HalfAwayFromZero); }

RoundingLines RoundingLinesOf(int annc, const QString& fAbb) {
    RoundingLines l;
    const bool abridged = fAbb.trimmed() == QLatin1String("A");
    // The ordinary chart uses progressivo 4; the abridged one uses 0, which is the key of the
    // level's own item.
    l.reserve = {2, QStringLiteral("A"), 7, qint16(abridged ? 0 : 4), 0};
    if (annc <= 2015) {
        l.gain = {3, QStringLiteral("E"), 0, 20, 0};
        l.loss = {3, QStringLiteral("E"), 0, 21, 0};
    } else {
        l.gain = {3, QStringLiteral("A"), 0, 5, 2};
        l.loss = {3, QStringLiteral("B"), 0, 14, 0};
    }
    return l;
}

namespace {

// The factor that brings an amount of the source to the balance's signs (liabilities and
// revenues positive, costs negative): the archive keeps the accounts' own.
int balanceSign(BilaSource source, qint16 sezione) {
    // Being 1 or -1, the factor is its own inverse: the same call brings an amount to the
    // balance's signs and takes a shift back to the source's.
    return source == BilaSource::Tempcee2 && (sezione == 2 || sezione == 3) ? -1 : 1;
}

Currency times(int sign, Currency c) { return sign < 0 ? -c : c; }

// Sums of one year (0 this year, 1 last year), in cents and as rounded lines.
struct Sums {
    Currency cents, whole;
    void add(Currency c, Currency w) {
        cents += c;
        whole += w;
    }
};

} // namespace

QVector<RoundingShift> RoundingShifts(const QVector<BalanceRow>& rows, BilaSource source, const RoundingLines& lines) {
    Sums assets[2], liabilities[2], result[2], income[2];
    for (const BalanceRow& r : rows) {
        const int s = balanceSign(source, r.key.sezione);
        for (int y = 0; y < 2; ++y) {
            const Currency a = r.importo[size_t(2 * y)], b = r.importo[size_t(2 * y + 1)];
            // The two amounts are rounded one by one, as the rows will be later: 0.50 + 0.50
            // counts 1.00 in cents but 2 in whole units. Rounding their sum would hide that
            // difference.
            const Currency c = times(s, a + b), w = times(s, WholeUnit(a) + WholeUnit(b));
            switch (r.key.sezione) {
            case 1: assets[y].add(c, w); break;
            case 2:
                liabilities[y].add(c, w);
                if (r.key.titolo == QLatin1String("A") && r.key.sotto_titolo == 9) result[y].add(c, w);
                break;
            case 3:
                // The items up to the taxes make the result; the result items after them do not.
                if (r.key.progressivo <= 22) income[y].add(c, w);
                break;
            default: break;
            }
        }
    }
    QVector<RoundingShift> out;
    // Adds an amount in the balance's signs to the entry of its line, created at the first
    // non-zero amount, so both years of one line share an entry. It goes to index 0 for this year
    // and 2 for last year, the part within the next fiscal year.
    auto shift = [&](const VoceKey& key, int y, Currency amount) {
        if (amount.isZero()) return;
        auto it = std::find_if(out.begin(), out.end(), [&](const RoundingShift& x) { return x.key == key; });
        if (it == out.end()) it = out.insert(out.end(), RoundingShift{key, {}});
        it->importo[size_t(2 * y)] += times(balanceSign(source, key.sezione), amount);
    };
    for (int y = 0; y < 2; ++y) {
        // Liabilities take what the rounded assets exceed them by, beyond the difference
        // that the figures in cents already have.
        const Currency gap = (assets[y].whole - liabilities[y].whole) - WholeUnit(assets[y].cents - liabilities[y].cents);
        shift(lines.reserve, y, gap);
        // The income statement takes what brings its rounded result to the balance sheet's.
        const Currency diff = (result[y].whole - income[y].whole) - WholeUnit(result[y].cents - income[y].cents);
        shift(diff > Currency() ? lines.gain : lines.loss, y, diff);
    }
    return out;
}

void ApplyRoundingShifts(QVector<BalanceRow>& rows, const QVector<RoundingShift>& shifts, db::Connection& cn,
                         int annoCee, const QString& fAbb) {
    // Rounding comes first; the shifts are whole already, so adding them afterwards leaves whole
    // amounts.
    for (BalanceRow& r : rows)
        for (Currency& c : r.importo) c = WholeUnit(c);
    for (const RoundingShift& s : shifts) {
        // Finds the first row of the key, or the place where it belongs. When several archive rows
        // share the key, the first alone takes the shift.
        auto it = std::lower_bound(rows.begin(), rows.end(), s.key,
                                   [](const BalanceRow& r, const VoceKey& k) { return r.key < k; });
        if (it == rows.end() || !(it->key == s.key)) {
            BalanceRow line;
            line.key = s.key;
            line.added = true;
            db::Recordset rs = cn.openRecordset(
                QStringLiteral("SELECT prog_label, descrizione FROM pdccee WHERE anno = ? AND abbreviato = ? AND "
                               "sezione = ? AND titolo = ? AND sotto_titolo = ? AND progressivo = ? AND "
                               "sub_progressivo = ?"),
                {annoCee, fAbb.trimmed(), s.key.sezione, s.key.titolo, s.key.sotto_titolo, s.key.progressivo,
                 s.key.sub_progressivo});
            // An item absent from the chart still gets its line, with empty label and description.
            if (!rs.eof()) {
                line.prog_label = FldText(rs.field(0));
                line.descrizione = FldText(rs.field(1));
            }
            // The insertion may move the rows in memory, so the iterator is taken again from its
            // result.
            it = rows.insert(it, line);
        }
        for (size_t i = 0; i < 4; ++i) {
            // Skipping zeros keeps a null column marked as null when nothing is added to it.
            if (s.importo[i].isZero()) continue;
            it->importo[i] += s.importo[i];
            it->nullo[i] = false;
        }
    }
}

void ToWholeUnits(QVector<BalanceRow>& rows, BilaSource source, db::Connection& cn, int annc, int annoCee,
                  const QString& fAbb) {
    // On rows already rounded both sums would be equal and no shift would come out, so this must
    // precede the rounding.
    const QVector<RoundingShift> shifts = RoundingShifts(rows, source, RoundingLinesOf(annc, fAbb));
    ApplyRoundingShifts(rows, shifts, cn, annoCee, fAbb);
}

QVector<BalanceRow> ReadBalanceRows(db::Connection& cn, BilaSource source, int annc, const QString& nPdc) {
    const bool archive = source == BilaSource::Tempcee2;
    const QString sql =
        archive ? QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, '' AS prog_label, "
                                 "descrizione, imp1_att, imp2_att, imp3_att, imp1_pre, imp2_pre FROM tempcee2 "
                                 "WHERE anno = ? AND numero = ? ")
                : QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, prog_label, "
                                 "descrizione, importo1, importo2, importo3, importo4 FROM bilcee WHERE anno = ? ");
    // The second value belongs to the "numero" placeholder, which the archive's query alone has.
    QVariantList bound{annc};
    if (archive) bound << nPdc;
    db::Recordset rs = cn.openRecordset(
        sql + QStringLiteral("ORDER BY sezione, titolo, sotto_titolo, progressivo, sub_progressivo"), bound);
    QVector<BalanceRow> rows;
    rows.reserve(rs.recordCount());
    // Cells read without a Value where they hold what the columns hold (amounts, texts).
    auto money = [&rs](int c) {
        const std::optional<Currency> m = rs.moneyAt(c);
        return m ? *m : FldCurr(rs.field(c));
    };
    auto text = [&rs](int c) {
        std::optional<QString> t = rs.textAt(c);
        return t ? std::move(*t) : FldText(rs.field(c));
    };
    // The position advances for skipped rows too: with a null key in the second row, the rows kept
    // are numbered 1 and 3.
    for (int position = 1; !rs.eof(); rs.moveNext(), ++position) {
        bool nullKey = false;
        for (int i = 0; i < 5; ++i) nullKey |= rs.isNullAt(i);
        if (nullKey) continue;
        BalanceRow r;
        r.position = position;
        r.key = {qint16(rs.value(0).toInt()), text(1), qint16(rs.value(2).toInt()), qint16(rs.value(3).toInt()),
                 qint16(rs.value(4).toInt())};
        r.prog_label = text(5);
        r.descrizione = text(6);
        // Amount columns in the order of the four amounts; the archive's fourth column
        // (imp3_att) joins the second.
        const int column[] = {7, 8, 9, 10};
        for (int i = 0; i < 4; ++i) {
            // Last year's amounts sit one column further in the archive, at 10 and 11, because
            // imp3_att occupies column 9.
            const int c = archive && i >= 2 ? column[i] + 1 : column[i];
            r.nullo[size_t(i)] = rs.isNullAt(c);
            r.importo[size_t(i)] = money(c);
        }
        // A null imp2_att with an imp3_att of 25.00 becomes 25.00 and not null; with both null the
        // mark stays.
        if (archive && !rs.isNullAt(9)) {
            r.importo[1] += money(9);
            r.nullo[1] = false;
        }
        rows.append(r);
    }
    return rows;
}

QVector<BalanceRow> WholeUnitBalance(db::Connection& cn, BilaSource source, int annc, int annoCee,
                                     const QString& fAbb, const QString& nPdc) {
    QVector<BalanceRow> rows = ReadBalanceRows(cn, source, annc, nPdc);
    ToWholeUnits(rows, source, cn, annc, annoCee, fAbb);
    return rows;
}

// Adds the amounts in the source's signs, without balanceSign. A sotto_titolo of 0 selects just
// the rows carrying 0, not the whole titolo.
Currency BalanceSum(const QVector<BalanceRow>& rows, qint16 sezione, const QString& titolo, int sotto_titolo) {
    Currency sum;
    for (const BalanceRow& r : rows)
        if (r.key.sezione == sezione && r.key.titolo == titolo && (sotto_titolo < 0 || r.key.sotto_titolo == sotto_titolo))
            sum += r.importo[0] + r.importo[1];
    return sum;
}

} // namespace fer
