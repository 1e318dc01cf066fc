/*
 * Turns the tempcee rows of one CEE item into editable detail rows and saves the edited rows
 * together with the item. LeggDett or ResetDet supplies the rows and the ReadSet of what was read,
 * TotaDett sums them for the item, and PianDett turns them into a list of statements without
 * touching the database. SalvaVoce then runs that list through WritDett and writes the item with
 * WritBCEE, provided that neither table has changed since the read. Rows are matched by their
 * tempcee id, with 0 marking a row not yet stored.
 */
#include "balance/spDett.h"

#include "chart/spCOmBil.h"

namespace fer {

namespace {

// Maps the grid columns back to the stored amounts, the reverse of LeggDett. In Conto Economico
// the second column is entro_pre, and both oltre amounts are written as zero.
ImportiConto importi(int sezi, const RigaDett& r) {
    if (sezi == SezEconomico) return {r.imp[0], Currency(), r.imp[1], Currency()};
    return {r.imp[0], r.imp[1], r.imp[2], r.imp[3]};
}

RigaDett riga(const TempCeeRow& t) {
    RigaDett r;
    r.id = t.id;
    // A stored row with a NULL conto keeps an empty code. It therefore adds nothing in TotaDett,
    // and PianDett plans its removal.
    if (!t.contoNull) {
        r.conto = t.conto;
        r.descrizione = DescCont(t.conto);
    }
    r.saldo_att = t.saldo_att;
    r.saldo_pre = t.saldo_pre;
    return r;
}

} // namespace

QVector<RigaDett> LeggDett(db::Connection& cn, const VoceDett& d, ReadSet* letto) {
    QVector<RigaDett> out;
    for (const TempCeeRow& t : LeggContVoce(cn, d.anno, d.voce, letto)) {
        // Rows skipped here are still in `letto`, so a change made to a removed row by someone
        // else also stops the save.
        if (t.f_cee == FCeeRimosso) continue;
        RigaDett r = riga(t);
        if (d.sezi == SezEconomico)
            r.imp = {t.entro_att, t.entro_pre, Currency(), Currency()};
        else
            r.imp = {t.entro_att, t.oltre_att, t.entro_pre, t.oltre_pre};
        out.append(r);
    }
    return out;
}

QVector<RigaDett> ResetDet(db::Connection& cn, const VoceDett& d, ReadSet* letto) {
    QVector<RigaDett> out;
    for (const TempCeeRow& t : LeggContVoce(cn, d.anno, d.voce, letto)) {
        // Removed rows do appear here. They stay flagged as removed in tempcee until a Ripristina
        // runs, so a plan made from these rows needs `restore` set; otherwise their amounts are
        // updated but LeggDett goes on hiding them.
        if (t.f_cee == FCeeUtente) continue;
        RigaDett r = riga(t);
        if (d.sezi == SezEconomico)
            r.imp = {t.saldo_att, t.saldo_pre, Currency(), Currency()};
        else
            r.imp = {t.saldo_att, Currency(), t.saldo_pre, Currency()};
        out.append(r);
    }
    return out;
}

SommeDett TotaDett(int sezi, const QVector<RigaDett>& rows) {
    SommeDett s;
    for (const RigaDett& r : rows) {
        // Only an empty code is left out: a "*" row counts in the totals, although PianDett does
        // not insert it when it is new.
        if (r.vuota()) continue;
        s.tot.eAtt += r.imp[0];
        if (sezi == SezEconomico) {
            s.tot.ePre += r.imp[1];
            s.somme.att += r.imp[0];
            s.somme.pre += r.imp[1];
        } else {
            s.tot.oAtt += r.imp[1];
            s.tot.ePre += r.imp[2];
            s.tot.oPre += r.imp[3];
            s.somme.att += r.imp[0] + r.imp[1];
            s.somme.pre += r.imp[2] + r.imp[3];
        }
    }
    return s;
}

bool RigaMarcata(int sezi, const RigaDett& r, int col) {
    if (sezi == SezEconomico) {
        // A row added by the user has a computed balance of zero, so it is marked as soon as its
        // amount exceeds one unit.
        if (col == 4) return !EntroUnita(r.imp[0], r.saldo_att);
        if (col == 5) return !EntroUnita(r.imp[1], r.saldo_pre);
        return false;
    }
    if (col == 4 || col == 5) return !EntroUnita(r.imp[0] + r.imp[1], r.saldo_att);
    if (col == 6 || col == 7) return !EntroUnita(r.imp[2] + r.imp[3], r.saldo_pre);
    return false;
}

QVector<IstrDett> PianDett(const VoceDett& d, bool restore, const QList<qint64>& deleted,
                           const QVector<RigaDett>& rows) {
    QVector<IstrDett> plan;
    // The restore has to come first. It brings back every removed row of the item, so it would
    // undo the removals planned below if it ran after them.
    if (restore) plan.append({IstrDett::Ripristina, 0, {}, {}, {}});
    for (qint64 id : deleted)
        if (id > 0) plan.append({IstrDett::Rimuovi, id, {}, {}, {}});
    for (const RigaDett& r : rows) {
        const QString code = r.conto.trimmed();
        if (r.id > 0) {
            if (code.isEmpty())
                plan.append({IstrDett::Rimuovi, r.id, {}, {}, {}});
            else
                plan.append({IstrDett::Aggiorna, r.id, {}, {}, importi(d.sezi, r)});
        } else if (!code.isEmpty() && code != QLatin1String("*")) {
            plan.append({IstrDett::Inserisci, 0, code, r.descrizione, importi(d.sezi, r)});
        }
    }
    return plan;
}

Currency RounCell(Currency amount, bool lire) {
    if (lire) return RounImpo(amount);
    // There are 100 ticks to a cent. 12.345 is 123450 ticks: 1234 cents with remainder 50, rounded
    // up to 12.35. Division truncates toward zero, so a negative amount has a negative remainder
    // and -12.345 becomes -12.35.
    const std::int64_t t = amount.ticks(), r = t % 100;
    std::int64_t cents = t / 100;
    if (r >= 50)
        ++cents;
    else if (r <= -50)
        --cents;
    return Currency::fromTicks(cents * 100);
}

void WritDett(db::Connection& cn, const VoceDett& d, const QVector<IstrDett>& plan) {
    for (const IstrDett& i : plan) {
        switch (i.tipo) {
        case IstrDett::Ripristina:
            // This resets the flags only; the amounts of the restored rows come from the Aggiorna
            // steps that follow.
            RiprVoce(cn, d.anno, d.voce);
            break;
        case IstrDett::Rimuovi:
            RimuContId(cn, i.id);
            break;
        case IstrDett::Aggiorna:
            // Leaves the loop with earlier steps already executed, so undoing them depends on the
            // caller's transaction. A removal whose row is gone passes without an error.
            if (!AggiContId(cn, i.id, i.imp)) throw StoredChanged{};
            break;
        case IstrDett::Inserisci:
            InseContVoce(cn, d.anno, d.numero, d.voce, i.conto, i.descrizione, i.imp);
            break;
        }
    }
}

SaveLock BloccoDett(int anno) {
    const QString salva =
        QStringLiteral("Il Bilancio CEE dell'esercizio %1 è in registrazione su un'altra postazione").arg(anno);
    return {QStringLiteral("tempcee"), anno, salva + QStringLiteral(": riprovare tra qualche istante."),
            salva + u'.'};
}

namespace {
// The item's row of bilcee as the balance editor read it.
ReadSet voceLetta(const VoceDett& d, const VoceBCEE& v) {
    // Nothing is read here: the query is paired with the digest kept from loading, ready for
    // comparison with the present row.
    ReadSet voce(QStringLiteral("SELECT * FROM bilcee WHERE anno = ? AND codice = ?"), {d.anno, v.codice});
    voce.addDigest(v.letto);
    return voce;
}
} // namespace

bool VoceImmutata(db::Connection& cn, const VoceDett& d, const ReadSet& dett, const VoceBCEE& voce) {
    // An undefined `dett` means there is no detail to compare, and the item's row alone decides.
    return (!dett.isDefined() || dett.unchanged(cn, false)) && voceLetta(d, voce).unchanged(cn, false);
}

SaveOutcome SalvaVoce(db::Connection& cn, const VoceDett& d, const QVector<IstrDett>& plan, ReadSet& dett,
                      VoceBCEE& nuova, const QString& utente) {
    ReadSet voce = voceLetta(d, nuova);
    const SaveOutcome esito = SaveIfUnchanged(cn, BloccoDett(d.anno), {&dett, &voce}, [&] {
        WritDett(cn, d, plan);
        // The plan has already run by now; throwing makes the whole save fail when the item's row
        // is gone, instead of keeping the detail without its item.
        if (!WritBCEE(cn, d.anno, d.sezi, nuova, utente)) throw StoredChanged{};
    });
    // Without the new digest, the next save of this item would take its own earlier write for
    // someone else's change.
    if (esito == SaveOutcome::Written && voce.rowCount() == 1) nuova.letto = voce.digests().first();
    return esito;
}

} // namespace fer
