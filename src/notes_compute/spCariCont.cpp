// Rows from the accounts behind the items of one area (tempcee), grouped by mastro: one
// row per mastro ("Vuoi solo TOTALI per mastro?" Yes) or a heading per mastro followed by
// one row per account (No). One query reads the accounts with their chart descriptions.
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

    db::Recordset rs = cn().openRecordset(
        QStringLiteral(
            "SELECT t.numero, t.conto, t.sotto_titolo, t.progressivo, t.f_cee, t.entro_att, t.oltre_att, "
            "t.entro_pre, t.oltre_pre, p.descrizione, p.modifica, d.descrizione, m.codice, m.descrizione "
            "FROM tempcee t "
            "LEFT JOIN pdc p ON p.numero = t.numero AND p.codice = t.conto "
            "LEFT JOIN pdcdes d ON d.numero = t.numero AND d.codice = t.conto "
            "LEFT JOIN pdc m ON m.numero = t.numero AND m.codice = SUBSTR(t.conto, 1, 2) || '0000000' "
            "WHERE t.anno = ? AND t.sezione = ? AND t.titolo = ? ORDER BY t.numero, t.conto, t.id"),
        {anno(), s.SeziCEE, s.TitoCEE});

    int prossima = 1;              // first free row
    QString ultiMast;              // mastro of the last account placed (numero and code)
    int rigaMast = 0;              // its heading row (per-mastro mode: the row of its amounts)
    QHash<QString, int> rigaConto; // per-account mode: the row of each account
    auto apri = [&](const QString& des) -> int {
        if (prossima > kRigheNota) {
            avvisoTroppeRighe();
            return 0;
        }
        T[prossima].des_riga = des;
        T[prossima].imp[3] = T[prossima].imp[4] = Currency();
        return prossima++;
    };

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
            if ((p == 5 && prog == 17) || (p == 6 && prog != 17) || (p == 8 && prog > 21)) continue;
            const int sgn = (p == 4 || p == 6 || p == 7) ? -1 : 1;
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
        if (ultiMast != chiaveMast) {
            // A mastro without its own record in the chart still gets its heading, by code.
            const bool haRecord = !isNullValue(rs.value(12)) && rs.value(12).isValid();
            QString des = haRecord ? txt(rs.value(13)) : QString();
            if (isBlankText(des)) des = QStringLiteral("Mastro ") + mastro;
            if (!perMastro) des = des.trimmed() + QLatin1Char(':');
            rigaMast = apri(des);
            if (rigaMast == 0) break;
            ultiMast = chiaveMast;
        }
        int riga = rigaMast;
        if (!perMastro) {
            const QString chiave = numero + QLatin1Char('|') + conto;
            riga = rigaConto.value(chiave);
            if (riga == 0) {
                QString des = txt(rs.value(9));
                const QString modifica = isNullValue(rs.value(10)) ? QStringLiteral("0") : txt(rs.value(10));
                if (modifica != QLatin1String("0") && !isNullValue(rs.value(11)) && rs.value(11).isValid())
                    des = txt(rs.value(11));
                if (isBlankText(des)) des = conto; // an account missing from the chart shows its code
                riga = apri(des);
                if (riga == 0) break;
                rigaConto.insert(chiave, riga);
            }
        }
        T[riga].imp[3] += add4;
        T[riga].imp[4] += add5;
    }
    s.ContRiga = qint16(prossima - 1);
    // Each row in whole units, as the balance's lines: the table's totals are the sums of
    // the rounded rows, and what they miss of the balance is the table's rounding.
    for (int i = 1; i <= s.ContRiga; ++i)
        for (int c : {3, 4}) T[i].imp[size_t(c)] = WholeUnit(T[i].imp[size_t(c)]);
}

} // namespace fer::nota
