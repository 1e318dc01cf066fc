// The notes tables editor's logic: section, list of tables, row store, templates, cell plan,
// totals and checks, commits, row insert and delete, save.
#include "notes_tables/spQuad.h"
#include "notes_tables/QuadIntern.h"

#include "chart/WholeUnits.h"
#include "common/Conversions.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_compute/NotaIntern.h"
#include "notes_compute/spNotaCalc.h"
#include "platform/db/Transaction.h"
#include "shell/spNota.h"
#include "types/AppError.h"
#include "types/Product.h"
#include "types/Texts.h"

#include <algorithm>

namespace fer {

namespace {

using nota::cur;
using nota::num;
using nota::txt;


// The index is the section number; entry 0 is empty so that sections 1 to 20 need no shift. The
// trailing blanks belong to the values, so code that wants the bare title trims it, as
// initProspetti does.
const char* const kTitoli[21] = {"",
                                 "INTRODUZIONE                ",
                                 "CREDITI V/SOCI              ",
                                 "IMM. MATERIALI E IMMATERIALI",
                                 "IMMOBILIZZAZIONI FINANZIARIE",
                                 "RIMANENZE                   ",
                                 "CREDITI DELL'ATTIVO CIRCOLANTE",
                                 "ATTIVITA' FINANZIARIE       ",
                                 "DISPONIBILITA' LIQUIDE      ",
                                 "RATEI E RISCONTI            ",
                                 "FONDI RISCHI ED ONERI       ",
                                 "TRATTAMENTO DI FINE RAPPORTO",
                                 "DEBITI                      ",
                                 "EFFETTI VARIAZIONI SU CAMBI ",
                                 "PATRIMONIO NETTO            ",
                                 "CONTO ECONOMICO             ",
                                 "FINANZ. EFFETTUATI DAI SOCI ",
                                 "PATR. SPECIF. AFFARE 2447/7 ",
                                 "PATR. SPECIF. AFFARE 2447/10",
                                 "CONTRATTI DI LEASING        ",
                                 "CONCLUSIONE                 "};

// Fixed row templates (row descriptions from 1).
const QStringList kQ3 = {"Costo Storico", "Rivalutazione esercizi precedenti", "Ammortamenti  esercizi precedenti",
                         "Svalutazione  esercizi precedenti", "VALORE NETTO INIZIO ESERCIZIO",
                         "Acquisizioni dell'esercizio", "Rivalutazioni dell'esercizio", "Ammortamenti dell'esercizio",
                         "Svalutazioni dell'esercizio", "Utilizzo fondo per cessioni",
                         "Cessioni/Dismissioni dell'esercizio", "Altri Incrementi/Decrementi",
                         "Arrotondamenti +/- euro", "SALDO ESERCIZIO CORRENTE"};
// totali reads these rows by position: row 7 receives the computed rounding and row 8 is the
// closing balance it is measured against. Moving a row means changing totali and kQ4Segni with it.
const QStringList kQ4 = {"SALDO ESERCIZIO PRECEDENTE", "Acquisizioni dell'esercizio", "Rivalutazioni dell'esercizio",
                         "Svalutazioni dell'esercizio", "Cessioni/Dismissioni dell'esercizio",
                         "Altri Incrementi/Decrementi", "Arrotondamenti +/- euro", "SALDO ESERCIZIO CORRENTE"};
// One character for each row of kQ4, row i at index i - 1: rows 2, 3 and 6 add, rows 4 and 5
// subtract, and the opening, rounding and closing rows are blank. The signs match the formula of
// section 4 in totali.
const char kQ4Segni[] = " ++--+  ";
// By position in totali: row 4 is subtracted, row 6 is overwritten with the rounding and row 7 is
// the closing figure to reach.
const QStringList kQ5 = {"Esistenze iniziali dell'esercizio", "Acquisti e costi di produzione",
                         "Trasferimenti per produzione", "Costo del Venduto", "Altri Incrementi/Decrementi",
                         "Arrotondamenti +/- Euro", "Rimanenze finali dell'esercizio"};
// Shared by sections 10 and 11. totali overwrites row 4 with the rounding that brings rows 1 to 3
// to the balance in row 5.
const QStringList kQ10 = {"Saldo esercizio precedente", "Incremento per accantonamento", "Decremento per utilizzo",
                          "Arrotondamenti +/- euro", "Saldo dell 'esercizio"};
// Rows 2, 3 and 9 take no part in the sums of totali. Rows 8 and 14 are computed there, and row 15
// is overwritten with the item's current balance.
const QStringList kQ148 = {"All'inizio dell'esercizio precedente", "Tipologia conto",
                           "Destinazione del risultato d'esercizio", "Attribuzione di dividendi (per azione",
                           "Altre destinazioni", "Altre variazioni", "Risultato dell'esercizio precedente",
                           "Alla chiusura dell'eser. precedente", "Destinazione del risultato d'esercizio",
                           "Attribuzione di dividendi (per azione", "Altre destinazioni", "Altre variazioni",
                           "Risultato dell'esercizio corrente", "Alla chiusura dell'eser. corrente",
                           "Valore di bilancio"};
// Row 1 is overwritten by totali with the current balance of the equity item; the other rows keep
// what was typed or stored.
const QStringList kQ149 = {"Valore da bilancio", "Tipologia conto", "Possibilita' di utilizzazione",
                           "Quota disponibile", "Di cui quota non distribuibile", "Di cui quota distribuibile",
                           "Riepilogo delle utilizzazioni effettuate", "nei tre precedenti esercizi:",
                           "Per copertura perdite", "Per distribuzione ai soci", "Per altre ragioni"};
const QStringList kQ159 = {"Aliquota applicata", "CONTO ECONOMICO", "Ammontare delle differenze temporanee 2003",
                           "Ammontare delle differenze temporanee 2004", "Imposte differite 2003 addebitate",
                           "Imposte differite 2004 addebitate", "Imposte differite 2003 accreditate",
                           "Imposte differite 2004 accreditate", "STATO PATRIMONIALE",
                           "Fondo imposte differite iniziali", "Incr. per imposte di esercizi prec. non contabilizzati",
                           "Incr. con addebito in conto economico", "Incr. con addebito a patrimonio netto",
                           "Utilizzo con accredito a conto economico", "Utilizzo con accredito a patrimonio netto",
                           "Adeguamento per modifica aliquota", "Fondo imposte differite finali", "FUORI BILANCIO",
                           "Imposte differite non contabilizzate"};
// The position in this list is the sub-table number of table 9 in section 15. Sub-tables 10 to 20
// have no entry here and get a blank title, so a new cause goes at the end: inserting one would
// shift the titles of the numbers after it.
const QStringList kCause9 = {"Ammortamenti fiscali - civilistici", "Plusvalenze da rateizzare",
                             "Dividendi non incassati (ART.89)", "Sopravvenienze attive", "Rivalutazioni",
                             "Contributi da rateizzare",
                             "Acc. deducibili fiscalmente (non giustificati civilisticamente)",
                             "Spese di pubbl. deducibili fiscalmente e superiore rispetto al civilistico)",
                             "Altre imposte differite"};
// The same scheme for table 10 of section 15: sixteen causes for sub-tables 1 to 16, blank titles
// from 17 to 20.
const QStringList kCause10 = {
    "Compensi amministratori non pagati", "Manutenzione e riparazione", "Perdite fiscali",
    "Svalutazione crediti indeducibili", "Acc. al F.do rischi contrattuali su opere ind.",
    "Acc. al F.do rischi forniture e servizi di durata ultrannuale indeducibili", "Ammortamento beni materiali inded.",
    "Ammortamento beni immat. e avviamento inded.", "Ammortamento fin. beni gratuit. devolvib. inded.",
    "Acc. al F.do lavori ciclici di manut. e revisione di navi e aeromobili ind",
    "Acc. al F.do ripristino o sostituzione beni gratuitamente devolvibili inded.",
    "Acc. al F.do operazioni e conc a premio inded.", "Pubblicita' da rateizzare in 5 quote", "Spese di rappresentanza",
    "Spese per studi e ricerche rateizzabili", "Altre imposte anticipate"};
// Row 1 is a heading that is not summed; row 6 is computed by totali from rows 2 to 5.
const QStringList kQ1511 = {"IMPOSTE CORRENTI", "IRES", "IRAP", "Imposte differite", "Imposte anticipate",
                            "TOTALE IMPOSTE SUL REDDITO D'ESERCIZIO"};
// totali computes rows 9, 11 and 12 in three columns: rows 3 to 8 are summed into 9, row 10 is
// taken off to give 11, and row 1 is added to give 12.
const QStringList kQ1512 = {"Risultato prima del disinquinamento", "Interf.fisc. al lordo delle imp.differ.",
                            "1) ammortamenti eccedenti", "2)", "3)", "4)", "5)", "6)", "Totale interferenze lorde",
                            "Imposte differite correlate", "Tot.inter. al netto delle imp. differite",
                            "Risultato dopo il disinquinamento"};
// The descriptions matter to the total: in section 16 totali skips a row whose description is
// blank, even if it has an amount.
const QStringList kQ16 = {"Finanziamento Soci .................", "Finanziamento Soci .................",
                          "Finanziamento postergato ex art. 2467", "Finanziam. post. ex art.  2497-quinquies"};
// Row 4 (cost), row 12 (adjustments) and row 13 (depreciation fund) are the inputs of row 14,
// which totali computes.
const QStringList kQ19 = {"Data stipula", "Data consegna", "Durata del contratto (indicare dal -al)",
                          "Costo sostenuto dalla societa' concedent", "Canone anticipato",
                          "Canoni successivi mensili (Numero)", "Canoni successivi mensili (Importo)",
                          "Prezzo di riscatto", "Valore attuale dei canoni non scaduti", "Oneri finanziari effettivi",
                          "Ammortamenti dell'esercizio", "Rettifiche di valore", "Fondo ammortamento",
                          "VALORI DI BILANCIO"};

const QString kArrot = QStringLiteral("Arrotondamento Euro > 5. Verificare quadratura con BILANCIO");
const QString kDiverso =
    QStringLiteral("Totale PROSPETTO diverso dal Totale BILANCIO. Verificare quadratura con BILANCIO");

// The limits themselves are accepted: a difference of exactly 5 or -5 gives no message, 5.01 does.
bool fuori(Currency d) { return d > Currency::fromUnits(5) || d < Currency::fromUnits(-5); }

} // namespace

namespace quad {

// The result has n characters as charCount counts them: longer text is cut, shorter text filled
// with blanks on the right. The fill is worked out from the cut text, and the max keeps its length
// from going below zero.
QString pad(const QString& s, int n) {
    const QString cut = leftChars(s, n);
    return cut + QString(std::max<qsizetype>(0, n - charCount(cut)), QLatin1Char(' '));
}

// Only the description and the amounts count. A row that has just a sign or an item key is not in
// use, so ricontaRg may leave it beyond n_righe.
bool inUso(const RigaQuad& r) {
    if (!r.des_riga.trimmed().isEmpty()) return true;
    return std::any_of(r.imp.begin(), r.imp.end(), [](Currency c) { return !c.isZero(); });
}

QString intero(Currency c) { return Format(c, QStringLiteral("###,###,##0")); }

// Shortest decimal text with a comma: 12.5 becomes "12.5000", then "12.5", then "12,5".
QString semplice(Currency c) {
    QString s = QString::number(c.toDouble(), 'f', 4);
    // The test for the point ends the loop once the point itself is removed, so 100 goes from
    // "100.0000" to "100" and keeps its own zeros.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    // This comes after the loop because the loop recognises the decimals by the point.
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// The last digit of the tick count is dropped, not rounded: 333339 ticks are shown as 333330.
// Integer division cuts towards zero, so negative percentages lose their last digit in the same
// way.
QString percentuale(Currency c) {
    if (c.isZero()) return QStringLiteral("0");
    return semplice(Currency::fromTicks((c.ticks() / 10) * 10));
}

// Dates are kept in amount columns as the number yyyymmdd: 20040131 is turned into text and handed
// to d_dmy. Zero stands for no date and reaches d_dmy as "0", which it empties. The local copy is
// needed because d_dmy changes its argument.
QString dataDi(Currency c) {
    QString t = c.isZero() ? QStringLiteral("0") : QString::number(c.toUnits(Rounding::HalfEven));
    return d_dmy(t);
}

// Access to the company database for the whole editor. With no company open it throws, so callers
// use the reference without a test of their own.
db::Connection& cn() {
    if (!g_cnDitt) throw AppError(ErrDatabase, QStringLiteral("Nessuna ditta aperta."), productName());
    return *g_cnDitt;
}

// Keep the result in a local variable for as long as the work lasts, as the callers do with named.
// Left as a temporary, it would be destroyed at the end of its statement.
db::Connection::Awaiting sezioneInAttesa(int anno, int quadro) {
    return {cn(), bloccoQuadroNota(anno, quadro).waitText};
}

} // namespace quad

using namespace quad;

// ---------------------------------------------------------------------------------------
// Pure helpers

QString TitoloQuadro(int quadro) {
    // Numbers outside 0 to 20 give an empty title instead of reading past the array.
    if (quadro < 0 || quadro > 20) return QString();
    return QString::fromLatin1(kTitoli[quadro]);
}

// The texts are all 21 characters long. An unknown or empty code gives an empty string. The same
// codes are spelled out in the two help functions below, so the three change together.
QString f_tipologia(const QString& code) {
    if (code == u"1") return QStringLiteral("Capitale Sociale     ");
    if (code == u"2") return QStringLiteral("Riserva di capitale  ");
    if (code == u"3") return QStringLiteral("Riserva di utili     ");
    if (code == u"4") return QStringLiteral("Risultato d'esercizio");
    return QString();
}
// One choice on each line, separated by a carriage return, with the code to type in front.
QString f_tipologia_help() {
    return QStringLiteral(" 1 Capitale Sociale     \r 2 Riserva di capitale  \r 3 Riserva di utili     \r"
                          " 4 Risultato d'esercizio");
}
QString f_tipologia_help2() {
    return QStringLiteral("Indicare: 1 Capitale Sociale - 2 Riserva di capitale - 3 Riserva di utili"
                          " - 4 Risultato d'esercizio");
}
// Unlike f_utilizzo, a code other than 1 to 3 has no text here: the result is empty.
QString f_possibilita(const QString& code) {
    if (code == u"1") return QStringLiteral("Per aumento di capitale");
    if (code == u"2") return QStringLiteral("Per copertura perdite");
    if (code == u"3") return QStringLiteral("Per distribuzione ai soci");
    return QString();
}
QString f_possibilita_help() {
    return QStringLiteral(" 1 Per aumento di capitale\r 2 Per copertura perdite  \r 3 Per distribuzione ai soci");
}
QString f_possibilita_help2() {
    return QStringLiteral("Indicare: 1 Per aumento di capitale - 2 Per copertura perdite - 3 Per distribuzione ai soci");
}
// An empty code stays empty, while any other code that is not 1, 2 or 3 reads "Diversi". The code
// is not trimmed, so a single blank also gives "Diversi".
QString f_utilizzo(const QString& code) {
    if (code.isEmpty()) return QString();
    if (code == u"1") return QStringLiteral("Per aumento di capitale");
    if (code == u"2") return QStringLiteral("Per copertura perdite  ");
    if (code == u"3") return QStringLiteral("Per distribuzione ai soci");
    return QStringLiteral("Diversi");
}

// Works by position on dd/mm/yyyy: "31/01/2004" gives "20040131". The separators are not looked
// at, and a shorter text gives a shorter result, so the caller must pass a complete date.
QString d_ymd(const QString& data) {
    if (data.trimmed().isEmpty()) return QString();
    return data.mid(6, 4) + data.mid(3, 2) + data.mid(0, 2);
}

// The argument is changed in place: it comes back trimmed, and "0", the stored form of no date,
// comes back empty.
QString d_dmy(QString& data) {
    data = data.trimmed();
    if (data == u"0") data.clear();
    return YmdToDmy(data);
}

// A zero base gives zero, which avoids the division. With base 200 and valore 50 the result is 25.
Currency f_calcola_percentuale(Currency base, Currency valore) {
    if (base.isZero()) return Currency();
    return Currency::fromDouble(valore.toDouble() / base.toDouble() * 100.0);
}

// sezione and titolo are written only for tables tied to an area of the balance; for the others
// they keep what the caller put in. Callers must therefore initialise them first, as initVar and
// initProspetti do.
void f_init_prospetto_economico(int p, QString& des, qint16& sezione, QString& titolo) {
    static const struct {
        const char* des;
        int sez;
        const char* tit;
    } t[13] = {{"", 0, ""},
               {"VALORE DELLA PRODUZIONE", 3, "A"},
               {"RICAVI PER CATEGORIA DI ATTIVITA", 0, ""},
               {"RICAVI PER AREA GEOGRAFICA", 0, ""},
               {"COSTI DELLA PRODUZIONE", 3, "B"},
               {"PROVENTI FINANZIARI", 3, "C"},
               {"INTERESSI ED ALTRI ONERI FINANZIARI", 3, "C"},
               {"RETTIFICHE DI VALORE DI ATTIVITA FINANZIARIE", 3, "D"},
               {"PROVENTI ED ONERI STRAORDINARI", 3, "E"},
               {"IMPOSTE DIFFERITE", 0, ""},
               {"IMPOSTE ANTICIPATE", 0, ""},
               {"DETTAGLIO IMPOSTE REDDITO D'ESERCIZIO", 0, ""},
               {"DISINQUINAMENTO FISCALE ANNI PREGRESSI", 0, ""}};
    // Out of range, none of the three outputs is touched.
    if (p < 1 || p > 12) return;
    des = QString::fromLatin1(t[p].des);
    if (p <= 8) des = pad(des, 47);
    // A zero section in the table marks a table without a balance area, such as 2 or 11.
    if (t[p].sez) {
        sezione = qint16(t[p].sez);
        titolo = QString::fromLatin1(t[p].tit);
    }
}

// Grid row 0 and column 0 have no plan cell, nor has anything beyond the plan: the result is then
// null and must be tested. Rows are shifted by one (grid row 1 is righe[0]) but columns are not.
// The pointer is into the plan, so it must not be kept once the plan is rebuilt.
const CellaQuad* PianoQuad::cella(int gridRow, int col) const {
    if (gridRow < 1 || gridRow > righe.size() || col < 1 || col >= colonne) return nullptr;
    return &righe[gridRow - 1][col];
}

// ---------------------------------------------------------------------------------------
// Section

QuadEditor::QuadEditor(qint16 quadro) : m_quadro(quadro), m_anno(g_Annc.trimmed().toInt()) {
    // The titles are filled before any read because initVar takes its default description from
    // here. The year was taken from g_Annc just above and stays fixed for this editor; a text that
    // is not a number gives 0.
    for (int i = 0; i <= 20; ++i) m_quadri[size_t(i)].des_quadro = TitoloQuadro(i);
}

// The statuses are built in three steps whose order matters: defaults, then SI for the sections
// that the balance feeds, then the saved marks. Marks O and W only refine an SI, so reading them
// before the balance would lose them.
void QuadEditor::leggiNotades() {
    m_flag_defn = QStringLiteral("N");
    for (int i = 1; i <= 20; ++i) {
        StatQuad& q = m_quadri[size_t(i)];
        q.StaPros = q.StaComm = QStringLiteral("NO");
        if (i == 1 || i == 13 || i == 17 || i == 18 || i == 20) q.StaPros = QStringLiteral("--");
    }
    // Sections the balance feeds.
    db::Recordset b = cn().openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, importo1, importo2, importo3 FROM bilcee WHERE anno = ?"),
        {m_anno});
    // A balance row whose three amounts are all zero does not switch its section on.
    for (; !b.eof(); b.moveNext()) {
        if (cur(b.value(3)).isZero() && cur(b.value(4)).isZero() && cur(b.value(5)).isZero()) continue;
        // Sections 1 and 20 get their comment status as soon as the balance has one row with an
        // amount, whichever section that row belongs to.
        m_quadri[1].StaComm = m_quadri[20].StaComm = QStringLiteral("SI");
        const int s = SectionOfItem(num(b.value(0)), txt(b.value(1)), num(b.value(2)));
        if (s > 0) m_quadri[size_t(s)].StaPros = m_quadri[size_t(s)].StaComm = QStringLiteral("SI");
    }
    // The rows of section 0 hold the saved marks; only the first one is read.
    db::Recordset r = cn().openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = 0 ORDER BY riga"), {m_anno});
    if (!r.eof()) {
        const QString t = txt(r.value(0));
        // Positions count from 1. Past the end of a short text the result is a null character,
        // which matches none of the marks, so a missing mark changes nothing.
        auto at = [&](int pos) { return pos <= t.size() ? t.at(pos - 1) : QChar(); };
        for (int i = 1; i <= 20; ++i) {
            StatQuad& q = m_quadri[size_t(i)];
            // The text holds the table marks in positions 1 to 20 and the comment marks in 21 to
            // 40: section 3 reads positions 3 and 23.
            const QChar tl = at(i), c = at(i + 20);
            if (tl == u'O' && q.StaPros == u"SI") q.StaPros = QStringLiteral("OK");
            if (tl == u'W' && q.StaPros == u"SI") q.StaPros = QStringLiteral("WO");
            if (c == u'O' && q.StaComm == u"SI") q.StaComm = QStringLiteral("OK");
            if (c == u'W' && q.StaComm == u"SI") q.StaComm = QStringLiteral("WO");
            // This looks at StaPros after the O and W marks above have been applied, so it must
            // stay below them. The comment goes back to SI when the section has a table in any of
            // the three states, otherwise to NO.
            if (c == u'N')
                q.StaComm = (q.StaPros == u"SI" || q.StaPros == u"OK" || q.StaPros == u"WO") ? QStringLiteral("SI")
                                                                                           : QStringLiteral("NO");
            // For these two sections the marks are taken as they stand, without first requiring SI
            // from the balance.
            if (i == 16 || i == 19) {
                if (tl == u'S') q.StaPros = QStringLiteral("SI");
                if (c == u'S') q.StaComm = QStringLiteral("SI");
                if (tl == u'O') q.StaPros = QStringLiteral("OK");
                if (c == u'O') q.StaComm = QStringLiteral("OK");
            }
        }
        // Position 62 holds the definitive flag. A text too short to reach it, or a blank there,
        // counts as N.
        const QChar d = at(62);
        m_flag_defn = (d.isNull() || d == u' ') ? QStringLiteral("N") : QString(d);
    }
    // Either source is enough to lock the section: the saved flag S or NotaDefn().
    m_bloccato = m_flag_defn == u"S" || NotaDefn();
}

// Looks at stored rows only; the empty entries that initProspetti adds to the list do not count.
bool QuadEditor::esisteProspetto(int prospetto) {
    db::Recordset r = cn().openRecordset(
        QStringLiteral("SELECT COUNT(*) FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = ?"),
        {m_anno, m_quadro, prospetto});
    return !r.eof() && num(r.value(0)) > 0;
}

// False means that the first computation was not carried through. A section number outside 1 to 20
// is not a failure: it returns true with an empty list and no table.
bool QuadEditor::apri() {
    const auto named = sezioneInAttesa(m_anno, m_quadro);
    m_flag_riporto.clear();
    m_lista.clear();
    m_pos = -1;
    if (m_quadro <= 0 || m_quadro > 20) return true;
    leggiNotades();
    bool fatto = true;
    // Table 1 stands for the whole section: if it has no rows, the section is computed before its
    // list is read.
    if (!esisteProspetto(1)) fatto = ElabQuad(m_quadro, true);
    // Done whatever ElabQuad returned, so that the list shows what is stored at this point.
    apriQuadro();
    return fatto;
}

bool QuadEditor::rielabora() {
    const auto named = sezioneInAttesa(m_anno, m_quadro);
    // Cancelled: nothing was written, the table shown stays as it is.
    if (!ElabQuad(m_quadro)) return false;
    // Stored: the section as computed is read again.
    m_daRileggere = true;
    // m_daRileggere is set before this call on purpose. If the read fails, keepOnFailure puts back
    // a copy taken with the flag already set, so the editor still knows that the rows it shows are
    // older than the stored ones.
    rileggi();
    return true;
}

// The flag is cleared only when the read has succeeded; an error leaves through keepOnFailure and
// skips that line.
void QuadEditor::rileggi() {
    keepOnFailure([this] { apriQuadro(); });
    m_daRileggere = false;
}

// All or nothing for the editor's own state: the whole object is copied, and put back if fn throws
// an AppError. Other exceptions pass through without the restore, and nothing that fn did in the
// database is undone. A field added to the class must be copyable for this to keep working.
void QuadEditor::keepOnFailure(const std::function<void()>& fn) {
    const QuadEditor before = *this;
    try {
        fn();
    } catch (const AppError&) {
        *this = before;
        // Passed on after the restore, so that the caller can still report the failure.
        throw;
    }
}

// Rebuilds the list from the stored rows and opens its first table. The descriptions are part of
// the grouping, so the rows of one sub-table must all carry the same ones: two different texts
// would list it twice.
void QuadEditor::apriQuadro() {
    m_lista.clear();
    m_pos = -1;
    db::Recordset r = cn().openRecordset(
        QStringLiteral("SELECT quadro, prospetto, des_prospetto, sub_prospetto, des_subprospetto FROM notaimp "
                       "WHERE anno = ? AND quadro = ? AND prospetto > 0 "
                       "GROUP BY quadro, prospetto, sub_prospetto, des_prospetto, des_subprospetto "
                       "ORDER BY quadro, prospetto, sub_prospetto, des_prospetto, des_subprospetto"),
        {m_anno, m_quadro});
    for (; !r.eof(); r.moveNext())
        m_lista.push_back({qint16(num(r.value(0))), qint16(num(r.value(1))), txt(r.value(2)).trimmed(),
                           qint16(num(r.value(3))), txt(r.value(4)).trimmed()});
    // With nothing stored the list stays empty and m_pos stays -1: the empty tables of
    // initProspetti are offered only beside stored ones.
    if (m_lista.isEmpty()) return;
    // Must come before m_pos is set, because it adds entries and sorts them, which changes what
    // position 0 is.
    initProspetti();
    m_pos = 0;
    apriProspetto();
}

// Adds to the list the tables that the section can have but that hold no rows yet. Nothing is
// written to the database; the entries only let the user reach an empty table.
void QuadEditor::initProspetti() {
    auto has = [&](int p) {
        return std::any_of(m_lista.begin(), m_lista.end(), [&](const VoceLista& v) { return v.prospetto == p; });
    };
    auto hasSub = [&](int p, int s) {
        return std::any_of(m_lista.begin(), m_lista.end(),
                           [&](const VoceLista& v) { return v.prospetto == p && v.sub_prospetto == s; });
    };
    const qint16 q = m_quadro;
    if (q == 6 || q == 12) {
        const QString word = q == 6 ? QStringLiteral("CREDITI") : QStringLiteral("DEBITI");
        if (!has(2)) m_lista.push_back({q, 2, word + QStringLiteral(" PER AREA GEOGRAFICA"), 1, QString()});
        if (!has(3)) m_lista.push_back({q, 3, word + QStringLiteral(" PER PRONTI CONTRO TERMINE"), 1, QString()});
    } else if (q == 14) {
        // The equity items of the balance title the sub-tables: read now, in key order (an
        // item without a description still has its sub-tables).
        const int n = leggiDatiBilancio();
        // leggiDatiBilancio returns at most 20, so k stays within titoli_sub.
        for (int t : {8, 9})
            for (int k = 1; k <= n; ++k)
                if (!hasSub(t, k))
                    m_lista.push_back({14, qint16(t),
                                       t == 8 ? QStringLiteral("VARIAZIONI DEL PATRIMONIO NETTO")
                                              : QStringLiteral("VOCI DEL PATRIMONIO NETTO"),
                                       qint16(k), titoli_sub[size_t(k)].des.trimmed()});
    } else if (q == 15) {
        for (int i = 1; i <= 12; ++i) {
            // Tables 9 and 10 are left to the loop below, since they have sub-tables instead of a
            // single entry.
            if (i == 9 || i == 10 || has(i)) continue;
            QString des;
            qint16 s = 0;
            QString t;
            // s and t are needed only for the call; just the description is used for the list.
            f_init_prospetto_economico(i, des, s, t);
            m_lista.push_back({15, qint16(i), des.left(40).trimmed(), 0, QString()});
        }
        for (int t : {9, 10}) {
            // One stored sub-table is enough for nothing to be added to that table.
            if (has(t)) continue;
            const QStringList& cause = t == 9 ? kCause9 : kCause10;
            for (int k = 1; k <= 20; ++k)
                m_lista.push_back({15, qint16(t),
                                   t == 9 ? QStringLiteral("IMPOSTE DIFFERITE") : QStringLiteral("IMPOSTE ANTICIPATE"),
                                   qint16(k), k <= cause.size() ? cause[k - 1] : QString()});
        }
    } else if (q == 16 || q == 19) {
        // Empty sub-tables up to twenty entries, on the numbers that no stored sub-table
        // holds: saving one never replaces a stored sub-table.
        for (int k = 1; k <= 20 && m_lista.size() < 20; ++k)
            if (!hasSub(1, k))
                m_lista.push_back({q, 1, m_quadri[size_t(q)].des_quadro.trimmed(), qint16(k), QString()});
    }
    // Puts the added entries among the stored ones, since vai moves by position. The sort is
    // stable, so entries with equal keys keep the order of the query.
    std::stable_sort(m_lista.begin(), m_lista.end(), [](const VoceLista& a, const VoceLista& b) {
        if (a.quadro != b.quadro) return a.quadro < b.quadro;
        if (a.prospetto != b.prospetto) return a.prospetto < b.prospetto;
        return a.sub_prospetto < b.sub_prospetto;
    });
}

// Fills two stores from one reading of the balance: m_vociEquity holds every equity item by key,
// titoli_sub only the first twenty with an amount, numbered from 1. The result is how many of
// those there are.
int QuadEditor::leggiDatiBilancio() {
    // Cleared first, so that no title from an earlier balance survives when there are now fewer
    // items.
    for (int i = 1; i <= 20; ++i) titoli_sub[size_t(i)] = {pad(QString(), 80), Currency(), Currency()};
    m_vociEquity.clear();
    // The equity items in whole units, as the balance documents show them.
    int n = 0;
    for (const BalanceRow& r : WholeUnitBalance(cn(), BilaSource::Bilcee, m_anno, g_AnnoCee, g_fAbb, g_nPdc)) {
        if (r.key.sezione != 2 || r.key.titolo != QLatin1String("A") || r.key.progressivo == 90) continue;
        const Currency i1 = r.importo[0], i3 = r.importo[2];
        // Stored before the test on the amounts, so that titoloSub can still find an item whose
        // two years are zero.
        m_vociEquity.insert(r.key.text(), {pad(r.descrizione, 80), i1, i3});
        // The loop goes on after the twentieth item, instead of stopping, because the later ones
        // still belong in m_vociEquity.
        if ((i1.isZero() && i3.isZero()) || n >= 20) continue; // the sub-tables hold twenty items
        titoli_sub[size_t(++n)] = {pad(r.descrizione, 80), i1, i3};
    }
    return n;
}

// Looks for the item by the key stored on the rows and falls back on the sub-table number. The
// result refers to one of the two stores that leggiDatiBilancio refills, so it must not be kept
// across a call to that method.
const TitoloQuad& QuadEditor::titoloSub() const {
    // Guards the array access at the end of the method.
    if (m_sub < 0 || m_sub > 20) throw AppError::subscript();
    // The computation keeps the item's key on the rows of its sub-tables: an item that has no
    // amount in either year keeps its sub-tables where the user typed in them, so that the
    // numbers of the sub-tables need not be those of the items with amounts.
    for (int i = 1; i <= kRigheQuad; ++i)
        if (!rg[size_t(i)].voce.isEmpty()) {
            // Only the first row that has a key is tried; if the balance no longer has that item,
            // the number decides.
            const auto it = m_vociEquity.constFind(rg[size_t(i)].voce);
            if (it != m_vociEquity.constEnd()) return *it;
            break;
        }
    return titoli_sub[size_t(m_sub)];
}

// Tells whether the table shown can be computed again. The answer depends on the table number, not
// on its place in the list, and is true when no table is open.
bool QuadEditor::rielaboraAbilitato() const {
    if (!haTabella()) return true;
    const int p = m_lista[m_pos].prospetto;
    switch (m_quadro) {
    case 6:
    case 12:
        return p != 2 && p != 3;
    case 15:
        return !(p == 2 || p == 3 || (p >= 9 && p <= 12));
    case 16:
    case 19:
        return false;
    default:
        return true;
    }
}

// 0 goes to the first table, 1 to the previous, 2 to the next and 3 to the last. Positions are
// held within the list: "next" on the last table opens that same table again and reads its rows
// anew. Any other index does nothing.
void QuadEditor::vai(int index) {
    const auto named = sezioneInAttesa(m_anno, m_quadro);
    if (m_lista.isEmpty()) return;
    int pos = m_pos;
    switch (index) {
    case 0: pos = 0; break;
    case 1: pos = std::max(0, m_pos - 1); break;
    case 2: pos = std::min(int(m_lista.size()) - 1, m_pos + 1); break;
    case 3: pos = int(m_lista.size()) - 1; break;
    default: return;
    }
    // A table whose rows cannot be read is not half opened: the one shown stays, its key with
    // its rows (a save then writes them where they were read).
    keepOnFailure([&] {
        // Changed inside the guarded function, so that a failed read puts the old position back
        // with the old rows.
        m_pos = pos;
        apriProspetto();
    });
}

// Takes the table's key from the list entry at m_pos and loads its rows. The amounts of the
// previous table are cleared first, even when there is no table to open.
void QuadEditor::apriProspetto() {
    arr_imp6 = arr_imp7 = imp_controllo = Currency();
    tot_var = {};
    if (!haTabella()) return;
    m_prospetto = m_lista[m_pos].prospetto;
    m_sub = m_lista[m_pos].sub_prospetto;
    caricaRg();
}

// ---------------------------------------------------------------------------------------
// Row store

void QuadEditor::initVar(qint16& prospetto, qint16& sub) {
    // Sets the headings and the balance area of the table. Both parameters may be rewritten, so
    // callers pass copies if they need the original key. The clamp gives a section number out of
    // range a valid entry to read.
    m_des_prospetto = m_quadri[size_t(std::clamp<int>(m_quadro, 0, 20))].des_quadro;
    m_des_subprospetto.clear();
    m_sezione = 0;
    m_titolo.clear();
    m_sottit = 0;
    // Section, title and subtitle of the balance to which the table refers; a subtitle of 0 is
    // used where none applies.
    auto area = [&](int s, const char* t, int st) {
        m_sezione = qint16(s);
        m_titolo = QString::fromLatin1(t);
        m_sottit = qint16(st);
    };
    switch (m_quadro) {
    case 2: sub = 0; area(1, "A", 0); break;
    case 3:
    case 4: sub = 0; break;
    // Section 5 has one stored table, so the number is forced to 1 whatever was asked; leggiRg
    // does the same in its query.
    case 5: prospetto = 1; sub = 0; area(1, "C", 1); break;
    case 6: sub = 0; area(1, "C", 2); break;
    case 7: sub = 0; area(1, "C", 3); break;
    case 8: sub = 0; area(1, "C", 4); break;
    case 9:
        sub = 0;
        if (prospetto == 1) {
            m_des_prospetto = QStringLiteral("RATEI E RISCONTI ATTIVI");
            area(1, "D", 0);
        } else {
            m_des_prospetto = QStringLiteral("RATEI E RISCONTI PASSIVI");
            area(2, "E", 0);
        }
        break;
    case 10: sub = 0; area(2, "B", 0); break;
    case 11: sub = 0; area(2, "C", 0); break;
    case 12: sub = 0; area(2, "D", 0); break;
    case 14:
        area(2, "A", 0);
        if (prospetto == 1) sub = 0;
        break;
    case 15:
        sub = (prospetto >= 9 && prospetto <= 12) ? 1 : 0;
        // Relies on the resets at the top of the method: for tables without a balance area this
        // call leaves section and title alone, so they stay 0 and empty.
        f_init_prospetto_economico(prospetto, m_des_prospetto, m_sezione, m_titolo);
        break;
    case 16: m_des_prospetto = QStringLiteral("FINANZIAMENTI EFFETTUATI DAI SOCI"); break;
    case 19: m_des_prospetto = QStringLiteral("CONTRATTI DI LEASING"); break;
    default: break;
    }
}

void QuadEditor::initRg() {
    // Every row is blanked before the template is laid down, so nothing of the table shown before
    // stays in the rows below it.
    for (int i = 1; i <= kRigheQuad; ++i) rg[size_t(i)] = RigaQuad{pad40(QString()), {}, QLatin1Char(' '), 0};
    auto fill = [&](const QStringList& rows) {
        // Lists count from 0 and the row store from 1.
        for (int i = 0; i < rows.size(); ++i) rg[size_t(i + 1)].des_riga = pad40(rows[i]);
    };
    const int q = m_quadro, p = m_prospetto;
    bool riconta = true;
    if (q == 3) {
        fill(kQ3);
        // The minus rows are the ones that totali subtracts for this section: 3, 4, 8, 9 and 11.
        // The two must be kept in step.
        for (int i = 1; i <= 14; ++i)
            rg[size_t(i)].segno = (i == 3 || i == 4 || i == 8 || i == 9 || i == 11) ? QLatin1Char('-') : QLatin1Char('+');
    } else if (q == 4) {
        fill(kQ4);
        for (int i = 1; i <= 8; ++i) rg[size_t(i)].segno = QLatin1Char(kQ4Segni[i - 1]);
    } else if (q == 5) {
        fill(kQ5);
    } else if ((q == 6 || q == 12) && (p == 2 || p == 3)) {
        // A table of free rows has no template, so a recount would give 0 rows. One blank row is
        // kept to type in, and riconta stops the recount at the end from undoing it.
        n_righe = 1;
        riconta = false;
    } else if (q == 10 || q == 11) {
        fill(kQ10);
    } else if (q == 14 && (p == 8 || p == 9)) {
        // Read again here so that totali, which runs after the rows are loaded, takes the item's
        // amounts from the present balance.
        leggiDatiBilancio();
        fill(p == 8 ? kQ148 : kQ149);
    } else if (q == 15 && p >= 1 && p <= 8) {
        n_righe = 1;
        riconta = false;
    } else if (q == 15 && (p == 9 || p == 10)) {
        fill(kQ159);
        const QStringList& cause = p == 9 ? kCause9 : kCause10;
        for (int i = 1; i <= 20; ++i)
            titoli_sub[size_t(i)] = {pad(i <= cause.size() ? cause[i - 1] : QString(), 80), Currency(), Currency()};
    } else if (q == 15 && p == 11) {
        fill(kQ1511);
    } else if (q == 15 && p == 12) {
        fill(kQ1512);
    } else if (q == 16) {
        fill(kQ16);
    } else if (q == 19) {
        // In this section the subtitle carries the contract and the asset, which belong to one
        // sub-table only.
        m_des_subprospetto.clear();
        fill(kQ19);
    }
    if (riconta) ricontaRg();
}

// n_righe is the number of the last row in use, not how many are in use: with rows 1, 2 and 5
// filled it is 5, so gaps stay inside the table.
void QuadEditor::ricontaRg() {
    n_righe = 0;
    for (int i = 1; i <= kRigheQuad; ++i)
        if (inUso(rg[size_t(i)])) n_righe = i;
}

// The query is opened before the row store is touched, so an error in opening it leaves the rows
// shown as they were.
void QuadEditor::caricaRg() {
    ReadSet letto;
    db::Recordset r = leggiRg(letto);
    applicaRg(r, std::move(letto));
}

// Opens the query for the current key and hands back, in letto, the statement and values used. It
// changes no field of the editor; applicaRg keeps letto with the rows it describes.
db::Recordset QuadEditor::leggiRg(ReadSet& letto) {
    QString sql = QStringLiteral("SELECT riga, des_prospetto, des_subprospetto, des_riga, imp1, imp2, imp3, imp4, imp5, "
                                 "imp6, imp7, voce FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = ?");
    // The table whose rows are stored: section 5 has one (initVar).
    const qint16 p = m_quadro == 5 ? qint16(1) : m_prospetto;
    QVariantList b{m_anno, m_quadro, p};
    // Sub-table 0 means that the table has none, and its rows are then read without a filter on
    // that column.
    if (m_sub > 0) {
        sql += QStringLiteral(" AND sub_prospetto = ?");
        b << m_sub;
    }
    sql += QStringLiteral(" ORDER BY sub_prospetto, riga");
    letto = ReadSet(sql, b);
    return letto.open(cn());
}

void QuadEditor::applicaRg(db::Recordset& r, ReadSet letto) {
    // Copies, because initVar may rewrite them and the editor's key must stay that of the list
    // entry.
    qint16 p = m_prospetto, s = m_sub;
    initVar(p, s);
    const qint16 saved = m_prospetto;
    // initRg chooses its template from m_prospetto, so the number that initVar settled on is put
    // there for a while and the saved one comes back further down.
    m_prospetto = p;
    // The template goes in before the stored rows, which then overwrite it row by row; a template
    // row that was never stored stays visible.
    initRg();
    m_letto = std::move(letto);
    n_righe = 0;
    bool trovato = false;
    m_des_subprospetto.clear();
    for (; !r.eof(); r.moveNext()) {
        const int riga = num(r.value(0));
        // Row 151 carries the two roundings, not a line of the table. It is skipped before trovato
        // is set, so a table with this row alone still counts as having no rows.
        if (riga == 151) {
            arr_imp6 = cur(r.value(9));
            arr_imp7 = cur(r.value(10));
            continue;
        }
        if (riga < 1 || riga > 151) continue; // no place in the store
        trovato = true;
        m_des_prospetto = txt(r.value(1));
        // A null leaves the text found on an earlier row; an empty text replaces it.
        if (!r.value(2).isNull()) m_des_subprospetto = txt(r.value(2));
        RigaQuad& row = rg[size_t(riga)];
        row.des_riga = pad40(txt(r.value(3)));
        for (int k = 0; k < 7; ++k) row.imp[size_t(k)] = cur(r.value(4 + k));
        row.voce = txt(r.value(11));
    }
    // Stored rows may go beyond the template, so the count is taken again from the store.
    ricontaRg();
    // With nothing stored, the recount above has just set n_righe to 0 for the free-row tables;
    // initRg gives them back their one blank row. It has to run before m_prospetto is restored.
    if (!trovato && (((m_quadro == 6 || m_quadro == 12) && (p == 2 || p == 3)) ||
                     (m_quadro == 15 && p >= 1 && p <= 8) || m_quadro == 16 || m_quadro == 19))
        initRg();
    m_prospetto = saved;
    // The subtitle is two fields in one: the first 20 characters are the contract and the next 80
    // the asset.
    if (m_quadro == 19) {
        m_contratto = leftChars(m_des_subprospetto, 20).trimmed();
        // The asset starts where the cut for the contract really ended, hence the size of that cut
        // rather than a fixed 20.
        m_bene = leftChars(m_des_subprospetto.mid(leftChars(m_des_subprospetto, 20).size()), 80).trimmed();
    }
    // The message is dropped here: loading only needs the computed rows and totals.
    totali();
    // Cleared last, since filling in and totalling rows just read is not a change made by the
    // user.
    m_modifica = false;
}

// ---------------------------------------------------------------------------------------
// Totals and checks

QString QuadEditor::totaliVar4() {
    // Row 1 carries the balance figures: previous year in imp[0], current in imp[1], variation in
    // imp[2]. The detail of each row is in imp[3] to imp[5], with its total in imp[6].
    perc_var = f_calcola_percentuale(rg[1].imp[0], rg[1].imp[2]);
    tot_var = {};
    for (int i = 1; i <= kRigheQuad; ++i) {
        auto& m = rg[size_t(i)].imp;
        // Section 7 subtracts its third detail column, while the other sections using this method
        // add it.
        m[6] = m_quadro == 7 ? m[3] + m[4] - m[5] : m[3] + m[4] + m[5];
        for (int k = 0; k < 4; ++k) tot_var[size_t(k)] += m[size_t(3 + k)];
    }
    // The difference from the balance is taken as rounding and added to the total: a balance of
    // 1000 against rows of 998 gives 2 and a total of 1000. The total therefore always agrees, and
    // only the size of arr_imp6 shows a real mismatch.
    arr_imp6 = rg[1].imp[1] - tot_var[3];
    tot_var[3] += arr_imp6;
    return fuori(arr_imp6) ? kArrot : QString();
}

void QuadEditor::totaliVar3(QString& msg) {
    perc_var = f_calcola_percentuale(rg[1].imp[0], rg[1].imp[2]);
    tot_var = {};
    for (int i = 1; i <= kRigheQuad; ++i) {
        auto& m = rg[size_t(i)].imp;
        // The variation is always derived, so whatever stood in imp[5] is replaced.
        m[5] = m[4] - m[3];
        for (int k = 0; k < 3; ++k) tot_var[size_t(k)] += m[size_t(3 + k)];
    }
    // Each year gets its own rounding and the variation gets their difference. With balances 100
    // and 150 against rows of 99 and 152, the roundings are 1 and -2, and the variation goes from
    // 53 to 50.
    arr_imp6 = rg[1].imp[0] - tot_var[0];
    arr_imp7 = rg[1].imp[1] - tot_var[1];
    tot_var[0] += arr_imp6;
    tot_var[1] += arr_imp7;
    tot_var[2] += arr_imp7 - arr_imp6;
    // Once the roundings are in, the total variation equals imp[1] minus imp[0] of row 1, so this
    // catches a balance variation that is not that difference. A rounding beyond the limit
    // replaces this message, as the later tests win.
    if (tot_var[2] != rg[1].imp[2]) msg = kDiverso;
    if (fuori(arr_imp6)) msg = kArrot;
    if (fuori(arr_imp7)) msg = kArrot;
}

// Computes the derived rows of the current table inside the row store and returns the warning to
// show, or an empty text. It must run after any change to an amount, because rows and totals
// depend on each other; a warning does not stop the computation.
QString QuadEditor::totali() {
    const auto named = sezioneInAttesa(m_anno, m_quadro);
    // Reset for every section, so that a table which does not use one of these amounts does not
    // show that of another.
    arr_imp6 = arr_imp7 = imp_controllo = tot_prospetto = Currency();
    tot_var = {};
    QString msg;
    // A reference to the first amount of row n: assigning to R(n) writes into the table itself.
    auto R = [&](int n) -> Currency& { return rg[size_t(n)].imp[0]; };
    const int p = m_prospetto;
    switch (m_quadro) {
    case 2:
        rg[1].imp[2] = rg[1].imp[1] - rg[1].imp[0];
        break;
    case 3: {
        R(5) = R(1) + R(2) - R(3) - R(4);
        // Built from the single rows and not from R(5), which is only the subtotal of the first
        // four. Row 13, the rounding, is left out because it is what is being computed.
        tot_prospetto = R(1) + R(2) - R(3) - R(4) + R(6) + R(7) - R(8) - R(9) + R(10) - R(11) + R(12);
        const Currency d = R(14) - tot_prospetto;
        // With a closing balance of 500 and rows that give 498, row 13 becomes 2 and the total
        // 500.
        R(13) = d;
        tot_prospetto += d;
        if (fuori(d)) msg = kArrot;
        break;
    }
    case 4:
        // The old rounding in row 7 is not part of the sum, so repeated calls give the same
        // result. Rows of 100 and 20 less 10, against a closing 111, leave 1.
        R(7) = R(8) - (R(1) + R(2) + R(3) - R(4) - R(5) + R(6));
        if (fuori(R(7))) msg = kArrot;
        break;
    case 5:
        tot_prospetto = R(1) + R(2) - R(3) - R(4) + R(5);
        arr_imp6 = R(7) - tot_prospetto;
        // Row 6 is written only after the total above has been taken without it; including it
        // would carry the old rounding into the new one.
        R(6) = arr_imp6;
        tot_prospetto += R(6);
        if (fuori(arr_imp6)) msg = kArrot;
        break;
    case 9:
        perc_var = f_calcola_percentuale(rg[1].imp[0], rg[1].imp[2]);
        for (int i = 1; i <= kRigheQuad; ++i) tot_var[0] += rg[size_t(i)].imp[3];
        arr_imp6 = rg[1].imp[1] - tot_var[0];
        tot_var[0] += arr_imp6;
        if (fuori(arr_imp6)) msg = kArrot;
        break;
    case 10:
    case 11:
        // Row 4 is left out and then computed as what is missing to reach row 5.
        tot_prospetto = R(1) + R(2) - R(3);
        arr_imp6 = R(5) - tot_prospetto;
        R(4) = arr_imp6;
        tot_prospetto += R(4);
        if (fuori(arr_imp6)) msg = kArrot;
        break;
    case 6:
    case 12:
        if (p == 1) {
            msg = totaliVar4();
        } else if (p == 2 || p == 3) {
            for (int i = 1; i <= n_righe; ++i) tot_var[0] += R(i);
            // The message is prepared first and cleared below unless the total exceeds the
            // balance.
            msg = m_quadro == 6 ? QStringLiteral("Totale Crediti > Dati di Bilancio.")
                                : QStringLiteral("Totale Debiti > Dati di Bilancio.");
            // The area of the balance in whole units, as the documents show it.
            const QVector<BalanceRow> bilancio =
                WholeUnitBalance(cn(), BilaSource::Bilcee, m_anno, g_AnnoCee, g_fAbb, g_nPdc);
            tot_prospetto = m_quadro == 6 ? BalanceSum(bilancio, 1, QStringLiteral("C"), 2)
                                          : BalanceSum(bilancio, 2, QStringLiteral("D"));
            // Only an excess is reported: these tables detail part of the balance, so a total
            // equal to it or lower is accepted.
            if (!(tot_var[0] > tot_prospetto)) msg.clear();
        }
        break;
    case 7:
        msg = totaliVar4();
        break;
    case 8:
        totaliVar3(msg);
        break;
    case 14:
        if (p == 1) {
            totaliVar3(msg);
        } else if (p == 8 || p == 9) {
            const TitoloQuad& t = titoloSub();
            if (p == 8) {
                // Row 8 has to come first, because row 14 starts from it.
                R(8) = R(1) + R(4) + R(5) + R(6) + R(7);
                R(14) = R(8) + R(10) + R(11) + R(12) + R(13);
                R(15) = t.corr;
                imp_controllo = t.prec;
                m_des_subprospetto = t.des.trimmed();
                // Called for the previous year and then for the current one. tot_prospetto keeps
                // the second difference, and if both differ the second message replaces the first.
                auto diff = [&](Currency d) {
                    tot_prospetto = d;
                    if (!d.isZero())
                        msg = QStringLiteral("Differenza tra valori caricati e bilancio.") +
                              QStringLiteral(" Differenza ") + Format(d, QStringLiteral("###,###,###,##0.###"));
                };
                diff(imp_controllo - R(8));
                diff(R(15) - R(14));
            } else {
                R(1) = t.corr;
                m_des_subprospetto = t.des.trimmed();
            }
        }
        break;
    case 15:
        if (p >= 1 && p <= 8) {
            totaliVar3(msg);
        } else if (p == 9 || p == 10) {
            for (int k = 0; k < 2; ++k) rg[17].imp[size_t(k)] = rg[15].imp[size_t(k)] + rg[16].imp[size_t(k)];
        } else if (p == 11) {
            // Row 1 is a heading and is left out of the total.
            R(6) = R(2) + R(3) + R(4) + R(5);
        } else if (p == 12) {
            for (int k = 0; k < 3; ++k) {
                auto C = [&](int n) -> Currency& { return rg[size_t(n)].imp[size_t(k)]; };
                // Three steps that must stay in this order: the gross total, the total net of
                // taxes, then the result. With a gross total of 100, taxes of 30 and row 1 at 500,
                // rows 11 and 12 become 70 and 570.
                C(9) = C(3) + C(4) + C(5) + C(6) + C(7) + C(8);
                C(11) = C(9) - C(10);
                C(12) = C(1) + C(11);
            }
        }
        break;
    case 16:
        for (int i = 1; i <= kRigheQuad; ++i) {
            const RigaQuad& r = rg[size_t(i)];
            // A row counts only if it has a description and nothing in its second amount.
            if (!r.des_riga.trimmed().isEmpty() && r.imp[1].isZero()) tot_var[0] += r.imp[0];
        }
        break;
    case 19:
        // The cost is held once, in the first amount of row 4, and serves both columns;
        // adjustments and depreciation fund are taken column by column.
        rg[14].imp[0] = R(4) + rg[12].imp[0] - rg[13].imp[0];
        rg[14].imp[1] = R(4) + rg[12].imp[1] - rg[13].imp[1];
        break;
    default:
        break;
    }
    return msg;
}

} // namespace fer
