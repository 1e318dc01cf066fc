/*
 * Loads, checks and saves the rows of `tempcee2`, which split the balances of accounts over CEE
 * items, tables and notes rows. Account rows are read in account order and given their
 * descriptions; their remainders, the part of a balance that the rows of its account do not cover,
 * decide whether a window may save. Rows of derived tables live in the same archive table under
 * the chart number P and are compared with the totals of their principal table. For a save,
 * `StoredValues` turns records into values in the order of `StoredColumns`, and `WritRicl`
 * replaces the loaded rows with them. Year and chart come from globals read at both load and save,
 * so they must not change in between.
 */
#include "reclass/spRicl.h"

#include "chart/spCOmBil.h"
#include "chart/spDeNi.h"
#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"

#include <QHash>

namespace fer {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A null field reads as 0, the same value the checks take for a missing quadro or prospetto.
qint16 intField(const db::Recordset& rs, const char* name) {
    const db::Field f = rs.field(QString::fromLatin1(name));
    return f.isNull() ? qint16(0) : qint16(f.value().toInt());
}
Currency curField(const db::Recordset& rs, const char* name) { return FldCurr(rs.field(QString::fromLatin1(name))); }
QString textField(const db::Recordset& rs, const char* name) { return FldText(rs.field(QString::fromLatin1(name))); }
qint64 rowKey(const db::Recordset& rs) { return rs.field(QStringLiteral("rowid")).value().toLongLong(); }

// The lookups of one load, each asked once per key.
class Lookups {
public:
    // The separator keeps the two parts of the key apart: without it, "1" with "23" and "12" with
    // "3" would share one entry and one description.
    QString account(const QString& numero, const QString& conto) {
        const QString key = numero + QChar(0x1f) + conto;
        auto it = m_accounts.constFind(key);
        if (it != m_accounts.constEnd()) return *it;
        QString d;
        LeggDesc(numero, conto, d);
        m_accounts.insert(key, d);
        return d;
    }
    // The key holds the five parts of the CEE item but neither `g_AnnoCee` nor `g_fAbb`, so a
    // `Lookups` must not outlive the load it was made for.
    void item(RigaRicl& r) {
        const QString key = QStringList{QString::number(r.sezione), r.titolo, QString::number(r.sotto_titolo),
                                        QString::number(r.progressivo), QString::number(r.sub_progressivo)}
                                .join(QChar(0x1f));
        auto it = m_items.constFind(key);
        if (it == m_items.constEnd()) {
            QString code, desc;
            CodiCCEE(qint16(g_AnnoCee), g_fAbb, r.sezione, r.titolo, r.sotto_titolo, r.progressivo, r.sub_progressivo,
                     code, desc);
            // `insert` returns an iterator to the new entry, so the two lines below read the same
            // way whether the item was cached or just looked up.
            it = m_items.insert(key, {code, desc});
        }
        r.codice_cee = it->first;
        r.des_cee = it->second;
    }
    QString quadro(int q) { return cached(m_titles, q, 0, 0, [&] { return DescQuad(q); }); }
    QString prospetto(int q, int p) { return cached(m_titles, q, p, 0, [&] { return DescPros(q, p); }); }
    QString riga(int q, int p, int r) {
        return cached(m_titles, q, p, r, [&] {
            QString t;
            DescRiga(q, p, r, t);
            return t;
        });
    }

private:
    template <class F>
    static QString cached(QHash<qint64, QString>& h, int q, int p, int r, F&& read) {
        // Packs the three numbers into one key, twenty bits each for p and r: 2, 3, 5 gives
        // 2199023255552 + 3145728 + 5. The masks stop the sign bits of a negative p or r from
        // spreading into the parts above.
        const qint64 key = (qint64(q) << 40) ^ (qint64(p & 0xFFFFF) << 20) ^ qint64(r & 0xFFFFF);
        auto it = h.constFind(key);
        if (it != h.constEnd()) return *it;
        return *h.insert(key, read());
    }
    QHash<QString, QString> m_accounts;
    QHash<QString, std::pair<QString, QString>> m_items;
    QHash<qint64, QString> m_titles;
};

// The closing balance is not stored but worked out from the trial balance: opening 100, debits 50
// and credits 30 give 120. The account's description must be set before the last line, which uses
// it for a row without a notes row (`riga` below 1).
void describe(RigaRicl& r, Lookups& look) {
    r.saldo_finale = r.saldoi_bck + r.progdare_bck - r.progavere_bck;
    r.des_conto = look.account(g_nPdc, r.conto);
    look.item(r);
    r.des_quadro = look.quadro(r.quadro);
    r.des_prospetto = look.prospetto(r.quadro, r.prospetto);
    r.des_riga = r.riga < 1 ? r.des_conto : look.riga(r.quadro, r.prospetto, r.riga);
}

// Each share is tested by itself rather than their sum, so 100 and -100 still count as a split.
bool hasCurrentSplit(const RigaRicl& r) {
    return !r.imp1_att.isZero() || !r.imp2_att.isZero() || !r.imp3_att.isZero();
}
bool hasPreviousSplit(const RigaRicl& r) { return !r.imp1_pre.isZero() || !r.imp2_pre.isZero(); }

// The account rows of the year and the chart, with an extra condition.
QString accountQuery(const QString& extra) {
    // The placeholders of `extra` come after the year and the chart, so its values must be bound
    // after those two. It is added without parentheses: a condition with OR has to bring its own.
    QString where = QStringLiteral("anno = ? AND numero = ?");
    if (!extra.isEmpty()) where += QStringLiteral(" AND ") + extra;
    // The order by `conto` puts the rows of one account next to each other, which `AccountStart`,
    // `AccountEnd` and `QuadIssues` depend on. The rowid keeps the order within an account steady
    // from one load to the next.
    return QStringLiteral("SELECT * FROM tempcee2 WHERE ") + where + QStringLiteral(" ORDER BY conto, rowid");
}

// Thrown from inside the save when the user stops it, and caught again in `WritRicl`.
struct Cancelled {};

} // namespace

