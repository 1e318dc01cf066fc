// The notes table store (notaimp) and the working table: currency parameters, fixed row
// labels, the equity items of the sub-tables, loads and writes of a table or sub-table.
#include "notes_compute/NotaIntern.h"

#include "platform/db/WriteCount.h"
#include "types/AppError.h"
#include "types/Texts.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <algorithm>
#include <optional>

namespace fer {

// One instance, built on the first call, holds the whole state of the computation. Every caller
// gets a reference to the same object, so a change to a current quadro, row or table here is seen
// by all the others.
NotaCalc& notaCalc() {
    static NotaCalc state;
    return state;
}

// Blank means empty or starting with five spaces; what follows the fifth space is not looked at.
// So "     Totale" counts as blank, while a text of three spaces, being shorter than five, counts
// as filled.
bool isBlankText(const QString& text) {
    if (text.isEmpty()) return true;
    if (text.size() < 5) return false;
    for (int i = 0; i < 5; ++i)
        if (text[i] != QLatin1Char(' ')) return false;
    return true;
}

// Apostrophes become backticks and the text is trimmed before it is measured. A width of 0 or less
// sets no limit.
QString storedText(const QString& text, int width) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('\''), QLatin1Char('`'));
    // The plain length is tested first, so that characters are counted only for texts that may be
    // too long. The second trim removes a space the cut may have left at the end.
    if (width > 0 && t.size() > width && charCount(t) > width) t = leftChars(t, width).trimmed();
    return t;
}

