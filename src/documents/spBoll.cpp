// The inventory register's bookkeeping: see spBoll.h.
#include "documents/spBoll.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "common/SaveGuard.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "types/AppError.h"

#include <QDir>
#include <algorithm>

namespace fer {

namespace {

// The 16-bit counters of the register: a count beyond them is an overflow, not a wrap.
int checked16(qint64 v) {
    // The parameter is 64-bit so that callers can add or subtract before the check: 32760 sheets
    // used plus 10 pages arrives as 32770 and throws, instead of overflowing on the way in.
    if (v < -32768 || v > 32767) throw AppError::overflow();
    return int(v);
}

// "la pagina 53", "le pagine dalla 53 alla 56".
QString pagine(int first, int last) {
    return first == last ? QStringLiteral("la pagina %1").arg(first)
                         : QStringLiteral("le pagine dalla %1 alla %2").arg(first).arg(last);
}

// The hook is a local static handed out by reference, so setBollStepHook assigns the very object
// that BollStep calls; it is built on first use and starts empty.
std::function<void(const char*)>& stepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}

// A print's mark as stored: its id and its pages, NULL for none.
QVariant mark(const MarcaStampa& stampa) {
    // The variant is null but typed as text, so a missing mark is bound as NULL and not as an
    // empty string. StampeRegistrateAnno filters the year's rows on `id_stampa IS NOT NULL`, and
    // an empty string would pass there as a print.
    return stampa.id.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(stampa.id);
}
// Whether a page is stored depends on the id, not on the number: a MarcaStampa without an id has 0
// in both pages, and that 0 must not reach the tables as a page.
QVariant markPage(const MarcaStampa& stampa, int page) {
    return stampa.id.isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(page);
}

// The lock that every record of the year's print takes, whatever the mode: the second of two
// stations recording the year at once reads the register after the first's commit.
SaveLock yearLock(int anno) {
    // RegistraBlocchi takes this same key although it does not write `pagbol`. With a key for each
    // mode, a numbered and a pre-numbered print of one year could both pass the check of the
    // prints seen.
    return {QStringLiteral("pagbol"), anno, QString(), MsgBollInRegistrazione(anno)};
}

// The login that records a print, as `bolstampe` keeps it (NULL when none).
QVariant loginStampa() {
    // Trimming comes before the cut, so leading blanks do not use up the characters kept; a login
    // of blanks alone ends as NULL.
    const QString login = g_Login.trimmed().left(kLoginStampa);
    return login.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(login);
}

// Keeps the record of a print with its mark beside those of the year's other prints (once
// for a mark). `now`: the print recorded now, whose record keeps the login that records it
// and the moment, by the archive's clock (those recorded before on the year's rows alone
// have neither).
void registraStampa(db::Connection& cn, int anno, bool blocchi, const QString& id, const QVariant& dal,
                    int al, QDate today = {}, const QString& user = {}, bool now = false) {
    if (id.isEmpty()) return;
    // The id is bound twice, as a value and in the NOT EXISTS test, so a mark already kept makes
    // the statement insert nothing. That lets registraStampe pass all the earlier prints again
    // each time. The clock goes in as SQL text because the database has to evaluate it; a bound
    // value would be stored as it is.
    cn.execute(
        QStringLiteral(
            "INSERT INTO bolstampe (anno, registro, attiv_iva, id_stampa, fogli, stampa_dal, "
            "stampa_al, data_stampa, utente, login, registrata) SELECT ?, '02', '0', ?, ?, ?, ?, ?, ?, ?, %1 "
            "WHERE NOT EXISTS (SELECT 1 FROM bolstampe WHERE id_stampa = ?)")
            .arg(now ? cn.clockSql() : QStringLiteral("NULL")),
        {anno, id, blocchi ? QStringLiteral("S") : QStringLiteral("N"), dal, al,
         today.isValid() ? QVariant(today) : QVariant(QMetaType::fromType<QDate>()),
         user.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(user.trimmed()),
         now ? loginStampa() : QVariant(QMetaType::fromType<QString>()), id});
}

// A print of the year recorded with its mark (`stampa`), the year's prints before it as read
// under the year's lock (`prima`): those recorded by an earlier version on the year's rows
// alone are kept first, since the print's mark takes their place there.
void registraStampe(db::Connection& cn, int anno, const QList<StampaRegistrata>& prima, bool blocchi,
                    const MarcaStampa& stampa, QDate today = {}, const QString& user = {}) {
    if (stampa.id.isEmpty()) return;
    // Order matters here, since StampeRegistrateAnno reads `bolstampe` by rowid and takes that as
    // the order of the prints. If the year's row alone holds mark A and B is recorded now, A is
    // inserted first and B second, and the next read gives A, B. Marks already in `bolstampe` are
    // skipped by registraStampa.
    for (const StampaRegistrata& s : prima)
        registraStampa(cn, anno, s.blocchi, s.id,
                       s.dal ? QVariant(*s.dal) : QVariant(QMetaType::fromType<int>()), s.al, s.data);
    registraStampa(cn, anno, blocchi, stampa.id, stampa.dal, stampa.al, today, user, true);
}

} // namespace

