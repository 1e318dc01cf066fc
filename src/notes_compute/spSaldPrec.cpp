// The carry-forward of last year's notes figures, with the lire-to-euro conversion:
//  - section 3: rows 1 to 4 (the opening rows) of every stored movement table are
//    rewritten from last year's table that describes the same (its openings and movements
//    folded: cost, revaluations, amortisation, write-downs): the table of the same balance
//    item, or of the same group (intangible or tangible assets) and title, whatever number
//    it had: a table's number moves with the items before it that have balance rows. Each
//    of last year's tables opens one table at most, so that two tables of one title (the
//    intangible and the tangible assets in progress) open each with its own figures;
//  - sections 7, 8 and 15: the table being built takes in its previous-year column last
//    year's amount of its own row (the same balance item, account or mastro, else the same
//    description), and last year's rows that have no counterpart (with a positive amount) are
//    added after its last row.
#include "notes_compute/NotaIntern.h"

#include "types/AppError.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <tuple>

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

// A table of section 3: its number, its title in its stored form, the balance item it
// describes (the sub-title's own item for the table of a whole sub-title; empty for a table
// stored before the tables kept their item), the group it stands in (1 the intangible, 2 the
// tangible fixed assets, 0 where that cannot be told) and, for last year's, its rows folded
// into the four opening rows.
struct Tabella {
    int prospetto = 0;
    QString des{}, voce{};
    int gruppo = 0;
    std::array<Currency, 4> apertura{};
};

// The sub-title of Attivo B that a key of the balance ("1 B 2 5 0") stands in; 0 for another.
int gruppoVoce(const QString& voce) {
    const QStringList k = voce.split(QLatin1Char(' '));
    if (k.size() != 5 || k[0] != QLatin1String("1") || k[1] != QLatin1String("B")) return 0;
    return k[2].toInt();
}

// The group of each table of a year, the tables in the order of their numbers. A table that
// keeps its item has it from the item. For tables stored without one, their order tells: the
// tables of the intangible assets come first, those of the tangible assets begin with the
// table of their sub-title (its title the balance's description of B II); without that table,
// a title that the balance gives to the items of one group alone tells the group, and the
// twins of the two groups ("immobilizzazioni in corso e acconti") stay untold.
void assegnaGruppi(QVector<Tabella>& tabelle) {
    QHash<QString, int> perTitolo; // a description -> its group, 3 for both
    QString materiali;             // the description of B II's own row
    for (const VoceBil& v : vociBilancio(1, QStringLiteral("B"))) {
        if (v.sotto != 1 && v.sotto != 2) continue;
        const QString des = storedText(v.des, 40);
        perTitolo[des] |= v.sotto;
        if (v.sotto == 2 && v.prog == 0 && v.sub == 0) materiali = des;
    }
    if (perTitolo.value(materiali) != 2) materiali.clear();
    qsizetype inizio = -1; // the tangible assets' sub-title table
    for (qsizetype k = 0; k < tabelle.size() && inizio < 0; ++k)
        if (tabelle[k].voce.isEmpty() && !materiali.isEmpty() && tabelle[k].des == materiali) inizio = k;
    for (qsizetype k = 0; k < tabelle.size(); ++k) {
        Tabella& t = tabelle[k];
        if (!t.voce.isEmpty())
            t.gruppo = gruppoVoce(t.voce);
        else if (inizio >= 0)
            t.gruppo = k < inizio ? 1 : 2;
        else if (const int g = perTitolo.value(t.des); g == 1 || g == 2)
            t.gruppo = g;
    }
}

// Last year's tables of the section, in the order of their numbers, each folded.
QVector<Tabella> tabellePrecedenti(int a) {
    QVector<Tabella> out;
    db::Recordset rs = cn().openRecordset(
        QStringLiteral("SELECT prospetto, des_prospetto, riga, imp1, voce FROM notaimp WHERE anno = ? AND "
                       "quadro = 3 ORDER BY prospetto, sub_prospetto, riga"),
        {a - 1});
    QHash<QPair<int, QString>, qsizetype> indice;
    for (; !rs.eof(); rs.moveNext()) {
        const QPair<int, QString> chiave{num(rs.value(0)), storedText(txt(rs.value(1)), 40)};
        auto it = indice.constFind(chiave);
        if (it == indice.cend()) {
            it = indice.insert(chiave, out.size());
            out.push_back({chiave.first, chiave.second});
        }
        Tabella& t = out[*it];
        if (t.voce.isEmpty()) t.voce = txtAt(rs, 4).trimmed();
        const Value v = rs.value(3);
        if (!v.isValid() || v.isNull()) continue;
        const Currency x = converti(cur(v));
        auto& o = t.apertura;
        // Last year's disposals leave this year's opening rows: the value sold (row 11) the
        // historical cost, the fund they used (row 10) the accumulated amortisation. The net
        // value they open with is last year's movements' total either way.
        switch (num(rs.value(2))) {
        case 1:
        case 6:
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
        case 10:
            o[2] -= x;
            break;
        case 11:
            o[0] -= x;
            break;
        default:
            break;
        }
    }
    assegnaGruppi(out);
    return out;
}

