// The equity section 14: 14.1 the equity items; before 2004 the reserve tables 14.2 to
// 14.7 (typed by the user); from 2004 the changes in equity (14.8) and the items by
// possibility of use (14.9), one sub-table per equity item.
#include "notes_compute/NotaIntern.h"

#include "common/Conversions.h"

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

// The rows of the sub-table of `prima` that belongs to an item: the one titled as the item.
QVector<RigaLetta> dellaVoce(const QVector<RigaLetta>& prima, const QString& voce) {
    const QString titolo = storedSubTitle(14, voce);
    QVector<RigaLetta> out;
    int sub = -1;
    for (const RigaLetta& r : prima) {
        if (sub < 0 && storedSubTitle(14, r.des_subprospetto) == titolo) sub = r.sub;
        if (sub >= 0 && r.sub == sub) out.push_back(r);
    }
    return out;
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

void PNetVari(int n, const QVector<RigaLetta>& prima) {
    NotaCalc& s = S();
    s.ProsCorr = 8;
    s.TitoPros = QStringLiteral("VARIAZIONI DEL PATRIMONIO NETTO");
    for (s.SubPCorr = 1; s.SubPCorr <= n; ++s.SubPCorr) {
        CariSubP();
        auto& T = s.TabeNota;
        const VoceSubP& v = s.TabeSubP[s.SubPCorr];
        T[15].imp[0] = v.imp_corr;
        s.TitoSubP = v.des_voce;
        const Currency prec = v.imp_prec;
        if (!s.ProsTrov) RegiSubP();
        // The item's kind, movements and dividends (per share in the second column); its
        // closings are computed below, its balance-sheet value is the balance's.
        rimettiRighe(dellaVoce(prima, v.des_voce), {1, 2, 4, 5, 6, 7, 10, 11, 12, 13}, {1, 2});
        pulisci({1, 2});
        auto r = [&](int i) { return T[i].imp[0]; };
        T[8].imp[0] = r(1) + r(4) + r(5) + r(6) + r(7);
        T[14].imp[0] = r(8) + r(10) + r(11) + r(12) + r(13);
        if (prec != r(8)) avvisoDifferenzaAnno("Precedente", prec - r(8));
        if (r(15) != r(14)) avvisoDifferenzaAnno("Corrente", r(15) - r(14));
        RegiQuad();
    }
}

void PNetDisp(int n, const QVector<RigaLetta>& prima) {
    NotaCalc& s = S();
    s.ProsCorr = 9;
    s.TitoPros = QStringLiteral("VOCI DEL PATRIMONIO NETTO");
    for (s.SubPCorr = 1; s.SubPCorr <= n; ++s.SubPCorr) {
        CariSubP();
        const VoceSubP& v = s.TabeSubP[s.SubPCorr];
        s.TabeNota[1].imp[0] = v.imp_corr;
        s.TitoSubP = v.des_voce;
        if (!s.ProsTrov) RegiSubP();
        // The item's kind, possible uses, quotas and the uses of the three years before.
        rimettiRighe(dellaVoce(prima, v.des_voce), {2, 3, 4, 5, 6, 9, 10, 11});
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
    const int n = int(vociSottoProspetti(2, QStringLiteral("A")).size());
    if (n > kVociSubP) {
        // 14.8 and 14.9 have room for 20 items: they are not computed, 14.1 stays stored.
        avvisa(
            QStringLiteral("ATTENZIONE!!! Le voci del Patrimonio Netto sono %1: i prospetti 14.8 e 14.9 ne "
                           "ammettono al massimo %2.\r\nI due prospetti non vengono calcolati.")
                .arg(n)
                .arg(kVociSubP),
            MsgButtons::OKOnly, MsgIcon::Information, kTitCalc);
        return;
    }
    if (n == 0) {
        s.ProsCorr = 9;
        return;
    }
    PNetVari(n, prima.variazioni);
    PNetDisp(n, prima.disponibilita);
}

} // namespace fer::nota