// For quadro 19 the leading spaces are part of the title and stay; only those at the end are
// dropped, after the cut to 80. The other quadri go through storedText, which trims both ends.
QString storedSubTitle(int quadro, const QString& text) {
    if (quadro != 19) return storedText(text, 80);
    QString t = leftChars(text, 80).replace(QLatin1Char('\''), QLatin1Char('`'));
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

// The row numbers follow the labels set by InitRigh: rows 4 and 10 of 14.8 are the dividends per
// share, row 1 of 15.9 and 15.10 is the rate applied. Moving a label there means changing the
// numbers here.
bool isDecimalAmount(int quadro, int prospetto, int riga, int colonna) {
    if (quadro == 14 && prospetto == 8) return colonna == 2 && (riga == 4 || riga == 10);
    if (quadro == 15 && (prospetto == 9 || prospetto == 10)) return riga == 1 && (colonna == 1 || colonna == 2);
    return false;
}

// Without decimals the amount is rounded to whole units, halves away from zero.
Currency storedAmount(Currency c, bool decimali) {
    if (!decimali) return c.roundedToUnits(Rounding::HalfAwayFromZero);
    const std::int64_t t = c.ticks();
    // Integer division cuts towards zero, so half of the divisor is added with the sign of the
    // amount first. 12350 ticks give 12400 / 100 = 124 and then 12400; -12350 gives -12400 in the
    // same way.
    const std::int64_t q = (t >= 0 ? t + 50 : t - 50) / 100;
    return Currency::fromTicks(q * 100);
}

namespace nota {

// A text that is not a number gives 0, as toInt does on failure.
int anno() {
    return g_Annc.trimmed().toInt();
}

// A missing or null value gives a default Currency, so callers cannot tell it from a stored zero.
// A value that already holds a Currency is taken as it is, without passing through a double.
Currency cur(const Value& v) {
    if (!v.isValid() || v.isNull()) return Currency();
    if (v.canConvert<Currency>() && v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Currency::fromUnits(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Currency::fromDouble(v.toDouble());
    default: {
        Currency c;
        // Text is parsed directly first; the double is only the fallback, and yields 0 when the
        // text is no number at all.
        if (Currency::parse(v.toString().trimmed(), c)) return c;
        return Currency::fromDouble(v.toDouble());
    }
    }
}

// Null gives 0, so a caller that must tell null from zero has to ask separately, as presente does.
// Currency halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int num(const Value& v) {
    if (!v.isValid() || v.isNull()) return 0;
    if (v.userType() == qMetaTypeId<Currency>()) return int(v.value<Currency>().toUnits(Rounding::HalfEven));
    return v.toInt();
}

QString txt(const Value& v) {
    if (!v.isValid() || v.isNull()) return QString();
    return v.toString();
}

// The recordset's typed reading is tried first; when it has nothing to give, the general value
// goes through cur, which turns null into a default amount.
Currency curAt(const db::Recordset& rs, int colonna) {
    if (const std::optional<Currency> c = rs.moneyAt(colonna)) return *c;
    return cur(rs.value(colonna));
}

QString txtAt(const db::Recordset& rs, int colonna) {
    if (std::optional<QString> t = rs.textAt(colonna)) return std::move(*t);
    return txt(rs.value(colonna));
}

// Rounds halves to even, then checks the range before narrowing: an amount that does not fit 32
// bits throws an overflow instead of wrapping.
qint32 arrotonda(Currency c) {
    const std::int64_t u = c.toUnits(Rounding::HalfEven);
    if (u < INT32_MIN || u > INT32_MAX) throw AppError::overflow();
    return qint32(u);
}

// Columns are numbered from 1 in pulisci and somma but from 0 in `imp`, so somma(4) adds imp[3].
// Row 1 carries in imp[0] to imp[2] the balance figures against which the three totals are
// compared; with `confronta` false the stored roundings stay as they were.
void variazioneAnni(const QString& titolo, bool confronta) {
    NotaCalc& s = S();
    auto& T = s.TabeNota;
    // The blank rows are zeroed before any total, because somma adds every row whether it has a
    // text or not.
    pulisci({4, 5, 6});
    for (int i = 1; i <= kRigheNota; ++i)
        if (!isBlankText(T[i].des_riga)) T[i].imp[5] = T[i].imp[4] - T[i].imp[3];
    if (!confronta) return;
    s.ArroImp6 = arrotonda(T[1].imp[0] - somma(4));
    s.ArroImp7 = arrotonda(T[1].imp[1] - somma(5));
    // Example: the balance has 100, 130 and a change of 30, the rows add up to 99 and 131 with a
    // change of 32. The roundings are 1 and -1, and 32 - 1 - 1 = 30 agrees with the balance, so no
    // warning is given.
    if (somma(6) + Currency::fromUnits(s.ArroImp7) - Currency::fromUnits(s.ArroImp6) != T[1].imp[2])
        avvisoDifferenza(titolo);
    controllaArrotondamento(Currency::fromUnits(s.ArroImp6), titolo);
    controllaArrotondamento(Currency::fromUnits(s.ArroImp7), titolo);
}

namespace {

bool presente(const Value& v) {
    return v.isValid() && !v.isNull();
}

// What the chart tells of an account: its text as the tables show it (the company's own
// text, pdcdes, where pdc.modifica is other than "0" and there is one), and, for a mastro's
// record, the chart's own text.
struct Testi {
    QString testo;
    QString descrizione; // of a mastro's record (a code ending in 0000000) only
};

// What has been read for one year, annoCee, g_fAbb and g_nPdc. The hashes fill on demand, `voci`
// and `conti` by section and title; `impronta` tells whether the archive is still as it was when
// they were read.
struct Bilancio {
    Impronta impronta;
    int anno = 0, annoCee = 0;
    QString abbreviato, piano; // g_fAbb, g_nPdc
    // Kept apart from `righe`, so that a balance without rows also counts as read and is not asked
    // for again.
    bool letto = false;
    QVector<BalanceRow> righe;
    QHash<QPair<int, QString>, QVector<VoceBil>> voci;
    QHash<QPair<int, QString>, QVector<ContoArea>> conti;
    QHash<QString, QHash<QString, Testi>> piani; // the texts of each chart, by chart number
};
Bilancio& bilancio() {
    static Bilancio b;
    return b;
}

// The keys already seen by unaVolta in this computation; bilancioAzzera empties the set at each
// start, even when the balance reads are kept.
QSet<QString>& detti() {
    static QSet<QString> d;
    return d;
}

// SQLite changes data_version on a connection when another connection has modified the file, not
// for the connection's own writes; those are followed through db::writesSoFar. Without a row the
// result is -1.
qint64 versione(const QString& schema) {
    const QString pragma = schema.isEmpty() ? QStringLiteral("PRAGMA data_version")
                                            : QStringLiteral("PRAGMA %1.data_version").arg(schema);
    db::Recordset rs = cn().openRecordset(pragma);
    return rs.eof() ? -1 : rs.value(0).toLongLong();
}

bool nomeSemplice(const QString& nome) {
    if (nome.isEmpty()) return false;
    for (const QChar c : nome)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) return false;
    return true;
}

} // namespace

// The print joins the connection's name, the data version of the main file and of each attached
// one, and the count of writes made so far. With an archive that is not local `locale` stays
// false, and riprendi then refuses to reuse anything.
Impronta Impronta::adesso() {
    Impronta i;
    i.locale = cn().mode() == db::ArchiveMode::Local;
    if (!i.locale) return i;
    i.connessione = cn().database().connectionName();
    i.versioni << versione(QString());
    for (const auto& a : cn().params().attach) {
        // An attached file whose version cannot be asked keeps nothing.
        if (!nomeSemplice(a.first)) {
            i.locale = false;
            return i;
        }
        i.versioni << versione(a.first);
    }
    i.scritture = db::writesSoFar();
    // Marks the print as waiting for its stamp: the next call of timbra uses it up, and later
    // calls do nothing until the print is taken or resumed again.
    i.presa = true;
    return i;
}

// The checks that need no query come first; only if they pass are the versions read again. On
// success the old print stays and is opened for a new stamp at the end of this computation.
bool Impronta::riprendi() {
    if (!locale || cn().mode() != db::ArchiveMode::Local || scritture != db::writesSoFar()) return false;
    const Impronta ora = adesso();
    if (!ora.locale || ora.connessione != connessione || ora.versioni != versioni) return false;
    presa = true;
    return true;
}

// `prima` is a write count to be compared with the print's. With a print at 40, `prima` 40 and
// three writes since, the print moves to 43 and can be resumed. With `prima` 41 something was
// written in between: the print stays at 40 and riprendi fails.
void Impronta::timbra(quint64 prima) {
    if (!presa) return;
    presa = false;
    // The section's own rows leave what it read as it was; any other write since (a failed
    // section's rollback among them) leaves the count behind.
    if (scritture == prima) scritture = db::writesSoFar();
}

// To be called at the start of a computation, before any of the readers below. Once the cache is
// replaced, references and pointers they handed out earlier no longer hold.
void bilancioAzzera() {
    detti().clear();
    Bilancio& b = bilancio();
    // The parameters are compared before riprendi, which may query the archive and, when it
    // succeeds, changes the print.
    if (b.anno == anno() && b.annoCee == g_AnnoCee && b.abbreviato == g_fAbb && b.piano == g_nPdc &&
        b.impronta.riprendi())
        return;
    b = Bilancio{};
    // The print is taken before anything is read, so a change made by another connection during
    // the reads shows up as a different version next time.
    b.impronta = Impronta::adesso();
    b.anno = anno();
    b.annoCee = g_AnnoCee;
    b.abbreviato = g_fAbb;
    b.piano = g_nPdc;
}

void lettureTimbra(quint64 prima) {
    bilancio().impronta.timbra(prima);
    registroTimbra(prima);
}

// True only the first time a key is asked for after bilancioAzzera; asking also records the key,
// so a second call with the same key gives false.
bool unaVolta(const QString& chiave) {
    auto& detti = nota::detti();
    if (detti.contains(chiave)) return false;
    detti.insert(chiave);
    return true;
}

const QVector<BalanceRow>& righeBilancio() {
    Bilancio& b = bilancio();
    // The balance in whole units, as the balance documents and the instance show it,
    // read once per computation.
    if (!b.letto) {
        b.righe = WholeUnitBalance(cn(), BilaSource::Bilcee, anno(), g_AnnoCee, g_fAbb, g_nPdc);
        b.letto = true;
    }
    return b.righe;
}

// The balance rows are filtered once for each section and title, in the order of the balance; an
// area without rows is kept as an empty list. The reference points into a hash, so a later call
// for another area may move it: don't hold it across such a call.
const QVector<VoceBil>& vociBilancio(int sezione, const QString& titolo) {
    auto& h = bilancio().voci;
    auto it = h.find({sezione, titolo});
    if (it != h.end()) return *it;
    QVector<VoceBil> voci;
    for (const BalanceRow& r : righeBilancio())
        if (r.key.sezione == sezione && r.key.titolo == titolo)
            voci.push_back({r.key.sotto_titolo, r.key.progressivo, r.key.sub_progressivo, r.descrizione,
                            r.importo[0], r.importo[1], r.importo[2], r.importo[3], r.nullo[0], r.nullo[2]});
    return *h.insert({sezione, titolo}, voci);
}

namespace {

// An account's text as the tables show it, and the chart's table joined with the company's
// own texts.
const QString kTestoConto = QStringLiteral(
    "CASE WHEN p.modifica <> '0' AND d.descrizione IS NOT NULL THEN d.descrizione ELSE p.descrizione END");
// The left join keeps the accounts without a text of their own. For them d.descrizione is null and
// the CASE above falls back to the chart's text, as it also does when p.modifica is null.
const QString kTestiPiano =
    QStringLiteral("FROM pdc p LEFT JOIN pdcdes d ON d.numero = p.numero AND d.codice = p.codice");

// The current row's texts (codice, the account's text and the chart's text from column
// `da`) into `piano`.
void leggiTesti(const db::Recordset& rs, int da, QHash<QString, Testi>& piano) {
    static const QString kMastro = QStringLiteral("0000000");
    QString codice = txtAt(rs, da);
    // The texts are built before the code is moved into the hash, because the test on its ending
    // still needs it. For other accounts the chart's own text is not even read from the row.
    Testi t{txtAt(rs, da + 1), codice.endsWith(kMastro) ? txtAt(rs, da + 2) : QString()};
    piano.insert(std::move(codice), std::move(t));
}

// The texts of one chart (pdc with the company's own texts), read once per computation.
const QHash<QString, Testi>& piano(const QString& numero) {
    // A chart without accounts is kept too, as an empty hash, so it is not queried again. As with
    // the other caches, loading a further chart may move the hash that was returned.
    auto& h = bilancio().piani;
    auto it = h.find(numero);
    if (it != h.end()) return *it;
    QHash<QString, Testi> p;
    db::Recordset rs = cn().openRecordset(QStringLiteral("SELECT p.codice, ") + kTestoConto +
                                              QStringLiteral(", p.descrizione ") + kTestiPiano +
                                              QStringLiteral(" WHERE p.numero = ?"),
                                          {numero});
    p.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext())
        leggiTesti(rs, 0, p);
    return *h.insert(numero, std::move(p));
}

// One row of an area as read, before its texts.
struct RigaArea {
    // Owns the texts that OrdineArea only points to.
    QString numero, conto;
    bool contoNullo;
    qint64 id;
    int sotto, prog;
    bool rimosso;
    // Filled from entro_att, oltre_att, entro_pre and oltre_pre, in this order.
    Currency ea, oa, ep, op;
};

// The order of a local archive's texts (SQLite's binary collation): by code point, that is
// by UTF-16 unit except that a surrogate (a character past U+FFFF) comes after U+E000-U+FFFF.
inline int confrontaBinario(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = a.utf16(), *y = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = x[i], v = y[i];
        if (u == v) continue;
        // Below 0xD800 the two orders agree, so the shift is needed only when both units are
        // above. U+E000-U+FFFF moves down to D800-F7FF and the surrogates up to F800-FFFF: 0xFB01
        // becomes 0xF301, 0xD83D becomes 0xF83D, and the surrogate comes last.
        if (u >= 0xD800 && v >= 0xD800) {
            u = u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
            v = v >= 0xE000 ? char16_t(v - 0x800) : char16_t(v + 0x2000);
        }
        return u < v ? -1 : 1;
    }
    // All the common units are equal here: the shorter text, being the start of the other, comes
    // first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The key by which a local archive's area rows are put in order (ORDER BY numero, conto, id:
// a missing account first).
struct OrdineArea {
    // These are views into the texts of `righe`, so that vector must stay alive and unchanged
    // while the keys are in use. `riga` is the index by which the row is found again after
    // sorting.
    QStringView numero, conto;
    bool contoNullo;
    qint64 id;
    int riga;
    bool operator<(const OrdineArea& o) const {
        if (const int c = confrontaBinario(numero, o.numero)) return c < 0;
        // A missing account is held as an empty text, so without the flag it would tie with an
        // account whose code really is empty.
        if (contoNullo != o.contoNullo) return contoNullo;
        if (const int c = confrontaBinario(conto, o.conto)) return c < 0;
        return id < o.id;
    }
};

} // namespace

