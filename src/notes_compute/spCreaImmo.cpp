// The fixed-asset movement tables of sections 3 and 4: one table per sub-title of Attivo B
// (and, in the ordinary chart, per item that has balance rows, in item order, also after a
// number that no item has), numbered from 1 in that order, opening and closing amounts from
// the balance and the year's movements from the asset register. The register is read once,
// table by table (beniamm, ammort, ammdit, cespiti), and walked in memory.
#include "notes_compute/NotaIntern.h"

#include "chart/VoceKey.h"

#include <QHash>
#include <QMultiHash>
#include <algorithm>
#include <optional>
#include <span>

namespace fer::nota {
namespace {

struct Bene {
    int codice, codcom, coddit, codcee1, codcee2, rifcod;
};
struct Movimento {
    int anno;
    int tipo;             // the type's number (0 when it is none)
    bool cessione;        // a disposal: type "5" or "6"
    bool civile, fiscale; // flag_civ "C", "F"
    qint64 valoreLire;
    Currency valore, fondo; // in the year's currency, signs applied
};

struct Registro {
    QVector<Bene> principali;
    QMultiHash<int, Bene> componenti;                      // by rifcod, in code order
    QVector<Movimento> movimenti;                          // by asset
    QHash<int, QPair<qsizetype, qsizetype>> movimentiBene; // an asset's first movement and their number
    QHash<int, Bene> ammort;                               // codcee1, codcee2 by codice (null: -1)
    QHash<QPair<int, int>, Bene> ammdit;

