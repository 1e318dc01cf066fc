// The equity section 14: 14.1 the equity items; before 2004 the reserve tables 14.2 to
// 14.7 (typed by the user); from 2004 the changes in equity (14.8) and the items by
// possibility of use (14.9), one sub-table per equity item.
#include "notes_compute/NotaIntern.h"

#include "common/Conversions.h"

#include <QHash>
#include <algorithm>

namespace fer::nota {
namespace {

// The difference in whole units with its own sign (a pattern that wrote a minus before
// every amount would show a positive difference as negative).
void avvisoDifferenzaAnno(const char* esercizio, Currency diff) {
    avvisa(QStringLiteral("ATTENZIONE!!! Esercizio ") + QString::fromLatin1(esercizio) +
               QStringLiteral(":\r\nDifferenza tra valori caricati e bilancio.\r\n(Differenza = ") +
               Format(diff, QStringLiteral("#,##0;-#,##0")) + QStringLiteral(")"),
           MsgButtons::OKOnly, MsgIcon::Information,
           QStringLiteral("Calcolo Prospetti Nota Integrativa (14.8)"));
}

// What the user typed in the tables of the section, read before the section is computed
// again: the reserve tables (before 2004), the movements and dividends of each item (14.8)
// and its possible uses and quotas (14.9). The balance gives none of them: they are kept.
struct Digitate {
    QVector<RigaLetta> riserve[6]; // 14.2 to 14.7
    QVector<RigaLetta> variazioni, disponibilita;