// The area's rows alone, matched here with the chart's texts (a join of the three tables per
// row costs either engine more than the two reads); a local archive's rows are put in key
// order here, a server's by the server (its collation).
const QVector<ContoArea>& contiArea(int sezione, const QString& titolo) {
    // An area already read is returned as it is, texts included. The reference may be moved by a
    // later call for another area.
    auto& h = bilancio().conti;
    auto it = h.find({sezione, titolo});
    if (it != h.end()) return *it;
    const bool server = cn().mode() == db::ArchiveMode::Server;
    QString sql = QStringLiteral(
        "SELECT t.numero, t.conto, t.sotto_titolo, t.progressivo, t.f_cee, t.entro_att, t.oltre_att, "
        "t.entro_pre, t.oltre_pre, t.id FROM tempcee t WHERE t.anno = ? AND t.sezione = ? AND t.titolo = ?");
    const QVariantList chiave{anno(), sezione, titolo};
    db::Recordset rs;
    // On a server, the texts of the area's accounts and of their mastri come in the same
    // exchange (the section reads them again; a whole chart would cost each section more);
    // a local archive's chart is read whole once while the archive stays as it is.
    QHash<QString, QHash<QString, Testi>> testiArea;
    if (server) {
        // Both statements are limited to the same area. The second asks for the pairs of chart and
        // account and, through the UNION, for each account's mastro: for 120500010 that is 12
        // followed by 0000000. Its two inner selects have three parameters each, hence the key
        // given twice.
        std::vector<db::Recordset> letti = cn().openRecordsets(
            {{sql + QStringLiteral(" ORDER BY t.numero, t.conto, t.id"), chiave},
             {QStringLiteral("SELECT p.numero, p.codice, ") + kTestoConto +
                  QStringLiteral(", p.descrizione ") + kTestiPiano +
                  QStringLiteral(" WHERE (p.numero, p.codice) IN ("
                                 "SELECT t.numero, t.conto FROM tempcee t "
                                 "WHERE t.anno = ? AND t.sezione = ? AND t.titolo = ? UNION "
                                 "SELECT t.numero, SUBSTR(t.conto, 1, 2) || '0000000' FROM tempcee t "
                                 "WHERE t.anno = ? AND t.sezione = ? AND t.titolo = ?)"),
              chiave + chiave}});
        rs = std::move(letti[0]);
        for (db::Recordset& c = letti[1]; !c.eof(); c.moveNext()) {
            // An area may hold accounts of several charts, so the texts are kept apart by chart
            // number.
            auto& piano = testiArea[txtAt(c, 0)];
            if (piano.isEmpty()) piano.reserve(c.recordCount());
            leggiTesti(c, 1, piano);
        }
    } else {
        rs = cn().openRecordset(sql, chiave);
    }
    QVector<RigaArea> righe;
    righe.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        // Kept as a flag because the account's text is empty in both cases, missing or stored as
        // empty.
        const bool contoNullo = rs.isNullAt(1);
        // Only the value 2 sets `rimosso`; a null or any other value leaves it false.
        const Value fcee = rs.value(4);
        righe.push_back({txtAt(rs, 0), contoNullo ? QString() : txtAt(rs, 1), contoNullo,
                         rs.value(9).toLongLong(), num(rs.value(2)), num(rs.value(3)),
                         presente(fcee) && num(fcee) == 2, curAt(rs, 5), curAt(rs, 6), curAt(rs, 7),
                         curAt(rs, 8)});
    }
    std::vector<OrdineArea> ordine;
    ordine.reserve(size_t(righe.size()));
    for (int i = 0; i < righe.size(); ++i)
        ordine.push_back({righe.at(i).numero, righe.at(i).conto, righe.at(i).contoNullo, righe.at(i).id, i});
    // On a server `ordine` keeps the order of the reading, which the query has already set.
    // Locally the id settles the order between rows of the same account.
    if (!server) std::sort(ordine.begin(), ordine.end());

    QVector<ContoArea> conti;
    conti.reserve(righe.size());
    const QHash<QString, Testi>* p = nullptr; // the chart of `pNumero`
    QString pNumero;
    // What depends on the mastro alone is the row before's while the mastro stays.
    struct {
        bool letto = false, contoNullo = false;
        QString numero, prefisso;
        QString chiave, desMastro, intestazione;
    } m;
    for (const OrdineArea& o : ordine) {
        const RigaArea& r = righe.at(o.riga);
        const QString& conto = r.conto;
        // A missing account has no chart record.
        const QString* testo = nullptr;
        if (!r.contoNullo) {
            // The rows come grouped by chart, so the chart is looked up only when its number
            // changes. The pointer is fetched anew at each change, because adding a chart to the
            // hash may move those already in it.
            if (!p || pNumero != r.numero) {
                p = server ? &testiArea[r.numero] : &piano(r.numero);
                pNumero = r.numero;
            }
            if (const auto c = p->constFind(conto); c != p->cend()) testo = &c->testo;
        }
        const QString prefisso = leftChars(conto, 2);
        // contoNullo is part of the test because a missing account has an empty prefix, like an
        // account with an empty code, but must not be looked up in the chart.
        if (!m.letto || m.contoNullo != r.contoNullo || m.numero != r.numero || m.prefisso != prefisso) {
            // Keeps a mastro without a record apart from one with a blank text. For prefix 12 both
            // are shown as "Mastro 12", but only the second gets a heading, "Mastro 12:"; the
            // first leaves `intestazione` empty.
            std::optional<QString> mastro; // the mastro's record in the chart
            if (!r.contoNullo)
                if (const auto c = p->constFind(prefisso + QStringLiteral("0000000")); c != p->cend())
                    mastro = c->descrizione;
            m.letto = true;
            m.contoNullo = r.contoNullo;
            m.numero = r.numero;
            m.prefisso = prefisso;
            m.chiave = r.numero + QLatin1Char('|') + prefisso;
            // Without its record, or without a text, the mastro is shown by its code.
            m.desMastro = mastro.value_or(QString());
            if (isBlankText(m.desMastro)) m.desMastro = QStringLiteral("Mastro ") + prefisso;
            // The heading is the mastro's name with ":" (a row without amounts in the documents and
            // the tables editor): a name that fills the 40 characters of a stored row gives way to
            // the colon, so that it stays a heading once stored.
            m.intestazione =
                mastro ? leftChars(m.desMastro.trimmed(), 39).trimmed() + QLatin1Char(':') : QString();
        }
        DesConto d;
        // The chart number is part of the key, so the same code in two charts gives two different
        // accounts.
        d.conto = r.numero + QLatin1Char('|') + conto;
        d.mastro = m.chiave;
        if (testo) d.desConto = *testo;
        if (isBlankText(d.desConto)) d.desConto = conto; // an account missing from the chart shows its code
        // When the text is the code itself, because the chart has none, the code is shown once and
        // not twice.
        d.nome = d.desConto == conto ? conto : conto + QLatin1Char(' ') + d.desConto.trimmed();
        d.desMastro = m.desMastro;
        d.intestazione = m.intestazione;
        conti.push_back({r.sotto, r.prog, r.rimosso, r.ea, r.oa, r.ep, r.op, std::move(d)});
    }
    return *h.insert({sezione, titolo}, conti);
}

