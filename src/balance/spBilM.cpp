/*
 * Loads the CEE items of a year from bilcee, keeps their section totals in step while amounts
 * change, and writes single items back. LeggBCEE fills a BilCEE and gives the items their account
 * sums from SommaSaldi. Later changes go through SostVoce, called by AggiCella for a typed cell
 * and suited to an item built by VoceDaDett. It moves Tota and RisPat by differences, so an amount
 * changed by another path would leave them out of step. A second group reads the year parameters,
 * from the database or the run-time globals, and derives the amount formats from them.
 */
#include "balance/spBilM.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "common/SaveGuard.h"
#include "types/AppError.h"

namespace fer {

namespace {

const Currency kUnit = Currency::fromUnits(1);

// Keeps a missing level apart from a stored 0, because SiglVoce treats the two differently for
// sotto_titolo.
std::optional<qint16> level(const db::Recordset& rs, const char* name) {
    const Value v = rs.value(QString::fromLatin1(name));
    if (isNullValue(v) || isEmptyValue(v)) return std::nullopt;
    return qint16(v.toInt());
}

// A NULL or empty field counts as zero, so the totals can be summed without further tests. A value
// that is already a Currency is taken as it is; anything else is converted through its text.
Currency amount(const db::Recordset& rs, const QString& name) {
    const Value v = rs.value(name);
    if (isNullValue(v) || isEmptyValue(v)) return Currency();
    if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    return CCurText(ValueText(v));
}

// The last argument cuts longer text too, so the result has exactly `length` characters.
QString fixed(const QString& text, int length) {
    return text.leftJustified(length, QLatin1Char(' '), true);
}

} // namespace

QString SiglVoce(const QString& titolo, std::optional<qint16> sotto_titolo, std::optional<qint16> progressivo,
                 std::optional<qint16> sub_progressivo) {
    QString sigla = titolo;
    // With titolo "B", sotto_titolo 2 and progressivo 4 the text grows from "B" to "B II" to "B II
    // 4". Trimming before each step keeps padding in titolo from widening the gaps. Here only a
    // missing level is skipped: a 0 is still handed to NumToRom.
    if (sotto_titolo) sigla = sigla.trimmed() + QLatin1Char(' ') + NumToRom(*sotto_titolo);
    // Unlike sotto_titolo, a 0 in these two levels prints nothing, just like a missing one.
    for (const std::optional<qint16>& n : {progressivo, sub_progressivo})
        if (n && *n > 0) sigla = sigla.trimmed() + QLatin1Char(' ') + QString::number(*n);
    return sigla;
}

bool VoceRisPat(int sezi, const VoceBCEE& v) {
    // The levels below are not tested, so several items can match; LeggBCEE adds them all into
    // RisPat.
    return sezi == SezPassivo && v.titolo == QLatin1String("A") && v.sotto_titolo == 9;
}

Coppia ApptVoce(int sezi, const VoceBCEE& v) {
    // The meaning of importo[1] depends on the section: here it is the previous year, while in
    // Attivo and Passivo it is the second half of the current year. An item with 10, 20, 30, 40
    // gives 30 and 70 there.
    if (sezi == SezEconomico) return {v.importo[0], v.importo[1]};
    return {v.importo[0] + v.importo[1], v.importo[2] + v.importo[3]};
}

BilCEE LeggBCEE(db::Connection& cn, int anno) {
    BilCEE b;
    b.nAnnc = anno;
    // All sums of the year are read once and then looked up by key, which spares a query for each
    // item.
    const QHash<VoceKey, SaldiVoce> saldi = SommaSaldi(cn, anno);
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT * FROM bilcee WHERE anno = ? "
                       "ORDER BY sezione, titolo, sotto_titolo, progressivo, prog_label, sub_progressivo"),
        {anno});
    for (; !rs.eof(); rs.moveNext()) {
        const Value codice = rs.value(QStringLiteral("codice"));
        const std::optional<qint16> sezione = level(rs, "sezione");
        const Value titolo = rs.value(QStringLiteral("titolo"));
        // A skipped row reaches neither Voci nor the totals. The section check also protects the
        // array indexes below, since s has to be 0 to 2.
        if (isNullValue(codice) || !sezione || *sezione < 1 || *sezione > 3 || isNullValue(titolo) ||
            titolo.toString().trimmed().isEmpty())
            continue;
        const int s = *sezione - 1;
        VoceBCEE v;
        v.codice = codice.toInt();
        // Taken while the cursor stands on the row. SalvaVoce later hands this digest back to find
        // out whether the row has changed since.
        v.letto = RowDigest(rs);
        v.titolo = titolo.toString();
        const std::optional<qint16> st = level(rs, "sotto_titolo"), pr = level(rs, "progressivo"),
                                    sp = level(rs, "sub_progressivo");
        v.sigla = SiglVoce(v.titolo, st, pr, sp);
        // The sigla is built above from the optional levels; from here on a missing level is 0.
        // The key therefore matches rows of tempcee that store 0 in that level.
        v.sotto_titolo = st.value_or(0);
        v.progressivo = pr.value_or(0);
        v.sub_progressivo = sp.value_or(0);
        const Value d = rs.value(QStringLiteral("descrizione"));
        if (!isNullValue(d)) v.descrizione = d.toString();
        v.importo[0] = amount(rs, QStringLiteral("importo1"));
        if (s == SezEconomico) {
            v.importo[1] = amount(rs, QStringLiteral("importo3"));
        } else {
            v.importo[1] = amount(rs, QStringLiteral("importo2"));
            v.importo[2] = amount(rs, QStringLiteral("importo3"));
            v.importo[3] = amount(rs, QStringLiteral("importo4"));
        }
        const Coppia a = ApptVoce(s, v);
        b.Tota[size_t(s)].att += a.att;
        b.Tota[size_t(s)].pre += a.pre;
        if (VoceRisPat(s, v)) {
            // Takes the first amount of each year's pair only; importo[1] and importo[3] count in
            // the section totals but not in the result.
            b.RisPat.att += v.importo[0];
            b.RisPat.pre += v.importo[2];
        }
        const auto it = saldi.constFind(v.key(s));
        // An item without accounts keeps zero sums and saldiLetti true, so ImpoConc compares its
        // amounts with zero.
        if (it != saldi.constEnd()) {
            v.saldo_att = it->saldo_att;
            v.saldo_pre = it->saldo_pre;
        }
        b.Voci[size_t(s)].append(v);
    }
    return b;
}