// ---- records -------------------------------------------------------------------------

Currency& shareOf(RigaRicl& r, Share s) {
    switch (s) {
    case Share::Imp1Att: return r.imp1_att;
    case Share::Imp2Att: return r.imp2_att;
    case Share::Imp3Att: return r.imp3_att;
    case Share::SaldoiAtt: return r.saldoi_att;
    case Share::ProgdareAtt: return r.progdare_att;
    case Share::ProgavereAtt: return r.progavere_att;
    case Share::Imp1Pre: return r.imp1_pre;
    // Leaves the switch for the return at the end, so that every path of the function yields a
    // reference.
    case Share::Imp2Pre: break;
    }
    return r.imp2_pre;
}

// The cast selects the overload above, which keeps the mapping in one place. The row is only read,
// and the share is returned as a copy.
Currency shareOf(const RigaRicl& r, Share s) { return shareOf(const_cast<RigaRicl&>(r), s); }

bool allSharesZero(const RigaRicl& r) {
    for (Share s : {Share::Imp1Att, Share::Imp2Att, Share::Imp3Att, Share::SaldoiAtt, Share::ProgdareAtt,
                    Share::ProgavereAtt, Share::Imp1Pre, Share::Imp2Pre})
        if (!shareOf(r, s).isZero()) return false;
    return true;
}

// ---- loads ---------------------------------------------------------------------------