QString titoloCalc(const QString& numero) {
    return QStringLiteral("Calcolo Prospetti Nota Integrativa (") + numero + QStringLiteral(").");
}

void avvisoArrotondamento(const QString& titolo) {
    avvisa(QStringLiteral("ATTENZIONE!!! Arrotondamento Euro > 5\r\nVerificare quadratura con BILANCIO"),
           MsgButtons::OKOnly, MsgIcon::Information, titolo);
}

// The limits themselves are allowed: a difference of 5 or -5 passes, 6 gives the warning.
void controllaArrotondamento(Currency diff, const QString& titolo) {
    if (diff > Currency::fromUnits(5) || diff < Currency::fromUnits(-5)) avvisoArrotondamento(titolo);
}

void avvisoDifferenza(const QString& titolo) {
    avvisa(QStringLiteral("ATTENZIONE!!! Totale PROSPETTO diverso\r\ndal Totale BILANCIO."),
           MsgButtons::OKCancel, MsgIcon::Information, titolo);
}

// With an empty `riga` the message says that the listed items were left out; otherwise, that they
// were put together in the last row under that name. An empty list gives no message.
void avvisoEsclusi(const QStringList& esclusi, const QString& cosa, const QString& riga) {
    if (esclusi.isEmpty()) return;
    constexpr int kMostrati = 20;
    QString t =
        QStringLiteral(
            "ATTENZIONE!!! Il prospetto %1.%2 supera le %3 righe: sono registrate le righe da 1 a %3.")
            .arg(S().QuadCorr)
            .arg(S().ProsCorr)
            .arg(kRigheNota);
    if (riga.isEmpty())
        t += QStringLiteral("\r\n%1 non riportati nel prospetto (%2):").arg(cosa).arg(esclusi.size());
    else
        t += QStringLiteral("\r\n%1 riportati insieme nella riga %2 \"%3\":")
                 .arg(cosa)
                 .arg(kRigheNota)
                 .arg(riga);
    // At most 20 items are named and the rest are counted: with 23 the message ends with "... e
    // altri 3."
    for (int i = 0; i < esclusi.size() && i < kMostrati; ++i)
        t += QStringLiteral("\r\n") + esclusi[i];
    if (esclusi.size() > kMostrati)
        t += QStringLiteral("\r\n... e altri %1.").arg(esclusi.size() - kMostrati);
    avvisa(t, MsgButtons::OKOnly, MsgIcon::Information, kTitCalc);
}