Currency RounImpo(Currency amount) {
    return amount.roundedToUnits(Rounding::HalfAwayFromZero);
}

bool WritBCEE(db::Connection& cn, int anno, int sezi, const VoceBCEE& v, const QString& utente) {
    // Rounds again on the way out: an item loaded with cents is stored whole, while `v` keeps the
    // amounts it had.
    auto whole = [](Currency c) { return QVariant::fromValue(RounImpo(c)); };
    // importo[1] goes to column importo3 here, mirroring LeggBCEE. importo2 and importo4 of the
    // row are left as they are.
    if (sezi == SezEconomico)
        cn.execute(QStringLiteral("UPDATE bilcee SET importo1 = ?, importo3 = ?, modifica = 'S', utente = ? "
                                  "WHERE anno = ? AND codice = ?"),
                   {whole(v.importo[0]), whole(v.importo[1]), utente.trimmed().left(10), anno, v.codice});
    else
        cn.execute(QStringLiteral("UPDATE bilcee SET importo1 = ?, importo2 = ?, importo3 = ?, importo4 = ?, "
                                  "modifica = 'S', utente = ? WHERE anno = ? AND codice = ?"),
                   {whole(v.importo[0]), whole(v.importo[1]), whole(v.importo[2]), whole(v.importo[3]),
                    utente.trimmed().left(10), anno, v.codice});
    return cn.rowsAffected() > 0;
}

bool EntroUnita(Currency a, Currency b) {
    const Currency d = a - b;
    // Both bounds are included: 100 agrees with 101 and with 99, but not with 101.01.
    return d <= kUnit && d >= -kUnit;
}

