// Sections 16 (shareholder loans, one sub-table per due date) and 19 (leasing contracts,
// one sub-table per contract): the user picks a stored sub-table or types a new due date
// or contract in the pick-one dialog; that sub-table alone is loaded or opened and stored.
#include "notes_compute/NotaIntern.h"

#include "common/Conversions.h"
#include "types/AppError.h"

#include <QDate>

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

QString scegli(const SlctRequest& r) {
    if (!chooser())
        throw AppError(ErrObjectNotSet, QStringLiteral("Finestra di scelta non disponibile."),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
    const std::optional<QString> t = chooser()(r);
    return t ? *t : QString();
}

// The stored sub-tables of the section as (number, title), in number order.
QStringList sottoProspetti() {
    QVector<QPair<int, QString>> coppie;
    for (const RigaStore* r : righeModello([](const RigaStore&) { return true; })) {
        const QPair<int, QString> c{r->sub, r->des_subprospetto};
        if (!coppie.contains(c)) coppie.push_back(c);
    }
    std::stable_sort(coppie.begin(), coppie.end());
    QStringList out;
    for (const auto& c : coppie)
        out << c.second;
    return out;
}

QString ScelScad() {
    SlctRequest r;
    r.caption = QStringLiteral("Calcolo Prospetto Nota Integrativa (16)");
    r.label = QStringLiteral("Data Scadenza:");
    r.datatype = 2;
    r.maxlength = 10;
    r.inputmask = QStringLiteral("D");
    r.format = QStringLiteral("dd/mm/yyyy");
    r.widthText = QStringLiteral("  31/12/1999  ");
    for (const QString& d : sottoProspetti())
        r.entries << d.mid(6, 2) + QLatin1Char('/') + d.mid(4, 2) + QLatin1Char('/') + d.left(4);
    if (r.entries.isEmpty())
        MsgBox(QStringLiteral("Non ci sono date di versamento!"), MsgButtons::OKOnly, MsgIcon::Information,
               QStringLiteral("Calcolo prospetto Nota Integrativa (16)."));
    return scegli(r);
}

QString ScelCntr() {
    SlctRequest r;
    r.caption = kTitCalc;
    r.label = QStringLiteral("Contratto:");
    r.datatype = 7;
    r.maxlength = 80;
    r.inputmask = QStringLiteral("A");
    r.widthText = QStringLiteral("  ") + QString(80, QLatin1Char('O')) + QStringLiteral("  ");
    r.entries = sottoProspetti();
    if (r.entries.isEmpty())
        MsgBox(QStringLiteral("Non ci sono contratti!"), MsgButtons::OKOnly, MsgIcon::Information, kTitCalc);
    return scegli(r);
}

// Loads the sub-table of prospetto 1 titled `titolo` (stored form); when none is stored,
// takes the number after the highest stored one, titled or not (a new sub-table never
// takes the place of a stored one), refusing a 21st sub-table.
void caricaSottoProspetto(const QString& titolo, const QString& titoloLimite) {
    NotaCalc& s = S();
    s.ProsTrov = false;
    int massimo = 0;
    for (const RigaStore* r : righeModello([](const RigaStore& r) { return r.prospetto == 1; })) {
        massimo = std::max(massimo, r->sub);
        if (storedText(r->des_subprospetto, 80) != titolo) continue;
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
    if (prossimo > kVociSubP) {
        MsgBox(QStringLiteral("Attenzione!!! E' stato superato il numero massimo di sub prospetti!"),
               MsgButtons::OKCancel, MsgIcon::Information, titoloLimite);
        throw Annullato{};
    }
    s.SubPCorr = qint16(prossimo);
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

void ElabFSoc() {
    NotaCalc& s = S();
    s.SubPCorr = 0;
    s.ProsCorr = 1;
    s.TitoPros = QStringLiteral("FINANZIAMENTI EFFETTUATI DA SOCI");
    std::optional<DateValue> d;
    for (;;) {
        const QString t = ScelScad();
        if (t.trimmed().isEmpty()) throw Annullato{};
        d = CDatText(t);
        if (d) break;
        MsgBox(QStringLiteral("Data errata!"), MsgButtons::OKOnly, MsgIcon::Information,
               QStringLiteral("Calcolo Prospetto Nota Integrativa (16)"));
    }
    const QString ymd = d->date().toString(QStringLiteral("yyyyMMdd"));
    InitRigh();
    s.TitoSubP = ymd;
    caricaSottoProspetto(ymd, titoloCalc(QStringLiteral("16")));
    if (!s.ProsTrov) {
        s.TabeNota[1].des_riga = QStringLiteral("Finanziamento Soci .................");
        s.TabeNota[2].des_riga = s.TabeNota[1].des_riga;
        s.TabeNota[3].des_riga = QStringLiteral("Finanziamento postergato ex art. 2467");
        s.TabeNota[4].des_riga = QStringLiteral("Finanziam. post. ex art.  2497-quinquies");
    }
    s.TabeSubP[s.SubPCorr].des_voce = ymd;
    RegiQuad();
}

void ElabLeas() {
    NotaCalc& s = S();
    s.SubPCorr = 0;
    s.ProsCorr = 1;
    s.TitoPros = QStringLiteral("CONTRATTI DI LEASING");
    const QString c = ScelCntr();
    // A blank contract (blanks only, or five leading blanks) is no contract: the run ends as
    // when the dialog is cancelled, and no stored contract is looked up by its trimmed text.
    if (c.trimmed().isEmpty() || isBlankText(c)) throw Annullato{};
    InitRigh();
    caricaSottoProspetto(storedText(c, 80), kTitCalc);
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
    s.TabeSubP[s.SubPCorr].des_voce = c;
    RegiQuad();
}

} // namespace nota
} // namespace fer