// Works on rows 1 to `ultima` and touches only the blank ones: their text becomes truly empty,
// which RegiSubP relies on to skip them, and the given columns, numbered from 1, are zeroed. Their
// other columns keep what they had.
void pulisci(std::initializer_list<int> colonne, int ultima) {
    for (int i = 1; i <= ultima; ++i) {
        RigaNota& r = S().TabeNota[i];
        if (!isBlankText(r.des_riga)) continue;
        r.des_riga.clear();
        for (int c : colonne)
            r.imp[c - 1] = Currency();
    }
}

// `colonna` counts from 1. Blank rows are added too, so leftovers in them must be cleared with
// pulisci beforehand.
Currency somma(int colonna, int ultima) {
    Currency t;
    for (int i = 1; i <= ultima; ++i)
        t += S().TabeNota[i].imp[colonna - 1];
    return t;
}

namespace {

[[noreturn]] void rigaFuori(int riga) {
    throw AppError(ErrSubscript,
                   QStringLiteral("Riga %1 del prospetto %2.%3 fuori dal prospetto.")
                       .arg(riga)
                       .arg(S().QuadCorr)
                       .arg(S().ProsCorr),
                   QStringLiteral("Ferlano.NotaIntegrativa"));
}

// The labels go into rows 1, 2, 3 and so on, so their place in the list is the row number and the
// list must not be longer than the table. Short labels are padded to `width`, longer ones are left
// whole; 0 means no padding. Amounts are not touched.
void etichette(std::initializer_list<const char*> labels, int width) {
    int i = 1;
    for (const char* l : labels) {
        QString t = QString::fromUtf8(l);
        if (width > 0 && t.size() < width) t = t.leftJustified(width);
        S().TabeNota[i++].des_riga = t;
    }
}

} // namespace

// Replaces a stored table (sub < 0: every sub-table of the prospetto) by `righe`.
void scrivi(int quadro, int prospetto, int sub, const QVector<RigaStore>& righe) {
    // The old rows go first, since the new ones would match the same test. With an empty `righe`
    // the call therefore just deletes the table, which is how RegiSubP removes one.
    cancellaRighe([&](const RigaStore& r) { return r.prospetto == prospetto && (sub < 0 || r.sub == sub); });
    (void)quadro;
    inserisci(righe);
}

// Asks for the current year and the one before. The statement is separate from its execution, so
// that its rows can also be read elsewhere and handed to the LeggPard that takes a recordset.
db::Statement letturaPard() {
    const int a = anno();
    return {QStringLiteral("SELECT anno, codval FROM parditta WHERE anno = ? OR anno = ? ORDER BY anno"),
            {a, a - 1}};
}

void LeggPard() {
    const db::Statement st = letturaPard();
    LeggPard(cn().openRecordset(st.sql, st.bound));
}