QVector<RigaRicl> LeggRiclRows(const QString& extraCondition, const QVariantList& extraValues,
                               const Progress& progress, RiclSet* set) {
    QVariantList bound{g_Annc.toInt(), g_nPdc};
    bound += extraValues;
    ReadSet read(accountQuery(extraCondition), bound);
    db::Recordset rs = read.open(connByFlag(QStringLiteral("D")));
    // The set read goes back to the caller because a later save hands it to `SaveIfUnchanged`,
    // which needs to know what the rows were based on.
    if (set) *set = read;
    const int count = rs.recordCount();
    if (progress) progress(0, count);
    QVector<RigaRicl> rows;
    rows.reserve(count);
    Lookups look;
    for (int position = 1; !rs.eof(); rs.moveNext(), ++position) {
        if (progress) progress(position, count);
        // A row without an account is left out but still counts as a progress step, so the result
        // can hold fewer rows than `count`.
        if (rs.field(QStringLiteral("conto")).isNull()) continue;
        RigaRicl r;
        r.rowid = rowKey(rs);
        r.conto = textField(rs, "conto");
        r.saldoi_att = curField(rs, "saldoi_att");
        r.progdare_att = curField(rs, "progdare_att");
        r.progavere_att = curField(rs, "progavere_att");
        r.imp1_att = curField(rs, "imp1_att");
        r.imp2_att = curField(rs, "imp2_att");
        r.imp3_att = curField(rs, "imp3_att");
        r.saldoi_bck = curField(rs, "saldoi_bck");
        r.progdare_bck = curField(rs, "progdare_bck");
        r.progavere_bck = curField(rs, "progavere_bck");
        r.imp1_pre = curField(rs, "imp1_pre");
        r.imp2_pre = curField(rs, "imp2_pre");
        r.saldo_finale_pre = curField(rs, "saldo_finale_pre");
        r.sezione = intField(rs, "sezione");
        r.titolo = textField(rs, "titolo");
        r.sotto_titolo = intField(rs, "sotto_titolo");
        r.progressivo = intField(rs, "progressivo");
        r.sub_progressivo = intField(rs, "sub_progressivo");
        r.quadro = intField(rs, "quadro");
        r.prospetto = intField(rs, "prospetto");
        r.riga = intField(rs, "riga");
        r.descrizione = textField(rs, "descrizione");
        r.segno = textField(rs, "segno");
        // Comes after the fields are filled: it needs the trial balance for the closing balance
        // and the codes for the lookups.
        describe(r, look);
        rows.push_back(std::move(r));
    }
    return rows;
}

// Also recomputes `saldo_finale`. The lookups start empty on each call, so nothing is remembered
// from one row to the next.
void FillDescriptions(RigaRicl& r) {
    Lookups look;
    describe(r, look);
}

// Gives an account that has no split yet its whole balance as the first share of its first row: a
// closing balance of 120 makes `imp1_att` 120 and leaves no current remainder. Returns the indexes
// of the rows changed; an account with a zero balance is not touched.
QList<int> ApplyDefaultSplits(QVector<RigaRicl>& rows) {
    QList<int> changed;
    for (int first = 0; first < rows.size(); first = AccountEnd(rows, first)) {
        const int end = AccountEnd(rows, first);
        // Looked for over all rows of the account, since a split on its second row alone must also
        // prevent the default, which would otherwise count the balance twice. The current and the
        // previous year are decided apart, so an account may get one default and not the other.
        bool current = false, previous = false;
        for (int i = first; i < end; ++i) {
            current = current || hasCurrentSplit(rows[i]);
            previous = previous || hasPreviousSplit(rows[i]);
        }
        RigaRicl& f = rows[first];
        bool applied = false;
        if (!current && !f.saldo_finale.isZero()) {
            f.imp1_att = f.saldo_finale;
            applied = true;
        }
        if (!previous && !f.saldo_finale_pre.isZero()) {
            f.imp1_pre = f.saldo_finale_pre;
            applied = true;
        }
        if (applied) changed << first;
    }
    return changed;
}

// ---- quadrature ----------------------------------------------------------------------

bool Remainders::zero() const {
    return previous.isZero() && opening.isZero() && debits.isZero() && credits.isZero() && current.isZero();
}

// With the accounts A, A, B, index 1 gives 0, while `AccountEnd` from 0 gives 2. Only neighbours
// are compared, so rows of one account that are not adjacent count as separate accounts.
int AccountStart(const QVector<RigaRicl>& rows, int i) {
    while (i > 0 && rows[i - 1].conto == rows[i].conto)
        --i;
    return i;
}

