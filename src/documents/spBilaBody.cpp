#include "documents/spBilaBody.h"

#include "common/Conversions.h"
#include "common/RunTime.h"

namespace fer {

bool QuadZero(const Quad& q) {
    for (const Currency& c : q)
        if (!c.isZero()) return false;
    return true;
}

void QuadAdd(Quad& to, const Quad& q) {
    for (size_t i = 0; i < 4; ++i) to[i] += q[i];
}

void QuadSub(Quad& to, const Quad& q) {
    for (size_t i = 0; i < 4; ++i) to[i] -= q[i];
}

namespace {

const QString kKeyCols = QStringLiteral(
    "%1.sezione, %1.titolo, %1.sotto_titolo, %1.progressivo, %1.sub_progressivo");

QString keyJoin(const QString& a, const QString& b) {
    QStringList parts;
    for (const char* c : {"sezione", "titolo", "sotto_titolo", "progressivo", "sub_progressivo"})
        parts << QStringLiteral("%1.%3 = %2.%3").arg(a, b, QString::fromLatin1(c));
    return parts.join(QStringLiteral(" AND "));
}

QString amounts(BilaSource s, const QString& t) {
    if (s == BilaSource::Bilcee)
        return QStringLiteral("%1.importo1, %1.importo2, %1.importo3, %1.importo4").arg(t);
    return QStringLiteral("%1.imp1_att, %1.imp2_att, %1.imp3_att, %1.imp1_pre, %1.imp2_pre").arg(t);
}

QString twoDigits(qint16 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

Currency amount(const Value& v, bool& isNull) {
    isNull = isNullValue(v) || !v.isValid();
    if (isNull || isEmptyValue(v)) return Currency();
    if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    return CCurText(ValueText(v));
}

// The rows of the statement in their order, with their amounts as stored (0 where null) and
// the description each row shows: its own, the source's when there is one, else the one of
// the row before. A row with a null key column is left out.
QVector<BalanceRow> readRows(db::Recordset& rs, BilaSource source) {
    static const char* const keyCols[] = {"sezione", "titolo", "sotto_titolo", "progressivo", "prog_label",
                                          "sub_progressivo"};
    static const char* const bilcee[] = {"importo1", "importo2", "importo3", "importo4"};
    static const char* const archive[] = {"imp1_att", "imp2_att", "imp1_pre", "imp2_pre"};
    QVector<BalanceRow> rows;
    rows.reserve(rs.recordCount());
    QString descrizione;
    for (int position = 1; !rs.eof(); rs.moveNext(), ++position) {
        bool nullKey = false;
        for (const char* c : keyCols)
            if (isNullValue(rs.value(QString::fromLatin1(c)))) nullKey = true;
        if (nullKey) continue;
        auto number = [&](const char* c) { return qint16(ValueText(rs.value(QString::fromLatin1(c))).trimmed().toInt()); };
        BalanceRow r;
        r.position = position;
        r.key = {number("sezione"), ValueText(rs.value(QStringLiteral("titolo"))), number("sotto_titolo"),
                 number("progressivo"), number("sub_progressivo")};
        r.prog_label = ValueText(rs.value(QStringLiteral("prog_label")));
        for (const char* c : {"descrizione", "c_descr"}) {
            const Value d = rs.value(QString::fromLatin1(c));
            if (!isNullValue(d)) descrizione = ValueText(d);
        }
        r.descrizione = descrizione;
        const char* const* cols = source == BilaSource::Bilcee ? bilcee : archive;
        for (size_t i = 0; i < 4; ++i) r.importo[i] = amount(rs.value(QString::fromLatin1(cols[i])), r.nullo[i]);
        if (source == BilaSource::Tempcee2) {
            bool null = false;
            const Currency c = amount(rs.value(QStringLiteral("imp3_att")), null);
            if (!null) {
                r.importo[1] += c;
                r.nullo[1] = false;
            }
        }
        rows.append(r);
    }
    return rows;
}

// The archive holds an item account by account: the rows of one item make one line, the
// sum of its accounts' shares (each share in whole units, as every reader of the archive
// takes them).
void mergeShares(QVector<BalanceRow>& rows) {
    QVector<BalanceRow> out;
    out.reserve(rows.size());
    for (const BalanceRow& r : std::as_const(rows)) {
        if (out.isEmpty() || !(out.back().key == r.key)) {
            out.append(r);
            continue;
        }
        BalanceRow& line = out.back();
        for (size_t i = 0; i < 4; ++i) {
            line.importo[i] += r.importo[i];
            line.nullo[i] = line.nullo[i] && r.nullo[i];
        }
        line.position = std::max(line.position, r.position);
    }
    rows.swap(out);
}

} // namespace

BilaQuery StamBilaQuery(bool server, BilaSource source, int annoCee, const QString& fAbb, int annc,
                        const QString& nPdc) {
    const bool archive = source == BilaSource::Tempcee2;
    const QString table = archive ? QStringLiteral("tempcee2") : QStringLiteral("bilcee");
    const QString variant = fAbb.trimmed();
    BilaQuery q;
    q.annc = annc;
    q.annoCee = annoCee;
    q.fAbb = fAbb;
    if (server && !archive) {
        // Every item of the chart, with the balance's columns null where the year has none.
        q.sql =
            QStringLiteral("SELECT %1, pdccee.prog_label, pdccee.descrizione, s.descrizione AS c_descr, %2 "
                           "FROM pdccee LEFT JOIN bilcee s ON %3 AND s.anno = ? "
                           "WHERE pdccee.anno = ? AND pdccee.abbreviato = ? ORDER BY %1")
                .arg(kKeyCols.arg(QStringLiteral("pdccee")), amounts(source, QStringLiteral("s")),
                     keyJoin(QStringLiteral("pdccee"), QStringLiteral("s")));
        q.bound << annc << annoCee << variant;
        return q;
    }
    // The source's rows, and for an item that the source has only sub-items of, the item's
    // own row of the chart without amounts, so that its line reads the chart's caption rather
    // than its first sub-item's.
    const QString sameItem =
        (archive ? QStringLiteral("b.anno = ? AND b.numero = ?") : QStringLiteral("b.anno = ?")) +
        QStringLiteral(
            " AND b.sezione = c.sezione AND b.titolo = c.titolo AND b.sotto_titolo = c.sotto_titolo "
            "AND b.progressivo = c.progressivo");
    const QString chartItems =
        QStringLiteral("SELECT %1, MAX(c.prog_label), MAX(c.descrizione), NULL, %2 "
                       "FROM pdccee c WHERE c.anno = ? AND c.abbreviato = ? AND c.progressivo <> 0 "
                       "AND c.sub_progressivo = 0 "
                       "AND EXISTS (SELECT 1 FROM %3 b WHERE %4 AND b.sub_progressivo <> 0) "
                       "AND NOT EXISTS (SELECT 1 FROM %3 b WHERE %4 AND b.sub_progressivo = 0) "
                       "GROUP BY %1 ORDER BY 1, 2, 3, 4, 5")
            .arg(kKeyCols.arg(QStringLiteral("c")),
                 archive ? QStringLiteral("NULL, NULL, NULL, NULL, NULL")
                         : QStringLiteral("NULL, NULL, NULL, NULL"),
                 table, sameItem);
    if (!archive) {
        q.sql = QStringLiteral(
                    "SELECT %1, s.prog_label, s.descrizione, s.descrizione AS c_descr, %2 FROM bilcee s "
                    "WHERE s.anno = ? UNION ALL %3")
                    .arg(kKeyCols.arg(QStringLiteral("s")), amounts(source, QStringLiteral("s")), chartItems);
        q.bound << annc << annoCee << variant << annc << annc;
        return q;
    }
    // The archive places an item account by account, each row with the account's text: its
    // rows read the label and caption of the item in the year's chart (the account's text
    // where the chart lacks the item). One statement for either kind of archives.
    q.sql =
        QStringLiteral("SELECT %1, COALESCE(c.prog_label, '') AS prog_label, c.descrizione, "
                       "COALESCE(c.descrizione, s.descrizione) AS c_descr, %2 FROM tempcee2 s "
                       "LEFT JOIN (SELECT %3, MAX(prog_label) AS prog_label, MAX(descrizione) AS descrizione "
                       "FROM pdccee WHERE anno = ? AND abbreviato = ? GROUP BY %3) c ON %4 "
                       "WHERE s.anno = ? AND s.numero = ? UNION ALL %5")
            .arg(kKeyCols.arg(QStringLiteral("s")), amounts(source, QStringLiteral("s")),
                 QStringLiteral("sezione, titolo, sotto_titolo, progressivo, sub_progressivo"),
                 keyJoin(QStringLiteral("c"), QStringLiteral("s")), chartItems);
    q.bound << annoCee << variant << annc << nPdc << annoCee << variant << annc << nPdc << annc << nPdc;
    return q;
}

void AzzeSezi(BilaTotals& t) {
    if (t.sezione != QLatin1String("0")) {
        t.TotSezi = {};
        if (t.sezione == QLatin1String("E")) t.TotImps = {};
    }
}

void AzzeTito(BilaTotals& t) {
    if (!t.titolo.trimmed().isEmpty()) t.TotTito = {};
}

void AzzeSott(BilaTotals& t) {
    t.TotSott = {};
    t.fRighVoci = false;
    t.fTotaSott = false;
}

void AzzeProg(BilaTotals& t) {
    t.nSubP = 0;
    t.VociSubP = {RigaSubP{}};
    if (t.progressivo != QLatin1String("00")) t.TotProg = {};
}

namespace {

void SommProg(BilaTotals& t) {
    if (t.sub_progressivo != QLatin1String("00")) {
        ++t.nSubP;
        t.VociSubP.append(RigaSubP{t.sub_progressivo, t.descrizione, t.importo});
    }
    if (t.progressivo == QLatin1String("00")) return;
    // The sub-items of Attivo B I and B II item 01 are shown but not summed into the item.
    const bool notSummed = t.sub_progressivo != QLatin1String("00") && t.sezione == QLatin1String("A") &&
                           t.titolo == QLatin1String("B") &&
                           (t.sotto_titolo == QLatin1String("01") || t.sotto_titolo == QLatin1String("02")) &&
                           t.progressivo == QLatin1String("01");
    if (!notSummed) QuadAdd(t.TotProg, t.importo);
}

void Accumulate(BilaTotals& t) {
    if (t.sezione == QLatin1String("E") && t.titolo == QLatin1String("E") && t.progressivo == QLatin1String("22"))
        QuadAdd(t.TotImps, t.importo);
    SommProg(t);
    if (t.sezione == QLatin1String("E") && t.progressivo > QLatin1String("21")) return;
    if (t.sotto_titolo != QLatin1String("00")) QuadAdd(t.TotSott, t.importo);
    // Every line of a title counts in its total, as in the section's: the called-up part of
    // Attivo A (item 01) too.
    if (!t.titolo.trimmed().isEmpty()) QuadAdd(t.TotTito, t.importo);
    if (t.sezione != QLatin1String("0")) QuadAdd(t.TotSezi, t.importo);
}

bool signChanges(BilaSource source, const BilaTotals& t) {
    const bool e = t.sezione == QLatin1String("E");
    if (source == BilaSource::Bilcee)
        return e && (t.titolo == QLatin1String("B") ||
                     (t.titolo == QLatin1String("E") && t.progressivo == QLatin1String("22")));
    return t.sezione == QLatin1String("P") ||
           (e && (t.titolo == QLatin1String("A") || t.titolo == QLatin1String("C") || t.titolo == QLatin1String("D"))) ||
           (e && t.titolo == QLatin1String("E") && t.progressivo < QLatin1String("22"));
}

struct Key {
    QString sez = QStringLiteral("0"), tit = QStringLiteral("0"), sott = QStringLiteral("00"),
            prog = QStringLiteral("00"), label, desc;
};

void closeProg(BilaWriter& w, BilaTotals& t, const Key& k) {
    w.StamProg(t, k.sez, k.tit, k.sott, k.prog, k.label, k.desc);
}

// The titolo's total, then the running result of the income statement by titolo.
void closeTito(BilaWriter& w, BilaTotals& t, const Key& k) {
    w.StamTito(t, k.sez, k.tit);
    if (k.tit.trimmed().isEmpty() || k.sez != QLatin1String("E")) return;
    if (k.tit == QLatin1String("A")) {
        t.RisuEcon = t.TotTito;
    } else if (k.tit == QLatin1String("B")) {
        QuadSub(t.RisuEcon, t.TotTito);
        w.StamDiff(t.RisuEcon);
    } else if (k.tit == QLatin1String("C") || k.tit == QLatin1String("D") || k.tit == QLatin1String("E")) {
        QuadAdd(t.RisuEcon, t.TotTito);
    }
}

} // namespace

BilaEnd StamBila(BilaTotals& t, BilaWriter& w, const BilaHooks& hooks) {
    const BilaSource source = g_fRic == QLatin1String("W") ? BilaSource::Tempcee2 : BilaSource::Bilcee;
    const BilaQuery q = StamBilaQuery(g_Modo == QLatin1String("1"), source, g_AnnoCee, g_fAbb, g_Annc.toInt(), g_nPdc);
    return StamBila(*g_cnDitt, q, source, t, w, hooks);
}

BilaEnd StamBila(db::Connection& cn, const BilaQuery& q, BilaSource source, BilaTotals& t, BilaWriter& w,
                 const BilaHooks& hooks) {
    db::Recordset rs = cn.openRecordset(q.sql, q.bound);
    if (rs.eof()) return BilaEnd::Empty;
    const int count = rs.recordCount();
    if (hooks.start) hooks.start(count);
    QVector<BalanceRow> rows = readRows(rs, source);
    rs.close();
    ToWholeUnits(rows, source, cn, q.annc, q.annoCee, q.fAbb);
    mergeShares(rows);
    // The running result starts afresh at every run, also when the year has no titolo A.
    t.RisuEcon = {};
    Key prev;
    bool cancelled = false;
    // The hook sees every row of the statement, also those left out (a null key) and after
    // the last row taken; a rounding line added to the rows has no place of its own.
    int seen = 0;
    auto reach = [&](int position) {
        for (; seen < position; ++seen)
            if (hooks.row && hooks.row(seen + 1)) return true;
        return false;
    };
    for (const BalanceRow& r : std::as_const(rows)) {
        if (r.position > 0 && reach(r.position)) {
            cancelled = true;
            break;
        }
        t.sezione = QString::number(r.key.sezione);
        t.titolo = r.key.titolo;
        t.sotto_titolo = twoDigits(r.key.sotto_titolo);
        t.progressivo = twoDigits(r.key.progressivo);
        t.sub_progressivo = twoDigits(r.key.sub_progressivo);
        t.prog_label = r.prog_label;
        if (!r.descrizione.isNull()) t.descrizione = r.descrizione;
        for (size_t i = 0; i < 4; ++i) t.importo[i] = r.importo[i];
        if (t.sezione == QLatin1String("1")) t.sezione = QStringLiteral("A");
        else if (t.sezione == QLatin1String("2")) t.sezione = QStringLiteral("P");
        else if (t.sezione == QLatin1String("3")) t.sezione = QStringLiteral("E");
        if (signChanges(source, t))
            for (Currency& c : t.importo) c = -c;

        const Key cur{t.sezione, t.titolo, t.sotto_titolo, t.progressivo, t.prog_label, t.descrizione};
        if (cur.sez != prev.sez) {
            closeProg(w, t, prev);
            w.StamSott(t, prev.sez, prev.tit, prev.sott);
            closeTito(w, t, prev);
            w.StamSezi(t, prev.sez);
            prev = cur;
            AzzeSezi(t);
            AzzeTito(t);
            AzzeSott(t);
            AzzeProg(t);
        } else if (cur.tit != prev.tit) {
            closeProg(w, t, prev);
            w.StamSott(t, prev.sez, prev.tit, prev.sott);
            closeTito(w, t, prev);
            prev = cur;
            AzzeTito(t);
            AzzeSott(t);
            AzzeProg(t);
        } else if (cur.sott != prev.sott) {
            closeProg(w, t, prev);
            w.StamSott(t, prev.sez, prev.tit, prev.sott);
            prev = cur;
            AzzeSott(t);
            AzzeProg(t);
        } else if (cur.prog != prev.prog) {
            closeProg(w, t, prev);
            prev = cur;
            AzzeProg(t);
        }
        Accumulate(t);
    }
    if (!cancelled && reach(count)) cancelled = true;
    if (hooks.end) hooks.end();
    if (!cancelled && hooks.cancelled) cancelled = hooks.cancelled();
    if (cancelled) return BilaEnd::Cancelled;
    closeProg(w, t, prev);
    w.StamSott(t, prev.sez, prev.tit, prev.sott);
    closeTito(w, t, prev);
    w.StamSezi(t, prev.sez);
    // Result before taxes, then the result of the year.
    w.StamEsub(t.RisuEcon);
    QuadSub(t.RisuEcon, t.TotImps);
    w.StamUtil(t.RisuEcon);
    return BilaEnd::Done;
}

} // namespace fer