// Expects the year in column 0 and the currency in column 1. A null currency counts as a year that
// is there but leaves the value already in the state, for the current year as for the one before.
void LeggPard(db::Recordset rs) {
    const int a = anno();
    bool corrente = false, precedente = false;
    QString valPrec;
    for (; !rs.eof(); rs.moveNext()) {
        const Value v = rs.value(1);
        const bool isNull = !v.isValid() || v.isNull();
        if (num(rs.value(0)) == a) {
            corrente = true;
            if (!isNull) S().ValuCorr = v.toString().trimmed().toUpper();
        } else {
            precedente = true;
            if (!isNull)
                valPrec = v.toString().trimmed().toUpper();
            else
                valPrec = S().ValuPrec;
        }
    }
    // Without a row for the current year the computation cannot go on; the throw comes before
    // ValuPrec is changed.
    if (!corrente)
        throw AppError(ErrInvalidProcCall,
                       QStringLiteral("Mancano i parametri dell'esercizio %1 (parditta).").arg(a),
                       QStringLiteral("Ferlano.NotaIntegrativa"));
    // The first year of a company has no year before: nothing is converted.
    S().ValuPrec = precedente ? valPrec : S().ValuCorr;
}

// Empties every row, then sets the fixed labels of the current quadro and, for 14 and 15, of the
// current prospetto. ContRiga is the loop counter here and is left one past the last row, so
// callers must not count on its earlier value.
void InitRigh() {
    NotaCalc& s = S();
    for (s.ContRiga = 1; s.ContRiga <= kRigheNota; ++s.ContRiga)
        s.TabeNota[s.ContRiga] = RigaNota{};
    switch (s.QuadCorr) {
    case 3:
        etichette({"Costo Storico", "Rivalutazione esercizi precedenti", "Ammortamenti  esercizi precedenti",
                   "Svalutazione  esercizi precedenti", "VALORE NETTO INIZIO ESERCIZIO",
                   "Acquisizioni dell'esercizio", "Rivalutazioni dell'esercizio",
                   "Ammortamenti dell'esercizio", "Svalutazioni dell'esercizio",
                   "Utilizzo fondo per cessioni", "Cessioni/Dismissioni dell'esercizio",
                   "Altri Incrementi/Decrementi", "Arrotondamenti +/- euro", "SALDO ESERCIZIO CORRENTE"},
                  35);
        break;
    case 4:
        etichette({"SALDO ESERCIZIO PRECEDENTE", "Acquisizioni dell'esercizio",
                   "Rivalutazioni dell'esercizio", "Svalutazioni dell'esercizio",
                   "Cessioni/Dismissioni dell'esercizio", "Altri Incrementi/Decrementi",
                   "Arrotondamenti +/- euro", "SALDO ESERCIZIO CORRENTE"},
                  35);
        break;
    case 5:
        etichette({"ESISTENZE INIZIALI DELL'ESERCIZIO", "Acquisti e costi di produzione",
                   "Trasferimenti per produzione", "Costo del venduto", "Altri Incrementi/Decrementi",
                   "Arrotondamenti +/- euro", "RIMANENZE FINALI DELL'ESERCIZIO"},
                  35);
        break;
    case 11:
        etichette({"Saldo esercizio precedente", "Incremento per accantonamento", "Decremento per utilizzo",
                   "Arrotondamenti +/- Euro", "Saldo dell'esercizio"},
                  0);
        break;
    // In prospetto 8 the same four labels appear twice: rows 3 to 6 lead to the close of the
    // previous year, rows 9 to 12 to that of the current one. Only the position tells them apart.
    case 14:
        if (s.ProsCorr == 8)
            etichette({"Inizio esercizio precedente", "Tipologia conto", "Destinazione risultato d'esercizio",
                       "Attribuzione dividendi (per azione", "Altre destinazioni", "Altre variazioni",
                       "Risultato dell'esercizio precedente", "Alla chiusura dell'eser. precedente",
                       "Destinazione risultato d'esercizio", "Attribuzione dividendi (per azione",
                       "Altre destinazioni", "Altre variazioni", "Risultato dell'esercizio corrente",
                       "Alla chiusura dell'eser. corrente", "Valore di bilancio"},
                      35);
        else if (s.ProsCorr == 9)
            etichette({"Valore di bilancio", "Tipologia conto", "Possibilita' di utilizzazione",
                       "Quota disponibile", "Di cui quota non distribuibile", "Di cui quota distribuibile",
                       "Riepilogo delle utilizzazioni effet", "tuate nei tre precedenti esercizi:",
                       "Per copertura perdite", "Per distribuzione ai soci", "Per altre ragioni"},
                      35);
        break;
    case 15:
        if (s.ProsCorr == 9 || s.ProsCorr == 10) {
            etichette({"Aliquota applicata", "CONTO ECONOMICO", "Ammontare delle differenze temporanee 2003",
                       "Ammontare delle differenze temporanee 2004", "Imposte differite 2003 addebitate",
                       "Imposte differite 2004 addebitate", "Imposte differite 2003 accreditate",
                       "Imposte differite 2004 accreditate", "STATO PATRIMONIALE",
                       "Fondo imposte differite iniziali", "Incr. x imposte di esercizi prec. non cont",
                       "Incr. con addebito in conto economico", "Incr. con addebito a patrimonio netto",
                       "Utilizzo con accredito a conto economico",
                       "Utilizzo con accredito a patrimonio netto", "Adeguamento per modifica aliquota",
                       "Fondo imposte differite finali", "FUORI BILANCIO",
                       "Imposte differite non contabilizzate"},
                      42);
            // The first two rows have widths of their own, 35 and 34; the padding to 42 is trimmed
            // off before the new one is applied.
            s.TabeNota[1].des_riga = s.TabeNota[1].des_riga.trimmed().leftJustified(35);
            s.TabeNota[2].des_riga = s.TabeNota[2].des_riga.trimmed().leftJustified(34);
        } else if (s.ProsCorr == 11) {
            etichette({"IMPOSTE CORRENTI", "IRES", "IRAP", "Imposte differite", "Imposte anticipate",
                       "TOTALE IMPOSTE SUL REDDITO D'ESERCIZIO"},
                      39);
        } else if (s.ProsCorr == 12) {
            etichette({"Risultato prima del disinquinamento", "Interf.fisc. al lordo delle imp.differ.",
                       "1) ammortamenti eccedenti", "2)", "3)", "4)", "5)", "6)", "Totale interferenze lorde",
                       "Imposte differite correlate", "Tot.inter. al netto delle imp. differite",
                       "Risultato dopo il disinquinamento"},
                      40);
        }
        break;
    case 19:
        etichette({"Data stipula", "Data consegna", "Durata del contratto",
                   "Costo sostenuto dalla societa' concedent", "Canone anticipato",
                   "Canoni successivi mensili (Numero)", "Canoni successivi mensili (Importo)",
                   "Prezzo di riscatto", "Valore attuale dei canoni non scaduti",
                   "Oneri finanziari effettivi", "Ammortamenti dell'esercizio", "Rettifiche di valore",
                   "Fondo ammortamento", "VALORI DI BILANCIO"},
                  40);
        break;
    // Other quadri have no fixed labels and start with all rows empty.
    default:
        break;
    }
}