QString PagineStampa(const StampaRegistrata& s) {
    // Without a first page only the upper end can be stated: a last page of 56 gives "le pagine
    // fino alla 56".
    if (!s.dal)
        return s.blocchi ? QStringLiteral("i fogli prenumerati fino al %1").arg(s.al)
                         : QStringLiteral("le pagine fino alla %1").arg(s.al);
    if (!s.blocchi) return pagine(*s.dal, s.al);
    return *s.dal == s.al ? QStringLiteral("il foglio prenumerato %1").arg(s.al)
                          : QStringLiteral("i fogli prenumerati dal %1 al %2").arg(*s.dal).arg(s.al);
}

PagbolStart cerca_Pagbol(db::Connection& cn, int anno) {
    PagbolStart out;
    db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT num_pag, intestazione FROM pagbol WHERE anno = ? "
                                                       "AND registro = '02' AND attiv_iva = '0' AND num_reg = 0"),
                                        {anno});
    // The defaults stand for a year without a row: start page 1 and no lastPage. The missing
    // lastPage is what later makes aggiorna_Pagbol insert the row instead of updating it.
    if (rs.eof()) return out;
    // A row without a last page is refused, not read as page 0, because starting again from page 1
    // could number pages the register already has.
    if (rs.field(QStringLiteral("num_pag")).isNull())
        throw AppError::typeMismatch();
    out.lastPage = int(FldDble(rs.field(QStringLiteral("num_pag"))));
    // The page after the register's last: past the last its numbers take when the register
    // is full, which the start page's check then refuses, the limit said.
    out.nIniz = *out.lastPage + 1;
    out.sInte = FldText(rs.field(QStringLiteral("intestazione")));
    return out;
}

std::optional<Blocco> cerca_Blocchi(db::Connection& cn, int pages) {
    // The rowid settles blocks visaed on the same day, so repeated searches over unchanged rows
    // find the same block.
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT rowid, data_vidim, soggetto, residuo, utilizzo FROM blocchi WHERE registro = '02' "
                       "AND attiv_iva = '0' AND residuo > 0 AND data_vidim IS NOT NULL ORDER BY data_vidim ASC, rowid"));
    for (; !rs.eof(); rs.moveNext()) {
        const int residuo = int(FldDble(rs.field(QStringLiteral("residuo"))));
        // A print is not spread over two blocks. With 10 sheets left in the oldest block and 40 in
        // the next, a print of 25 pages passes over the first and takes the second.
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

bool aggiorna_Pagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage,
                     const MarcaStampa& stampa) {
    // The choice follows what was read when the print started, not the table as it is now. If the
    // row appeared or moved since then, the statement chosen here touches no row.
    if (from.lastPage)
        cn.execute(
            QStringLiteral("UPDATE pagbol SET des_reg = 'Libro inventari', flag_bollo = 'N', num_pag = ?, "
                           "id_stampa = ?, stampa_dal = ?, stampa_al = ? WHERE anno = ? AND registro = '02' "
                           "AND attiv_iva = '0' AND num_reg = 0 AND num_pag = ?"),
            {lastPage, mark(stampa), markPage(stampa, stampa.dal), markPage(stampa, stampa.al), anno,
             *from.lastPage});
    else
        // The year's first print: the row's key decides between two stations inserting it.
        cn.execute(
            QStringLiteral(
                "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag, "
                "id_stampa, stampa_dal, stampa_al) VALUES (?, '02', 'Libro inventari', '0', 0, 'N', ?, "
                "?, ?, ?) ON CONFLICT DO NOTHING"),
            {anno, lastPage, mark(stampa), markPage(stampa, stampa.dal), markPage(stampa, stampa.al)});
    // One affected row is the proof of success for both statements. A print that started from last
    // page 52 while another wrote 56 finds no row with `num_pag` = 52, and an insert that meets an
    // existing key does nothing; both give 0 and return false.
    return cn.rowsAffected() == 1;
}

