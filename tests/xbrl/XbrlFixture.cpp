/*
 * Builds the small archives that the XBRL tests export from, by setting the program's global
 * run-time state and inserting rows straight into the common database (g_cnComu) and the company
 * database (g_cnDitt). open() comes first: it prepares the archives and then the year, whose
 * globals the writers and path functions read. Elements go in with tas() or leaf(), and item() and
 * ordine() link to them by id; balances and shares go to the company side. The year 2025, chart
 * '1' and chart year 9999 are literals in the SQL as well as globals set here, so the two must
 * change together.
 */
#include "XbrlFixture.h"

namespace fer::test {

bool XbrlCase::open() {
    if (!useArchives(GetParam())) return false;
    // The folder ends in the same company code and year that openYear() puts in g_cDit and g_Annc.
    openYear(QDir(documents()).filePath(QStringLiteral("001/2025")));
    return true;
}

// Assigns globals and makes the folder without touching a table, so it needs no fixture object.
void XbrlCase::openYear(const QString& yearFolder) {
    g_cDit = QStringLiteral("001");
    g_Annc = QStringLiteral("2025");
    g_dIniz = DateValue(QDate(2025, 1, 1));
    g_dFine = DateValue(QDate(2025, 12, 31));
    // item() reads g_fAbb at each call, so a test of another form sets it after open() and before
    // its first item.
    g_fAbb = QStringLiteral("O");
    g_Forma = QStringLiteral("O");
    g_AnnoCee = 9999;
    g_fRic = QStringLiteral("X");
    g_nPdc = QStringLiteral("1");
    // This value has a space at each end, unlike g_CFis; the names in instanceFile() and
    // traceFile() hold the digits without spaces.
    g_PIva = QStringLiteral(" 01234567890 ");
    g_CFis = QStringLiteral("01234567890");
    g_RagSoc = QStringLiteral("Alfa S.r.l.");
    g_Indi = QStringLiteral("Via Roma 1 Milano (MI)");
    g_Cciaa = QStringLiteral("MI");
    g_nRea = QStringLiteral("123456");
    g_FGiu = QStringLiteral("SRL");
    g_cAtt = QStringLiteral("13.20.00");
    g_CapSoc = Currency::fromUnits(10000);
    g_PthEser = yearFolder;
    QDir().mkpath(g_PthEser);
}

void XbrlCase::tas(int id, const char* kind, const char* form, const char* group, const QString& name, int parent,
                   int op, const QDate& release) {
    // The id is bound twice, as id and as ordine, so elements sort in the order of their ids.
    g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                     "descrizione, ordine, id_padre, operazione) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, release, QString::fromLatin1(kind), QString::fromLatin1(form), QString::fromLatin1(group),
                       name, id, parent, op});
}

// Takes two ids: leaf(10, "O", group, name, 50, -1) writes row 10 as "P" with parent 0 and
// operation 1, and row 11 as "C" with parent 50 and operation -1. The next free id is then 12.
// Both rows belong to the default release.
void XbrlCase::leaf(int id, const char* form, const char* group, const QString& name, int parent, int op) {
    tas(id, "P", form, group, name);
    tas(id + 1, "C", form, group, name, parent, op);
}