    static Digitate leggi() {
        Digitate d;
        for (int p = 2; p <= 7; ++p)
            d.riserve[p - 2] = leggiTabella(14, p, 0);
        d.variazioni = leggiTabella(14, 8, -1);
        d.disponibilita = leggiTabella(14, 9, -1);
        return d;
    }
};

// What the user types in the sub-table of an item: in 14.8 its kind, movements and dividends
// (per share in the second column); in 14.9 its kind, possible uses, quotas and the uses of
// the three years before. The closings of 14.8 are computed, the balance-sheet values are the
// balance's.
const std::initializer_list<int> kRigheVari{1, 2, 4, 5, 6, 7, 10, 11, 12, 13}, kColonneVari{1, 2};
const std::initializer_list<int> kRigheDisp{2, 3, 4, 5, 6, 9, 10, 11}, kColonneDisp{1};

// The rows of one stored sub-table (none for 0).
QVector<RigaLetta> sottoProspetto(const QVector<RigaLetta>& prima, int sub) {
    QVector<RigaLetta> out;
    for (const RigaLetta& r : prima)
        if (sub > 0 && r.sub == sub) out.push_back(r);
    return out;
}

// The sub-tables of 14.8 or 14.9 (`prima`, as stored before the computation) placed again
// with their items: by the item's key that their rows keep, or, stored before they kept one,
// by their title (of two items alike, the first sub-table goes to the first item). The item
// of a sub-table that the balance now leaves out, having no amount in either year, gets its
// sub-table back, in its place among `voci`. Returns the stored sub-table of each item's key;
// what finds no item is told.
QHash<QString, int> collocaSottoProspetti(QVector<const VoceBil*>& voci, const QVector<RigaLetta>& prima,
                                          int prospetto) {
    const bool vari = prospetto == 8;
    const std::initializer_list<int> righe = vari ? kRigheVari : kRigheDisp,
                                     colonne = vari ? kColonneVari : kColonneDisp;
    const QString area = QStringLiteral("A");
    QVector<int> sub; // the stored sub-tables, in their order
    for (const RigaLetta& r : prima)
        if (!sub.contains(r.sub)) sub << r.sub;
    QVector<DaCollocare> digitate;
    for (qsizetype k = 0; k < sub.size();) {
        DaCollocare d;
        QStringList importi;
        for (const RigaLetta& r : prima) {
            if (r.sub != sub[k]) continue;
            d.des = storedSubTitle(14, r.des_subprospetto);
            if (d.voce.isEmpty()) d.voce = r.voce;
            if (std::find(righe.begin(), righe.end(), r.riga) == righe.end()) continue;
            // The row as the user is told it: 14.8 repeats its movements' labels for either year.
            QString des = QString(r.des_riga.trimmed())
                              .replace(QLatin1Char('`'), QLatin1Char('\''))
                              .section(QStringLiteral(" ("), 0, 0);
            if (vari && ((r.riga >= 3 && r.riga <= 6) || (r.riga >= 9 && r.riga <= 12)))
                des += r.riga < 8 ? QStringLiteral(" (esercizio precedente)")
                                  : QStringLiteral(" (esercizio corrente)");
            for (const int c : colonne) {
                const Currency x = r.imp[c - 1];
                if (x.isZero()) continue;
                if (isDecimalAmount(14, prospetto, r.riga, c))
                    importi << des + QStringLiteral(" per azione ") + Format(x, QStringLiteral("#,##0.00"));
                else
                    importi << des + QLatin1Char(' ') + Format(x, QStringLiteral("###,###,##0"));
            }
        }
        // A sub-table in which nothing was typed has nothing to place.
        if (importi.isEmpty()) {
            sub.remove(k);
            continue;
        }
        d.cosa = importi.join(QStringLiteral(", "));
        digitate << d;
        ++k;
    }
    QVector<Posto> posti;
    for (const VoceBil* v : voci)
        posti << Posto{chiaveVoce(2, area, *v), storedSubTitle(14, v->des), {}, true};
    const QVector<VoceBil>& tutte = vociBilancio(2, area);
    auto riprendi = [&](const DaCollocare& d) -> int {
        for (const VoceBil& v : tutte) {
            if (v.prog == 90 || chiaveVoce(2, area, v) != d.voce) continue;
            if (voci.size() >= kVociSubP) return kSenzaPosto;
            int i = 0;
            while (i < voci.size() && std::less<const VoceBil*>()(voci[i], &v))
                ++i;
            voci.insert(i, &v);
            return i;
        }
        return kNonInBilancio;
    };
    const QVector<int> dove = colloca(posti, digitate, riprendi);
    QHash<QString, int> out;
    for (qsizetype k = 0; k < digitate.size(); ++k)
        if (dove[k] >= 0) out.insert(posti[dove[k]].voce, sub[k]);
    avvisoNonCollocati(
        digitate, dove,
        vari ? QStringLiteral("ATTENZIONE!!! Movimenti dell'esercizio non riportati nel prospetto:")
             : QStringLiteral("ATTENZIONE!!! Dati inseriti non riportati nel prospetto:"),
        titoloCalc(vari ? QStringLiteral("14.8") : QStringLiteral("14.9")));
    return out;
}

// The sub-table of the k-th item loaded (k = SubPCorr), titled with the item, each of its rows
// keeping the item's key: returns the key.
QString caricaSottoProspetto(const QVector<const VoceBil*>& voci) {
    NotaCalc& s = S();
    CariSubP();
    const VoceBil& v = *voci[s.SubPCorr - 1];
    s.TabeSubP[s.SubPCorr] = VoceSubP{v.des, v.i1, v.i3};
    s.TitoSubP = v.des;
    const QString chiave = chiaveVoce(2, QStringLiteral("A"), v);
    for (int i = 1; i <= kRigheNota; ++i)
        s.TabeNota[i].voce = chiave;
    return chiave;
}

void PNetRise(const Digitate& prima) {
    NotaCalc& s = S();
    for (s.ProsCorr = 2; s.ProsCorr <= 7; ++s.ProsCorr) {
        s.TitoPros = QStringLiteral("RISERVE").leftJustified(50);
        s.ArroImp6 = s.ArroImp7 = 0;
        CariPros();
        // The reserves the user typed, each a row of its own description.
        for (const RigaLetta& r : prima.riserve[s.ProsCorr - 2]) {
            if (r.riga < 1 || r.riga > 20) continue;
            s.TabeNota[r.riga].des_riga = r.des_riga;
            s.TabeNota[r.riga].imp[3] = r.imp[3];
        }
        pulisci({4}, 20);
        RegiQuad();
    }
    s.ProsCorr = 7;
}

void PNetVoci(const Digitate& prima) {
    NotaCalc& s = S();
    CancQuad();
    s.ProsCorr = 1;
    s.SeziCEE = 2;
    s.TitoCEE = QStringLiteral("A");
    s.SotTCEE = 0;
    s.SubPCorr = 0;
    s.TitoSubP.clear();
    CariPros();
    variazioneAnni(kTitCalc);
    RegiQuad();
    if (anno() < 2004) PNetRise(prima);
}

void PNetVari(const QVector<const VoceBil*>& voci, const QVector<RigaLetta>& prima,
              const QHash<QString, int>& sub) {
    NotaCalc& s = S();
    s.ProsCorr = 8;
    s.TitoPros = QStringLiteral("VARIAZIONI DEL PATRIMONIO NETTO");
    for (s.SubPCorr = 1; s.SubPCorr <= voci.size(); ++s.SubPCorr) {
        const QString chiave = caricaSottoProspetto(voci);
        auto& T = s.TabeNota;
        const VoceSubP& v = s.TabeSubP[s.SubPCorr];
        T[15].imp[0] = v.imp_corr;
        const Currency prec = v.imp_prec;
        if (!s.ProsTrov) RegiSubP();
        rimettiRighe(sottoProspetto(prima, sub.value(chiave)), kRigheVari, kColonneVari);
        pulisci({1, 2});
        auto r = [&](int i) { return T[i].imp[0]; };
        T[8].imp[0] = r(1) + r(4) + r(5) + r(6) + r(7);
        T[14].imp[0] = r(8) + r(10) + r(11) + r(12) + r(13);
        if (prec != r(8)) avvisoDifferenzaAnno("Precedente", prec - r(8));
        if (r(15) != r(14)) avvisoDifferenzaAnno("Corrente", r(15) - r(14));
        RegiQuad();
    }
}

void PNetDisp(const QVector<const VoceBil*>& voci, const QVector<RigaLetta>& prima,
              const QHash<QString, int>& sub) {
    NotaCalc& s = S();
    s.ProsCorr = 9;
    s.TitoPros = QStringLiteral("VOCI DEL PATRIMONIO NETTO");
    for (s.SubPCorr = 1; s.SubPCorr <= voci.size(); ++s.SubPCorr) {
        const QString chiave = caricaSottoProspetto(voci);
        s.TabeNota[1].imp[0] = s.TabeSubP[s.SubPCorr].imp_corr;
        if (!s.ProsTrov) RegiSubP();
        rimettiRighe(sottoProspetto(prima, sub.value(chiave)), kRigheDisp, kColonneDisp);
        pulisci({1});
        RegiQuad();
    }
}

} // namespace

void ElabPNet() {
    NotaCalc& s = S();
    const Digitate prima = Digitate::leggi();
    PNetVoci(prima);
    if (anno() < 2004) return;
    QVector<const VoceBil*> voci = vociSottoProspetti(2, QStringLiteral("A"));
    if (voci.size() > kVociSubP) {
        // 14.8 and 14.9 have room for 20 items: they are not computed, 14.1 stays stored.
        avvisa(
            QStringLiteral("ATTENZIONE!!! Le voci del Patrimonio Netto sono %1: i prospetti 14.8 e 14.9 ne "
                           "ammettono al massimo %2.\r\nI due prospetti non vengono calcolati.")
                .arg(voci.size())
                .arg(kVociSubP),
            MsgButtons::OKOnly, MsgIcon::Information, kTitCalc);
        return;
    }
    const QHash<QString, int> vari = collocaSottoProspetti(voci, prima.variazioni, 8);
    const QHash<QString, int> disp = collocaSottoProspetti(voci, prima.disponibilita, 9);
    if (voci.isEmpty()) {
        s.ProsCorr = 9;
        return;
    }
    PNetVari(voci, prima.variazioni, vari);
    PNetDisp(voci, prima.disponibilita, disp);
}

} // namespace fer::nota