bool aggiorna_Blocchi(db::Connection& cn, qint64 nBloc, int expectedUtil, int pages, int nUtil, int nResi) {
    // COALESCE lets a block with no recorded use match an expectedUtil of 0. The test on `residuo`
    // is separate because the sheets left may have changed while the use did not. The new values
    // are computed by the caller and are right only if the row still matches.
    cn.execute(QStringLiteral("UPDATE blocchi SET utilizzo = ?, residuo = ? WHERE rowid = ? "
                              "AND COALESCE(utilizzo, 0) = ? AND residuo >= ?"),
               {nUtil, nResi, nBloc, expectedUtil, pages});
    return cn.rowsAffected() == 1;
}

void aggiorna_Blcanno(db::Connection& cn, int anno, int pages, QDate today, const QString& user,
                      const MarcaStampa& stampa) {
    const QString utente = user.trimmed();
    const QVariant dal = markPage(stampa, stampa.dal), al = markPage(stampa, stampa.al);
    // The update is a lambda because it may run twice: first for a year that already has its row,
    // then again if the insert below loses to another station.
    auto update = [&] {
        cn.execute(
            QStringLiteral(
                "UPDATE blcanno SET pagine = ?, data_stampa = ?, utente = ?, id_stampa = ?, "
                "stampa_dal = ?, stampa_al = ? WHERE anno = ? AND registro = '02' AND attiv_iva = '0'"),
            {pages, today, utente, mark(stampa), dal, al, anno});
        return cn.rowsAffected() > 0;
    };
    if (update()) return;
    cn.execute(QStringLiteral(
                   "INSERT INTO blcanno (anno, registro, attiv_iva, pagine, data_stampa, utente, id_stampa, "
                   "stampa_dal, stampa_al) VALUES (?, '02', '0', ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
               {anno, pages, today, utente, mark(stampa), dal, al});
    // Another station inserted the year's row since the update: this print's values go over it.
    if (cn.rowsAffected() == 0) update();
}

// With the register at 56, printing pages 53 to 54 again keeps 56, while a print ending on 60
// moves it to 60. A year without a row counts as 0, so the print's own last page stands.
int PaginaRegistrata(const PagbolStart& from, int lastPage) { return std::max(lastPage, from.lastPage.value_or(0)); }

QList<StampaRegistrata> StampeRegistrateAnno(db::Connection& cn, int anno) {
    // The first column of a year's row is the register's last page or the block's sheets
    // used: the print's last when a mark of an earlier version stored no pages.
    auto read = [](const db::Recordset& rs, bool blocchi) {
        StampaRegistrata s;
        const QString dal = QStringLiteral("stampa_dal"), al = QStringLiteral("stampa_al");
        s.id = FldText(rs.field(QStringLiteral("id_stampa")));
        s.blocchi = blocchi;
        if (!rs.field(dal).isNull()) s.dal = int(FldDble(rs.field(dal)));
        // The fallback reads by position, so the first column of each SELECT below matters:
        // `num_pag` and `pagine` must stay first. For `bolstampe` that column is `stampa_al`
        // itself.
        s.al = int(FldDble(rs.field(al).isNull() ? rs.field(0) : rs.field(al)));
        // The date is read for pre-numbered prints alone, because the SELECT on `pagbol` has no
        // `data_stampa` column to ask for.
        if (blocchi) s.data = FldDate(rs.field(QStringLiteral("data_stampa"))).date();
        return s;
    };
    // `kept` takes the records of `bolstampe`, `out` the marks found on the year's rows alone;
    // they are joined at the end with `out` in front.
    QList<StampaRegistrata> out, kept;
    for (db::Recordset rs =
             cn.openRecordset(QStringLiteral("SELECT stampa_al, stampa_dal, id_stampa, fogli, data_stampa "
                                             "FROM bolstampe WHERE anno = ? AND registro = '02' AND "
                                             "attiv_iva = '0' ORDER BY rowid"),
                              {anno});
         !rs.eof(); rs.moveNext())
        kept << read(rs, FldText(rs.field(QStringLiteral("fogli"))) == u"S");
    // The marks on the year's rows that no record here keeps: an earlier version's, before
    // every other.
    const QStringList marks = MarcheStampe(kept);
    auto row = [&](const QString& sql, bool blocchi) {
        const db::Recordset rs = cn.openRecordset(sql, {anno});
        // The year's row normally repeats the mark of a print that `bolstampe` already holds.
        // Without this test that print would be listed twice and the comparison with the marks
        // seen would work on a false list.
        if (!rs.eof() && !marks.contains(FldText(rs.field(QStringLiteral("id_stampa")))))
            out << read(rs, blocchi);
    };
    row(QStringLiteral("SELECT num_pag, stampa_dal, stampa_al, id_stampa FROM pagbol WHERE anno = ? AND "
                       "registro = '02' AND attiv_iva = '0' AND num_reg = 0 AND id_stampa IS NOT NULL"),
        false);
    row(QStringLiteral(
            "SELECT pagine, stampa_dal, stampa_al, id_stampa, data_stampa FROM blcanno WHERE anno = ? "
            "AND registro = '02' AND attiv_iva = '0' AND id_stampa IS NOT NULL"),
        true);
    return out + kept;
}

// The order is part of the result: RegistraPagbol and RegistraBlocchi compare this list as a whole
// with the one the user saw, so the same marks in another order count as a difference.
QStringList MarcheStampe(const QList<StampaRegistrata>& stampe) {
    QStringList out;
    for (const StampaRegistrata& s : stampe)
        out << s.id;
    return out;
}

std::optional<StampaRegistrata> StampaRegistrataAnno(db::Connection& cn, int anno) {
    const QList<StampaRegistrata> all = StampeRegistrateAnno(cn, anno);
    // The last element is the latest print because StampeRegistrateAnno lists the earliest first.
    return all.isEmpty() ? std::nullopt : std::optional(all.last());
}

QString MsgStampaRegistrata(const QList<StampaRegistrata>& stampe, int anno, const QString& copy,
                            const QString& perche) {
    QStringList each;
    for (const StampaRegistrata& s : stampe)
        each << PagineStampa(s) + (s.data.isValid() ? QStringLiteral(", registrati il ") +
                                                          s.data.toString(QStringLiteral("dd/MM/yyyy"))
                                                    : QString());
    const bool one = stampe.size() == 1;
    // The list of prints and the path go in through a single arg call, so a percent sign followed
    // by a digit in the path is not taken for a place marker. The path is shown with the
    // platform's own separators.
    const QString words =
        QStringLiteral(
            "La Stampa su Libro Inventari è già stata generata!\r\nIl Libro Inventari registra %1 "
            "dell'esercizio %2: %3.\r\nLa copia non si trova nella cartella dei documenti di questa "
            "postazione, dove è attesa come\r\n%4\r\nSe non è stata tolta, si trova nella cartella dei "
            "documenti della postazione che ha eseguito la stampa (verificare il \"Percorso "
            "Documenti\" delle postazioni).")
            .arg(one ? QStringLiteral("la stampa") : QStringLiteral("%1 stampe").arg(stampe.size()))
            .arg(anno)
            .arg(each.join(QStringLiteral("; ")), QDir::toNativeSeparators(copy));
    // The reason is appended, not passed through arg, so its text appears exactly as given.
    if (!perche.isEmpty())
        return words + QStringLiteral(" Nulla viene registrato di nuovo.\r\n\r\n") + perche;
    return words +
           QStringLiteral("\r\n\r\nStampare di nuovo l'esercizio sul Libro Inventari, dopo le pagine già "
                          "registrate? La nuova stampa viene registrata accanto %1; con \"No\" nulla viene "
                          "registrato di nuovo.")
               .arg(one ? QStringLiteral("alla precedente") : QStringLiteral("alle precedenti"));
}

QString MsgStampaRegistrata(const StampaRegistrata& s, int anno, const QString& copy, const QString& perche) {
    return MsgStampaRegistrata(QList<StampaRegistrata>{s}, anno, copy, perche);
}

QString MsgBollInRegistrazione(int anno) {
    return QStringLiteral(
               "La stampa su Libro Inventari dell'esercizio %1 è in registrazione su un'altra postazione.")
        .arg(anno);
}

PagbolOutcome RegistraPagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage,
                             PagbolStart* now, const MarcaStampa& stampa, const QStringList& viste) {
    // The check comes before the transaction, so a page number out of range throws before the lock
    // is taken or a table is touched.
    checked16(lastPage);
    const PagbolOutcome outcome = db::inTransaction(cn, [&] {
        // The lock must come before the read of the year's prints. Read first, the list could miss
        // a print that another station commits while this one waits, and the comparison below
        // would pass on old data.
        LockForSave(cn, yearLock(anno));
        const QList<StampaRegistrata> prima = StampeRegistrateAnno(cn, anno);
        // If the user saw mark A and another station has since recorded B, the list is now A, B
        // and the print stops before any write. This test precedes the one on the page, so a
        // marked print of the same year shows up as YearRecorded; Moved is left for a register
        // whose last page changed without a change in the marks.
        if (MarcheStampe(prima) != viste) return PagbolOutcome::YearRecorded;
        // The register's row gets the higher of the two last pages, while the mark keeps the pages
        // this print really took, so the two may differ after a print over recorded pages.
        const bool written = aggiorna_Pagbol(cn, anno, from, PaginaRegistrata(from, lastPage), stampa);
        // `prima` has to be the list read before aggiorna_Pagbol, which replaces the mark on the
        // year's row: read afterwards, a mark held there alone would be lost. A print that was not
        // written leaves no record.
        if (written) registraStampe(cn, anno, prima, false, stampa);
        BollStep("RegistraPagbol");
        return written ? PagbolOutcome::Recorded : PagbolOutcome::Moved;
    });
    // The register is read again after the transaction has ended, to give the caller the page to
    // restart from. For the other outcomes `now` is left as it was.
    if (outcome == PagbolOutcome::Moved && now) *now = cerca_Pagbol(cn, anno);
    return outcome;
}

