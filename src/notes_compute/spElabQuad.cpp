// The entry point of the notes computation and its section driver: titles, whole-unit
// rewrite of the stored amounts, dispatch to the section procedure, and the small services
// of the procedures (delete the section, closing total, write the current table).
#include "notes_compute/NotaIntern.h"

#include "platform/db/Transaction.h"
#include "platform/db/WriteCount.h"
#include "types/AppError.h"

#include <optional>
#include <utility>

namespace fer {
namespace nota {
namespace {

const char* const kTitoli[21] = {"",
                                 "INTRODUZIONE",
                                 "CREDITI V/SOCI",
                                 "IMM. MATERIALI E IMMATERIALI",
                                 "IMMOBILIZZAZIONI FINANZIARIE",
                                 "RIMANENZE",
                                 "CREDITI DELL'ATTIVO CIRCOL.",
                                 "ATTIVITA' FINANZIARIE",
                                 "DISPONIBILITA' LIQUIDE",
                                 "RATEI E RISCONTI",
                                 "FONDI RISCHI ED ONERI",
                                 "TRATTAMENTO DI FINE RAPPORTO",
                                 "DEBITI",
                                 "EFFETTI VARIAZIONI SU CAMBI",
                                 "PATRIMONIO NETTO",
                                 "CONTO ECONOMICO",
                                 "FINANZ. EFFETTUATI DAI SOCI",
                                 "PATR. SPECIF. AFFARE 2447/7",
                                 "PATR. SPECIF. AFFARE 2447/10",
                                 "CONTRATTI DI LEASING",
                                 "CONCLUSIONE"};

// Every stored amount of the section as a whole number (halves away from zero), the amounts
// that carry decimals with two (isDecimalAmount); a missing amount becomes 0.
void ArroQuad() {
    modelloArrotonda();
}

void procedura(qint16 quadro, const std::optional<SceltaSubP>& scelta) {
    const int a = anno();
    switch (quadro) {
    case 2:
        ElabCSoc();
        break;
    case 3:
        ElabImma();
        break;
    case 4:
        ElabIFin();
        break;
    case 5:
        ElabRima();
        break;
    case 6:
        ElabCred();
        break;
    case 7:
        ElabAFin();
        break;
    case 8:
        ElabDLiq();
        break;
    case 9:
        ElabRaRi();
        break;
    case 10:
        ElabFond();
        break;
    case 11:
        ElabTFR();
        break;
    case 12:
        ElabDebi();
        break;
    case 14:
        ElabPNet();
        break;
    case 15:
        ElabCEco();
        break;
    case 16:
        if (a > 2003 && scelta) ElabFSoc(*scelta);
        break;
    case 19:
        if (a > 2003 && scelta) ElabLeas(*scelta);
        break;
    default:
        break;
    }
}

// The answers of the computation under way, and what it has to tell.
struct Dialogo {
    std::optional<Risposte> risposte;
    bool raccoglie = false;
    QList<PromptRequest> avvisi;
};
Dialogo& dialogo() {
    static Dialogo d;
    return d;
}

// From the start of a computation to its end: its answers, and its messages kept.
class Calcolo {
public:
    explicit Calcolo(Risposte r) { dialogo() = Dialogo{std::move(r), true, {}}; }
    ~Calcolo() { dialogo() = Dialogo{}; }
    Calcolo(const Calcolo&) = delete;
    Calcolo& operator=(const Calcolo&) = delete;
    // Once the transaction has ended: the messages, in the order they arose.
    void racconta() {
        const QList<PromptRequest> avvisi = std::exchange(dialogo().avvisi, {});
        dialogo().raccoglie = false;
        for (const PromptRequest& a : avvisi)
            MsgBox(a.text, a.buttons, a.icon, a.title, a.defaultButton);
    }
};

const Risposte& risposteDate(const char* domanda) {
    if (!dialogo().risposte)
        throw AppError(ErrInvalidProcCall,
                       QStringLiteral("Domanda \"%1\" non posta prima del calcolo.").arg(QLatin1String(domanda)),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
    return *dialogo().risposte;
}

template <typename T>
T data(T risposta, T nonChiesta, const char* domanda) {
    if (risposta == nonChiesta)
        throw AppError(ErrInvalidProcCall,
                       QStringLiteral("Domanda \"%1\" non posta prima del calcolo.").arg(QLatin1String(domanda)),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
    return risposta;
}

const char* const kPrecedenti = "Lettura saldi Nota Integrativa Precedenti?";
const char* const kBilancio = "Leggo i dati dal Bilancio CEE?";
const char* const kMastro = "Vuoi solo TOTALI per mastro?";

} // namespace

std::optional<Risposte> chiediRisposte(int quadro) {
    Risposte r;
    // Closing the carry-forward question (Esc, the close box, "Annulla") cancels the
    // computation: nothing of the section is written.
    auto precedenti = [&] {
        const MsgAnswer a = MsgBox(QString::fromLatin1(kPrecedenti), MsgButtons::YesNoCancel, MsgIcon::Question,
                                   QStringLiteral("Elaborazione Prospetti Nota Integrativa."));
        r.precedenti = a;
        return a == AnsYes || a == AnsNo;
    };
    // No the default: the tables from the accounts.
    auto bilancio = [&](const QString& titolo) {
        r.bilancio = MsgBox(QString::fromLatin1(kBilancio), MsgButtons::YesNo, MsgIcon::Question, titolo,
                            MsgDefault::Second) == AnsYes;
    };
    // Before the first table from the accounts, once per computation.
    auto mastro = [&] {
        r.mastro = MsgBox(QString::fromLatin1(kMastro), MsgButtons::YesNo, MsgIcon::Question,
                          QStringLiteral("Calcola Prospetti Nota Integrativa."));
    };
    switch (quadro) {
    case 3:
    case 7:
        if (!precedenti()) return std::nullopt;
        break;
    case 6:
        bilancio(QStringLiteral("Calcolo Prospetto 6.1 Nota Integrativa."));
        if (r.bilancio == 0) mastro();
        break;
    case 8:
        if (!precedenti()) return std::nullopt;
        mastro();
        break;
    case 9:
        mastro();
        break;
    case 12:
        bilancio(titoloCalc(QStringLiteral("12.1")));
        if (r.bilancio == 0) mastro();
        break;
    case 15:
        // 15.5 to 15.8 always come from the accounts.
        bilancio(kTitCalc);
        if (!precedenti()) return std::nullopt;
        mastro();
        break;
    case 16:
    case 19:
        if (anno() > 2003) {
            r.scelta = quadro == 16 ? ScelScad() : ScelCntr();
            if (!r.scelta) return std::nullopt;
        }
        break;
    default:
        break;
    }
    return r;
}

qint32 rispostaPrecedenti() {
    return data(risposteDate(kPrecedenti).precedenti, 0, kPrecedenti);
}

bool rispostaBilancio() {
    return data(risposteDate(kBilancio).bilancio, -1, kBilancio) == 1;
}

qint32 rispostaMastro() {
    return data(risposteDate(kMastro).mastro, 0, kMastro);
}

void avvisa(const QString& testo, MsgButtons bottoni, MsgIcon icona, const QString& titolo) {
    if (!dialogo().raccoglie) {
        MsgBox(testo, bottoni, icona, titolo);
        return;
    }
    PromptRequest r;
    r.text = testo;
    r.buttons = bottoni;
    r.icon = icona;
    r.title = titolo;
    dialogo().avvisi.push_back(r);
}

void CancQuad() {
    cancellaRighe([](const RigaStore&) { return true; });
}

void TotaQuad() {
    NotaCalc& s = S();
    auto r = [&](int i) { return s.TabeNota[i].imp[0]; };
    switch (s.QuadCorr) {
    case 3:
        s.TabeNota[5].imp[0] = r(1) + r(2) - r(3) - r(4);
        s.TotaChiu = r(1) + r(2) - r(3) - r(4) + r(6) + r(7) - r(8) - r(9) + r(10) - r(11) + r(12);
        break;
    case 5:
        s.TotaChiu = r(1) + r(2) - r(3) - r(4) + r(5);
        break;
    case 10:
    case 11:
        s.TotaChiu = r(1) + r(2) - r(3);
        break;
    default:
        break;
    }
}

void RegiQuad() {
    const NotaCalc& s = S();
    const int q = s.QuadCorr, p = s.ProsCorr;
    const bool sub = ((q == 6 || q == 12) && p > 1) || (q == 14 && (p == 8 || p == 9)) ||
                     (q == 15 && p > 8) || q == 16 || q == 19;
    if (sub)
        RegiSubP();
    else
        RegiPros();
}

} // namespace nota

SaveLock bloccoQuadroNota(int anno, int quadro) {
    const QString occupato =
        QStringLiteral("Il quadro %1 della Nota Integrativa %2 è in elaborazione o in registrazione su "
                       "un'altra postazione")
            .arg(quadro)
            .arg(anno);
    return {QStringLiteral("notaimp"), anno * 100 + quadro, occupato + QStringLiteral(": riprovare tra qualche istante."),
            occupato + u'.'};
}

namespace {

const QStringList& colonneNota() {
    static const QStringList colonne{
        QStringLiteral("anno"),          QStringLiteral("quadro"),        QStringLiteral("prospetto"),
        QStringLiteral("des_prospetto"), QStringLiteral("sub_prospetto"), QStringLiteral("des_subprospetto"),
        QStringLiteral("riga"),          QStringLiteral("des_riga"),      QStringLiteral("imp1"),
        QStringLiteral("imp2"),          QStringLiteral("imp3"),          QStringLiteral("imp4"),
        QStringLiteral("imp5"),          QStringLiteral("imp6"),          QStringLiteral("imp7"),
        QStringLiteral("voce")};
    return colonne;
}

} // namespace

void scriviRigheNota(db::Connection& c, const QVariantList& values) {
    c.insertRows(QStringLiteral("notaimp"), colonneNota(), values);
}

QList<db::Statement> righeNotaDaScrivere(const db::Connection& c, const QVariantList& values) {
    return c.insertStatements(QStringLiteral("notaimp"), colonneNota(), values);
}

bool ElabQuad(qint16 quadro, bool seNonCalcolato) {
    using namespace nota;
    if (quadro < 1 || quadro > 20)
        throw AppError(ErrSubscript, QStringLiteral("Quadro %1 inesistente.").arg(quadro),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
    // Every statement of the computation, its questions' reads included, names the section
    // while it waits for another station.
    const db::Connection::Awaiting named(cn(), bloccoQuadroNota(anno(), quadro).waitText);
    NotaCalc& s = S();
    s.QuadCorr = quadro;
    s.SubPCorr = 0;
    s.TitoSubP.clear();
    s.ArroImp6 = s.ArroImp7 = 0;
    const int a = anno();
    // Every question first: nothing is locked while the user answers.
    std::optional<Risposte> risposte = chiediRisposte(quadro);
    if (!risposte) return false;
    const bool scelta = risposte->scelta.has_value();
    Calcolo calcolo(std::move(*risposte));
    bilancioAzzera();
    // What the section reads first goes to the server with the transaction's start: the
    // lock, whether the section is there (`seNonCalcolato`), the year's parameters and the
    // section's stored rows; what it writes goes with the commit. On a file the lock is the
    // file's write lock, taken before the reads.
    const bool server = cn().mode() == db::ArchiveMode::Server;
    const SaveLock blocco = bloccoQuadroNota(a, quadro);
    QList<db::Statement> letture;
    letture << (server ? TryLockStatement(blocco) : FileLockStatement(blocco));
    if (seNonCalcolato)
        letture << db::Statement{
            QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = 1"),
            {a, quadro}};
    letture << letturaPard() << letturaModello(quadro);
    // The write count before the section's own writes, which go with its commit: what the
    // section read stays as it was through them.
    std::optional<quint64> prima;
    // The section found computed by another station once the lock was had, after the user
    // answered this computation's questions.
    bool calcolatoAltrove = false;
    try {
        db::inTransaction(cn(), letture, [&](std::vector<db::Recordset>& rs) -> QList<db::Statement> {
            if (server && !LockTaken(rs.front())) {
                // Another station computes or saves the section: once it is done, what it
                // left is read again.
                WaitForLock(cn(), blocco);
                std::vector<db::Recordset> ancora = cn().openRecordsets(letture.mid(1));
                std::move(ancora.begin(), ancora.end(), rs.begin() + 1);
            }
            size_t i = 1;
            if (seNonCalcolato) {
                // Computed meanwhile: left as it is, unless the user has just given the due
                // date or contract, which is stored beside what is there.
                const db::Recordset& r = rs[i++];
                if (!r.eof() && r.value(0).toLongLong() > 0 && !scelta) {
                    const Risposte& date = *dialogo().risposte;
                    calcolatoAltrove = date.precedenti != 0 || date.bilancio != -1 || date.mastro != 0;
                    return {};
                }
            }
            LeggPard(rs[i++]);
            s.TitoPros = QString::fromUtf8(kTitoli[quadro]);
            if (quadro != 20) s.TitoPros = s.TitoPros.leftJustified(28);
            modelloApri(quadro, rs[i++]);
            ArroQuad();
            procedura(quadro, dialogo().risposte->scelta);
            QList<db::Statement> scritture = modelloSalva();
            prima = db::writesSoFar();
            return scritture;
        });
        if (prima) lettureTimbra(*prima);
    } catch (const Rinuncia& r) {
        // Nothing written: the reason alone is told, once the transaction has ended.
        modelloChiudi();
        MsgBox(r.testo, r.bottoni, r.icona, r.titolo);
        return r.mostra;
    } catch (...) {
        // Failed: nothing of the section was written, and what the run had to tell of the
        // tables it did not store is not told.
        modelloChiudi();
        throw;
    }
    // The answers given were not used: the user is told, and can compute the section again.
    if (calcolatoAltrove)
        MsgBox(QStringLiteral("Il quadro %1 della Nota Integrativa %2 è stato elaborato nel frattempo su un'altra "
                              "postazione: viene mostrato quanto registrato, senza le risposte date.\r\nPer "
                              "elaborarlo con le proprie risposte premere \"Rielabora\".")
                   .arg(quadro)
                   .arg(a),
               MsgButtons::OKOnly, MsgIcon::Information, QStringLiteral("Elaborazione Prospetti Nota Integrativa."));
    calcolo.racconta();
    return true;
}

} // namespace fer
