// The balance-sheet sections 2 to 12: each procedure deletes its section, has each table
// built into the working table, derives the computed columns, compares the table with the
// balance (rounding amounts and warnings) and stores it.
#include "notes_compute/NotaIntern.h"

#include "common/Conversions.h"

namespace fer::nota {
namespace {

void area(qint16 sezione, const char* titolo, qint16 sotto) {
    S().SeziCEE = sezione;
    S().TitoCEE = QString::fromLatin1(titolo);
    S().SotTCEE = sotto;
}

bool descritta(int i) {
    return !isBlankText(S().TabeNota[i].des_riga);
}

// Tables 6.1 and 12.1, by maturity.
void scadenze(const QString& titolo) {
    NotaCalc& s = S();
    s.ProsCorr = 1;
    s.RispMast = 0;
    CariPros();
    pulisci({4, 5, 6, 7});
    for (int i = 1; i <= kRigheNota; ++i) {
        RigaNota& r = s.TabeNota[i];
        if (descritta(i)) r.imp[6] = r.imp[3] + r.imp[4] + r.imp[5];
    }
    s.ArroImp6 = arrotonda(s.TabeNota[1].imp[1] - somma(7));
    controllaArrotondamento(Currency::fromUnits(s.ArroImp6), titolo);
    RegiQuad();
}

// Tables 6.2, 6.3, 12.2 and 12.3: sub-table 1, typed by the user, checked against the area.
void perArea(qint16 prospetto, const QString& titolo, bool crediti, const QString& titoloAvviso) {
    NotaCalc& s = S();
    s.ProsCorr = prospetto;
    s.TitoPros = titolo;
    s.SubPCorr = 1;
    s.TabeSubP[1].des_voce = titolo;
    CariSubP();
    pulisci({1});
    const Currency totale = somma(1, 13);
    // The area of the balance in whole units, as the table's first prospetto shows it.
    const Currency quadratura = crediti ? BalanceSum(righeBilancio(), 1, QStringLiteral("C"), 2)
                                        : BalanceSum(righeBilancio(), 2, QStringLiteral("D"));
    if (totale > quadratura)
        avvisa(crediti ? QStringLiteral("ATTENZIONE!!! Totale Crediti > Dati di Bilancio.")
                       : QStringLiteral("ATTENZIONE!!! Totale Debiti > Dati di Bilancio."),
               MsgButtons::OKOnly, MsgIcon::Information, titoloAvviso);
    RegiQuad();
}

// Table 1 of the section as stored before it is computed again: the movements of the year
// that the user typed in it, which neither the balance nor the register gives, are kept.
QVector<RigaLetta> digitata() {
    return leggiTabella(S().QuadCorr, 1, 0);
}

} // namespace

void rimettiRighe(const QVector<RigaLetta>& prima, std::initializer_list<int> righe,
                  std::initializer_list<int> colonne) {
    for (const RigaLetta& r : prima)
        for (const int i : righe)
            if (r.riga == i)
                for (const int c : colonne)
                    S().TabeNota[i].imp[c - 1] = r.imp[c - 1];
}

namespace {

// The row of a balance item of the table's area that the build left out (no amount in
// either year), put in its place among the items' rows (their key order), with last year's
// balance: its row number, or kNonInBilancio when the item is not in the balance, kSenzaPosto
// when the table has no room left.
int rigaVoce(const QString& voce) {
    NotaCalc& s = S();
    const QVector<VoceBil>& voci = vociBilancio(s.SeziCEE, s.TitoCEE);
    auto posto = [&](const QString& v) -> qsizetype {
        for (qsizetype k = 0; k < voci.size(); ++k)
            if ((s.SotTCEE == 0 || voci[k].sotto == s.SotTCEE) &&
                chiaveVoce(s.SeziCEE, s.TitoCEE, voci[k]) == v)
                return k;
        return -1;
    };
    const qsizetype k = posto(voce);
    auto& T = s.TabeNota;
    int ultima = 0;
    for (int i = 1; i <= kRigheNota; ++i)
        if (descritta(i)) ultima = i;
    if (k < 0) return kNonInBilancio;
    if (ultima >= kRigheNota) return kSenzaPosto;
    int i = 1;
    while (i <= ultima && !(descritta(i) && posto(T[i].voce) > k)) ++i;
    // Row 1 keeps the area's balances whichever item stands on it.
    const std::array<Currency, 3> saldi{T[1].imp[0], T[1].imp[1], T[1].imp[2]};
    for (int j = ultima; j >= i; --j) T[j + 1] = T[j];
    const VoceBil& v = voci[k];
    T[i] = RigaNota{v.des, {}, voce};
    T[i].imp[3] = v.i3 + v.i4;
    if (i == 1)
        for (int c = 0; c < 3; ++c) {
            T[1].imp[c] = saldi[c];
            T[2].imp[c] = Currency();
        }
    return i;
}

// The user's movements in the columns `colonne` back into the table (one row per item of
// the balance): a row the computation built from an item carries the item's key and finds
// the row of that item again, whatever its description has become; the item's row comes back
// when the build left it out for want of amounts (bought and sold within the year). A row
// without a key (typed by the user, or stored before the rows had one) takes the row of the
// same description (of two rows alike, the first takes the first). Movements that find no
// row (their item gone from the balance, or no row of their description) are told.
void rimettiColonne(const QVector<RigaLetta>& prima, std::initializer_list<int> colonne) {
    NotaCalc& s = S();
    auto& T = s.TabeNota;
    QVector<const RigaLetta*> righe;
    QVector<DaCollocare> voci;
    for (const RigaLetta& r : prima) {
        if (r.riga < 1 || r.riga > kRigheNota) continue;
        QStringList importi;
        bool digitate = false;
        for (const int c : colonne) {
            digitate = digitate || !r.imp[c - 1].isZero();
            importi << (c == 5   ? QStringLiteral("incrementi ")
                        : c == 6 ? QStringLiteral("decrementi ")
                                 : QStringLiteral("colonna %1 ").arg(c)) +
                           Format(r.imp[c - 1], QStringLiteral("###,###,##0"));
        }
        if (!digitate) continue;
        righe << &r;
        voci << DaCollocare{r.voce, r.des_riga.trimmed(), {}, importi.join(QStringLiteral(", "))};
    }
    QVector<Posto> posti(kRigheNota + 1);
    for (int i = 1; i <= kRigheNota; ++i)
        if (descritta(i)) posti[i] = Posto{T[i].voce, storedText(T[i].des_riga, 40), {}, true};
    const QVector<int> dove = colloca(posti, voci, [](const DaCollocare& d) { return rigaVoce(d.voce); });
    for (qsizetype k = 0; k < voci.size(); ++k)
        if (dove[k] > 0)
            for (const int c : colonne)
                T[dove[k]].imp[c - 1] = righe[k]->imp[c - 1];
    avvisoNonCollocati(voci, dove,
                       QStringLiteral("ATTENZIONE!!! Movimenti dell'esercizio non riportati nel prospetto:"),
                       titoloCalc(QString::number(s.QuadCorr)));
}

// The numbers of the section's stored tables, in order: the tables of the fixed assets are
// taken as stored, none left out behind a number that no table has.
QVector<qint16> tabelleCostruite() {
    QVector<qint16> tabelle;
    for (const RigaStore* r : righeModello([](const RigaStore& r) { return r.riga != 151; }))
        if (!tabelle.contains(qint16(r->prospetto))) tabelle.push_back(qint16(r->prospetto));
    return tabelle;
}

// Every fixed row 1 to `ultima` of a fixed-asset table keeps the item the table describes,
// those that the build left at zero too.
void tuttaLaVoce(int ultima) {
    auto& T = S().TabeNota;
    QString voce;
    for (int i = 1; i <= ultima && voce.isEmpty(); ++i)
        voce = T[i].voce;
    for (int i = 1; i <= ultima; ++i)
        T[i].voce = voce;
}

// Tables 10.1 and 11.1.
void fondo(const char* numero) {
    NotaCalc& s = S();
    const QVector<RigaLetta> prima = digitata();
    CancQuad();
    s.ProsCorr = 1;
    CariPros();
    rimettiRighe(prima, {2, 3});
    TotaQuad();
    auto& T = s.TabeNota;
    s.ArroImp6 = arrotonda(T[5].imp[0] - s.TotaChiu);
    T[4].imp[0] = Currency::fromUnits(s.ArroImp6);
    const QString titolo = titoloCalc(QString::fromLatin1(numero));
    if (s.TotaChiu + T[4].imp[0] != T[5].imp[0])
        avvisa(QStringLiteral("ATTENZIONE!!! Totaled PROSPETTO \r\ndiverso dal totale BILANCIO"),
               MsgButtons::OKOnly, MsgIcon::Information, titolo);
    controllaArrotondamento(Currency::fromUnits(s.ArroImp6), titolo);
    RegiQuad();
}

} // namespace

void ElabCSoc() {
    NotaCalc& s = S();
    CancQuad();
    s.ProsCorr = 1;
    area(1, "A", 0);
    CariPros();
    s.TabeNota[1].imp[2] = s.TabeNota[1].imp[1] - s.TabeNota[1].imp[0];
    RegiQuad();
}

void ElabImma() {
    NotaCalc& s = S();
    s.RispPrec = rispostaPrecedenti();
    CancQuad();
    s.ProsCorr = 1;
    s.SubPCorr = 0;
    CariPros();
    // Every table, that of each item as those of the sub-titles, closes at the balance: what
    // the register's movements do not explain goes into its rounding row, so that the table
    // adds up as it is printed.
    const QVector<qint16> tabelle = tabelleCostruite();
    for (auto it = tabelle.crbegin(); it != tabelle.crend(); ++it) {
        const qint16 p = *it;
        s.SubPCorr = 0;
        s.ProsCorr = p;
        CariPros();
        tuttaLaVoce(14);
        TotaQuad();
        s.ArroImp6 = arrotonda(s.TabeNota[14].imp[0] - s.TotaChiu);
        s.TabeNota[13].imp[0] = Currency::fromUnits(s.ArroImp6);
        RegiQuad();
    }
}

void ElabIFin() {
    NotaCalc& s = S();
    CancQuad();
    s.ProsCorr = 1;
    CariPros();
    if (!s.ProsTrov && s.ProsCorr == 0) {
        avvisa(QStringLiteral("ATTENZIONE! Non ci sono prospetti da caricare."), MsgButtons::OKOnly,
               MsgIcon::Information, kTitCalc);
        return;
    }
    for (const qint16 p : tabelleCostruite()) {
        s.ProsCorr = p;
        InitRigh();
        const QVector<RigaLetta> righe = leggiTabella(4, s.ProsCorr, -1);
        auto& T = s.TabeNota;
        for (const RigaLetta& r : righe) {
            if (r.riga < 0 || r.riga > kRigheNota) continue; // the builder stores rows 1 to 8 only
            T[r.riga].des_riga = r.des_riga;
            for (int i = 0; i < 7; ++i)
                if (!r.nullImp[i]) T[r.riga].imp[i] = r.imp[i];
            T[r.riga].voce = r.voce;
            s.TitoPros = r.des_prospetto;
        }
        tuttaLaVoce(8);
        s.ArroImp6 = s.ArroImp7 = 0;
        auto v = [&](int i) { return T[i].imp[0]; };
        T[7].imp[0] = v(8) - (v(1) + v(2) + v(3) - v(4) - v(5) + v(6));
        controllaArrotondamento(T[7].imp[0], titoloCalc(QStringLiteral("4")));
        RegiQuad();
    }
    s.ProsCorr = 1;
}

void ElabRima() {
    NotaCalc& s = S();
    const QVector<RigaLetta> prima = digitata();
    CancQuad();
    s.ProsCorr = 1;
    area(1, "C", 1);
    CariPros();
    rimettiRighe(prima, {2, 3, 4, 5});
    TotaQuad();
    s.TabeNota[6].imp[0] = s.TabeNota[7].imp[0] - s.TotaChiu;
    controllaArrotondamento(s.TabeNota[6].imp[0], kTitCalc);
    RegiQuad();
}

void ElabCred() {
    NotaCalc& s = S();
    CancQuad();
    s.FontDati = QStringLiteral("P");
    if (rispostaBilancio()) s.FontDati = QStringLiteral("B");
    area(1, "C", 2);
    scadenze(kTitCalc);
    if (anno() >= 2004) {
        perArea(2, QStringLiteral("CREDITI PER AREA GEOGRAFICA"), true, titoloCalc(QStringLiteral("6.2")));
        perArea(3, QStringLiteral("CREDITI PER PRONTI CONTRO TERMINE"), true,
                titoloCalc(QStringLiteral("6.3")));
    }
}

void ElabDebi() {
    NotaCalc& s = S();
    s.FontDati = QStringLiteral("P");
    if (rispostaBilancio()) s.FontDati = QStringLiteral("B");
    CancQuad();
    area(2, "D", 0);
    scadenze(titoloCalc(QStringLiteral("12.1")));
    if (anno() >= 2004) {
        perArea(2, QStringLiteral("DEBITI PER AREA GEOGRAFICA"), false, titoloCalc(QStringLiteral("12.2")));
        perArea(3, QStringLiteral("DEBITI PER PRONTI CONTRO TERMINE"), false, kTitCalc);
    }
}

void ElabAFin() {
    NotaCalc& s = S();
    s.RispPrec = rispostaPrecedenti();
    const QVector<RigaLetta> prima = digitata();
    CancQuad();
    s.ProsCorr = 1;
    area(1, "C", 3);
    CariPros();
    pulisci({4, 5, 6, 7});
    rimettiColonne(prima, {5, 6});
    for (int i = 1; i <= kRigheNota; ++i) {
        RigaNota& r = s.TabeNota[i];
        if (descritta(i)) r.imp[6] = r.imp[3] + r.imp[4] - r.imp[5];
    }
    s.ArroImp6 = arrotonda(s.TabeNota[1].imp[1] - somma(7));
    controllaArrotondamento(Currency::fromUnits(s.ArroImp6), titoloCalc(QStringLiteral("7")));
    RegiQuad();
}

void ElabDLiq() {
    NotaCalc& s = S();
    s.RispPrec = rispostaPrecedenti();
    CancQuad();
    s.RispMast = 0;
    s.ArroImp6 = s.ArroImp7 = 0;
    s.ProsCorr = 1;
    area(1, "C", 4);
    CariPros();
    variazioneAnni(titoloCalc(QStringLiteral("8")));
    RegiQuad();
}

void ElabRaRi() {
    NotaCalc& s = S();
    CancQuad();
    s.RispMast = 0;
    auto imposta = [&](qint16 p) {
        s.ProsCorr = p;
        if (p == 1)
            area(1, "D", 0);
        else
            area(2, "E", 0);
        s.TitoPros =
            (p == 1 ? QStringLiteral("RATEI E RISCONTI ATTIVI") : QStringLiteral("RATEI E RISCONTI PASSIVI"))
                .leftJustified(40);
    };
    for (qint16 p : {qint16(1), qint16(2)}) {
        imposta(p);
        CariPros();
        RegiPros();
    }
    for (qint16 p : {qint16(1), qint16(2)}) {
        imposta(p);
        CariPros();
        pulisci({4});
        s.ArroImp6 = arrotonda(s.TabeNota[1].imp[1] - somma(4));
        controllaArrotondamento(Currency::fromUnits(s.ArroImp6), titoloCalc(QStringLiteral("9")));
        RegiQuad();
    }
}

void ElabFond() {
    area(2, "B", 0);
    fondo("10");
}

void ElabTFR() {
    area(2, "C", 0);
    fondo("11");
}

} // namespace fer::nota