BlocchiOutcome RegistraBlocchi(db::Connection& cn, int anno, const Blocco& block, int nPagi, int residuoShown,
                               QDate today, const QString& user, std::optional<Blocco>* now,
                               const MarcaStampa& stampa, const QStringList& viste) {
    // The use comes from the block as loaded and the sheets left from what the window showed. With
    // 30 used, 40 shown and 3 pages, the block goes to 33 used and 37 left. Either result beyond
    // 16 bits throws before the transaction starts.
    const int nUtil = checked16(qint64(block.nUtil) + nPagi);
    const int nResi = checked16(qint64(residuoShown) - nPagi);
    const BlocchiOutcome outcome = db::inTransaction(cn, [&] {
        LockForSave(cn, yearLock(anno));
        const QList<StampaRegistrata> prima = StampeRegistrateAnno(cn, anno);
        if (MarcheStampe(prima) != viste) return BlocchiOutcome::YearRecorded;
        // The block comes first: if its sheets are gone, the return here leaves the yearly row and
        // the print's record unwritten.
        if (!aggiorna_Blocchi(cn, block.nBloc, block.nUtil, nPagi, nUtil, nResi))
            return BlocchiOutcome::BlockGone;
        // The yearly row gets the block's sheets used after this print, 33 in the case of 30 plus
        // 3, not the 3 pages printed. StampeRegistrateAnno relies on that when a mark has no last
        // sheet and it falls back on `pagine`.
        aggiorna_Blcanno(cn, anno, nUtil, today, user, stampa);
        registraStampe(cn, anno, prima, true, stampa, today, user);
        BollStep("RegistraBlocchi");
        return BlocchiOutcome::Recorded;
    });
    // The search runs again for the same number of pages and may find a different block, or none,
    // which MsgBlocchiMoved then words differently.
    if (outcome == BlocchiOutcome::BlockGone && now) *now = cerca_Blocchi(cn, nPagi);
    return outcome;
}