// Each of last year's tables to this year's table that describes the same: the one of its
// item; for a table stored without its item, one of its group and title (of those, the table
// of its number first, then the first left in the order of their numbers); a table whose group
// cannot be told, one of its title alone in the same way. A table without a title takes none;
// none takes two. The index of each of last year's tables in `tabelle`, or below 0.
QVector<int> abbina(const QVector<Tabella>& tabelle, const QVector<Tabella>& prec) {
    auto gruppoTitolo = [](const Tabella& t) {
        return t.gruppo == 0 ? QString() : QString::number(t.gruppo) + QLatin1Char('|') + t.des;
    };
    QVector<Posto> posti;
    for (const Tabella& t : tabelle)
        posti.push_back(
            Posto{t.voce, gruppoTitolo(t), QString::number(t.prospetto), !t.des.isEmpty() && t.gruppo != 0});
    QVector<DaCollocare> voci;
    for (const Tabella& p : prec)
        voci.push_back(DaCollocare{p.voce, gruppoTitolo(p), QString::number(p.prospetto), {}});
    QVector<int> dove = colloca(posti, voci);
    // The tables whose group cannot be told, by title alone among the tables left.
    QVector<qsizetype> senza;
    QVector<DaCollocare> restanti;
    for (qsizetype k = 0; k < prec.size(); ++k)
        if (dove[k] < 0 && prec[k].voce.isEmpty() && prec[k].gruppo == 0) {
            senza << k;
            restanti << DaCollocare{{}, prec[k].des, QString::number(prec[k].prospetto), {}};
        }
    if (restanti.isEmpty()) return dove;
    QVector<bool> presa(tabelle.size(), false);
    for (const int i : dove)
        if (i >= 0) presa[i] = true;
    for (qsizetype i = 0; i < tabelle.size(); ++i)
        posti[i] = Posto{{},
                         tabelle[i].des,
                         QString::number(tabelle[i].prospetto),
                         !tabelle[i].des.isEmpty() && !presa[i]};
    const QVector<int> altri = colloca(posti, restanti);
    for (qsizetype j = 0; j < senza.size(); ++j)
        dove[senza[j]] = altri[j];
    return dove;
}

void saldiImmobilizzazioni() {
    NotaCalc& s = S();
    const int a = anno();
    const QVector<Tabella> prec = tabellePrecedenti(a);
    // The distinct tables of this year, by number and description, with their item.
    QVector<Tabella> tabelle;
    for (const RigaStore* r : righeModello([](const RigaStore&) { return true; })) {
        auto it = std::find_if(tabelle.begin(), tabelle.end(), [&](const Tabella& t) {
            return t.prospetto == r->prospetto && t.des == r->des_prospetto;
        });
        if (it == tabelle.end()) it = tabelle.insert(tabelle.end(), Tabella{r->prospetto, r->des_prospetto});
        if (it->voce.isEmpty()) it->voce = r->voce;
    }
    std::stable_sort(tabelle.begin(), tabelle.end(), [](const Tabella& x, const Tabella& y) {
        return std::tie(x.prospetto, x.des) < std::tie(y.prospetto, y.des);
    });
    QVector<Tabella> chiavi = tabelle;
    for (Tabella& t : chiavi)
        t.des = storedText(t.des, 40);
    assegnaGruppi(chiavi);
    const QVector<int> dove = abbina(chiavi, prec);
    for (qsizetype k = 0; k < prec.size(); ++k)
        if (dove[k] >= 0) tabelle[dove[k]].apertura = prec[k].apertura;

    QStringList etichette;
    for (const char* l : kApertura)
        etichette << storedText(QString::fromUtf8(l), 40);
    QVector<RigaStore> righe;
    for (const Tabella& t : tabelle) {
        s.ProsCorr = qint16(t.prospetto);
        s.TitoPros = t.des;
        cancellaRighe([&](const RigaStore& r) {
            return r.prospetto == t.prospetto && r.des_prospetto == t.des && r.riga >= 1 && r.riga <= 4 &&
                   etichette.contains(r.des_riga);
        });
        for (int i = 0; i < 4; ++i) {
            RigaStore r{
                3, s.ProsCorr, s.SubPCorr, i + 1, s.TitoPros, s.TitoSubP, QString::fromUtf8(kApertura[i]),
                {}};
            r.imp[0] = t.apertura[i];
            r.voce = t.voce;
            righe.push_back(r);
        }
    }
    inserisci(righe);
}