// Leaves out the items with progressive 90 and those where both i1 and i3 are zero; one amount is
// enough to keep an item. The pointers lead into the cached list and hold only until
// bilancioAzzera discards it.
QVector<const VoceBil*> vociSottoProspetti(int sezione, const QString& titolo) {
    QVector<const VoceBil*> out;
    for (const VoceBil& v : vociBilancio(sezione, titolo))
        if (v.prog != 90 && !(v.i1.isZero() && v.i3.isZero())) out.push_back(&v);
    return out;
}

// Fills TabeSubP from position 1 with the items of the current section and title, after emptying
// all of it so that nothing of a previous longer list remains. At the end ContRiga is the number
// of items.
void LeggVoci() {
    NotaCalc& s = S();
    for (int k = 1; k <= kVociSubP; ++k)
        s.TabeSubP[k] = VoceSubP{};
    s.ContRiga = 0;
    for (const VoceBil* v : vociSottoProspetti(s.SeziCEE, s.TitoCEE)) {
        // Tested before the increment, so exactly kVociSubP items fit and one more throws.
        if (s.ContRiga >= kVociSubP) throw AppError::subscript();
        ++s.ContRiga;
        s.TabeSubP[s.ContRiga] = VoceSubP{v->des, v->i1, v->i3};
    }
}

// Starts from the fixed labels and lays the stored rows over them. ProsTrov then decides: a stored
// table is kept, while a missing one is built from the balance, the accounts and the previous
// year's balances.
void CariPros() {
    NotaCalc& s = S();
    InitRigh();
    s.ProsTrov = false;
    for (const RigaLetta& r : leggiTabella(s.QuadCorr, s.ProsCorr, -1)) {
        // Row 151 is where RegiPros keeps the two roundings, not a row of the table. It must be
        // caught before the range check, and on its own it does not make the table count as
        // stored.
        if (r.riga == 151) {
            s.ArroImp6 = arrotonda(r.imp[5]);
            s.ArroImp7 = arrotonda(r.imp[6]);
            continue;
        }
        if (r.riga < 0 || r.riga > kRigheNota) rigaFuori(r.riga);
        s.ContRiga = qint16(r.riga);
        s.TitoPros = r.des_prospetto;
        s.TabeNota[r.riga].des_riga = r.des_riga;
        s.TabeNota[r.riga].imp = r.imp;
        s.TabeNota[r.riga].voce = r.voce;
        s.ProsTrov = true;
    }
    const int q = s.QuadCorr, p = s.ProsCorr;
    if (s.ProsTrov) {
        // A stored table still needs CariBCEE, with 1; quadri 3 and 4 do without it.
        if (q != 3 && q != 4) CariBCEE(1);
        return;
    }
    if (q == 3 || q == 4) CreaImmo();
    if ((q == 14 && p > 1) || (q == 15 && (p == 2 || p == 3))) return;
    // This is not quite the condition for CariCont below: for quadri 6 and 12 with FontDati "P"
    // and a prospetto other than 1, CariBCEE gets 0 and CariCont still runs.
    const bool daConti = (s.FontDati == QLatin1String("P") &&
                          (((q == 6 || q == 12) && p == 1) || (q == 15 && (p == 1 || p == 4)))) ||
                         q == 8 || q == 9 || (q == 15 && p > 4);
    CariBCEE(daConti ? 1 : 0);
    if (q == 8 || q == 9 || ((q == 6 || q == 12) && s.FontDati == QLatin1String("P")) || (q == 15 && p > 4) ||
        (q == 15 && (p == 1 || p == 4) && s.FontDati == QLatin1String("P")))
        CariCont();
    if (s.RispPrec == AnsYes && (q == 3 || q == 7 || q == 8 || q == 15)) SaldPrec();
}