QString MsgPagbolMoved(int nIniz) {
    return QStringLiteral("Un'altra stampa ha registrato le sue pagine sul Libro Inventari mentre questa era in corso: "
                          "nulla è stato registrato.\r\nIl registro ora continua dalla pagina %1; premere \"Crea\" "
                          "per rifare la stampa da quella pagina.")
        .arg(nIniz);
}

QString MsgPagineRegistrate(int start, int end, int lastRecorded) {
    return QStringLiteral("Il Libro Inventari registra già le pagine fino alla %1: la stampa dalla pagina %2 "
                          "stamperebbe di nuovo %3.\r\n\r\nStampare comunque?")
        .arg(lastRecorded)
        .arg(start)
        .arg(pagine(start, end));
}

QString MsgPagineSaltate(const PagbolStart& from, int start) {
    // The trailing underscore is needed because `register` is a reserved word in C++.
    const QString register_ =
        from.lastPage ? QStringLiteral("Il Libro Inventari registra le pagine fino alla %1").arg(*from.lastPage)
                      : QStringLiteral("Il Libro Inventari non registra ancora pagine dell'esercizio");
    // With next page 57 and a start at 60, the pages left out are 57 to 59. The start must lie
    // above the next page, or the range would run backwards; DomandaPaginaIniziale tests this
    // before calling.
    return register_ + QStringLiteral(": la stampa dalla pagina %1 salterebbe %2.\r\n\r\nStampare comunque?")
                           .arg(start)
                           .arg(pagine(from.nIniz, start - 1));
}