// Returns the index just past the account, hence at least `first + 1`, which is what lets loops
// stepping by it move on. `first` must be a valid index.
int AccountEnd(const QVector<RigaRicl>& rows, int first) {
    int end = first + 1;
    while (end < rows.size() && rows[end].conto == rows[first].conto)
        ++end;
    return end;
}

namespace {

// The balances are taken from a single row and never summed over the account. The values are set
// by position and must follow the order of the members of `Remainders`.
Remainders startOf(const RigaRicl& f) {
    return {f.saldo_finale_pre, f.saldoi_bck, f.progdare_bck, f.progavere_bck, f.saldo_finale};
}

void subtract(Remainders& rem, const RigaRicl& r) {
    rem.previous -= r.imp1_pre + r.imp2_pre;
    rem.opening -= r.saldoi_att;
    rem.debits -= r.progdare_att;
    rem.credits -= r.progavere_att;
    rem.current -= r.imp1_att + r.imp2_att + r.imp3_att;
}

} // namespace

// `first` must be the first row of its account, or the shares of the rows before it would be
// missed. A closing balance of 120 with rows of 70 and 40 leaves a current remainder of 10.
Remainders AccountRemainders(const QVector<RigaRicl>& rows, int first) {
    Remainders rem = startOf(rows[first]);
    for (int i = first, end = AccountEnd(rows, first); i < end; ++i)
        subtract(rem, rows[i]);
    return rem;
}

// Walks the rows once, keeping the remainders of the account at hand and judging them when the
// next account begins. A missing balance is therefore reported after an incomplete row of the same
// account, although it points to the account's first row, so the indexes need not ascend.
QList<QuadIssue> QuadIssues(const QVector<RigaRicl>& rows, RiclCheck kind) {
    QList<QuadIssue> out;
    QString hint;
    if (kind == RiclCheck::Item)
        hint = kCrLf + kCrLf + QStringLiteral("Il conto di bilancio potrebbe essere") + kCrLf +
               QStringLiteral("riclassificato in un altro conto CEE.");
    else if (kind == RiclCheck::Table)
        hint = kCrLf + kCrLf + QStringLiteral("Il conto di bilancio potrebbe essere") + kCrLf +
               QStringLiteral("riclassificato in un altro prospetto.");
    // Which remainders a window judges.
    auto balances = [kind](const Remainders& r) {
        switch (kind) {
        case RiclCheck::Account: return r.zero();
        case RiclCheck::Item: return r.previous.isZero() && r.current.isZero();
        case RiclCheck::Table: break;
        }
        // The table check does not look at the previous year's remainder; the item check above
        // looks only at the previous and the current one.
        return r.opening.isZero() && r.debits.isZero() && r.credits.isZero() && r.current.isZero();
    };
    // Rows that carry nothing the check looks at.
    auto passedOver = [kind](const RigaRicl& r) {
        switch (kind) {
        // A row passed over is also spared the test for an incomplete classification. In the item
        // check it may still hold opening, debit or credit shares, but that check does not judge
        // those remainders.
        case RiclCheck::Account: return allSharesZero(r);
        case RiclCheck::Item:
            return r.imp1_att.isZero() && r.imp2_att.isZero() && r.imp3_att.isZero() && r.imp1_pre.isZero() &&
                   r.imp2_pre.isZero();
        case RiclCheck::Table: break;
        }
        return false;
    };
    auto rowText = [&](int i) {
        // The number shown counts from 1 within the rows passed in, while the index kept in the
        // issue counts from 0.
        return QStringLiteral("(Riga ") + QString::number(i + 1) + QStringLiteral(": Conto ") + rows[i].conto +
               QStringLiteral(").");
    };

    Remainders rem;
    QString account;
    int first = -1;
    bool incompleteSaid = false;
    auto judge = [&] {
        if (first >= 0 && !balances(rem))
            out << QuadIssue{first, QStringLiteral("Attenzione! Manca la quadratura.") + kCrLf + rowText(first) + hint};
    };
    for (int i = 0; i < rows.size(); ++i) {
        const RigaRicl& r = rows[i];
        // The test on `first` is needed for the very first row: `account` starts empty and would
        // match a row whose account is empty. `judge` must run before the assignments below, as it
        // still reads the values of the account being left.
        if (first < 0 || r.conto != account) {
            judge();
            account = r.conto;
            first = i;
            rem = startOf(r);
        }
        if (passedOver(r)) continue;
        // Reported once for the whole check, at the first such row, while a missing balance is
        // reported for each account concerned.
        if (kind != RiclCheck::Table && !incompleteSaid &&
            (r.codice_cee.trimmed().isEmpty() || r.quadro == 0 || r.prospetto == 0)) {
            out << QuadIssue{i, QStringLiteral("Attenzione! Riclassificazione Incompleta.") + kCrLf + rowText(i)};
            incompleteSaid = true;
        }
        subtract(rem, r);
    }
    // The last account has no following row to trigger its judgement. With no rows at all `first`
    // is still -1 and nothing is added.
    judge();
    return out;
}