// Writes the item, its link and, if an amount is given, its balance row. Without an idTasson the
// link row is still written, with a null element.
void XbrlCase::item(const Key& k, std::optional<int> idTasson, const char* oper, QVariant i1, QVariant i2,
                    QVariant i3, QVariant i4, const QDate& release) {
    // The order follows the key columns of the pdctas insert below; the label is not part of this
    // key.
    const QVariantList key{k.sezione, QString::fromLatin1(k.titolo), k.sotto, k.prog, k.sub};
    g_cnComu->execute(QStringLiteral("INSERT INTO pdccee (anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, "
                                     "prog_label, sub_progressivo, descrizione) VALUES (9999, ?, ?, ?, ?, ?, ?, ?, 'voce')"),
                      {g_fAbb, k.sezione, QString::fromLatin1(k.titolo), k.sotto, k.prog, QString::fromLatin1(k.label),
                       k.sub});
    g_cnComu->execute(QStringLiteral("INSERT INTO pdctas (data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
                                     "sotto_titolo, progressivo, sub_progressivo, id_tasson, operazione) "
                                     "VALUES (?, 9999, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      QVariantList{release, g_fAbb} + key +
                          QVariantList{idTasson ? QVariant(*idTasson) : QVariant(), QString::fromLatin1(oper)});
    // An amount of 0 is a valid QVariant and still gives a balance row; four empty ones leave the
    // item without any.
    if (!i1.isValid() && !i2.isValid() && !i3.isValid() && !i4.isValid()) return;
    // The counter lives as long as the process, so codes differ between items and run on from one
    // test to the next: 1 to 29999, then 0.
    static int codice = 0;
    g_cnDitt->execute(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                                     "prog_label, sub_progressivo, descrizione, importo1, importo2, importo3, importo4) "
                                     "VALUES (2025, ?, ?, ?, ?, ?, ?, ?, 'voce', ?, ?, ?, ?)"),
                      {++codice % 30000, k.sezione, QString::fromLatin1(k.titolo), k.sotto, k.prog,
                       QString::fromLatin1(k.label), k.sub, i1, i2, i3, i4});
}

// Adds just the share row, so the item and its link must come from item() with the same key.
void XbrlCase::share(const Key& k, const QString& conto, QVariant a1, QVariant a2, QVariant a3, QVariant p1,
                     QVariant p2) {
    g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, imp1_att, imp2_att, imp3_att, imp1_pre, "
                                     "imp2_pre, sezione, titolo, sotto_titolo, progressivo, sub_progressivo) "
                                     "VALUES (2025, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {conto, a1, a2, a3, p1, p2, k.sezione, QString::fromLatin1(k.titolo), k.sotto, k.prog, k.sub});
}

// Writes the account, its place in ordcee and its link, but no balance: that takes a saldo() call.
void XbrlCase::ordine(const QString& conto, std::optional<int> idTasson, const char* oper) {
    g_cnComu->execute(QStringLiteral("INSERT INTO pdc (numero, codice, descrizione, modifica) VALUES ('1', ?, ?, '0')"),
                      {conto, QStringLiteral("Conto ") + conto});
    g_cnComu->execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (1, '1', ?)"), {conto});
    g_cnComu->execute(QStringLiteral("INSERT INTO ordtas (num_pdc, conto, id_tasson, operazione) VALUES ('1', ?, ?, ?)"),
                      {conto, idTasson ? QVariant(*idTasson) : QVariant(), QString::fromLatin1(oper)});
}

void XbrlCase::saldo(const QString& codice, const char* balance) {
    // The balance is bound as text, so "-150.25" enters the statement with its digits as given.
    g_cnDitt->execute(QStringLiteral("INSERT INTO pdctot (numero, anno, codice, d00) VALUES ('1', 2025, ?, ?)"),
                      {codice, QString::fromLatin1(balance)});
}

// The release must be the one passed to tas() and item(), or the run has no rows of its own to
// read.
XbrlExport XbrlCase::run(const QDate& release) {
    XbrlExport r;
    r.dTass = release;
    // The same day as dBila and g_dFine, here in the form of the window's text field.
    r.txtData = QStringLiteral("31/12/2025");
    r.dBila = QDate(2025, 12, 31);
    r.caption = msgTitle(QStringLiteral("Crea File XBRL Bilancio CEE."));
    return r;
}

// The path follows g_PthEser at the moment of the call, so it is meaningful after openYear().
QString XbrlCase::instanceFile() const {
    return QDir(g_PthEser).filePath(QStringLiteral("istanza_01234567890.xbrl"));
}
QString XbrlCase::traceFile() const { return QDir(g_PthEser).filePath(QStringLiteral("istanza_01234567890.txt")); }

// Keeps the order in which the messages came; questions and plain information are left out by
// their icon.
QStringList XbrlCase::warnings() const {
    QStringList out;
    for (const PromptRequest& r : prompts.requests())
        if (r.icon == MsgIcon::Exclamation) out << r.text;
    return out;
}

} // namespace fer::test