bool ImpoConc(int sezi, const VoceBCEE& v, int col) {
    if (!v.saldiLetti) return true; // nothing known to compare with
    if (sezi == SezEconomico) {
        if (col == 4) return EntroUnita(v.importo[0], v.saldo_att);
        if (col == 5) return EntroUnita(v.importo[1], v.saldo_pre);
        return true;
    }
    // Two columns share one test, so they agree or disagree together. Amounts of 60 and 40 against
    // a sum of 100.50 agree; against 102 they do not.
    if (col == 4 || col == 5) return EntroUnita(v.importo[0] + v.importo[1], v.saldo_att);
    if (col == 6 || col == 7) return EntroUnita(v.importo[2] + v.importo[3], v.saldo_pre);
    return true;
}

Coppia Quadra(const BilCEE& b) {
    return {b.Tota[SezAttivo].att - b.Tota[SezPassivo].att, b.Tota[SezAttivo].pre - b.Tota[SezPassivo].pre};
}

VoceBCEE VoceDaDett(int sezi, const VoceBCEE& v, const ImpoDett& t, bool anchePrec) {
    // Starting from a copy carries over the codice, the levels and `letto`, which SalvaVoce needs
    // to recognise the stored row.
    VoceBCEE n = v;
    n.importo[0] = t.eAtt;
    if (sezi == SezEconomico) {
        if (anchePrec) n.importo[1] = t.ePre;
    } else {
        n.importo[1] = t.oAtt;
        if (anchePrec) {
            n.importo[2] = t.ePre;
            n.importo[3] = t.oPre;
        }
    }
    // Runs over all four amounts, so previous-year amounts kept from `v` are rounded as well, even
    // when anchePrec is false.
    for (Currency& c : n.importo)
        c = RounImpo(c);
    return n;
}

void SostVoce(BilCEE& b, int sezi, int pos, const VoceBCEE& nuova) {
    VoceBCEE& v = b.Voci[size_t(sezi)][pos];
    // Both contributions are taken while the old item is still in place. If a section total is
    // 1000 and the item goes from 150 to 170, the new total is 1000 - 150 + 170 = 1020.
    const Coppia prima = ApptVoce(sezi, v), dopo = ApptVoce(sezi, nuova);
    Coppia tota = b.Tota[size_t(sezi)];
    tota.att = tota.att - prima.att + dopo.att;
    tota.pre = tota.pre - prima.pre + dopo.pre;
    Coppia ris = b.RisPat;
    // The old item's position decides, so `nuova` has to keep the section and levels of the item
    // it replaces.
    if (VoceRisPat(sezi, v)) {
        ris.att = ris.att - v.importo[0] + nuova.importo[0];
        ris.pre = ris.pre - v.importo[2] + nuova.importo[2];
    }
    // The sums above work on local copies; an overflow raised there leaves `b` untouched.
    // Assigning the totals earlier would lose that.
    b.Tota[size_t(sezi)] = tota;
    b.RisPat = ris;
    v = nuova;
}

std::optional<Currency> ImpoCella(const QString& text) {
    const QString t = text.trimmed();
    if (!t.isEmpty() && !IsNumericText(t)) return std::nullopt;
    return CCurText(t);
}

EsitoCella AggiCella(BilCEE& b, int sezi, int pos, int col, const QString& text, const QString& outformat) {
    // nVoci is the last valid index, not the count, so pos may equal it. An empty section gives -1
    // and refuses every position.
    if (col < 4 || pos < 0 || pos > b.nVoci(sezi)) return EsitoCella::Invariata;
    if (sezi == SezEconomico && col > 5) return EsitoCella::Invariata;
    const VoceBCEE& v = b.Voci[size_t(sezi)][pos];
    const Currency old = v.importo[size_t(col - 4)];
    // Comes before the text is parsed: a whole-unit format hides the cents of a stored 1234.40,
    // and merely leaving the cell would otherwise turn it into 1234. For this to work, outformat
    // must be the format the cell was shown with.
    if (text == Format(old, outformat)) return EsitoCella::Invariata;
    const std::optional<Currency> typed = ImpoCella(text);
    if (!typed) return EsitoCella::NonNumerica;
    const Currency value = RounImpo(*typed);
    // Catches the same number written in another way, for example without separators.
    if (value == old) return EsitoCella::Invariata;
    VoceBCEE n = v;
    n.importo[size_t(col - 4)] = value;
    SostVoce(b, sezi, pos, n);
    return EsitoCella::Aggiornata;
}