// Slots 0 to 5 hold opening, debits, credits and the three shares, in the order in which
// `LeggProFRows` fills `principal`.
DerivedTotals DerivedPanel(const Currency (&principal)[6], const QVector<RigaProF>& rows) {
    DerivedTotals t;
    for (int i = 0; i < 6; ++i)
        t.T[i] = principal[i];
    for (const RigaProF& r : rows) {
        t.D[0] += r.saldoi_att;
        t.D[1] += r.progdare_att;
        t.D[2] += r.progavere_att;
        t.D[3] += r.imp1_att;
        t.D[4] += r.imp2_att;
        t.D[5] += r.imp3_att;
    }
    for (Currency* q : {t.T, t.D}) {
        // Slot 6 is the closing balance and slot 7 the movement of the period: 100, 50 and 30 give
        // 120 and 20. Both are derived before the differences, which cover all eight slots.
        q[6] = q[0] + q[1] - q[2];
        q[7] = q[6] - q[0];
    }
    for (int i = 0; i < 8; ++i) {
        t.X[i] = t.T[i] - t.D[i];
        // The difference as the panel shows it, in whole units.
        const std::int64_t shown = t.X[i].toUnits(Rounding::HalfAwayFromZero);
        // One whole unit of difference is tolerated after rounding: 1.49 is shown as 1 and passes,
        // 1.50 is shown as 2 and does not. A single slot beyond that is enough to clear the flag.
        if (shown > 1 || shown < -1) t.balanced = false;
    }
    return t;
}

// ---- derived tables --------------------------------------------------------------------

QString DerivedRefusal(qint16 q, qint16 pp, qint16 pf) {
    // Returns an empty text when table `pf` may serve as derived table of `pp`, else the reason to
    // show. It is refused when account rows of the chart already use it, or when it is linked to
    // another principal table; a link to `pp` itself is no obstacle.
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    const QString table = QString::number(q) + QStringLiteral(" - ") + QString::number(pf);
    db::Recordset used = cn.openRecordset(
        QStringLiteral("SELECT rowid FROM tempcee2 WHERE anno = ? AND numero = ? AND quadro = ? AND prospetto = ?"),
        {g_Annc.toInt(), g_nPdc, q, pf});
    if (!used.eof())
        return QStringLiteral("Il Prospetto ") + table + QStringLiteral(" è utilizzato come principale.");
    db::Recordset linked = cn.openRecordset(
        QStringLiteral("SELECT progressivo FROM tempcee2 WHERE anno = ? AND numero = 'P' AND quadro = ? "
                       "AND prospetto = ? AND progressivo <> ? ORDER BY rowid"),
        {g_Annc.toInt(), q, pf, pp});
    // In rows of derived tables `progressivo` holds the principal table, so this names the one
    // already linked, the oldest by rowid if there are several.
    if (!linked.eof())
        return QStringLiteral("Il Prospetto ") + table + QStringLiteral(" è collegato") + kCrLf +
               QStringLiteral("al prospetto ") + QString::number(q) + QStringLiteral(" - ") +
               QString::number(intField(linked, "progressivo"));
    return QString();
}

