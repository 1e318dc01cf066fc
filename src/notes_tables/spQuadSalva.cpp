// The save of the table shown: rows renumbered from 1, the rounding row 151, the totals
// written back to the balance where the user agrees and the section's letter in the
// notes state, all in one transaction under the section's lock, provided the stored table
// (and the balance group written back to) is still the one loaded; then the table is loaded
// again from the store.
#include "notes_tables/QuadIntern.h"

#include "chart/VoceKey.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_compute/spNotaCalc.h"
#include "shell/spNota.h"
#include "types/Product.h"
#include "types/Texts.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace fer {

using namespace quad;

namespace {

struct RigaScritta {
    int riga;
    QString des;
    std::array<Currency, 7> imp;
    QString voce;
};

// The item key that the rows of a table keep (a fixed-asset table keeps the one it describes
// on each of its rows); empty when no row keeps one, or when they keep different ones.
QString voceTabella(const std::array<RigaQuad, kRigheQuad + 1>& rg) {
    QString voce;
    for (int i = 1; i <= kRigheQuad; ++i) {
        const QString& v = rg[size_t(i)].voce;
        if (v.isEmpty() || v == voce) continue;
        if (!voce.isEmpty()) return QString();
        voce = v;
    }
    return voce;
}

// Where the totals of table 1 of sections 3, 6 and 12 go back into the balance. Table 1
// describes a group of the balance: in section 3 the group whose key its rows keep (the
// section's tables are numbered over the groups and items that have amounts, so table 1 is
// Attivo B II when B I has none), in section 6 Attivo C II, in section 12 Passivo D. Its
// totals go back only into the one item that carries the whole of that group: for section
// 3, B I whose one item is item 1 with its fund (sub-items 0 and 1: the cost and the fund);
// for sections 6 and 12, the one row of the group (its amounts within and beyond the next
// year). Any other balance, or a table 1 of section 3 that describes another group or no
// known one, gets nothing back, and the user is asked nothing.
struct Riporto {
    ReadSet gruppo;        // the group's rows as read, by their keys: the save checks them again
    QVector<VoceKey> voci; // the items written, in the order of their amounts
};

std::optional<Riporto> riportoBilancio(int anno, int quadro, const QString& voceTabella) {
    const QString b = QStringLiteral("B");
    QString sql = QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM bilcee "
                                 "WHERE anno = ? AND ");
    QVariantList bound{anno};
    if (quadro == 3) {
        if (voceTabella != VoceKey{1, b, 1, 0, 0}.text()) return std::nullopt;
        sql += QStringLiteral("sezione = 1 AND titolo = 'B' AND sotto_titolo = 1");
    } else if (quadro == 6) {
        sql += QStringLiteral("sezione = 1 AND titolo = 'C' AND sotto_titolo = 2");
    } else if (quadro == 12) {
        sql += QStringLiteral("sezione = 2 AND titolo = 'D'");
    } else {
        return std::nullopt;
    }
    Riporto r{ReadSet(sql, bound), {}};
    // The group's rows; a level held null names no item.
    QVector<std::optional<VoceKey>> righe;
    for (db::Recordset rs = r.gruppo.open(cn()); !rs.eof(); rs.moveNext()) {
        bool nullo = false;
        for (int i = 0; i < 5; ++i) nullo |= rs.isNullAt(i);
        righe << (nullo ? std::nullopt
                        : std::optional<VoceKey>(VoceKey{qint16(rs.value(0).toInt()), rs.value(1).toString().trimmed(),
                                                         qint16(rs.value(2).toInt()), qint16(rs.value(3).toInt()),
                                                         qint16(rs.value(4).toInt())}));
    }
    auto quante = [&](const std::function<bool(const VoceKey&)>& come) {
        return std::count_if(righe.cbegin(), righe.cend(), [&](const auto& v) { return v && come(*v); });
    };
    if (quadro == 3) {
        const VoceKey costo{1, b, 1, 1, 0}, fondo{1, b, 1, 1, 1};
        if (quante([](const VoceKey& v) { return v.progressivo > 0 && v.sub_progressivo == 0; }) != 1 ||
            quante([&](const VoceKey& v) { return v == costo; }) != 1 ||
            quante([&](const VoceKey& v) { return v == fondo; }) != 1)
            return std::nullopt;
        r.voci = {costo, fondo};
    } else {
        if (righe.size() != 1 || !righe[0]) return std::nullopt;
        r.voci = {*righe[0]};
    }
    return r;
}

} // namespace