// How a table with a previous-year column was built: from the balance items, or from the
// accounts with one row per mastro ("Vuoi solo TOTALI per mastro?" Yes) or one row per
// account under the heading of its mastro (No).
enum class Modo { Ignoto, Voci, Mastri, Conti };

Modo modoCorrente() {
    const NotaCalc& s = S();
    const int q = s.QuadCorr, p = s.ProsCorr;
    const bool daConti = q == 8 || (q == 15 && (p > 4 || s.FontDati == QLatin1String("P")));
    if (!daConti) return Modo::Voci;
    return s.RispMast == AnsYes ? Modo::Mastri : Modo::Conti;
}

// The texts by which last year's rows tell how their table was built: the items and the
// accounts of this year's area, in their stored form.
struct Forme {
    QSet<QString> voci;
    QHash<QString, QString> mastri;       // a mastro's row per mastro -> the mastro
    QHash<QString, QString> intestazioni; // a mastro's heading per account -> the mastro
    QHash<QString, QString> conti;        // an account's row -> its mastro (empty: shared)
    QHash<QString, QString> desMastro;    // the mastro -> its row per mastro
};

Forme forme() {
    const NotaCalc& s = S();
    Forme f;
    for (const VoceBil& v : vociBilancio(s.SeziCEE, s.TitoCEE))
        f.voci.insert(storedText(v.des, 40));
    for (const ContoArea& a : contiArea(s.SeziCEE, s.TitoCEE)) {
        const DesConto& d = a.des;
        f.mastri.insert(storedText(d.desMastro, 40), d.mastro);
        f.desMastro.insert(d.mastro, d.desMastro);
        if (!d.intestazione.isEmpty()) f.intestazioni.insert(storedText(d.intestazione, 40), d.mastro);
        const QString c = storedText(d.desConto, 40);
        auto it = f.conti.find(c);
        if (it == f.conti.end())
            f.conti.insert(c, d.mastro);
        else if (*it != d.mastro)
            it->clear();
    }
    return f;
}

bool chiaveDiConto(const QString& voce) {
    return voce.startsWith(kChiaveConto);
}
bool chiaveDiMastro(const QString& voce) {
    return voce.startsWith(kChiaveMastro);
}
// The mastro (chart number and its two characters, as DesConto::mastro) of an account's key.
QString mastroDelConto(const QString& voce) {
    const QString k = voce.mid(kChiaveConto.size());
    const qsizetype barra = k.indexOf(QLatin1Char('|'));
    return k.left(barra + 1) + k.mid(barra + 1, 2);
}

// The kind of one of last year's rows: by the key it keeps (an account's, a mastro's, a
// balance item's), else by its text; Ignoto where its text does not tell (a row the user
// typed, a text that two kinds share). A heading per account carries no amount; a row per
// mastro does.
Modo tipoRiga(const Forme& f, const QString& voce, const QString& des, bool zero) {
    if (chiaveDiConto(voce)) return Modo::Conti;
    if (chiaveDiMastro(voce)) return Modo::Mastri;
    if (!voce.isEmpty()) return Modo::Voci;
    const bool mastro = f.mastri.contains(des), conto = f.conti.contains(des);
    const bool testa = f.intestazioni.contains(des);
    if (conto && !mastro) return Modo::Conti;
    if (testa && zero && !mastro) return Modo::Conti;
    if (mastro && !conto && !zero) return Modo::Mastri;
    if (f.voci.contains(des) && !mastro && !conto && !testa) return Modo::Voci;
    return Modo::Ignoto;
}