QString DomandaPaginaIniziale(const PagbolStart& from, int start, int pages) {
    if (start > from.nIniz) return MsgPagineSaltate(from, start);
    // With the register at 56, a start at 57 continues it and needs no question. A year without a
    // row has no pages to print over, so a start at 1 passes too.
    if (!from.lastPage || start > *from.lastPage) return QString();
    // Not counted yet: up to the register's last page.
    const int end = pages > 0 ? std::min(start + pages - 1, *from.lastPage) : *from.lastPage;
    // The end is cut at the register's last page because the question concerns only pages already
    // recorded. With the register at 56, ten pages from 53 would end on 62, but the message names
    // 53 to 56; three pages from 53 give 53 to 55.
    return MsgPagineRegistrate(start, end, *from.lastPage);
}

// The added 1 counts the start page itself: three pages can start at 32765 at the latest and fill
// 32765, 32766 and 32767. A count of 0 is treated as one page, which allows a start at 32767.
// Beyond 32767 pages the result falls below 1 and no start page fits.
int PaginaInizialeMassima(int pages) { return kUltimaPaginaRegistro + 1 - std::max(pages, 1); }

QString MsgPaginaIniziale(int pages) {
    const QString range =
        QStringLiteral("La pagina iniziale deve essere un numero intero da 1 a %1").arg(PaginaInizialeMassima(pages));
    // While the pages are not counted, the limit is the one for a single page, so the sentence
    // about the pages the print takes is left out.
    if (pages <= 0) return range + QLatin1Char('.');
    return range + QStringLiteral(": il Libro Inventari numera le pagine fino alla %1 e la stampa ne occupa %2.")
                       .arg(kUltimaPaginaRegistro)
                       .arg(pages);
}

// An empty function removes the hook, since BollStep tests for one before calling.
void setBollStepHook(std::function<void(const char*)> hook) { stepHook() = std::move(hook); }

void BollStep(const char* point) {
    // Calling an empty std::function throws, hence the test. The hook runs inside the caller's
    // step; in the two record functions that is within the open transaction, after the writes.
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
    // The sheet named is the one after those used: a block that now has 33 used continues from
    // sheet 34.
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
