// The inventory register's bookkeeping: see spBoll.h.
#include "documents/spBoll.h"

#include "common/Conversions.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "types/AppError.h"

#include <algorithm>

namespace fer {

namespace {

// The 16-bit counters of the register: a count beyond them is an overflow, not a wrap.
int checked16(qint64 v) {
    if (v < -32768 || v > 32767) throw AppError::overflow();
    return int(v);
}

std::function<void(const char*)>& stepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}

} // namespace

PagbolStart cerca_Pagbol(db::Connection& cn, int anno) {
    PagbolStart out;
    db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT num_pag, intestazione FROM pagbol WHERE anno = ? "
                                                       "AND registro = '02' AND attiv_iva = '0' AND num_reg = 0"),
                                        {anno});
    if (rs.eof()) return out;
    if (rs.field(QStringLiteral("num_pag")).isNull())
        throw AppError::typeMismatch();
    out.lastPage = int(FldDble(rs.field(QStringLiteral("num_pag"))));
    out.nIniz = checked16(qint64(*out.lastPage) + 1);
    out.sInte = FldText(rs.field(QStringLiteral("intestazione")));
    return out;
}

std::optional<Blocco> cerca_Blocchi(db::Connection& cn, int pages) {
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT rowid, data_vidim, soggetto, residuo, utilizzo FROM blocchi WHERE registro = '02' "
                       "AND attiv_iva = '0' AND residuo > 0 AND data_vidim IS NOT NULL ORDER BY data_vidim ASC, rowid"));
    for (; !rs.eof(); rs.moveNext()) {
        const int residuo = int(FldDble(rs.field(QStringLiteral("residuo"))));
        if (residuo < pages) continue;
        Blocco b;
        b.nBloc = qint64(FldDble(rs.field(0)));
        b.nUtil = int(FldDble(rs.field(QStringLiteral("utilizzo"))));
        b.residuo = residuo;
        b.dataVidim = FldDate(rs.field(QStringLiteral("data_vidim"))).date();
        b.soggetto = FldText(rs.field(QStringLiteral("soggetto")));
        return b;
    }
    return std::nullopt;
}

bool aggiorna_Pagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage) {
    if (from.lastPage)
        cn.execute(QStringLiteral("UPDATE pagbol SET des_reg = 'Libro inventari', flag_bollo = 'N', num_pag = ? "
                                  "WHERE anno = ? AND registro = '02' AND attiv_iva = '0' AND num_reg = 0 "
                                  "AND num_pag = ?"),
                   {lastPage, anno, *from.lastPage});
    else
        // The year's first print: the row's key decides between two stations inserting it.
        cn.execute(QStringLiteral("INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
                                  "VALUES (?, '02', 'Libro inventari', '0', 0, 'N', ?) ON CONFLICT DO NOTHING"),
                   {anno, lastPage});
    return cn.rowsAffected() == 1;
}

bool aggiorna_Blocchi(db::Connection& cn, qint64 nBloc, int expectedUtil, int pages, int nUtil, int nResi) {
    cn.execute(QStringLiteral("UPDATE blocchi SET utilizzo = ?, residuo = ? WHERE rowid = ? "
                              "AND COALESCE(utilizzo, 0) = ? AND residuo >= ?"),
               {nUtil, nResi, nBloc, expectedUtil, pages});
    return cn.rowsAffected() == 1;
}

void aggiorna_Blcanno(db::Connection& cn, int anno, int pages, QDate today, const QString& user) {
    const QString utente = user.trimmed();
    auto update = [&] {
        cn.execute(QStringLiteral("UPDATE blcanno SET pagine = ?, data_stampa = ?, utente = ? "
                                  "WHERE anno = ? AND registro = '02' AND attiv_iva = '0'"),
                   {pages, today, utente, anno});
        return cn.rowsAffected() > 0;
    };
    if (update()) return;
    cn.execute(QStringLiteral("INSERT INTO blcanno (anno, registro, attiv_iva, pagine, data_stampa, utente) "
                              "VALUES (?, '02', '0', ?, ?, ?) ON CONFLICT DO NOTHING"),
               {anno, pages, today, utente});
    // Another station inserted the year's row since the update: this print's values go over it.
    if (cn.rowsAffected() == 0) update();
}

