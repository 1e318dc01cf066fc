// The income-statement section 15: tables 15.1 to 15.8 from the balance items or the
// accounts (two passes: build and store, then load, clean, compare and store), and from
// 2004 the four tax tables stored as templates for the user.
#include "notes_compute/NotaIntern.h"

namespace fer::nota {
namespace {

void TitoCEco() {
    NotaCalc& s = S();
    static const char* const titoli[9] = {"",
                                          "VALORE DELLA PRODUZIONE",
                                          "RICAVI PER CATEGORIA DI ATTIVITA'",
                                          "RICAVI PER AREA GEOGRAFICA",
                                          "COSTI DELLA PRODUZIONE",
                                          "PROVENTI FINANZIARI",
                                          "INTERESSI ED ALTRI ONERI FINANZIARI",
                                          "RETTIFICHE DI VALORE DI ATTIVITA' FINANZIARIE",
                                          "PROVENTI ED ONERI STRAORDINARI"};
    static const char titoliCEE[9] = {0, 'A', 0, 0, 'B', 'C', 'C', 'D', 'E'};
    const int p = s.ProsCorr;
    if (p < 1 || p > 8) return;
    s.TitoPros = QString::fromUtf8(titoli[p]).leftJustified(47);
    if (titoliCEE[p]) {
        s.SeziCEE = 3;
        s.TitoCEE = QString(QLatin1Char(titoliCEE[p]));
    }
}

void CEcoSezi() {
    NotaCalc& s = S();
    s.FontDati = QStringLiteral("P");
    if (rispostaBilancio()) s.FontDati = QStringLiteral("B");
    s.RispPrec = rispostaPrecedenti();
    CancQuad();
    s.SotTCEE = 0;
    s.RispMast = 0;
    for (s.ProsCorr = 1; s.ProsCorr <= 8; ++s.ProsCorr) {
        TitoCEco();
        CariPros();
        if (!s.ProsTrov) RegiPros();
    }
    s.SubPCorr = 0;
    s.TitoSubP.clear();
    for (s.ProsCorr = 1; s.ProsCorr <= 8; ++s.ProsCorr) {
        TitoCEco();
        CariPros();
        // 15.2 and 15.3 are typed by the user: neither compared nor rounded.
        variazioneAnni(kTitCalc, s.ProsCorr != 2 && s.ProsCorr != 3);
        RegiQuad();
    }
    s.ProsCorr = 8;
}

// One cleaning and store of the current sub-table of 15.9 or 15.10.
void DiffTemp() {
    NotaCalc& s = S();
    CariSubP();
    if (!s.ProsTrov) {
        RegiSubP();
        s.TitoSubP = s.TabeSubP[s.SubPCorr].des_voce;
    }
    pulisci({1, 2});
    s.TabeSubP[s.SubPCorr].des_voce = s.TitoSubP;
    RegiQuad();
}

void DiffTota() {
    DiffTemp();
    ++S().SubPCorr;
}

void imposte(qint16 prospetto, const char* titolo, int cause) {
    NotaCalc& s = S();
    s.ProsCorr = prospetto;
    s.TitoPros = QString::fromUtf8(titolo);
    for (s.SubPCorr = 1; s.SubPCorr <= cause;) {
        DiffTemp();
        DiffTota();
    }
}

void dettaglio(qint16 prospetto, const char* titolo, std::initializer_list<int> colonne) {
    NotaCalc& s = S();
    for (int k = 1; k <= kVociSubP; ++k)
        s.TabeSubP[k] = VoceSubP{};
    s.ProsCorr = prospetto;
    s.TitoPros = QString::fromUtf8(titolo);
    s.TabeSubP[1].des_voce = s.TitoPros;
    s.SubPCorr = 1;
    CariSubP();
    pulisci(colonne);
    RegiQuad();
}

} // namespace

void ElabCEco() {
    CEcoSezi();
    if (anno() < 2004) return;
    imposte(9, "IMPOSTE DIFFERITE", 9);
    imposte(10, "IMPOSTE ANTICIPATE", 16);
    dettaglio(11, "DETTAGLIO IMPOSTE REDDITO D'ESERCIZIO", {1});
    dettaglio(12, "DISINQUINAMENTO FISCALE ANNI PREGRESSI", {1, 2, 3});
}

} // namespace fer::nota
