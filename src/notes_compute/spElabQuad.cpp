// The entry point of the notes computation and its section driver: titles, whole-unit
// rewrite of the stored amounts, dispatch to the section procedure, and the small services
// of the procedures (delete the section, closing total, write the current table).
#include "notes_compute/NotaIntern.h"

#include "platform/db/Transaction.h"
#include "platform/db/WriteCount.h"
#include "types/AppError.h"

#include <optional>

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

} // namespace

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
    NotaCalc& s = S();
    s.QuadCorr = quadro;
    s.SubPCorr = 0;
    s.TitoSubP.clear();
    s.ArroImp6 = s.ArroImp7 = 0;
    const int a = anno();
    // Sections 16 and 19 ask for their due date or contract before anything is locked: no
    // other station waits for the section while the user types.
    std::optional<SceltaSubP> scelta;
    if (a > 2003 && (quadro == 16 || quadro == 19)) {
        scelta = quadro == 16 ? ScelScad() : ScelCntr();
        if (!scelta) return false;
    }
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
                if (!r.eof() && r.value(0).toLongLong() > 0 && !scelta) return {};
            }
            LeggPard(rs[i++]);
            s.TitoPros = QString::fromUtf8(kTitoli[quadro]);
            if (quadro != 20) s.TitoPros = s.TitoPros.leftJustified(28);
            modelloApri(quadro, rs[i++]);
            ArroQuad();
            procedura(quadro, scelta);
            QList<db::Statement> scritture = modelloSalva();
            prima = db::writesSoFar();
            return scritture;
        });
        if (prima) lettureTimbra(*prima);
    } catch (const Annullato&) {
        modelloChiudi();
        return false;
    } catch (const Rinuncia& r) {
        // Told once the transaction has ended.
        modelloChiudi();
        MsgBox(r.testo, r.bottoni, r.icona, r.titolo);
        return r.mostra;
    } catch (...) {
        modelloChiudi();
        throw;
    }
    return true;
}

} // namespace fer