QString comeCalcolato(Modo m) {
    switch (m) {
    case Modo::Voci:
        return QStringLiteral("dalle voci del Bilancio CEE");
    case Modo::Mastri:
        return QStringLiteral("dai conti per TOTALI di mastro");
    default:
        return QStringLiteral("dai conti per singolo conto");
    }
}

// Told once per computation: last year's tables were built in another way than this year's.
void avvisoModo(Modo prec, Modo corr) {
    if (!unaVolta(QStringLiteral("modo precedente"))) return;
    QString t =
        QStringLiteral("ATTENZIONE!!! I prospetti della Nota Integrativa dell'esercizio precedente sono "
                       "stati calcolati %1, quelli dell'esercizio corrente %2.\r\n")
            .arg(comeCalcolato(prec), comeCalcolato(corr));
    if (prec == Modo::Conti && corr == Modo::Mastri)
        t += QStringLiteral(
            "Gli importi dei conti dell'esercizio precedente sono riportati sommati per mastro.");
    else if (corr == Modo::Voci)
        t += QStringLiteral(
            "La colonna dell'esercizio precedente riporta gli importi precedenti del Bilancio CEE.");
    else
        t += QStringLiteral("La colonna dell'esercizio precedente riporta i saldi precedenti dei conti.");
    avvisa(t, MsgButtons::OKOnly, MsgIcon::Information,
           QStringLiteral("Elaborazione Prospetti Nota Integrativa."));
}

// The row gathering the accounts past row 150 ("Altri conti (N)"): one row whatever N.
QString chiaveRiga(const QString& des) {
    static const QString altri = QStringLiteral("Altri conti (");
    return des.startsWith(altri) ? altri : des;
}