QVector<RigaProF> LeggProFRows(qint16 q, qint16 pp, qint16 pf, Currency (&principal)[6], const PhaseProgress& phases,
                               RiclSet* set) {
    QString caption;
    // Reads `caption` by reference at each call, so assigning a new text before a phase is enough
    // to change what is shown.
    auto progress = [&](int position, int count) {
        if (phases) phases(caption, position, count);
    };
    QVector<RigaProF> rows;
    Lookups look;
    // The titled rows of the table decide which rows exist and in what order; stored figures are
    // only added to them further down. A row with nothing stored therefore still appears, with
    // zero amounts and no keys.
    db::Recordset titles = connByFlag(QStringLiteral("C")).openRecordset(
        QStringLiteral("SELECT riga FROM desni WHERE quadro = ? AND prospetto = ? AND riga > 0 ORDER BY riga"), {q, pf});
    caption = QStringLiteral("Caricamento Descrizioni Prospetto in corso ...");
    int count = titles.recordCount();
    progress(0, count);
    for (int position = 1; !titles.eof(); titles.moveNext(), ++position) {
        progress(position, count);
        if (titles.field(0).isNull()) continue;
        RigaProF r;
        r.quadro = q;
        r.progressivo = pp;
        r.prospetto = pf;
        r.riga = intField(titles, "riga");
        r.des_quadro = look.quadro(q);
        r.des_prospetto = look.prospetto(q, pf);
        r.des_riga = look.riga(q, pf, r.riga);
        rows.push_back(r);
    }

    // The array belongs to the caller and is added to below, so amounts from an earlier load would
    // otherwise be counted again.
    for (Currency& c : principal)
        c = Currency();
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    db::Recordset pr = cn.openRecordset(
        QStringLiteral("SELECT saldoi_att, progdare_att, progavere_att, imp1_att, imp2_att, imp3_att FROM tempcee2 "
                       "WHERE anno = ? AND numero = ? AND quadro = ? AND prospetto = ?"),
        {g_Annc.toInt(), g_nPdc, q, pp});
    caption = QStringLiteral("Caricamento Valori Prospetto Principale in corso ...");
    count = pr.recordCount();
    progress(0, count);
    for (int position = 1; !pr.eof(); pr.moveNext(), ++position) {
        progress(position, count);
        // Fields are taken by position, so the column order of the query above fixes the meaning
        // of the six slots.
        for (int k = 0; k < 6; ++k)
            principal[k] += FldCurr(pr.field(k));
    }

    ReadSet read(QStringLiteral("SELECT * FROM tempcee2 WHERE anno = ? AND numero = 'P' AND quadro = ? AND "
                                "progressivo = ? AND prospetto = ? ORDER BY riga, rowid"),
                 {g_Annc.toInt(), q, pp, pf});
    db::Recordset st = read.open(cn);
    if (set) *set = read;
    caption = QStringLiteral("Caricamento Valori Prospetto Derivato in corso ...");
    count = st.recordCount();
    progress(0, count);
    for (int position = 1; !st.eof(); st.moveNext(), ++position) {
        progress(position, count);
        if (st.field(QStringLiteral("riga")).isNull()) continue;
        const qint16 riga = intField(st, "riga");
        for (RigaProF& r : rows) {
            if (r.riga != riga) continue;
            r.saldoi_att += curField(st, "saldoi_att");
            r.progdare_att += curField(st, "progdare_att");
            r.progavere_att += curField(st, "progavere_att");
            r.imp1_att += curField(st, "imp1_att");
            r.imp2_att += curField(st, "imp2_att");
            r.imp3_att += curField(st, "imp3_att");
            // No keys yet means this is the first stored row for the notes row, and its
            // description and sign are the ones kept. The key must therefore be added after this
            // test. Two stored rows of 40 and 60 become one row of 100 that holds both keys.
            if (r.rowids.isEmpty()) {
                r.descrizione = textField(st, "descrizione");
                r.segno = textField(st, "segno");
            }
            r.rowids << rowKey(st);
            // Stops at the first match, so a stored row is added once even if two titles carry the
            // same number.
            break;
        }
    }
    return rows;
}

