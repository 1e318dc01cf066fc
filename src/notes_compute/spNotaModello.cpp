// The stored rows of the section being computed, held in memory for the whole run: read
// once when the run starts, changed by every delete, insert and rewrite of the run, and
// written back at its end as the difference against what was read (rows deleted by their
// row id, amounts rewritten by their row id, new rows inserted). A table stored again with
// the same rows keeps its rows as they are; a run that changes nothing writes nothing.
#include "notes_compute/NotaIntern.h"

#include "platform/db/WriteCount.h"
#include "types/AppError.h"

#include <QHash>

namespace fer::nota {
namespace {

struct RigaModello {
    qint64 rowid = 0; // 0: a row of this run
    RigaStore r;
    std::array<bool, 7> nul{};
    bool viva = true;
    bool cambiata = false; // amounts rewritten (rows read from the store)
};

struct Modello {
    int quadro = 0;
    bool aperto = false;
    QVector<RigaModello> righe;
};

Modello& M() {
    static Modello m;
    return m;
}

void controllaQuadro(int quadro) {
    if (!M().aperto || M().quadro != quadro)
        throw AppError(ErrInvalidProcCall, QStringLiteral("Quadro %1 non aperto.").arg(quadro),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
}

// The stored form of a title, kept for the next row while it stays the same (the rows of a
// table share its titles).
struct FormaTitolo {
    bool pronta = false;
    int quadro = 0;
    QString testo, forma;
    bool vale(int q, const QString& t) const {
        return pronta && q == quadro && t.isNull() == testo.isNull() && t == testo;
    }
    void tieni(int q, const QString& t, QString f) {
        pronta = true;
        quadro = q;
        testo = t;
        forma = std::move(f);
    }
};

// The stored form of a row: texts as the store keeps them, amounts in whole units.
RigaStore registrata(RigaStore r) {
    static FormaTitolo prospetto, sub;
    if (!prospetto.vale(r.quadro, r.des_prospetto))
        prospetto.tieni(r.quadro, r.des_prospetto, storedText(r.des_prospetto, 40));
    if (!sub.vale(r.quadro, r.des_subprospetto))
        sub.tieni(r.quadro, r.des_subprospetto, storedSubTitle(r.quadro, r.des_subprospetto));
    r.des_prospetto = prospetto.forma;
    r.des_subprospetto = sub.forma;
    r.des_riga = storedText(r.des_riga, 40);
    for (int i = 0; i < 7; ++i)
        r.imp[i] = storedAmount(r.imp[i], isDecimalAmount(r.quadro, r.prospetto, r.riga, i + 1));
    return r;
}

// The amounts of a row as they are written: whole units, or the amount itself where it
// carries decimals (already as stored).
void scriviImporti(QVariantList& out, const RigaStore& r) {
    for (int i = 0; i < 7; ++i) {
        if (isDecimalAmount(r.quadro, r.prospetto, r.riga, i + 1))
            out << QVariant::fromValue(r.imp[i]);
        else
            out << qlonglong(r.imp[i].toUnits(Rounding::HalfAwayFromZero));
    }
}

// A row as its values tell it (texts, amounts and which amounts are missing), for matching a
// new row with a deleted one.
struct ChiaveRiga {
    const RigaModello* x;
    bool operator==(const ChiaveRiga& o) const {
        const RigaStore &a = x->r, &b = o.x->r;
        if (a.prospetto != b.prospetto || a.sub != b.sub || a.riga != b.riga) return false;
        for (int i = 0; i < 7; ++i)
            if (x->nul[i] != o.x->nul[i] || (!x->nul[i] && a.imp[i] != b.imp[i])) return false;
        return a.des_riga == b.des_riga && a.des_prospetto == b.des_prospetto &&
               a.des_subprospetto == b.des_subprospetto && a.voce == b.voce;
    }
};

size_t qHash(const ChiaveRiga& k, size_t seed = 0) {
    const RigaStore& r = k.x->r;
    seed = qHashMulti(seed, r.prospetto, r.sub, r.riga, r.des_riga);
    for (int i = 0; i < 7; ++i)
        seed = qHashMulti(seed, k.x->nul[i] ? std::int64_t(0) : r.imp[i].ticks());
    return seed;
}

} // namespace

db::Statement letturaModello(int quadro) {
    return {
        QStringLiteral("SELECT rowid, prospetto, sub_prospetto, riga, des_prospetto, des_subprospetto, "
                       "des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7, voce FROM notaimp WHERE anno = ? AND "
                       "quadro = ? ORDER BY prospetto, sub_prospetto, riga, rowid"),
        {anno(), quadro}};
}

void modelloApri(int quadro, db::Recordset rs) {
    Modello& m = M();
    m = Modello{};
    m.quadro = quadro;
    m.righe.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        RigaModello x;
        x.rowid = rs.value(0).toLongLong();
        x.r.quadro = quadro;
        x.r.prospetto = num(rs.value(1));
        x.r.sub = num(rs.value(2));
        x.r.riga = num(rs.value(3));
        x.r.des_prospetto = txtAt(rs, 4);
        x.r.des_subprospetto = txtAt(rs, 5);
        x.r.des_riga = txtAt(rs, 6);
        for (int i = 0; i < 7; ++i) {
            x.nul[i] = rs.isNullAt(7 + i);
            x.r.imp[i] = x.nul[i] ? Currency() : curAt(rs, 7 + i);
        }
        x.r.voce = txtAt(rs, 14);
        m.righe.push_back(x);
    }
    m.aperto = true;
}

void modelloChiudi() {
    M() = Modello{};
}

QList<db::Statement> modelloSalva() {
    Modello& m = M();
    if (!m.aperto) return {};
    QList<db::Statement> scritture;
    // A new row equal to a deleted row read from the store takes that row's place (of equal
    // deleted rows, the last one not yet taken).
    QHash<ChiaveRiga, QVector<int>> cancellate;
    for (int i = 0; i < m.righe.size(); ++i) {
        const RigaModello& x = m.righe[i];
        if (!x.viva && x.rowid > 0 && !x.cambiata) cancellate[ChiaveRiga{&x}].push_back(i);
    }
    const int a = anno();
    qsizetype daScrivere = 0;
    for (const RigaModello& x : m.righe)
        if (x.viva && x.rowid <= 0) ++daScrivere;
    QVariantList nuove;
    nuove.reserve(16 * daScrivere);
    for (RigaModello& x : m.righe) {
        if (!x.viva || x.rowid > 0) continue;
        auto it = cancellate.isEmpty() ? cancellate.end() : cancellate.find(ChiaveRiga{&x});
        if (it != cancellate.end()) {
            m.righe[it->takeLast()].viva = true;
            if (it->isEmpty()) cancellate.erase(it);
            x.viva = false;
            continue;
        }
        nuove << a << x.r.quadro << x.r.prospetto << x.r.des_prospetto << x.r.sub << x.r.des_subprospetto
              << x.r.riga << x.r.des_riga;
        scriviImporti(nuove, x.r);
        nuove << (x.r.voce.isEmpty() ? QVariant() : QVariant(x.r.voce));
    }
    QVariantList via;
    for (const RigaModello& x : m.righe) {
        if (x.rowid <= 0) continue;
        if (!x.viva) {
            via << x.rowid;
        } else if (x.cambiata) {
            QVariantList b;
            scriviImporti(b, x.r);
            b << x.rowid;
            scritture << db::Statement{
                QStringLiteral("UPDATE notaimp SET imp1 = ?, imp2 = ?, imp3 = ?, imp4 = ?, "
                               "imp5 = ?, imp6 = ?, imp7 = ? WHERE rowid = ?"),
                b};
        }
    }
    if (!via.isEmpty()) {
        for (int from = 0; from < via.size(); from += 500) {
            const QVariantList part = via.mid(from, 500);
            QStringList marks;
            for (int i = 0; i < part.size(); ++i)
                marks << QStringLiteral("?");
            scritture << db::Statement{QStringLiteral("DELETE FROM notaimp WHERE rowid IN (") +
                                           marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                       part};
        }
    }
    scritture << righeNotaDaScrivere(cn(), nuove);
    modelloChiudi();
    return scritture;
}

void modelloArrotonda() {
    for (RigaModello& x : M().righe) {
        if (!x.viva) continue;
        for (int i = 0; i < 7; ++i) {
            const Currency w = storedAmount(x.r.imp[i], isDecimalAmount(x.r.quadro, x.r.prospetto, x.r.riga, i + 1));
            if (w != x.r.imp[i] || x.nul[i]) {
                x.r.imp[i] = w;
                x.nul[i] = false;
                x.cambiata = true;
            }
        }
    }
}

void cancellaRighe(const std::function<bool(const RigaStore&)>& quali) {
    for (RigaModello& x : M().righe)
        if (x.viva && quali(x.r)) x.viva = false;
}

void inserisci(const QVector<RigaStore>& righe) {
    for (const RigaStore& r : righe) {
        controllaQuadro(r.quadro);
        RigaModello x;
        x.r = registrata(r);
        M().righe.push_back(x);
    }
}

QVector<const RigaStore*> righeModello(const std::function<bool(const RigaStore&)>& quali) {
    QVector<const RigaStore*> out;
    for (const RigaModello& x : M().righe)
        if (x.viva && quali(x.r)) out.push_back(&x.r);
    std::stable_sort(out.begin(), out.end(), [](const RigaStore* a, const RigaStore* b) {
        if (a->prospetto != b->prospetto) return a->prospetto < b->prospetto;
        if (a->sub != b->sub) return a->sub < b->sub;
        return a->riga < b->riga;
    });
    return out;
}

QVector<RigaLetta> leggiTabella(int quadro, int prospetto, int sub) {
    controllaQuadro(quadro);
    QVector<RigaLetta> out;
    QVector<const RigaModello*> sel;
    for (const RigaModello& x : M().righe)
        if (x.viva && x.r.prospetto == prospetto && (sub < 0 || x.r.sub == sub)) sel.push_back(&x);
    std::stable_sort(sel.begin(), sel.end(), [](const RigaModello* a, const RigaModello* b) {
        return a->r.sub != b->r.sub ? a->r.sub < b->r.sub : a->r.riga < b->r.riga;
    });
    out.reserve(sel.size());
    for (const RigaModello* x : sel)
        out.push_back({x->r.riga, x->r.sub, x->r.des_prospetto, x->r.des_subprospetto, x->r.des_riga,
                       x->r.imp, x->nul, x->r.voce});
    return out;
}

} // namespace fer::nota