int PaginaRegistrata(const PagbolStart& from, int lastPage) { return std::max(lastPage, from.lastPage.value_or(0)); }

PagbolOutcome RegistraPagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage, PagbolStart* now) {
    checked16(lastPage);
    const bool recorded = db::inTransaction(cn, [&] {
        const bool written = aggiorna_Pagbol(cn, anno, from, PaginaRegistrata(from, lastPage));
        BollStep("RegistraPagbol");
        return written;
    });
    if (recorded) return PagbolOutcome::Recorded;
    if (now) *now = cerca_Pagbol(cn, anno);
    return PagbolOutcome::Moved;
}

BlocchiOutcome RegistraBlocchi(db::Connection& cn, int anno, const Blocco& block, int nPagi, int residuoShown,
                               QDate today, const QString& user, std::optional<Blocco>* now) {
    const int nUtil = checked16(qint64(block.nUtil) + nPagi);
    const int nResi = checked16(qint64(residuoShown) - nPagi);
    struct Gone {};
    try {
        db::inTransaction(cn, [&] {
            if (!aggiorna_Blocchi(cn, block.nBloc, block.nUtil, nPagi, nUtil, nResi)) throw Gone{};
            aggiorna_Blcanno(cn, anno, nUtil, today, user);
            BollStep("RegistraBlocchi");
        });
    } catch (const Gone&) {
        if (now) *now = cerca_Blocchi(cn, nPagi);
        return BlocchiOutcome::BlockGone;
    }
    return BlocchiOutcome::Recorded;
}

QString MsgPagbolMoved(int nIniz) {
    return QStringLiteral("Un'altra stampa ha registrato le sue pagine sul Libro Inventari mentre questa era in corso: "
                          "nulla è stato registrato.\r\nIl registro ora continua dalla pagina %1; premere \"Crea\" "
                          "per rifare la stampa da quella pagina.")
        .arg(nIniz);
}

QString MsgBollOccupato() {
    return QStringLiteral("Un'altra postazione sta registrando la stampa su Libro Inventari di questo esercizio: "
                          "nulla è stato registrato.\r\nRiprovare tra qualche istante.");
}

QString MsgBollAttesa(int anno) {
    return QStringLiteral("Il Libro Inventari dell'esercizio %1 è in registrazione su un'altra postazione.").arg(anno);
}

QString MsgPagineRegistrate(int start, int end, int lastRecorded) {
    const QString pages = start == end ? QStringLiteral("la pagina %1").arg(start)
                                       : QStringLiteral("le pagine dalla %1 alla %2").arg(start).arg(end);
    return QStringLiteral("Il Libro Inventari registra già le pagine fino alla %1: la stampa dalla pagina %2 "
                          "stamperebbe di nuovo %3.\r\n\r\nStampare comunque?")
        .arg(lastRecorded)
        .arg(start)
        .arg(pages);
}

void setBollStepHook(std::function<void(const char*)> hook) { stepHook() = std::move(hook); }

void BollStep(const char* point) {
    if (stepHook()) stepHook()(point);
}

QString MsgBlocchiMoved(const std::optional<Blocco>& now, int nPagi) {
    const QString taken =
        QStringLiteral("Un'altra stampa ha usato i fogli prenumerati del Libro Inventari mentre questa "
                       "era in corso: nulla è stato registrato.\r\n");
    if (!now)
        return taken + QStringLiteral(
                           "Nessun blocco vidimato ha ora fogli sufficienti per le %1 pagine del Bilancio: "
                           "aggiornare i dati relativi ai MODULI PER BOLLATI dal ORVE.")
                           .arg(nPagi);
    return taken +
           QStringLiteral("Il registro ora continua dal foglio %1 del blocco vidimato il %2 (%3 fogli "
                          "disponibili); premere \"Crea\" per rifare la stampa da quel foglio.")
               .arg(now->primoFoglio())
               .arg(now->dataVidim.toString(QStringLiteral("dd/MM/yyyy")))
               .arg(now->residuo);
}

QString MsgNoBlocchi() {
    return QStringLiteral("Non sono stati trovati blocchi disponibili!")
           + QStringLiteral(" Aggiornare i dati relativi ai MODULI PER BOLLATI dal ORVE.");
}

} // namespace fer