// ---- save ------------------------------------------------------------------------------

SaveLock RiclLock() {
    // The chart number is not part of the lock, so saves of account rows and of derived tables for
    // the same year share it.
    const QString saving =
        QStringLiteral("La riclassificazione dell'esercizio %1 è in registrazione su un'altra postazione").arg(g_Annc);
    return {QStringLiteral("tempcee2"), g_Annc.toInt(), saving + QStringLiteral(": riprovare tra qualche istante."),
            saving + u'.'};
}

// The insert binds by position: a column added or moved here needs the same change in `storedRow`.
// `saldo_finale` is absent because each load works it out again.
QStringList StoredColumns() {
    return {QStringLiteral("anno"),          QStringLiteral("numero"),        QStringLiteral("conto"),
            QStringLiteral("saldoi_att"),    QStringLiteral("progdare_att"),  QStringLiteral("progavere_att"),
            QStringLiteral("imp1_att"),      QStringLiteral("imp2_att"),      QStringLiteral("imp3_att"),
            QStringLiteral("saldoi_bck"),    QStringLiteral("progdare_bck"),  QStringLiteral("progavere_bck"),
            QStringLiteral("imp1_pre"),      QStringLiteral("imp2_pre"),      QStringLiteral("saldo_finale_pre"),
            QStringLiteral("sezione"),       QStringLiteral("titolo"),        QStringLiteral("sotto_titolo"),
            QStringLiteral("progressivo"),   QStringLiteral("sub_progressivo"), QStringLiteral("quadro"),
            QStringLiteral("prospetto"),     QStringLiteral("des_prospetto"), QStringLiteral("riga"),
            QStringLiteral("des_riga"),      QStringLiteral("utente"),        QStringLiteral("descrizione"),
            QStringLiteral("segno")};
}

// Apostrophes become backquotes one for one before the cut, so the length is not affected:
// "L'attivo" at length 4 gives "L`at".
QString StoredText(const QString& text, int length) {
    QString t = text;
    t.replace(u'\'', u'`');
    t = leftChars(t, length);
    // An empty text is written as an empty text, never as a null.
    return t.isNull() ? QStringLiteral("") : t;
}

namespace {

QVariant money(Currency c) { return QVariant::fromValue(c); }
QVariant user() { return StoredText(g_Login, 10); }
QVariant optionalText(const QString& t, int length) {
    // An empty text becomes a typed null here, unlike in `StoredText`. Only `descrizione` and
    // `segno` are stored this way.
    return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(StoredText(t, length));
}

} // namespace

namespace {

// The values of an account row under the chart number `numero`.
QVariantList storedRow(const RigaRicl& r, const QString& numero) {
    return {g_Annc.toInt(),
            StoredText(numero, 1),
            StoredText(r.conto, 9),
            money(r.saldoi_att),
            money(r.progdare_att),
            money(r.progavere_att),
            money(r.imp1_att),
            money(r.imp2_att),
            money(r.imp3_att),
            money(r.saldoi_bck),
            money(r.progdare_bck),
            money(r.progavere_bck),
            money(r.imp1_pre),
            money(r.imp2_pre),
            money(r.saldo_finale_pre),
            r.sezione,
            StoredText(r.titolo, 1),
            r.sotto_titolo,
            r.progressivo,
            r.sub_progressivo,
            r.quadro,
            r.prospetto,
            StoredText(r.des_prospetto, 40),
            r.riga,
            StoredText(r.des_riga, 40),
            user(),
            optionalText(r.descrizione, 50),
            optionalText(r.segno, 1)};
}

} // namespace

QVariantList StoredValues(const RigaRicl& r) { return storedRow(r, g_nPdc); }

