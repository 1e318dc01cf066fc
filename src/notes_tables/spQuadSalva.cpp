// The save of the table shown: rows renumbered from 1, the rounding row 151, the totals
// written back to the balance where the user agrees and the section's letter in the
// notes state, all in one transaction under the section's lock, provided the stored table
// is still the one loaded; then the table is loaded again from the store.
#include "notes_tables/QuadIntern.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_compute/spNotaCalc.h"
#include "shell/spNota.h"
#include "types/Product.h"
#include "types/Texts.h"

namespace fer {

using namespace quad;

namespace {

struct RigaScritta {
    int riga;
    QString des;
    std::array<Currency, 7> imp;
    QString voce;
};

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

    // The write-back to the balance: one item of the group, and the user agrees (asked once
    // per window, before anything is written).
    struct Aggiorna {
        QString where;
        QVariantList keys;
        QString set;
        QVariantList values;
    };
    QVector<Aggiorna> bilancio;
    if (p == 1 && (m_quadro == 3 || m_quadro == 6 || m_quadro == 12)) {
        QString cond;
        if (m_quadro == 3)
            cond = QStringLiteral("sezione = 1 AND titolo = 'B' AND sotto_titolo = 1 AND progressivo > 0 AND sub_progressivo = 0");
        else if (m_quadro == 6)
            cond = QStringLiteral("sezione = 1 AND titolo = 'C' AND sotto_titolo = 2");
        else
            cond = QStringLiteral("sezione = 2 AND titolo = 'D'");
        db::Recordset c = cn().openRecordset(QStringLiteral("SELECT COUNT(*) FROM bilcee WHERE anno = ? AND ") + cond,
                                             {m_anno});
        const int count = c.eof() ? 0 : c.value(0).toInt();
        if (count == 1) {
            if (m_flag_riporto.isEmpty())
                m_flag_riporto = MsgBox(QStringLiteral("Si desidera il riporto sul Bilancio CEE?"), MsgButtons::YesNo,
                                        MsgIcon::Exclamation, caption()) == AnsYes
                                     ? QStringLiteral("S")
                                     : QStringLiteral("N");
            if (m_flag_riporto == u"S") {
                auto R = [&](int n) { return rg[size_t(n)].imp[0]; };
                auto whole = [](Currency c) { return c.roundedToUnits(Rounding::HalfAwayFromZero); };
                if (m_quadro == 3) {
                    const QString w = QStringLiteral(
                        "anno = ? AND sezione = 1 AND titolo = 'B' AND sotto_titolo = 1 AND progressivo = 1 AND "
                        "sub_progressivo = ?");
                    bilancio.push_back({w, {m_anno, 0}, QStringLiteral("importo1 = ?"),
                                        {QVariant::fromValue(whole(R(1) + R(6) - R(11)))}});
                    bilancio.push_back({w, {m_anno, 1}, QStringLiteral("importo1 = ?"),
                                        {QVariant::fromValue(whole(-(R(3) + R(8) - R(10))))}});
                } else {
                    // The table's rounding goes with the larger of the two amounts: the item
                    // keeps the total of the balance it was computed from (without it the
                    // balance would stop squaring by the rounding).
                    Currency entro = whole(tot_var[0]), oltre = whole(tot_var[1] + tot_var[2]);
                    const Currency arr = whole(arr_imp6);
                    (absolute(entro) >= absolute(oltre) ? entro : oltre) += arr;
                    bilancio.push_back({QStringLiteral("anno = ? AND ") + cond, {m_anno},
                                        QStringLiteral("importo1 = ?, importo2 = ?"),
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
    const SaveOutcome esito = SaveIfUnchanged(cn(), bloccoQuadroNota(anno, quadro), {&m_letto}, [&] {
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
        for (const Aggiorna& u : bilancio)
            cn().execute(QStringLiteral("UPDATE bilcee SET ") + u.set + QStringLiteral(" WHERE ") + u.where,
                         u.values + u.keys);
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
