// Rows from the accounts behind the items of one area (tempcee), grouped by mastro: one
// row per mastro ("Vuoi solo TOTALI per mastro?" Yes) or a heading per mastro followed by
// one row per account (No). One query per computation reads an area's accounts with their
// chart descriptions.
#include "notes_compute/NotaIntern.h"

#include <QHash>

namespace fer::nota {

void CariCont() {
    NotaCalc& s = S();
    if (s.RispMast == 0)
        s.RispMast = MsgBox(QStringLiteral("Vuoi solo TOTALI per mastro?"), MsgButtons::YesNo,
                            MsgIcon::Question, QStringLiteral("Calcola Prospetti Nota Integrativa."));
    const bool perMastro = s.RispMast == AnsYes;
    const int q = s.QuadCorr, p = s.ProsCorr;
    auto& T = s.TabeNota;

    db::Recordset rs = contiArea(s.SeziCEE, s.TitoCEE);

    int prossima = 1;              // first free row
    QString ultiMast;              // mastro of the last account placed (numero and code)
    int rigaMast = 0;              // its heading row (per-mastro mode: the row of its amounts)
    bool mastroFuori = false;      // the last mastro found no room: its accounts are left out
    QHash<QString, int> rigaConto; // per-account mode: the row of each account
    QStringList esclusi;           // accounts left out of a full table
    auto apri = [&](const QString& des) {
        T[prossima].des_riga = des;
        T[prossima].imp[3] = T[prossima].imp[4] = Currency();
        return prossima++;
    };
    auto libere = [&] { return kRigheNota + 1 - prossima; };

    for (; !rs.eof(); rs.moveNext()) {
        const Value fcee = rs.value(4);
        if (fcee.isValid() && !fcee.isNull() && num(fcee) == 2) continue;
        if (s.SotTCEE != 0 && s.SotTCEE != num(rs.value(2))) continue;
        const Currency ea = cur(rs.value(5)), oa = cur(rs.value(6)), ep = cur(rs.value(7)),
                       op = cur(rs.value(8));
        const int prog = num(rs.value(3));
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

        const QString numero = txt(rs.value(0)), conto = txt(rs.value(1));
        const QString mastro = conto.left(2);
        const QString chiaveMast = numero + QLatin1Char('|') + mastro;
        QString desConto = txt(rs.value(9));
        const QString modifica = isNullValue(rs.value(10)) ? QStringLiteral("0") : txt(rs.value(10));
        if (modifica != QLatin1String("0") && !isNullValue(rs.value(11)) && rs.value(11).isValid())
            desConto = txt(rs.value(11));
        if (isBlankText(desConto)) desConto = conto; // an account missing from the chart shows its code
        const QString chiave = numero + QLatin1Char('|') + conto;
        const int giaPosto = perMastro ? 0 : rigaConto.value(chiave);
        if (ultiMast != chiaveMast) {
            ultiMast = chiaveMast;
            rigaMast = 0;
            // The mastro's heading: its own record in the chart. Per mastro, a mastro without
            // one is shown by its code (its row holds the amounts); per account it has no
            // heading and its accounts follow the rows before.
            const bool haRecord = !isNullValue(rs.value(12)) && rs.value(12).isValid();
            const bool intestazione = perMastro || haRecord;
            mastroFuori = libere() < (perMastro ? 1 : (intestazione ? 2 : 1));
            if (!mastroFuori && intestazione) {
                QString des = haRecord ? txt(rs.value(13)) : QString();
                if (isBlankText(des)) des = QStringLiteral("Mastro ") + mastro;
                if (!perMastro) des = des.trimmed() + QLatin1Char(':');
                rigaMast = apri(des);
            }
        }
        int riga = perMastro ? rigaMast : giaPosto;
        if (riga == 0 && !mastroFuori && !perMastro) {
            if (libere() > 0) {
                riga = apri(desConto);
                rigaConto.insert(chiave, riga);
            }
        }
        if (riga == 0) {
            esclusi << (desConto == conto ? conto : conto + QLatin1Char(' ') + desConto.trimmed());
            continue;
        }
        T[riga].imp[3] += add4;
        T[riga].imp[4] += add5;
    }
    avvisoEsclusi(esclusi, QStringLiteral("Conti"));
    s.ContRiga = qint16(prossima - 1);
    // Each row in whole units, as the balance's lines: the table's totals are the sums of
    // the rounded rows, and what they miss of the balance is the table's rounding.
    for (int i = 1; i <= s.ContRiga; ++i)
        for (int c : {3, 4}) T[i].imp[size_t(c)] = WholeUnit(T[i].imp[size_t(c)]);
}

} // namespace fer::nota
