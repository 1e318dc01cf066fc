// The carry-forward of last year's notes figures, with the lire-to-euro conversion:
//  - section 3: rows 1 to 4 (the opening rows) of every stored movement table are
//    rewritten from last year's tables of the same description;
//  - sections 7, 8 and 15: the table being built takes in its previous-year column last
//    year's amount of the row of the same description, and last year's rows that have no
//    counterpart (with a positive amount) are added after its last row.
#include "notes_compute/NotaIntern.h"

#include "types/AppError.h"

#include <QHash>

namespace fer::nota {
namespace {

// Last year's amount in this year's currency, in whole units (half to even).
Currency converti(Currency c) {
    const NotaCalc& s = S();
    if (s.ValuPrec == QLatin1String("LIRE") && s.ValuCorr == QLatin1String("EURO"))
        c = Currency::fromDouble(c.toDouble() / 1936.27);
    return Currency::fromUnits(arrotonda(c));
}

const char* const kApertura[4] = {"Costo Storico", "Rivalutazione esercizi precedenti",
                                  "Ammortamenti  esercizi precedenti", "Svalutazione  esercizi precedenti"};

void saldiImmobilizzazioni() {
    NotaCalc& s = S();
    const int a = anno();
    // Last year's tables of the section, folded by description.
    QHash<QString, std::array<Currency, 4>> apertura;
    db::Recordset rs = cn().openRecordset(
        QStringLiteral("SELECT des_prospetto, riga, imp1 FROM notaimp WHERE anno = ? AND quadro = 3 "
                       "ORDER BY prospetto, sub_prospetto, riga"),
        {a - 1});
    for (; !rs.eof(); rs.moveNext()) {
        const Value v = rs.value(2);
        if (!v.isValid() || v.isNull()) continue;
        const Currency x = converti(cur(v));
        auto& o = apertura[storedText(txt(rs.value(0)), 40)];
        switch (num(rs.value(1))) {
        case 1:
        case 6:
        case 10:
        case 12:
            o[0] += x;
            break;
        case 2:
        case 7:
            o[1] += x;
            break;
        case 3:
        case 8:
            o[2] += x;
            break;
        case 4:
        case 9:
            o[3] += x;
            break;
        case 11:
            o[0] -= x;
            break;
        default:
            break;
        }
    }
    // The distinct tables of this year, by number and description.
    QVector<QPair<int, QString>> tabelle;
    for (const RigaStore* r : righeModello([](const RigaStore&) { return true; })) {
        const QPair<int, QString> t{r->prospetto, r->des_prospetto};
        if (!tabelle.contains(t)) tabelle.push_back(t);
    }
    std::stable_sort(tabelle.begin(), tabelle.end());
    QStringList etichette;
    for (const char* l : kApertura)
        etichette << storedText(QString::fromUtf8(l), 40);
    QVector<RigaStore> righe;
    for (const auto& t : tabelle) {
        s.ProsCorr = qint16(t.first);
        s.TitoPros = t.second;
        std::array<Currency, 4> o{};
        if (!s.TitoPros.isEmpty()) o = apertura.value(storedText(s.TitoPros, 40));
        cancellaRighe([&](const RigaStore& r) {
            return r.prospetto == t.first && r.des_prospetto == t.second && r.riga >= 1 && r.riga <= 4 &&
                   etichette.contains(r.des_riga);
        });
        for (int i = 0; i < 4; ++i) {
            RigaStore r{
                3, s.ProsCorr, s.SubPCorr, i + 1, s.TitoPros, s.TitoSubP, QString::fromUtf8(kApertura[i]),
                {}};
            r.imp[0] = o[i];
            righe.push_back(r);
        }
    }
    inserisci(righe);
}

// Sections 7, 8 and 15: the table being built (TabeNota) takes last year's figures.
void saldiColonna() {
    NotaCalc& s = S();
    const int q = s.QuadCorr;
    auto& T = s.TabeNota;
    db::Recordset rs = cn().openRecordset(
        QStringLiteral(
            "SELECT des_prospetto, riga, des_riga, imp5, imp7 FROM notaimp WHERE anno = ? AND quadro = ? AND "
            "prospetto = ? ORDER BY riga, sub_prospetto"),
        {anno() - 1, q, s.ProsCorr});
    const QString titolo = storedText(s.TitoPros, 40);
    // The rows of the table by description (the first, lowest row of each).
    QHash<QString, int> righe;
    int ultima = 0;
    for (int i = kRigheNota; i >= 1; --i) {
        if (isBlankText(T[i].des_riga) && T[i].imp[0].isZero() && T[i].imp[1].isZero()) continue;
        if (ultima == 0) ultima = i;
        if (!T[i].des_riga.isEmpty()) righe.insert(storedText(T[i].des_riga, 40), i);
    }
    QStringList esclusi; // last year's rows that find no room in a full table
    for (; !rs.eof(); rs.moveNext()) {
        if (storedText(txt(rs.value(0)), 40) != titolo) continue;
        const Currency riportato = converti(cur(rs.value(q == 7 ? 4 : 3)));
        const QString des = storedText(txt(rs.value(2)), 40);
        const int riga = righe.value(des);
        if (riga > 0) {
            T[riga].imp[3] = riportato;
        } else if (riportato > Currency() && num(rs.value(1)) != 151) {
            if (ultima >= kRigheNota) {
                esclusi << txt(rs.value(2)).trimmed();
                continue;
            }
            ++ultima;
            T[ultima] = RigaNota{};
            T[ultima].des_riga = txt(rs.value(2));
            T[ultima].imp[3] = riportato;
            righe.insert(des, ultima);
        }
    }
    avvisoEsclusi(esclusi, QStringLiteral("Righe dell'esercizio precedente"));
}

} // namespace

void SaldPrec() {
    LeggPard();
    if (S().QuadCorr == 3)
        saldiImmobilizzazioni();
    else
        saldiColonna();
}

} // namespace fer::nota
