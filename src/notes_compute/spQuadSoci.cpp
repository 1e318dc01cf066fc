// Sections 16 (shareholder loans, one sub-table per due date) and 19 (leasing contracts,
// one sub-table per contract): the user picks a stored sub-table or types a new due date
// or contract in the pick-one dialog; that sub-table alone is loaded or opened and stored.
// The dialog is shown before the section's transaction (nothing is locked while the user
// types); the procedure then finds the choice again in the section as stored by then.
#include "notes_compute/NotaIntern.h"

#include "common/Conversions.h"
#include "types/AppError.h"
#include "types/Texts.h"

#include <QDate>
#include <QMap>

namespace fer {
namespace {
SlctChooser& chooser() {
    static SlctChooser c;
    return c;
}
} // namespace

void setSlctChooser(SlctChooser c) {
    chooser() = std::move(c);
}

namespace nota {
namespace {

// The stored sub-tables of prospetto 1 of the section, in number order: their numbers and
// titles, and for each the total of its amounts of this year.
struct SottoProspetto {
    int sub = 0;
    QString titolo;
    Currency totale;
};
QVector<SottoProspetto> sottoProspetti() {
    QMap<QPair<int, QString>, Currency> totali;
    for (const RigaStore* r : righeModello([](const RigaStore& r) { return r.prospetto == 1; })) {
        Currency& t = totali[{r->sub, r->des_subprospetto}];
        if (r->riga >= 1 && r->riga <= kRigheNota) t += r->imp[0];
    }
    QVector<SottoProspetto> out;
    for (auto it = totali.constBegin(); it != totali.constEnd(); ++it)
        out.push_back({it.key().first, it.key().second, *it});
    return out;
}

// The stored sub-tables of section `quadro` as they are stored now, read on their own (outside
// the section's transaction) for the list of the dialog.
QVector<SottoProspetto> sottoProspettiMemorizzati(int quadro) {
    const db::Statement lettura = letturaModello(quadro);
    try {
        modelloApri(quadro, cn().openRecordset(lettura.sql, lettura.bound));
        QVector<SottoProspetto> elenco = sottoProspetti();
        modelloChiudi();
        return elenco;
    } catch (...) {
        modelloChiudi();
        throw;
    }
}

// The dialog shown for the request: the stored sub-table chosen from the list (its number
// and title), the text typed, or nothing when the user cancelled.
std::optional<SceltaSubP> scegli(const SlctRequest& r, const QVector<SottoProspetto>& elenco) {
    if (!chooser())
        throw AppError(ErrObjectNotSet, QStringLiteral("Finestra di scelta non disponibile."),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
    const std::optional<SlctAnswer> a = chooser()(r);
    if (!a) return std::nullopt;
    if (a->entry >= 0 && a->entry < elenco.size())
        return SceltaSubP{elenco[a->entry].sub, elenco[a->entry].titolo};
    return SceltaSubP{0, a->text};
}

SlctRequest richiestaScad(const QVector<SottoProspetto>& elenco) {
    SlctRequest r;
    r.caption = QStringLiteral("Calcolo Prospetto Nota Integrativa (16)");
    r.label = QStringLiteral("Data Scadenza:");
    r.datatype = 2;
    r.maxlength = 10;
    r.inputmask = QStringLiteral("D");
    r.format = QStringLiteral("dd/mm/yyyy");
    r.widthText = QStringLiteral("  31/12/1999  ");
    r.help = QStringLiteral(
        "Scegliere una data di scadenza dall'elenco, oppure scriverne una nuova nella casella.");
    for (const SottoProspetto& p : elenco) {
        // A loan saved without its due date is told by its amount.
        const QDate d = QDate::fromString(p.titolo.trimmed(), QStringLiteral("yyyyMMdd"));
        if (d.isValid()) {
            r.entries << d.toString(QStringLiteral("dd/MM/yyyy"));
            r.values << r.entries.last();
        } else {
            r.entries << QStringLiteral("Senza data - importo ") +
                             Format(p.totale, QStringLiteral("###,###,###,##0"));
            r.values << QString();
        }
    }
    return r;
}

SlctRequest richiestaCntr(const QVector<SottoProspetto>& elenco) {
    SlctRequest r;
    r.caption = kTitCalc;
    r.label = QStringLiteral("Contratto:");
    r.datatype = 7;
    r.maxlength = 80;
    r.inputmask = QStringLiteral("A");
    r.widthText = QStringLiteral("  ") + QString(80, QLatin1Char('O')) + QStringLiteral("  ");
    r.help = QStringLiteral(
        "Scegliere un contratto dall'elenco, oppure scriverne uno nuovo nella casella: il numero "
        "nei primi 20 caratteri, poi il bene locato.");
    for (const SottoProspetto& p : elenco) {
        // A contract saved without its number is told by its leased asset.
        if (leftChars(p.titolo, 20).trimmed().isEmpty()) {
            const QString bene = p.titolo.mid(20).trimmed();
            r.entries << QStringLiteral("Senza numero") +
                             (bene.isEmpty() ? QString() : QStringLiteral(" - ") + bene);
            r.values << QString();
        } else {
            r.entries << p.titolo;
            r.values << p.titolo;
        }
    }
    return r;
}

// A sub-table chosen from the list is computed only while it is stored under the title it
// was listed with: one that another window or station has since given another title, or
// emptied, is not written over, and the user is told (the section then shows as stored).
void controllaScelta(const SceltaSubP& c, const QString& titoloAvviso) {
    if (c.sub == 0) return;
    for (const SottoProspetto& p : sottoProspetti())
        if (p.sub == c.sub && p.titolo == c.titolo) return;
    throw Rinuncia{StoredChangedText(), MsgButtons::OKOnly, MsgIcon::Exclamation, titoloAvviso, true};
}

// Loads the stored sub-table of prospetto 1 that `scelto` selects; when none is stored,
// takes the number after the highest stored one, titled or not (a new sub-table never takes
// the place of a stored one), refusing a 21st sub-table.
void caricaSottoProspetto(const std::function<bool(const RigaStore&)>& scelto, const QString& titoloLimite) {
    NotaCalc& s = S();
    s.ProsTrov = false;
    int massimo = 0;
    for (const RigaStore* r : righeModello([](const RigaStore& r) { return r.prospetto == 1; })) {
        massimo = std::max(massimo, r->sub);
        if (!scelto(*r)) continue;
        if (r->riga < 0 || r->riga > kRigheNota)
            throw AppError(ErrSubscript, QStringLiteral("Riga %1 fuori dal prospetto.").arg(r->riga),
                           QStringLiteral("Ferlano.NotaIntegrativa"));
        s.ContRiga = qint16(r->riga);
        s.SubPCorr = qint16(r->sub);
        RigaNota& t = s.TabeNota[r->riga];
        t.des_riga = r->des_riga;
        t.imp = r->imp;
        s.ProsTrov = true;
    }
    if (s.ProsTrov) return;
    const int prossimo = massimo + 1;
    if (prossimo > kVociSubP)
        throw Rinuncia{QStringLiteral("Attenzione!!! E' stato superato il numero massimo di sub prospetti!"),
                       MsgButtons::OKCancel, MsgIcon::Information, titoloLimite, false};
    s.SubPCorr = qint16(prossimo);
}

// The sub-table chosen from the list, by its number; a text typed, by its stored title.
std::function<bool(const RigaStore&)> sceltoDa(const SceltaSubP& c, const QString& titolo) {
    if (c.sub > 0) return [sub = c.sub](const RigaStore& r) { return r.sub == sub; };
    return [titolo](const RigaStore& r) { return storedText(r.des_subprospetto, 80) == titolo; };
}

// An amount holding a date yyyymmdd: itself when it is a valid date, else 0.
Currency dataValida(Currency c) {
    const std::int64_t n = c.toUnits(Rounding::HalfEven);
    if (n <= 0 || Currency::fromUnits(n) != c) return Currency();
    const QString t = QString::number(n).rightJustified(8, QLatin1Char('0'));
    if (t.size() != 8) return Currency();
    const QDate d(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    return d.isValid() ? c : Currency();
}

} // namespace

std::optional<SceltaSubP> ScelScad() {
    const QVector<SottoProspetto> elenco = sottoProspettiMemorizzati(16);
    SlctRequest r = richiestaScad(elenco);
    if (r.entries.isEmpty())
        MsgBox(QStringLiteral("Non ci sono date di versamento!"), MsgButtons::OKOnly, MsgIcon::Information,
               QStringLiteral("Calcolo prospetto Nota Integrativa (16)."));
    for (;;) {
        std::optional<SceltaSubP> c = scegli(r, elenco);
        if (!c) return std::nullopt;
        if (c->sub > 0) return c; // a stored loan, dated or not
        if (c->titolo.trimmed().isEmpty()) return std::nullopt;
        if (const std::optional<DateValue> d = CDatText(c->titolo)) {
            c->titolo = d->date().toString(QStringLiteral("yyyyMMdd"));
            return c;
        }
        MsgBox(QStringLiteral("Data errata!"), MsgButtons::OKOnly, MsgIcon::Information,
               QStringLiteral("Calcolo Prospetto Nota Integrativa (16)"));
        // The dialog again, holding what was typed, to be corrected.
        r.text = c->titolo;
    }
}

std::optional<SceltaSubP> ScelCntr() {
    const QVector<SottoProspetto> elenco = sottoProspettiMemorizzati(19);
    const SlctRequest r = richiestaCntr(elenco);
    if (r.entries.isEmpty())
        MsgBox(QStringLiteral("Non ci sono contratti!"), MsgButtons::OKOnly, MsgIcon::Information, kTitCalc);
    std::optional<SceltaSubP> c = scegli(r, elenco);
    // A stored contract chosen from the list keeps its title, a number or not; a blank
    // contract typed (blanks only, or five leading blanks) is no contract: the run ends as
    // when the dialog is cancelled, and no stored contract is looked up by its trimmed text.
    if (c && c->sub == 0 && (c->titolo.trimmed().isEmpty() || isBlankText(c->titolo))) return std::nullopt;
    return c;
}

void ElabFSoc(const SceltaSubP& scelta) {
    NotaCalc& s = S();
    s.SubPCorr = 0;
    s.ProsCorr = 1;
    s.TitoPros = QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI");
    controllaScelta(scelta, QStringLiteral("Calcolo Prospetto Nota Integrativa (16)"));
    const QString& ymd = scelta.titolo;
    InitRigh();
    s.TitoSubP = ymd;
    caricaSottoProspetto(sceltoDa(scelta, ymd), titoloCalc(QStringLiteral("16")));
    if (!s.ProsTrov) {
        s.TabeNota[1].des_riga = QStringLiteral("Finanziamento Soci .................");
        s.TabeNota[2].des_riga = s.TabeNota[1].des_riga;
        s.TabeNota[3].des_riga = QStringLiteral("Finanziamento postergato ex art. 2467");
        s.TabeNota[4].des_riga = QStringLiteral("Finanziam. post. ex art.  2497-quinquies");
    }
    s.TabeSubP[s.SubPCorr].des_voce = ymd;
    RegiSubP(scelta.sub > 0);
}

void ElabLeas(const SceltaSubP& scelta) {
    NotaCalc& s = S();
    s.SubPCorr = 0;
    s.ProsCorr = 1;
    s.TitoPros = QStringLiteral("CONTRATTI DI LEASING");
    controllaScelta(scelta, kTitCalc);
    const QString& c = scelta.titolo;
    InitRigh();
    caricaSottoProspetto(sceltoDa(scelta, storedText(c, 80)), kTitCalc);
    auto& T = s.TabeNota;
    for (int i = 1; i <= kRigheNota; ++i) {
        RigaNota& r = T[i];
        if (isBlankText(r.des_riga)) {
            r.des_riga.clear();
            for (int k = 0; k < 6; ++k)
                r.imp[k] = Currency();
            continue;
        }
        for (int k = 2; k < 6; ++k)
            r.imp[k] = dataValida(r.imp[k]);
    }
    T[14].imp[0] = T[4].imp[0] + T[12].imp[0] - T[13].imp[0];
    T[14].imp[1] = T[4].imp[0] + T[12].imp[1] - T[13].imp[1];
    s.TabeSubP[s.SubPCorr].des_voce = scelta.sub > 0 ? c : storedText(c, 80);
    RegiSubP(scelta.sub > 0);
}

} // namespace nota
} // namespace fer