// Sections 7, 8 and 15: the table being built (TabeNota) takes last year's figures. Where
// last year's table was built in another way (per mastro, per account, from the balance
// items), its figures are carried as far as the two ways allow: the accounts summed to their
// mastro; otherwise this year's table keeps its own previous-year figures.
// Each of last year's rows of the table (its own sub-table) goes to its own row of this year's:
// a row built from a balance item, an account or a mastro to the row of the same; any other
// (typed by the user, a heading, or stored before the rows kept what they were built from) by
// description, under the heading of the same mastro in a table per account, so that rows of
// one description (the balance gives revaluations and write-downs the same descriptions, and
// their accounts too) each find their own.
void saldiColonna() {
    NotaCalc& s = S();
    const int q = s.QuadCorr;
    auto& T = s.TabeNota;
    db::Recordset rs = cn().openRecordset(
        QStringLiteral(
            "SELECT des_prospetto, riga, des_riga, imp5, imp7, voce FROM notaimp WHERE anno = ? AND "
            "quadro = ? AND prospetto = ? AND sub_prospetto = ? ORDER BY riga"),
        {anno() - 1, q, s.ProsCorr, s.SubPCorr});
    const QString titolo = storedText(s.TitoPros, 40);
    struct RigaPrec {
        QString des, testo;
        Currency importo;
        bool arrotondamento;
        QString voce;
    };
    // The key of an account or a mastro of a chart that this year's area does not use (the
    // company changed its chart) tells nothing: such a row goes by its description.
    std::optional<QSet<QString>> piani;
    auto chiave = [&](const QString& voce) {
        if (!chiaveDiConto(voce) && !chiaveDiMastro(voce)) return voce;
        if (!piani) {
            piani.emplace();
            for (const ContoArea& a : contiArea(s.SeziCEE, s.TitoCEE))
                piani->insert(a.des.conto.section(QLatin1Char('|'), 0, 0));
        }
        const QString piano = voce.mid(kChiaveConto.size()).section(QLatin1Char('|'), 0, 0);
        return piani->contains(piano) ? voce : QString();
    };
    QVector<RigaPrec> prec;
    bool altri = false;
    for (; !rs.eof(); rs.moveNext()) {
        if (storedText(txt(rs.value(0)), 40) != titolo) continue;
        const QString des = storedText(txt(rs.value(2)), 40);
        altri = altri || chiaveRiga(des) != des;
        prec.push_back({des, txt(rs.value(2)), converti(cur(rs.value(q == 7 ? 4 : 3))),
                        num(rs.value(1)) == 151, chiave(txt(rs.value(5)).trimmed())});
    }
    // How last year's table was built: the one kind its rows show.
    const Modo corr = modoCorrente();
    Forme f;
    Modo modoPrec = Modo::Ignoto;
    if (!prec.isEmpty() && q != 7) {
        f = forme();
        QSet<Modo> tipi;
        for (const RigaPrec& r : prec)
            if (const Modo m = tipoRiga(f, r.voce, r.des, r.importo.isZero()); m != Modo::Ignoto)
                tipi.insert(m);
        if (tipi.size() == 1) modoPrec = *tipi.begin();
    }
    const bool diverso = modoPrec != Modo::Ignoto && modoPrec != corr;
    if (diverso) avvisoModo(modoPrec, corr);
    const bool perMastro = diverso && modoPrec == Modo::Conti && corr == Modo::Mastri && !altri;
    // In a table per account, the mastro's heading that a row stands under (a heading carries no
    // amount).
    const bool conIntestazioni = corr == Modo::Conti && !diverso;
    auto blocco = [&](QString& corrente, const QString& des, bool zero) {
        if (conIntestazioni && zero && f.intestazioni.contains(des)) corrente = des;
        return corrente;
    };

    // This year's rows, each a place for one of last year's.
    QVector<Posto> posti(kRigheNota + 1);
    int ultima = 0;
    QString intestazione;
    for (int i = 1; i <= kRigheNota; ++i) {
        if (isBlankText(T[i].des_riga) && T[i].imp[0].isZero() && T[i].imp[1].isZero()) continue;
        ultima = i;
        if (T[i].des_riga.isEmpty()) continue;
        const QString des = storedText(T[i].des_riga, 40);
        posti[i] = Posto{T[i].voce, chiaveRiga(des),
                         blocco(intestazione, des, T[i].imp[3].isZero() && T[i].imp[4].isZero()), true};
    }
    QVector<DaCollocare> daRiportare;
    QStringList testi;
    QVector<Currency> importi;
    QVector<bool> arrotondamenti;
    auto riporta = [&](const QString& voce, const QString& des, const QString& blocco, const QString& testo,
                       Currency riportato, bool arrotondamento) {
        daRiportare << DaCollocare{voce, chiaveRiga(des), blocco, {}};
        testi << testo;
        importi << riportato;
        arrotondamenti << arrotondamento;
    };
    QVector<QString> mastri; // per mastro, in the order met
    QHash<QString, Currency> somme;
    QString mastroCorrente; // the mastro of the last heading met
    intestazione.clear();
    for (const RigaPrec& r : prec) {
        const QString b = blocco(intestazione, r.des, r.importo.isZero());
        const Modo m = diverso ? tipoRiga(f, r.voce, r.des, r.importo.isZero()) : Modo::Ignoto;
        if (diverso && chiaveRiga(r.des) != r.des) continue; // accounts of either mastro
        if (m == Modo::Ignoto) {
            riporta(r.voce, r.des, b, r.testo, r.importo, r.arrotondamento);
            continue;
        }
        if (!perMastro) continue; // this year's own figures stay
        QString mastro;
        if (chiaveDiConto(r.voce)) {
            mastro = mastroDelConto(r.voce);
            if (!f.desMastro.contains(mastro)) continue; // a mastro no longer in the area
        } else if (!f.conti.contains(r.des)) {           // a heading
            mastroCorrente = f.intestazioni.value(r.des);
            continue;
        } else {
            mastro = f.conti.value(r.des);
        }
        if (mastro.isEmpty()) mastro = mastroCorrente;
        if (mastro.isEmpty()) continue;
        if (!somme.contains(mastro)) mastri << mastro;
        somme[mastro] += r.importo;
    }
    for (const QString& m : mastri) {
        const QString testo = f.desMastro.value(m);
        riporta(chiaveMastro(m), storedText(testo, 40), {}, testo, somme.value(m), false);
    }

    // Last year's amount into its row, or, with a positive amount, a row of its own after the
    // table's last.
    const QVector<int> dove = colloca(posti, daRiportare);
    QStringList esclusi; // last year's rows that find no room in a full table
    for (qsizetype k = 0; k < daRiportare.size(); ++k) {
        if (dove[k] > 0) {
            T[dove[k]].imp[3] = importi[k];
        } else if (importi[k] > Currency() && !arrotondamenti[k]) {
            if (ultima >= kRigheNota) {
                esclusi << testi[k].trimmed();
                continue;
            }
            ++ultima;
            T[ultima] = RigaNota{};
            T[ultima].des_riga = testi[k];
            T[ultima].imp[3] = importi[k];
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