QString QuadEditor::caption() const {
    return productName() + QStringLiteral(": Nota Integrativa - Quadro ") + QString::number(m_quadro) +
           QStringLiteral(" - ") + TitoloQuadro(m_quadro);
}

QuadEditor::Esito QuadEditor::registra(QString& messaggio) {
    const auto named = sezioneInAttesa(m_anno, m_quadro);
    messaggio.clear();
    if (!haTabella()) return Esito::Vuoto;
    if (m_bloccato) {
        messaggio = QStringLiteral("Bilancio e Nota Integrativa sono definiti: il prospetto non può essere registrato.");
        return Esito::Bloccato;
    }
    messaggio = totali();
    if (!messaggio.isEmpty()) return Esito::Controllo;

    const qint16 p = m_lista[m_pos].prospetto, sub = m_lista[m_pos].sub_prospetto;

    // The rows in use, closed up and numbered from 1 (the window's rows stay as they are
    // until the save has succeeded).
    QVector<RigaScritta> righe;
    for (int i = 1; i <= kRigheQuad; ++i) {
        const RigaQuad& r = rg[size_t(i)];
        if (!inUso(r)) continue;
        RigaScritta w{int(righe.size()) + 1, storedText(r.des_riga, 40), {}, r.voce};
        for (int k = 0; k < 7; ++k) w.imp[size_t(k)] = storedAmount(r.imp[size_t(k)], decimali(i, k + 1));
        righe.push_back(w);
    }

    // The write-back to the balance: the item that carries the group table 1 describes, and
    // the user agrees (asked once per window, before anything is written).
    struct Aggiorna {
        VoceKey voce;
        QString set;
        QVariantList values;
    };
    QVector<Aggiorna> bilancio;
    ReadSet gruppo;
    if (p == 1) {
        if (std::optional<Riporto> r = riportoBilancio(m_anno, m_quadro, voceTabella(rg))) {
            if (m_flag_riporto.isEmpty())
                m_flag_riporto = MsgBox(QStringLiteral("Si desidera il riporto sul Bilancio CEE?"), MsgButtons::YesNo,
                                        MsgIcon::Exclamation, caption()) == AnsYes
                                     ? QStringLiteral("S")
                                     : QStringLiteral("N");
            if (m_flag_riporto == u"S") {
                gruppo = std::move(r->gruppo);
                auto R = [&](int n) { return rg[size_t(n)].imp[0]; };
                auto whole = [](Currency c) { return c.roundedToUnits(Rounding::HalfAwayFromZero); };
                if (m_quadro == 3) {
                    // The cost and the fund.
                    bilancio.push_back({r->voci[0], QStringLiteral("importo1 = ?"),
                                        {QVariant::fromValue(whole(R(1) + R(6) - R(11)))}});
                    bilancio.push_back({r->voci[1], QStringLiteral("importo1 = ?"),
                                        {QVariant::fromValue(whole(-(R(3) + R(8) - R(10))))}});
                } else {
                    // The table's rounding goes with the larger of the two amounts: the item
                    // keeps the total of the balance it was computed from (without it the
                    // balance would stop squaring by the rounding).
                    Currency entro = whole(tot_var[0]), oltre = whole(tot_var[1] + tot_var[2]);
                    const Currency arr = whole(arr_imp6);
                    (absolute(entro) >= absolute(oltre) ? entro : oltre) += arr;
                    bilancio.push_back({r->voci[0], QStringLiteral("importo1 = ?, importo2 = ?"),
                                        {QVariant::fromValue(entro), QVariant::fromValue(oltre)}});
                }
            }
        }
    }

    const QString desP = storedText(m_des_prospetto, 40);
    const QString desS = storedSubTitle(m_quadro, m_des_subprospetto);
    const qint16 quadro = m_quadro;
    const int anno = m_anno;
    const Currency a6 = arr_imp6.roundedToUnits(Rounding::HalfAwayFromZero),
                   a7 = arr_imp7.roundedToUnits(Rounding::HalfAwayFromZero);
    // Another station's save or computation of the section waits for this one; the rows
    // are written only while the stored table is the one loaded. The table as stored is read
    // in the same unit: nothing is read after its commit.
    ReadSet riletto;
    db::Recordset righeRilette;
    const SaveOutcome esito = SaveIfUnchanged(cn(), bloccoQuadroNota(anno, quadro), {&m_letto, &gruppo}, [&] {
        cn().execute(QStringLiteral("DELETE FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = ? AND "
                                    "sub_prospetto = ?"),
                     {anno, quadro, p, sub});
        QVariantList nuove;
        auto aggiungi = [&](int riga, const QString& des, const std::array<Currency, 7>& imp, const QString& voce) {
            nuove << anno << quadro << p << desP << sub << desS << riga << des;
            for (const Currency& c : imp) nuove << QVariant::fromValue(c);
            nuove << (voce.isEmpty() ? QVariant() : QVariant(voce));
        };
        for (const RigaScritta& w : righe)
            aggiungi(w.riga, w.des, w.imp, w.voce);
        if (!a6.isZero() || !a7.isZero())
            aggiungi(151, QStringLiteral("Arrotondamenti +/- Euro"),
                     {Currency(), Currency(), Currency(), Currency(), Currency(), a6, a7}, QString());
        scriviRigheNota(cn(), nuove);
        for (const Aggiorna& u : bilancio) {
            cn().execute(QStringLiteral("UPDATE bilcee SET ") + u.set +
                             QStringLiteral(" WHERE anno = ? AND sezione = ? AND titolo = ? AND sotto_titolo = ? AND "
                                            "progressivo = ? AND sub_progressivo = ?"),
                         u.values + QVariantList{anno, u.voce.sezione, u.voce.titolo, u.voce.sotto_titolo,
                                                 u.voce.progressivo, u.voce.sub_progressivo});
            if (cn().rowsAffected() != 1) throw StoredChanged{};
        }
        StoreStatNota([&](const QString& stored) -> std::optional<QString> {
            QString t = stored;
            if (t.size() < quadro) t = t.leftJustified(quadro, QLatin1Char(' '));
            t[quadro - 1] = QLatin1Char('O');
            return t;
        });
        righeRilette = leggiRg(riletto);
    });
    if (esito == SaveOutcome::Busy) {
        messaggio = SaveBusyText();
        return Esito::Occupato;
    }
    if (esito == SaveOutcome::Changed) {
        // Nothing stored: the table as another window or station left it.
        messaggio = StoredChangedText();
        caricaRg();
        m_modifica = false;
        return Esito::Modificato;
    }

    // Stored: the section's state follows, and the table is shown as the store holds it.
    if (!righe.isEmpty()) m_quadri[size_t(quadro)].StaPros = QStringLiteral("OK");
    if (quadro < g_QuadNota.size() && g_QuadNota[quadro].StaPros != u"--" && g_QuadNota[quadro].StaPros != u"WORD")
        g_QuadNota[quadro].StaPros = QStringLiteral("OK");
    applicaRg(righeRilette, std::move(riletto));
    m_modifica = false;
    return Esito::Registrato;
}

} // namespace fer
