// Rows from the balance items: the totals of the table's area (last year, this year,
// difference) into its fixed cells and, in the build mode, one row per balance item.
#include "notes_compute/NotaIntern.h"

namespace fer::nota {

void CariBCEE(qint16 modo) {
    NotaCalc& s = S();
    const int q = s.QuadCorr, p = s.ProsCorr;
    auto& T = s.TabeNota;
    if (modo == 0) {
        InitRigh();
    } else if (q == 5) {
        T[1].imp[0] = Currency();
        T[7].imp[0] = Currency();
    } else if (q == 10 || q == 11) {
        T[1].imp[0] = Currency();
        T[5].imp[0] = Currency();
    } else {
        T[1].imp[0] = T[1].imp[1] = T[1].imp[2] = Currency();
    }
    s.ContRiga = 0;
    auto totali = [&](Currency prec, Currency corr) {
        T[1].imp[0] += prec;
        T[1].imp[1] += corr;
        T[1].imp[2] = T[1].imp[1] - T[1].imp[0];
    };
    // The next item row; an item past row 150 is left out of the table (and told).
    QStringList esclusi;
    auto prossima = [&](const QString& des) -> RigaNota* {
        if (s.ContRiga >= kRigheNota) {
            esclusi << des.trimmed();
            return nullptr;
        }
        return &T[++s.ContRiga];
    };
    const bool build = modo == 0;
    for (const VoceBil& v : vociBilancio(s.SeziCEE, s.TitoCEE)) {
        const Currency i1 = v.i1, i2 = v.i2, i3 = v.i3, i4 = v.i4;
        if (i1.isZero() && i2.isZero() && i3.isZero()) continue;
        if (s.SotTCEE != 0 && s.SotTCEE != v.sotto) continue;
        const int prog = v.prog;
        const QString& des = v.des;
        // The row built for the item carries its key, by which a new computation finds again
        // what the user typed in the row whatever its description has become.
        const QString voce = chiaveVoce(s.SeziCEE, s.TitoCEE, v);
        switch (q) {
        case 2:
            T[1].imp[0] += i3;
            T[1].imp[1] += i1 + i2;
            break;
        case 5:
            T[1].imp[0] += i3;
            T[7].imp[0] += i1 + i2;
            break;
        case 6:
        case 12:
            totali(i3 + i4, i1 + i2);
            if (build && s.FontDati == QLatin1String("B")) {
                RigaNota* r = prog == 0 ? &T[1] : prossima(des);
                if (r) {
                    r->des_riga = des;
                    r->voce = voce;
                    r->imp[3] = i1;
                    r->imp[4] = i2;
                }
            }
            break;
        case 7:
            totali(i3 + i4, i1 + i2);
            if (build) {
                RigaNota* r = prog == 0 ? &T[1] : prossima(des);
                if (r) {
                    r->des_riga = des;
                    r->voce = voce;
                    r->imp[3] = i3 + i4;
                    r->imp[6] = i1 + i2;
                }
            }
            break;
        case 8:
        case 9:
            totali(i3, i1 + i2);
            break;
        case 10:
        case 11:
            T[1].imp[0] += i3;
            T[5].imp[0] += i1 + i2;
            break;
        case 14:
            totali(i3, i1 + i2);
            if (build) {
                if (RigaNota* r = prossima(des)) {
                    r->des_riga = des;
                    r->voce = voce;
                    r->imp[3] = i3;
                    r->imp[4] = i1 + i2;
                }
            }
            break;
        case 15: {
            if (fuoriCEco(p, prog)) break;
            const int sgn = segnoCEco(p);
            totali(i3 * sgn, i1 * sgn);
            if (build && s.FontDati == QLatin1String("B") && (p == 1 || p == 4)) {
                if (RigaNota* r = prossima(des)) {
                    r->des_riga = des;
                    r->voce = voce;
                    r->imp[3] = p == 4 ? -i3 : i3;
                    r->imp[4] = p == 4 ? -(i1 + i2) : i1 + i2;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    avvisoEsclusi(esclusi, QStringLiteral("Voci di bilancio"));
}

} // namespace fer::nota
