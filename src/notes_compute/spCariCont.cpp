// Rows from the accounts behind the items of one area (tempcee), grouped by mastro: one
// row per mastro ("Vuoi solo TOTALI per mastro?" Yes) or a heading per mastro followed by
// one row per account (No), from the area's accounts with their chart descriptions. A
// table with more rows than it holds gathers the rest on its last row, "Altri conti (N)".
#include "notes_compute/NotaIntern.h"

#include <QHash>
#include <QSet>

namespace fer::nota {

void CariCont() {
    NotaCalc& s = S();
    if (s.RispMast == 0) s.RispMast = rispostaMastro();
    const bool perMastro = s.RispMast == AnsYes;
    const int q = s.QuadCorr, p = s.ProsCorr;
    auto& T = s.TabeNota;

    // The rows as they come, past row 150 too: a table that has more keeps rows 1 to 149
    // and gathers the rest on row 150, so that it still squares with the balance.
    struct Riga {
        QString des;
        Currency imp4, imp5;
        QStringList conti; // the accounts the row holds, as the user is told them
        QString voce;      // the account's or the mastro's key (chiaveConto, chiaveMastro)
    };
    QVector<Riga> righe;
    QString ultiMast;              // mastro of the last account placed (numero and code)
    int rigaMast = -1;             // its heading row (per-mastro mode: the row of its amounts)
    QHash<QString, int> rigaConto; // per-account mode: the row of each account
    QSet<QString> contati;         // the accounts already named on a row
    auto apri = [&](const QString& des, const QString& voce) {
        righe.push_back({des, {}, {}, {}, voce});
        return int(righe.size() - 1);
    };

    for (const ContoArea& a : contiArea(s.SeziCEE, s.TitoCEE)) {
        if (a.rimosso) continue;
        if (s.SotTCEE != 0 && s.SotTCEE != a.sotto) continue;
        const Currency &ea = a.ea, &oa = a.oa, &ep = a.ep, &op = a.op;
        const int prog = a.prog;
        Currency add4, add5;
        switch (q) {
        case 6:
        case 12:
            if (ea.isZero() && oa.isZero()) continue;
            add4 = ea;
            add5 = oa;
            break;
        case 8:
            add4 = ep + op;
            add5 = ea + oa;
            break;
        case 9:
            if ((ea + oa).isZero()) continue;
            add4 = ea + oa;
            break;
        case 15: {
            if (fuoriCEco(p, prog)) continue;
            const int sgn = segnoCEco(p);
            add4 = (ep + op) * sgn;
            add5 = (ea + oa) * sgn;
            break;
        }
        default:
            continue;
        }

        const DesConto& d = a.des;
        if (ultiMast != d.mastro) {
            ultiMast = d.mastro;
            rigaMast = -1;
            // Per account, a mastro without its own record in the chart has no heading: its
            // accounts follow the rows before.
            const QString des = perMastro ? d.desMastro : d.intestazione;
            if (!des.isEmpty()) rigaMast = apri(des, perMastro ? chiaveMastro(d.mastro) : QString());
        }
        int riga = perMastro ? rigaMast : rigaConto.value(d.conto, -1);
        if (riga < 0) {
            riga = apri(d.desConto, chiaveConto(d));
            rigaConto.insert(d.conto, riga);
        }
        Riga& r = righe[riga];
        if (!contati.contains(d.conto)) {
            contati.insert(d.conto);
            r.conti << d.nome;
        }
        r.imp4 += add4;
        r.imp5 += add5;
    }
    QStringList altri; // the accounts gathered on row 150
    if (righe.size() > kRigheNota) {
        Riga resto;
        for (int i = kRigheNota - 1; i < righe.size(); ++i) {
            resto.imp4 += righe[i].imp4;
            resto.imp5 += righe[i].imp5;
            resto.conti += righe[i].conti;
        }
        resto.des = QStringLiteral("Altri conti (%1)").arg(resto.conti.size());
        altri = resto.conti;
        righe.resize(kRigheNota - 1);
        righe.push_back(resto);
    }
    // Each row in whole units, as the balance's lines: the table's totals are the sums of
    // the rounded rows, and what they miss of the balance is the table's rounding.
    for (int i = 0; i < righe.size(); ++i) {
        RigaNota& t = T[i + 1];
        t.des_riga = righe[i].des;
        t.voce = righe[i].voce;
        t.imp[3] = WholeUnit(righe[i].imp4);
        t.imp[4] = WholeUnit(righe[i].imp5);
    }
    s.ContRiga = qint16(righe.size());
    if (!altri.isEmpty()) avvisoEsclusi(altri, QStringLiteral("Conti"), righe.last().des);
}

} // namespace fer::nota
