/*
 * Keeps the definition globals g_fDefn, g_dDefn and g_uDefn in step, decides whether this login
 * may change them, and checks a reclassified year before it is defined. SetDefn and NormalizeDefn
 * work in memory alone; the state reaches the database through WritDefnRecord. That goes through
 * StoreStatNota, so the lock rule is tested again on the text just read and not on the globals.
 */
#include "shell/spDefn.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/RunTime.h"
#include "shell/spNota.h"

namespace fer {

bool MayChangeDefn() {
    // Both sides are trimmed because g_uDefn may come padded to ten characters (SetDefn) or
    // trimmed (ParsNota).
    const QString user = g_uDefn.trimmed();
    return user.isEmpty() || user == LoginOfRecord(g_Login).trimmed();
}

namespace {
QString blank() { return QString(10, u' '); }
} // namespace

void NormalizeDefn() {
    if (g_fDefn == QLatin1String("S")) {
        if (g_uDefn.trimmed().isEmpty()) g_uDefn = LoginOfRecord(g_Login);
        if (g_dDefn.trimmed().isEmpty()) g_dDefn = italianDate(g_dOggi.date());
    } else if (g_fDefn != QLatin1String("N")) {
        // A blank flag from a short record ends here too. Blanking the user also makes
        // MayChangeDefn answer true.
        g_fDefn = QStringLiteral("N");
        g_dDefn = blank();
        g_uDefn = blank();
    }
}

bool SetDefn(bool defined) {
    const QString flag = defined ? QStringLiteral("S") : QStringLiteral("N");
    // Leaving early keeps the first date and user when a year already "S" is marked again.
    if (g_fDefn == flag) return false;
    g_fDefn = flag;
    g_dDefn = defined ? italianDate(g_dOggi.date()) : blank();
    g_uDefn = defined ? LoginOfRecord(g_Login) : blank();
    return true;
}

void SetForma(const QString& forma) {
    g_Forma = forma;
    // Unlike AbbOfForma, an unknown or blank form gives "A" here.
    g_fAbb = forma == QLatin1String("O") ? QStringLiteral("O") : QStringLiteral("A");
}

void AbbOfForma() {
    if (g_Forma == QLatin1String("O")) g_fAbb = QStringLiteral("O");
    if (g_Forma == QLatin1String("A") || g_Forma == QLatin1String("C")) g_fAbb = QStringLiteral("A");
}

bool StoredDefnLocked(const QString& stored, QString* user) {
    // mid counts from 0, so 70 is position 71. `user` is filled even when the answer is false.
    const QString by = stored.mid(70, 10).trimmed();
    if (user) *user = by;
    return stored.mid(61, 1) == QLatin1String("S") && !by.isEmpty() && by != LoginOfRecord(g_Login).trimmed();
}

std::optional<QString> QuadDefnCheck(const std::function<void(int, int)>& progress) {
    if (g_fRic != QLatin1String("W")) return std::nullopt;
    // The order by conto is required: a change of account closes the running remainders.
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT conto, saldo_finale_pre, saldoi_bck, progdare_bck, progavere_bck, sezione, titolo, "
                       "sotto_titolo, progressivo, sub_progressivo, quadro, prospetto, imp1_pre, imp2_pre, saldoi_att, "
                       "progdare_att, progavere_att, imp1_att, imp2_att, imp3_att FROM tempcee2 "
                       "WHERE anno = ? AND numero = ? ORDER BY conto"),
        {g_Annc.toInt(), g_nPdc.trimmed()});
    if (rs.eof()) return std::nullopt;
    const int count = rs.recordCount();
    if (progress) progress(0, count);

    auto cur = [&](int i) { return FldCurr(rs.field(i)); };
    auto num = [&](int i) { return rs.field(i).isNull() ? qint16(0) : qint16(rs.value(i).toInt()); };
    enum { Pre, Opening, Debit, Credit, Final };
    Currency rem[5];
    QString account;
    bool started = false;
    auto closed = [&]() -> std::optional<QString> {
        for (const Currency& c : rem)
            if (!c.isZero())
                return QStringLiteral("Attenzione! Manca la quadratura.\r\nConto: ") + account + QLatin1Char('.');
        return std::nullopt;
    };

    for (int position = 1; !rs.eof(); rs.moveNext(), ++position) {
        if (progress) progress(position, count);
        if (rs.field(0).isNull()) continue;
        const QString conto = rs.value(0).toString();
        if (!started || conto != account) {
            if (started)
                if (auto failure = closed()) return failure;
            started = true;
            account = conto;
            // Totals come from the account's first row; later rows only subtract. With opening
            // 100, debit 50 and credit 30, Final starts at 120, and shares of 70 and 50 bring it
            // to zero.
            rem[Pre] = cur(1);
            rem[Opening] = cur(2);
            rem[Debit] = cur(3);
            rem[Credit] = cur(4);
            rem[Final] = cur(2) + cur(3) - cur(4);
        }
        const QString titolo = rs.field(6).isNull() ? QString() : rs.value(6).toString();
        if (CodiceCEE(num(5), titolo, num(7), num(8), num(9)).isEmpty() || num(10) == 0 || num(11) == 0)
            return QStringLiteral("Attenzione! Riclassificazione incompleta.\r\nConto: ") + conto;
        rem[Pre] -= cur(12) + cur(13);
        rem[Opening] -= cur(14);
        rem[Debit] -= cur(15);
        rem[Credit] -= cur(16);
        rem[Final] -= cur(17) + cur(18) + cur(19);
    }
    // The last account has no following row to close it, so it is checked here.
    if (started) return closed();
    return std::nullopt;
}

DefnStored WritDefnRecord(QString* lockedBy) {
    bool locked = false;
    const QString date = StatNotaDate(g_dDefn);
    const bool stored = StoreStatNota([&](const QString& current) -> std::optional<QString> {
        QString by;
        if (StoredDefnLocked(current, &by)) {
            locked = true;
            if (lockedBy) *lockedBy = by;
            return std::nullopt;
        }
        return StatNotaRecord(current.left(40), g_fRic, g_Forma, g_fDefn, date, g_uDefn.left(10).leftJustified(10, u' '));
    });
    // StoreStatNota returns false both for a missing row and for a refused build; `locked` tells
    // the two apart.
    if (locked) return DefnStored::Locked;
    return stored ? DefnStored::Stored : DefnStored::NoRecord;
}

} // namespace fer