// As CariPros, but for the one sub-table SubPCorr. Nothing is computed when it is not stored: the
// rows then show just the fixed labels.
void CariSubP() {
    NotaCalc& s = S();
    InitRigh();
    s.ProsTrov = false;
    for (const RigaLetta& r : leggiTabella(s.QuadCorr, s.ProsCorr, s.SubPCorr)) {
        if (r.riga < 0 || r.riga > kRigheNota) rigaFuori(r.riga);
        s.ContRiga = qint16(r.riga);
        s.TitoSubP = r.des_subprospetto;
        s.TabeNota[r.riga].des_riga = r.des_riga;
        s.TabeNota[r.riga].imp = r.imp;
        s.TabeNota[r.riga].voce = r.voce;
        s.ProsTrov = true;
    }
    // The sub-tables of quadro 14 are the items of section 2, title A, so the list is loaded
    // whether or not rows were stored. SeziCEE and TitoCEE stay changed for whoever reads them
    // next.
    if (s.QuadCorr == 14) {
        s.SeziCEE = 2;
        s.TitoCEE = QStringLiteral("A");
        LeggVoci();
    }
    // With nothing stored, the sub-tables of 15.9 and 15.10 get a fixed list of names in place of
    // items from the balance.
    if (s.QuadCorr == 15 && !s.ProsTrov && (s.ProsCorr == 9 || s.ProsCorr == 10)) {
        for (int k = 1; k <= kVociSubP; ++k)
            s.TabeSubP[k] = VoceSubP{};
        static const char* const differite[] = {
            "Ammortamenti fiscali - civilistici",
            "Plusvalenze da rateizzare",
            "Dividendi non incassati (ART.89)",
            "Sopravvenienze attive",
            "Rivalutazioni",
            "Contributi da rateizzare",
            "Acc. deducibili fiscalmente (non giustificati civilisticamente)",
            "Spese di pubbl.,R&S deducibili fiscalmente e superiore rispetto al civilistico)",
            "Altre imposte differite"};
        static const char* const anticipate[] = {
            "Compensi amministratori non pagati",
            "Manutenzione e riparazione",
            "Perdite fiscali",
            "Svalutazione crediti indeducibili",
            "Acc. al F.do rischi contrattuali su opere ind.",
            "Acc. al F.do rischi forniture e servizi di durata ultrannuale indeducibili",
            "Ammortamento beni materiali inded.",
            "Ammortamento beni immat. e avviamento inded.",
            "Ammortamento fin. beni gratuit. devolvib. inded.",
            "Acc. al F.do lavori ciclici di manut. e revisione di navi e aeromobili ind",
            "Acc. al F.do ripristino o sostituzione beni gratuitamente devolvibili inded.",
            "Acc. al F.do operazioni e conc a premio inded.",
            "Pubblicita' da rateizzare in 5 quote",
            "Spese di rappresentanza",
            "Spese per studi e ricerche rateizzabili",
            "Altre imposte anticipate"};
        if (s.ProsCorr == 9) {
            // The 9 here and the 16 below are the lengths of the two lists and must change with
            // them. leftJustified only pads: longer texts are not cut, and width 0 leaves them as
            // they are.
            for (int k = 0; k < 9; ++k)
                s.TabeSubP[k + 1].des_voce = QString::fromUtf8(differite[k]).leftJustified(k < 6 ? 34 : 80);
        } else {
            for (int k = 0; k < 16; ++k)
                s.TabeSubP[k + 1].des_voce = QString::fromUtf8(anticipate[k]).leftJustified(k < 4 ? 34 : 0);
        }
    }
}

void RegiPros() {
    NotaCalc& s = S();
    QVector<RigaStore> righe;
    for (s.ContRiga = 1; s.ContRiga <= kRigheNota; ++s.ContRiga) {
        const RigaNota& r = s.TabeNota[s.ContRiga];
        // A row without a text is still stored if one of its first two amounts is not zero;
        // amounts in its other columns do not save it. Skipped rows leave gaps, as each row keeps
        // its own number.
        if (isBlankText(r.des_riga) && r.imp[0].isZero() && r.imp[1].isZero()) continue;
        righe.push_back(
            {s.QuadCorr, s.ProsCorr, s.SubPCorr, s.ContRiga, s.TitoPros, s.TitoSubP, r.des_riga, r.imp, r.voce});
    }
    const bool tasse = s.QuadCorr == 15 && (s.ProsCorr == 2 || s.ProsCorr == 3);
    // When both roundings are zero no row 151 is written. Prospetti 2 and 3 of quadro 15 do not
    // get one either.
    if (s.QuadCorr >= 6 && s.QuadCorr <= 19 && (s.ArroImp6 != 0 || s.ArroImp7 != 0) && !tasse) {
        RigaStore a{s.QuadCorr,
                    s.ProsCorr,
                    s.SubPCorr,
                    151,
                    s.TitoPros,
                    s.TitoSubP,
                    QStringLiteral("Arrotondamenti +/- euro"),
                    {}};
        // The same two positions, 5 and 6, are read back by CariPros and must stay in step with
        // it.
        a.imp[5] = Currency::fromUnits(s.ArroImp6);
        a.imp[6] = Currency::fromUnits(s.ArroImp7);
        righe.push_back(a);
    }
    // With -1 every sub-table of the prospetto is replaced as well, so sub-tables have to be
    // stored after this call, not before.
    scrivi(s.QuadCorr, s.ProsCorr, -1, righe);
}

// The title comes from TabeSubP at SubPCorr. If it is blank and `anyTitle` is false, the sub-table
// is written with no rows, which removes what was stored under that number.
void RegiSubP(bool anyTitle) {
    NotaCalc& s = S();
    if (s.SubPCorr < 0 || s.SubPCorr > kVociSubP) throw AppError::subscript();
    QVector<RigaStore> righe;
    const QString titolo = s.TabeSubP[s.SubPCorr].des_voce;
    if (!anyTitle && isBlankText(titolo)) {
        scrivi(s.QuadCorr, s.ProsCorr, s.SubPCorr, righe);
        return;
    }
    for (s.ContRiga = 1; s.ContRiga <= kRigheNota; ++s.ContRiga) {
        const RigaNota& r = s.TabeNota[s.ContRiga];
        // Only a truly empty text skips the row here, whatever its amounts; a text made of spaces
        // is stored, unlike in RegiPros, unless pulisci has emptied it before.
        if (r.des_riga.isEmpty()) continue;
        righe.push_back(
            {s.QuadCorr, s.ProsCorr, s.SubPCorr, s.ContRiga, s.TitoPros, titolo, r.des_riga, r.imp, r.voce});
    }
    scrivi(s.QuadCorr, s.ProsCorr, s.SubPCorr, righe);
}

} // namespace nota
} // namespace fer