    // The movements of an asset (none when it has none).
    std::span<const Movimento> di(int codice) const {
        const auto it = movimentiBene.constFind(codice);
        if (it == movimentiBene.cend()) return {};
        return std::span<const Movimento>(movimenti.constData() + it->first, it->second);
    }
};

int numOr(const Value& v, int otherwise) {
    return (!v.isValid() || v.isNull()) ? otherwise : num(v);
}

Registro leggiRegistro(int a, bool euro) {
    Registro reg;
    db::Recordset rs = cn().openRecordset(QStringLiteral(
        "SELECT codice, codcom, coddit, codcee1, codcee2, rifcod FROM beniamm ORDER BY codice"));
    QVector<Bene> componenti;
    for (; !rs.eof(); rs.moveNext()) {
        Bene b{num(rs.value(0)), num(rs.value(1)), num(rs.value(2)),
               num(rs.value(3)), num(rs.value(4)), num(rs.value(5))};
        if (b.rifcod != 0)
            componenti.push_back(b);
        else
            reg.principali.push_back(b);
    }
    for (auto it = componenti.crbegin(); it != componenti.crend(); ++it)
        reg.componenti.insert(it->rifcod, *it);
    rs = cn().openRecordset(QStringLiteral("SELECT codice, codcee1, codcee2 FROM ammort"));
    for (; !rs.eof(); rs.moveNext())
        reg.ammort.insert(num(rs.value(0)), Bene{0, 0, 0, numOr(rs.value(1), -1), numOr(rs.value(2), -1), 0});
    rs = cn().openRecordset(QStringLiteral("SELECT codcom, coddit, codcee1, codcee2 FROM ammdit"));
    for (; !rs.eof(); rs.moveNext())
        reg.ammdit.insert({num(rs.value(0)), num(rs.value(1))},
                          Bene{0, 0, 0, numOr(rs.value(2), -1), numOr(rs.value(3), -1), 0});
    // The movements as stored (an asset's movements are summed: their order changes nothing),
    // then gathered by asset here rather than by a sort of the database's.
    rs = cn().openRecordset(
        QStringLiteral(
            "SELECT cespite, anno, tipo, flag_civ, valore, fondo, valore_e, fondo_e, segno1, segno2 "
            "FROM cespiti WHERE anno <= ?"),
        {a});
    QVector<QPair<int, Movimento>> letti;
    letti.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        Movimento m;
        m.anno = num(rs.value(1));
        const QString tipo = txtAt(rs, 2).trimmed();
        m.tipo = tipo.toInt();
        m.cessione = tipo == QLatin1String("5") || tipo == QLatin1String("6");
        const QString flag = txtAt(rs, 3).trimmed();
        m.civile = flag == QLatin1String("C");
        m.fiscale = flag == QLatin1String("F");
        const Value lire = rs.value(4);
        m.valoreLire = (!lire.isValid() || lire.isNull()) ? 0 : lire.toLongLong();
        m.valore = euro ? curAt(rs, 6) : cur(lire);
        m.fondo = euro ? curAt(rs, 7) : curAt(rs, 5);
        if (txtAt(rs, 8).trimmed() == QLatin1String("-")) m.valore = -m.valore;
        if (txtAt(rs, 9).trimmed() == QLatin1String("-")) m.fondo = -m.fondo;
        letti.push_back({num(rs.value(0)), m});
    }
    std::stable_sort(letti.begin(), letti.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    reg.movimenti.reserve(letti.size());
    for (const auto& [codice, m] : letti) {
        auto& span = reg.movimentiBene[codice];
        if (span.second == 0) span.first = reg.movimenti.size();
        ++span.second;
        reg.movimenti.push_back(m);
    }
    return reg;
}

bool cedutoPrima(const Registro& reg, int codice, int a) {
    for (const Movimento& m : reg.di(codice))
        if (m.anno < a && m.cessione && m.civile) return true;
    return false;
}

struct Totali {
    Currency valore, fondo;
    bool ceduto = false;
};

void LeggCesp(const Registro& reg, int codice, Totali& tot, int a) {
    auto& T = S().TabeNota;
    const bool q3 = S().QuadCorr == 3;
    for (const Movimento& m : reg.di(codice)) {
        if (m.anno > a || m.fiscale) continue;
        const int tipo = m.tipo;
        if (!q3) {
            if (m.anno != a) continue;
            switch (tipo) {
            case 2:
                T[2].imp[0] += m.valore;
                break;
            case 3:
            case 8:
                T[3].imp[0] += m.valore;
                break;
            case 4:
            case 7:
                T[4].imp[0] += m.fondo;
                break;
            case 5:
            case 6:
                T[5].imp[0] += m.valore;
                break;
            default:
                break;
            }
            continue;
        }
        const bool prima = m.anno < a;
        auto valore = [&](int riga) {
            T[riga].imp[0] += m.valore;
            tot.valore += m.valore;
        };
        auto fondo = [&](int riga) {
            T[riga].imp[0] += m.fondo;
            tot.fondo += m.fondo;
        };
        switch (tipo) {
        case 1:
            valore(1);
            fondo(3);
            break;
        case 2:
            valore(prima ? 1 : 6);
            break;
        case 3:
            valore(prima ? 2 : 7);
            break;
        case 4:
        case 7:
            fondo(prima ? 3 : 8);
            break;
        case 5:
        case 6:
            if (!prima) tot.ceduto = true;
            break;
        case 8:
            if (prima)
                valore(m.valoreLire > 0 ? 1 : 3);
            else
                valore(12);
            break;
        default:
            break;
        }
    }
}

void LeggBeni(const Registro& reg, int a) {
    NotaCalc& s = S();
    for (Bene b : reg.principali) {
        if (b.codcee1 == 0) {
            const Bene* cat = nullptr;
            if (b.coddit < 1) {
                auto it = reg.ammort.constFind(b.codcom);
                if (it != reg.ammort.constEnd()) cat = &*it;
            } else {
                auto it = reg.ammdit.constFind({b.codcom, b.coddit});
                if (it != reg.ammdit.constEnd()) cat = &*it;
            }
            if (cat) {
                if (cat->codcee1 >= 0) b.codcee1 = cat->codcee1;
                if (cat->codcee2 >= 0) b.codcee2 = cat->codcee2;
            }
        }
        if (b.codcee1 != s.SotTCEE || (s.VoceCorr != 0 && s.VoceCorr != b.codcee2)) continue;
        if (cedutoPrima(reg, b.codice, a)) continue;
        Totali tot;
        LeggCesp(reg, b.codice, tot, a);
        const QList<Bene> comp = reg.componenti.values(b.codice);
        for (const Bene& c : comp)
            if (!cedutoPrima(reg, c.codice, a)) LeggCesp(reg, c.codice, tot, a);
        if (s.QuadCorr == 3 && tot.ceduto) {
            s.TabeNota[10].imp[0] += tot.fondo;
            s.TabeNota[11].imp[0] += tot.valore;
        }
    }
}

// The register as section 3 or 4 read it, kept for the other one while the archive is as
// it was (Impronta).
struct Tenuto {
    Registro reg;
    int anno = 0;
    bool euro = false;
    Impronta impronta;
};

std::optional<Tenuto>& tenuto() {
    static std::optional<Tenuto> t;
    return t;
}

const Registro& registro(int a, bool euro) {
    std::optional<Tenuto>& t = tenuto();
    if (t && t->anno == a && t->euro == euro && t->impronta.riprendi()) return t->reg;
    t.reset();
    Impronta impronta = Impronta::adesso();
    t = Tenuto{leggiRegistro(a, euro), a, euro, std::move(impronta)};
    return t->reg;
}

// The item of sub-title `sotto` that the walk tries after item `dopo`: the next that has
// balance rows, whatever numbers are missing before it, so that every item with rows gets
// its table in item order; past the last one, the number after it (no rows: the walk moves
// on to the next sub-title).
qint16 prossimaVoce(const QVector<VoceBil>& voci, int sotto, qint16 dopo) {
    int prossima = 0;
    for (const VoceBil& v : voci)
        if (v.sotto == sotto && v.prog > dopo && (prossima == 0 || v.prog < prossima)) prossima = v.prog;
    return qint16(prossima ? prossima : dopo + 1);
}

} // namespace

void registroTimbra(quint64 prima) {
    if (std::optional<Tenuto>& t = tenuto()) t->impronta.timbra(prima);
}

void CreaImmo() {
    NotaCalc& s = S();
    const int a = anno();
    CancQuad();
    s.SeziCEE = 1;
    s.TitoCEE = QStringLiteral("B");
    s.ProsCorr = 0;
    s.VoceCorr = 0;
    s.SotTCEE = s.QuadCorr == 3 ? 1 : 3;
    const Registro& reg = registro(a, s.ValuCorr == QLatin1String("EURO"));
    const QVector<VoceBil>& voci = vociBilancio(1, QStringLiteral("B"));
    const bool ordinario = g_fAbb.trimmed().toUpper() == QLatin1String("O");
    const bool q3 = s.QuadCorr == 3;
    QVector<RigaStore> righe;
    for (;;) {
        InitRigh();
        s.ProsTrov = false;
        auto& T = s.TabeNota;
        for (const VoceBil& v : voci) {
            if (v.sotto != s.SotTCEE || (s.VoceCorr != 0 && v.prog != s.VoceCorr)) continue;
            if (v.prog == s.VoceCorr && v.sub == 0) s.TitoPros = v.des;
            T[q3 ? 5 : 1].imp[0] += v.i3 + v.i4;
            T[q3 ? 14 : 8].imp[0] += v.i1 + v.i2;
            s.ProsTrov = true;
        }
        if (s.ProsTrov) {
            // The item the table describes (the sub-title's own for the whole sub-title), kept
            // on its rows: its number moves with the items before it that have rows.
            const QString voce = VoceKey{1, QStringLiteral("B"), s.SotTCEE, s.VoceCorr, 0}.text();
            LeggBeni(reg, a);
            bool numerata = false;
            for (s.ContRiga = 1; s.ContRiga <= kRigheNota; ++s.ContRiga) {
                const RigaNota& r = T[s.ContRiga];
                if (r.imp[0].isZero()) continue;
                if (!numerata) {
                    ++s.ProsCorr;
                    numerata = true;
                }
                RigaStore x{s.QuadCorr, s.ProsCorr, 0, s.ContRiga, s.TitoPros, s.TitoSubP, r.des_riga, {}};
                x.imp[0] = r.imp[0];
                x.voce = voce;
                righe.push_back(x);
            }
        }
        if (ordinario && s.ProsTrov) {
            s.VoceCorr = prossimaVoce(voci, s.SotTCEE, s.VoceCorr);
        } else if (s.SotTCEE == 1) {
            s.SotTCEE = 2;
            s.VoceCorr = 0;
        } else {
            break;
        }
    }
    inserisci(righe);
}

} // namespace fer::nota