// The chart number P is how `LeggProFRows` and `DerivedRefusal` find these rows again. Fields not
// copied below keep the defaults of a new `RigaRicl`.
QVariantList StoredValues(const RigaProF& r) {
    // A derived table's row: no account, no trial balance, no CEE item; the principal
    // table in `progressivo`.
    RigaRicl a;
    a.saldoi_att = r.saldoi_att;
    a.progdare_att = r.progdare_att;
    a.progavere_att = r.progavere_att;
    a.imp1_att = r.imp1_att;
    a.imp2_att = r.imp2_att;
    a.imp3_att = r.imp3_att;
    a.progressivo = r.progressivo;
    a.quadro = r.quadro;
    a.prospetto = r.prospetto;
    a.riga = r.riga;
    a.des_prospetto = r.des_prospetto;
    a.des_riga = r.des_riga;
    a.descrizione = r.descrizione;
    a.segno = r.segno;
    return storedRow(a, QStringLiteral("P"));
}

// Replaces rows instead of updating them: the loaded keys are deleted and every row is inserted
// anew, so the rowids change. The caller must take `save.written` as the loaded keys of its next
// save, or that save would delete keys that no longer exist and leave these rows in place.
SaveOutcome WritRicl(const QString& module, RiclSave& save, const std::function<bool()>& goOn,
                     const Progress& progress, db::Connection* connection) {
    db::Connection& cn = connection ? *connection : connByFlag(QStringLiteral("D"));
    const QStringList columns = StoredColumns();
    const QString insert = QStringLiteral("INSERT INTO tempcee2 (") + columns.join(u',') +
                           QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(u',') +
                           QLatin1Char(')');
    const QString remove = QStringLiteral("DELETE FROM tempcee2 WHERE rowid = ?");
    // A failure is reported once the transaction has been rolled back (no box waits while
    // the archive's lock is held): Retry runs the whole save again, Ignore gives it up.
    Routine routine(module, QStringLiteral("WritRicl"));
    // The user interface runs between rows (progress, cancel): nothing else writes meanwhile.
    auto yielding = [&](const std::function<void()>& f) {
        // Held for just the length of the call, so the statements of the save itself run outside
        // it.
        db::Connection::Yield held(cn);
        f();
    };
    const int count = int(save.rows.size());
    SaveOutcome outcome = SaveOutcome::Failed;
    QList<qint64> written;
    bool told = false;
    const bool done = routine.step([&] {
        try {
            outcome = SaveIfUnchanged(cn, RiclLock(), {&save.set}, [&] {
                // The step can run again after Retry; keys gathered by the failed run must not
                // stay in the list.
                written.clear();
                if (progress) yielding([&] { progress(0, count); });
                for (qint64 key : save.loaded)
                    cn.execute(remove, {key});
                for (int i = 0; i < count; ++i) {
                    bool go = true;
                    // Asked before each row, so a stop requested after the last question no longer
                    // has any effect.
                    if (goOn) yielding([&] { go = goOn(); });
                    // An exception rather than a return, because a normal return would tell
                    // `SaveIfUnchanged` that the work is complete, with only part of the rows
                    // inserted.
                    if (!go) throw Cancelled{};
                    if (progress) yielding([&] { progress(i + 1, count); });
                    cn.execute(insert, save.rows[i]);
                    // Read straight after its insert, so that the keys stand in the same order as
                    // `save.rows`.
                    written << cn.lastInsertId();
                }
            });
        } catch (const Cancelled&) {
            // Caught inside the step, so a stop by the user does not reach the routine as an error
            // and opens no failure box.
            outcome = SaveOutcome::Cancelled;
        } catch (const AppError& e) {
            // What the archive holds is the routine's box to tell.
            told = db::unitOutcome(e).has_value();
            // Passed on so that the routine reports it and offers its choices; `told` only records
            // which kind of failure it was.
            throw;
        }
    });
    if (!done) return told ? SaveOutcome::Told : SaveOutcome::Failed;
    // Filled only after a complete save; on any other outcome the caller's list stays as it was.
    if (outcome == SaveOutcome::Written) save.written = written;
    return outcome;
}

} // namespace fer
