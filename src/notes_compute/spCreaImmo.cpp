// The fixed-asset movement tables of sections 3 and 4: one table per sub-title of Attivo B
// (and, in the ordinary chart, per item), opening and closing amounts from the balance and
// the year's movements from the asset register. The register is read once, table by table
// (beniamm, ammort, ammdit, cespiti), and walked in memory.
#include "notes_compute/NotaIntern.h"

#include <QHash>
#include <QMultiHash>
#include <optional>

namespace fer::nota {
namespace {

struct Bene {
    int codice, codcom, coddit, codcee1, codcee2, rifcod;
};
struct Movimento {
    int anno;
    QString tipo, flag;
    qint64 valoreLire;
    Currency valore, fondo; // in the year's currency, signs applied
};

struct Registro {
    QVector<Bene> principali;
    QMultiHash<int, Bene> componenti; // by rifcod, in code order
    QHash<int, QVector<Movimento>> movimenti;
    QHash<int, Bene> ammort; // codcee1, codcee2 by codice (null: -1)
    QHash<QPair<int, int>, Bene> ammdit;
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
    rs = cn().openRecordset(
        QStringLiteral(
            "SELECT cespite, anno, tipo, flag_civ, valore, fondo, valore_e, fondo_e, segno1, segno2 "
            "FROM cespiti WHERE anno <= ? ORDER BY cespite, anno, tipo"),
        {a});
    for (; !rs.eof(); rs.moveNext()) {
        Movimento m;
        m.anno = num(rs.value(1));
        m.tipo = txt(rs.value(2)).trimmed();
        m.flag = txt(rs.value(3)).trimmed();
        const Value lire = rs.value(4);
        m.valoreLire = (!lire.isValid() || lire.isNull()) ? 0 : lire.toLongLong();
        m.valore = euro ? cur(rs.value(6)) : cur(rs.value(4));
        m.fondo = euro ? cur(rs.value(7)) : cur(rs.value(5));
        if (txt(rs.value(8)).trimmed() == QLatin1String("-")) m.valore = -m.valore;
        if (txt(rs.value(9)).trimmed() == QLatin1String("-")) m.fondo = -m.fondo;
        reg.movimenti[num(rs.value(0))].push_back(m);
    }
    return reg;
}

bool cedutoPrima(const Registro& reg, int codice, int a) {
    for (const Movimento& m : reg.movimenti.value(codice))
        if (m.anno < a && (m.tipo == QLatin1String("5") || m.tipo == QLatin1String("6")) &&
            m.flag == QLatin1String("C"))
            return true;
    return false;
}

struct Totali {
    Currency valore, fondo;
    bool ceduto = false;
};

void LeggCesp(const Registro& reg, int codice, Totali& tot, int a) {
    auto& T = S().TabeNota;
    const bool q3 = S().QuadCorr == 3;
    for (const Movimento& m : reg.movimenti.value(codice)) {
        if (m.anno > a || m.flag == QLatin1String("F")) continue;
        const int tipo = m.tipo.toInt();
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
                righe.push_back(x);
            }
        }
        if (ordinario && s.ProsTrov) {
            ++s.VoceCorr;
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