void ParsStat(const QString& text, ParEser& par) {
    // Positions count from 1, as in the record layout. A record that is too short yields shorter
    // or empty pieces, which the code below turns into defaults or blanks.
    auto at = [&](int from, int count) { return text.mid(from - 1, count); };
    par.fRic = at(60, 1).trimmed();
    if (par.fRic.isEmpty()) par.fRic = QStringLiteral("X");
    par.Forma = fixed(at(61, 1), 1);
    if (par.Forma == QLatin1String("A") || par.Forma == QLatin1String("C"))
        par.fAbb = QStringLiteral("A");
    else
        par.fAbb = QStringLiteral("O");
    par.fDefn = fixed(at(62, 1), 1);
    // Replaces the login that LeggvPar put there, with ten blanks if the record holds no user.
    par.uDefn = fixed(at(71, 10).trimmed(), 10);
    const QString date = at(63, 8);
    bool digits = date.size() == 8;
    for (QChar c : date)
        digits = digits && c.isDigit();
    // The record holds month, day, year: "03152024" becomes "15/03/2024". Anything but eight
    // digits gives ten blanks, the same width as a date.
    par.dDefn = digits ? date.mid(2, 2) + QLatin1Char('/') + date.left(2) + QLatin1Char('/') + date.mid(4, 4)
                       : QString(10, QLatin1Char(' '));
}

std::optional<ParEser> LeggvPar(db::Connection& cn, int anno, const QString& login) {
    db::Recordset par = cn.openRecordset(QStringLiteral("SELECT * FROM parditta WHERE anno = ?"), {anno});
    if (par.eof()) return std::nullopt;
    db::Recordset nota = cn.openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = 0 ORDER BY riga"), {anno});
    if (nota.eof()) return std::nullopt;
    ParEser p;
    const Value codval = par.value(QStringLiteral("codval"));
    // Every codval other than LIRE, a NULL included, selects the euro label.
    p.Valu = !isNullValue(codval) && codval.toString().trimmed().toUpper() == QLatin1String("LIRE")
                 ? QStringLiteral("LIRE")
                 : QStringLiteral("€");
    const Value din = par.value(QStringLiteral("data_in")), dfin = par.value(QStringLiteral("data_fin")),
                pdc = par.value(QStringLiteral("pdc"));
    if (!isNullValue(din)) p.dIniz = FldDate(par.field(QStringLiteral("data_in")));
    if (!isNullValue(dfin)) p.dFine = FldDate(par.field(QStringLiteral("data_fin")));
    if (!isNullValue(pdc)) p.nPdc = ValueText(pdc).trimmed();
    p.uDefn = fixed(login, 10);
    const Value text = nota.value(0);
    // Only the first line of the notes is used. When it is empty, the defaults of ParEser and the
    // login set above remain.
    if (!isNullValue(text) && !text.toString().isEmpty()) ParsStat(text.toString(), p);
    return p;
}

ParEser ParRunTime() {
    ParEser p;
    p.Valu = g_Valu;
    p.dIniz = g_dIniz;
    p.dFine = g_dFine;
    p.nPdc = g_nPdc;
    p.fRic = g_fRic;
    // The flags are forced to the widths that ParsStat produces, so both sources of a ParEser
    // compare alike; fRic is taken as it stands.
    p.Forma = fixed(g_Forma, 1);
    p.fAbb = fixed(g_fAbb, 1);
    p.fDefn = fixed(g_fDefn, 1);
    p.dDefn = fixed(g_dDefn, 10);
    p.uDefn = fixed(g_uDefn, 10);
    return p;
}

QString OutFormat(const ParEser& p) {
    // AggiCella compares cell text against this kind of format, so a change here must also reach
    // the code that fills the cells.
    return p.lire() ? QStringLiteral("##,###,###,##0") : QStringLiteral("###,###,##0.00");
}

QString InFormat(const ParEser& p) {
    return p.lire() ? QStringLiteral("#############0") : QStringLiteral("##########0.00");
}

QString DefnLine(const ParEser& p) {
    if (!p.definito()) return QString();
    return QStringLiteral("Nota definita il ") + p.dDefn + QStringLiteral(" dall'utente ") +
           fixed(p.uDefn, 10);
}

} // namespace fer
