/*
 * Writes the sample archives, as local SQLite files or as schemas of a PostgreSQL server. The
 * fixed companies come from definition files in the resources; the large one is generated as text
 * in the same format and read by the same parser, so that both pass through Company, whose rows go
 * to the tables by column position. The common archive is filled first and then each company's
 * own. The large company is generated anew from its seed for the common rows and for the company
 * rows, and the two must agree. Local files are built under temporary names and then renamed,
 * while the server load is one transaction.
 */
#include "Sample.h"

#include "chart/spComTas.h"

#include "BatchInsert.h"
#include "Chart.h"
#include "Company.h"
#include "DefinitionFile.h"
#include "common/Conversions.h"
#include "types/AppError.h"
#include "types/Value.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <random>

namespace fer::sample {

namespace {

// The sample companies: "001" (ordinary form), "002" (abridged, lire and the
// reclassification archive), "003" to "005" (companies the chooser leaves out).
const QStringList kCompanies{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003"),
                             QStringLiteral("004"), QStringLiteral("005")};

// Read at the first call and kept for the rest of the run, so the section pointers taken from it
// stay valid. A failed read raises, and the next call tries again.
const DefinitionFile& commonDefinition() {
    static const DefinitionFile def = DefinitionFile::read(QStringLiteral(":/ferlano/sample/comune.txt"));
    return def;
}

DefinitionFile companyDefinition(const QString& code) {
    if (!kCompanies.contains(code))
        throw AppError(ErrInvalidProcCall, QStringLiteral("Ditta di esempio sconosciuta: ") + code);
    return DefinitionFile::read(QStringLiteral(":/ferlano/sample/ditta%1.txt").arg(code));
}

// Code -> description of a chart of accounts of comune.txt.
QHash<QString, QString> chartOfAccounts(const QString& numero) {
    // A chart without its "piano" section gives an empty hash, not an error. The description is
    // the third field; when a code is repeated, the later row wins.
    QHash<QString, QString> out;
    if (const Section* s = commonDefinition().section(QStringLiteral("piano ") + numero))
        for (const QStringList& r : s->rows) out.insert(r.value(0), r.value(2));
    return out;
}

void insertRows(db::Connection& c, const QString& table, const QStringList& columns, const QVector<QVariantList>& rows) {
    BatchInsert ins(c, table, columns);
    for (const QVariantList& r : rows) ins.add(r);
    ins.flush();
}

QStringList cols(const char* list) { return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts); }

// These lists are matched by position with the rows that Company returns, so a column added,
// dropped or moved here needs the same change in the rows. The positions in kBilcee are also used
// as plain indexes by the filter in writeLargeCompany.
const QStringList kAnaditta = cols("codice,anno,codice_studio,capitale,cciaa,num_cciaa,ng");
const QStringList kClifo = cols("codice_studio,data_validita,rag_sociale,ind,citta,prov,p_iva,cod_fiscale");
const QStringList kDatiamm = cols("cod_ditta,riga,data_validita,nome,cognome,qualita");
const QStringList kDatiagg = cols("cod_ditta,data_validita,albo,categoria,sezione");
const QStringList kPdc = cols("numero,codice,descrizione,modifica");
const QStringList kParditta = cols("anno,codval,data_in,data_fin,pdc");
const QStringList kIvaditta = cols("anno,cod_att_iva");
const QStringList kPdcdes = cols("numero,codice,descrizione");
const QStringList kTempcee = cols("anno,numero,conto,dare_att,avere_att,saldo_att,entro_att,oltre_att,dare_pre,avere_pre,"
                                  "saldo_pre,entro_pre,oltre_pre,sezione,titolo,sotto_titolo,progressivo,prog_label,"
                                  "sub_progressivo,riga,descrizione,f_cee");
const QStringList kBilcee = cols("anno,codice,sezione,titolo,sotto_titolo,progressivo,sub_progressivo,prog_label,riga,"
                                 "descrizione,importo1,importo2,importo3,importo4,importo5,modifica,sub_totale,utente");

// The three key columns, then d00 to d12 and a00 to a12: 29 columns, with the period padded to two
// digits and all the debit columns before the credit ones.
QStringList pdctotColumns() {
    QStringList c = cols("numero,anno,codice");
    for (const char side : {'d', 'a'})
        for (int p = 0; p <= 12; ++p) c << QStringLiteral("%1%2").arg(QLatin1Char(side)).arg(p, 2, 10, QLatin1Char('0'));
    return c;
}

void writeCompanyCommon(db::Connection& comune, const Company& co) {
    insertRows(comune, QStringLiteral("anaditta"), kAnaditta, co.anaditta());
    insertRows(comune, QStringLiteral("clifo"), kClifo, co.clifo());
    insertRows(comune, QStringLiteral("datiamm"), kDatiamm, co.datiamm());
    insertRows(comune, QStringLiteral("datiagg"), kDatiagg, co.datiagg());
}

// The balance tables of a company: parameters, period totals, accounts behind the
// items, the CEE balance (less the rows that `leftOut` selects).
void writeBalanceTables(db::Connection& ditta, const Company& co,
                        const std::function<bool(const Row&)>& leftOut = {}) {
    insertRows(ditta, QStringLiteral("parditta"), kParditta, co.parditta());
    insertRows(ditta, QStringLiteral("ivaditta"), kIvaditta, co.ivaditta());
    insertRows(ditta, QStringLiteral("pdcdes"), kPdcdes, co.pdcdes());
    insertRows(ditta, QStringLiteral("pdctot"), pdctotColumns(), co.pdctot());
    insertRows(ditta, QStringLiteral("tempcee"), kTempcee, co.tempcee());
    QVector<Row> bilcee = co.bilcee();
    // Only the CEE balance is thinned; the period totals and the accounts behind the items are
    // written whole. An empty function tests false, so the sample companies keep every row.
    if (leftOut) bilcee.removeIf(leftOut);
    insertRows(ditta, QStringLiteral("bilcee"), kBilcee, bilcee);
}

QString sectionLetter(int sezione) { return sezione == 1 ? QStringLiteral("A") : sezione == 2 ? QStringLiteral("P") : QStringLiteral("E"); }

// The item as the definition files write it ("A C II 4-bis").
QString itemCode(const ChartItem& it) {
    QStringList t{sectionLetter(it.sezione), it.titolo};
    // Parts that are zero or empty are skipped, so the code has no gaps. The sub-item becomes a
    // letter, 1 giving "a" and 2 giving "b", because 97 is the character code of "a".
    if (it.sottoTitolo) t << NumToRom(qint16(it.sottoTitolo));
    if (!it.progLabel.isEmpty()) t << it.progLabel;
    if (it.subProgressivo) t << QString(QChar(96 + it.subProgressivo));
    return t.join(QLatin1Char(' '));
}

// The large company's definition, in the format of the sample files.
struct LargeDefinition {
    DefinitionFile def;
    QHash<QString, QString> accounts;
};

// Builds the definition as text and lets DefinitionFile parse it. The outcome depends on `wanted`
// alone, because the generator starts from its seed at each call; writeLargeCommon and
// writeLargeCompany rely on this to get the same account codes and descriptions. Any extra draw,
// or a change in the order of the draws, alters every later figure.
LargeDefinition largeDefinition(const LargeCompany& wanted) {
    std::mt19937 rng(wanted.seed);
    QVector<const ChartItem*> leaves;
    for (const ChartItem* it : chartVariant(9999, QStringLiteral("O")))
        if (it->subTotale == QLatin1String("N") && !(it->sezione == 2 && it->progressivo == 90)
            && !(it->sezione == 3 && it->titolo == QLatin1String("E") && it->progressivo == 23))
            leaves.append(it);
    // Credit-side items: liabilities, revenues and income.
    auto creditSide = [](const ChartItem* it) {
        // True stands for a balance kept as a negative amount, since amounts are debit positive.
        // Within the income statement the choice goes by title and, in C, D and E, by item number.
        if (it->sezione == 2) return true;
        if (it->sezione == 1) return false;
        if (it->titolo == QLatin1String("A")) return true;
        return (it->titolo == QLatin1String("C") && it->progressivo <= 16) || (it->titolo == QLatin1String("D") && it->progressivo == 18)
            || (it->titolo == QLatin1String("E") && it->progressivo == 20);
    };
    const int y1 = wanted.year - 1, y2 = wanted.year;
    // The [saldi] header must stay last in this text: the parser puts each later line in the
    // section opened last, and the account rows are appended below it.
    QString text = QStringLiteral("[ditta]\ncodice = %1\nforma = O\nconto_risultato = 999900001\n"
                                  "[esercizi]\n%2;EURO;%2-01-01;%2-12-31;9\n%3;EURO;%3-01-01;%3-12-31;9\n"
                                  "[iva]\n%2;46.19.01\n%3;46.19.01\n[saldi]\nanni = %2;%3\n")
                       .arg(wanted.code).arg(y1).arg(y2);
    LargeDefinition out;
    QVector<int> seq(leaves.size());
    std::uniform_int_distribution<qint64> cents(10000, 10000000); // 100,00 to 100.000,00
    qint64 sum1 = 0, sum2 = 0;
    // One place is kept for the bank account added after the loop, so 1000 wanted accounts give
    // 999 drawn here. At least one is drawn, even when fewer are asked for.
    const int n = qMax(1, wanted.accounts - 1);
    for (int i = 0; i < n; ++i) {
        // Accounts go round the items in turn, so no item gets a second account before each has
        // its first. The account code is two digits from 10 to 98, two for the round of 89 items
        // and five for the sequence within the item: the first account of item 0 is 100100001,
        // that of item 90 is 110200001. The first pair never reaches 99, which keeps 999800001 and
        // 999900001 free for the bank and the result.
        const int leaf = i % leaves.size();
        const ChartItem* it = leaves[leaf];
        const QString code = QStringLiteral("%1%2%3").arg(10 + leaf % 89, 2, 10, QLatin1Char('0'))
                                 .arg(leaf / 89 + 1, 2, 10, QLatin1Char('0')).arg(++seq[leaf], 5, 10, QLatin1Char('0'));
        const qint64 sign = creditSide(it) ? -1 : 1;
        // An item left out of a year draws its figures all the same, so that the others keep theirs.
        const bool attivoB = it->sezione == 1 && it->titolo == QLatin1String("B");
        // An item left out of the second year loses both figures; one left out of the first year
        // alone loses only the first. Left-out amounts do not enter the sums either, so the bank
        // account still balances what is really written.
        const bool out2 = attivoB && wanted.leaves(y2, it->sottoTitolo, it->progressivo),
                   out1 = out2 || (attivoB && wanted.leaves(y1, it->sottoTitolo, it->progressivo));
        const qint64 a1 = sign * cents(rng), a2 = sign * cents(rng);
        sum1 += out1 ? 0 : a1;
        sum2 += out2 ? 0 : a2;
        auto cell = [&](qint64 c, bool out) {
            if (out) return QString();
            // Amounts are in cents and a cent is 100 ticks; the last two digits of the text,
            // beyond the cents, are cut off.
            QString s = Currency::fromTicks(c * 100).toSqlString();
            s.chop(2);
            // For these liabilities every third account also gets a part after a slash, a third of
            // the total in whole cents: -10000 cents gives "-100.00/-33.33". Total and part have
            // the same sign.
            if (it->sezione == 2 && it->titolo == QLatin1String("D") && i % 3 == 0) { // a part due beyond the next year
                QString b = Currency::fromTicks(c / 3 * 100).toSqlString();
                b.chop(2);
                s += QLatin1Char('/') + b;
            }
            return s;
        };
        text += QStringLiteral("%1;%2;;%3;%4\n").arg(code, itemCode(*it), cell(a1, out1), cell(a2, out2));
        out.accounts.insert(code, (it->descrizione.left(60) + QStringLiteral(" n. %1").arg(seq[leaf])));
    }
    // The bank account balances the books.
    auto plug = [](qint64 c) { QString s = Currency::fromTicks(-c * 100).toSqlString(); s.chop(2); return s; };
    // The balance is the opposite of each year's sum, so the accounts of a year add up to zero.
    // The item is chosen once from the two years together: sums of 300.00 and 200.00 give -300.00
    // and -200.00 under P D 4, a debt, while negative sums give a debit balance under A C IV 1.
    text += QStringLiteral("999800001;%1;;%2;%3\n").arg(sum1 + sum2 > 0 ? QStringLiteral("P D 4") : QStringLiteral("A C IV 1"), plug(sum1), plug(sum2));
    out.accounts.insert(QStringLiteral("999800001"), QStringLiteral("Banca di tesoreria"));
    out.accounts.insert(QStringLiteral("999900001"), QStringLiteral("Utile (perdita) d'esercizio"));
    out.def = DefinitionFile::parse(text, QStringLiteral("ditta ") + wanted.code);
    return out;
}

// Replaces the file with a new archive: any old one is deleted, the company schema is loaded and
// `fill` writes the rows. The connection goes out of scope on return, so that the caller can
// rename the file afterwards.
void writeLocalCompanyFile(const QString& file, const std::function<void(db::Connection&)>& fill) {
    QFile::remove(file);
    db::ConnectionParams p;
    p.mode = db::ArchiveMode::Local;
    p.sqliteFile = file;
    p.create = true;
    auto c = db::Connection::open(p);
    db::loadSchema(*c, db::SchemaKind::Company);
    fill(*c);
}

} // namespace

bool LargeCompany::leaves(int y, int sottoTitolo, int progressivo) const {
    return std::any_of(leftOut.cbegin(), leftOut.cend(), [&](const LeftOut& l) {
        return l.year == y && l.sottoTitolo == sottoTitolo && l.progressivo == progressivo;
    });
}

// True when either of the two years leaves the item out. The fixed-asset register needs this wider
// test, because an asset has movements in both years; with year 2020 it looks at 2019 and 2020.
bool LargeCompany::leaves(int sottoTitolo, int progressivo) const {
    return leaves(year - 1, sottoTitolo, progressivo) || leaves(year, sottoTitolo, progressivo);
}

void writeChart(db::Connection& comune) {
    db::inTransaction(comune, [&] {
        BatchInsert ins(comune, QStringLiteral("pdccee"),
                        cols("anno,abbreviato,sezione,titolo,sotto_titolo,progressivo,prog_label,sub_progressivo,"
                             "descrizione,sub_totale,utente"));
        for (const ChartItem& it : chartItems())
            ins.add({it.anno, it.abbreviato, it.sezione, it.titolo, it.sottoTitolo, it.progressivo, it.progLabel,
                     it.subProgressivo, it.descrizione, it.subTotale, nullValue()});
        ins.flush();
        BatchInsert t(comune, QStringLiteral("desni"), cols("quadro,prospetto,riga,descrizione,gruppo,utente"));
        for (const NotesTitle& n : notesTitles()) t.add({n.quadro, n.prospetto, n.riga, n.descrizione, n.gruppo, nullValue()});
        t.flush();
    });
}

// Loads the taxonomy elements, their links and the links of the memorandum accounts. Both resource
// files are read before the transaction opens, so a malformed one raises before any row is
// written, with its error turned into the AppError of a definition.
void writeTaxonomy2009(db::Connection& comune) {
    QVector<TassElement> elements;
    QVector<TassLink> links;
    try {
        elements = LeggTassFile(QStringLiteral(":/ferlano/sample/tasson-2009-02-16.agg"), tassRelease2009());
        links = LeggLinkFile(QStringLiteral(":/ferlano/sample/pdctas-2009-02-16.def"));
    } catch (const LinkFileError& e) {
        definitionError(QStringLiteral("Tassonomia 2009-02-16"), e.text);
    }
    QHash<QString, qint32> memorandum; // element name -> id, memorandum tree of the ordinary form
    db::inTransaction(comune, [&] {
        BatchInsert t(comune, QStringLiteral("tasson"),
                      cols("id,data_rilascio,tipo_tassonomia,tipo_bilancio,tipo_conto,descrizione,ordine,id_padre,operazione"));
        for (const TassElement& e : elements) {
            t.add({e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione, e.ordine,
                   e.id_padre, e.operazione});
            // The definition file names memorandum elements by description, so their ids are
            // collected while the elements are written. Only this one tree is kept, because the
            // same description elsewhere would give another id.
            if (e.tipo_tassonomia == QLatin1String("P") && e.tipo_bilancio == QLatin1String("O")
                && e.tipo_conto == QLatin1String("O"))
                memorandum.insert(e.descrizione, e.id);
        }
        t.flush();
        for (const TassLink& l : links) InseLink(comune, l);
        QVector<QVariantList> rows;
        for (const QStringList& r : commonDefinition().require(QStringLiteral("collegamenti conti d'ordine")).rows) {
            // An unknown name stops the load: value() on a missing key would give 0, and the
            // account would be linked to an element that was never looked up.
            if (!memorandum.contains(r.value(2)))
                definitionError(QStringLiteral("comune.txt"), QStringLiteral("elemento sconosciuto: ") + r.value(2));
            rows.append({r.value(0), r.value(1), memorandum.value(r.value(2)), r.value(3)});
        }
        insertRows(comune, QStringLiteral("ordtas"), cols("num_pdc,conto,id_tasson,operazione"), rows);
    });
}

void writeCommon(db::Connection& comune) {
    writeChart(comune);
    writeTaxonomy2009(comune);
    const DefinitionFile& def = commonDefinition();
    db::inTransaction(comune, [&] {
        QVector<QVariantList> rows;
        for (const QStringList& r : def.require(QStringLiteral("utenti")).rows)
            rows.append({r.value(0), textField(r.value(1)), intField(r.value(2)), textField(r.value(3))});
        insertRows(comune, QStringLiteral("utenti"), cols("nome,ditta,livello,porta"), rows);
        rows.clear();
        for (const QStringList& r : def.require(QStringLiteral("camere")).rows)
            rows.append({r.value(0), textField(r.value(1)), textField(r.value(2)), dateField(r.value(3)), textField(r.value(4))});
        insertRows(comune, QStringLiteral("camera"), cols("cciaa,ente,numero,data,agenzia"), rows);
        rows.clear();
        for (const Section* s : def.sections(QStringLiteral("piano "))) {
            // Six is the length of "piano " with its blank, so "piano 1" gives chart "1". The rows
            // hold the description third and `modifica` second, hence the swapped order in the
            // values below.
            const QString numero = s->name.mid(6);
            for (const QStringList& r : s->rows) rows.append({numero, r.value(0), r.value(2), r.value(1)});
        }
        insertRows(comune, QStringLiteral("pdc"), kPdc, rows);
        rows.clear();
        int riga = 0;
        for (const QStringList& r : def.require(QStringLiteral("conti d'ordine")).rows) rows.append({++riga, r.value(0), r.value(1)});
        insertRows(comune, QStringLiteral("ordcee"), cols("riga,numero,conto"), rows);
        for (const QString& code : kCompanies) writeCompanyCommon(comune, Company(companyDefinition(code), chartOfAccounts(QStringLiteral("1"))));
    });
}

// Fills the archive of one sample company; the schema must be there already and, on a server, the
// search path must begin with it, because the table names carry no schema. A code outside
// kCompanies raises before anything is written. Account descriptions come from chart "1" whatever
// the company.
void writeCompany(db::Connection& ditta, const QString& code) {
    const Company co(companyDefinition(code), chartOfAccounts(QStringLiteral("1")));
    db::inTransaction(ditta, [&] {
        writeBalanceTables(ditta, co);
        insertRows(ditta, QStringLiteral("tempcee2"),
                   cols("anno,numero,conto,saldoi_att,progdare_att,progavere_att,imp1_att,imp2_att,imp3_att,saldoi_bck,"
                        "progdare_bck,progavere_bck,imp1_pre,imp2_pre,saldo_finale_pre,sezione,titolo,sotto_titolo,"
                        "progressivo,sub_progressivo,descrizione,segno,quadro,prospetto,des_prospetto,riga,des_riga,utente"),
                   co.tempcee2());
        insertRows(ditta, QStringLiteral("notades"), cols("anno,quadro,riga,des_riga"), co.notades());
        insertRows(ditta, QStringLiteral("notaimp"),
                   cols("anno,quadro,prospetto,des_prospetto,sub_prospetto,des_subprospetto,riga,des_riga,"
                        "imp1,imp2,imp3,imp4,imp5,imp6,imp7"),
                   co.notaimp());
        insertRows(ditta, QStringLiteral("beniamm"), cols("codice,codcom,coddit,codcee1,codcee2,rifcod"), co.beniamm());
        insertRows(ditta, QStringLiteral("ammort"), cols("codice,codcee1,codcee2"), co.ammort());
        insertRows(ditta, QStringLiteral("ammdit"), cols("codcom,coddit,codcee1,codcee2"), co.ammdit());
        insertRows(ditta, QStringLiteral("cespiti"),
                   cols("cespite,anno,tipo,flag_civ,valore,fondo,valore_e,fondo_e,segno1,segno2"), co.cespiti());
        insertRows(ditta, QStringLiteral("pagbol"),
                   cols("anno,registro,des_reg,attiv_iva,num_reg,flag_bollo,num_pag,intestazione"), co.pagbol());
        insertRows(ditta, QStringLiteral("blocchi"), cols("registro,attiv_iva,data_vidim,soggetto,residuo,utilizzo"), co.blocchi());
        insertRows(ditta, QStringLiteral("blcanno"), cols("anno,registro,attiv_iva,pagine,data_stampa,utente"), co.blcanno());
    });
}

void writeLocalArchives(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw AppError(ErrPathNotFound, QStringLiteral("Cartella degli archivi non creata: ") + folder);
    // Built in a folder beside the target, then moved in: a half-written archive never
    // stands under its final name.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".esempio-XXXXXX")));
    if (!work.isValid()) throw AppError(ErrPathNotFound, QStringLiteral("Cartella temporanea non creata in ") + folder);
    const QDir tmp(work.path());
    {
        db::ConnectionParams p;
        p.mode = db::ArchiveMode::Local;
        p.sqliteFile = tmp.filePath(QStringLiteral("comune.db"));
        p.create = true;
        auto c = db::Connection::open(p);
        db::loadSchema(*c, db::SchemaKind::Common);
        writeCommon(*c);
    }
    for (const QString& code : kCompanies)
        writeLocalCompanyFile(tmp.filePath(db::companySchemaName(code) + QStringLiteral(".db")),
                              [&](db::Connection& c) { writeCompany(c, code); });
    QFile marker(tmp.filePath(QStringLiteral("ANADIT")));
    if (!marker.open(QIODevice::WriteOnly)) throw AppError(ErrPathNotFound, QStringLiteral("File ANADIT non creato"));
    marker.close();
    for (const QString& name : tmp.entryList(QDir::Files)) {
        const QString target = QDir(folder).filePath(name);
        // QFile::rename does not overwrite, so the old file goes first. Its -wal and -shm
        // companions go too: SQLite would otherwise find beside the new database a log that
        // belongs to the old one. Removing a file that is not there does no harm.
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
        if (!QFile::rename(tmp.filePath(name), target))
            throw AppError(ErrPathNotFound, QStringLiteral("Archivio non spostato in ") + target);
    }
}

QStringList serverSchemas() {
    QStringList names{QStringLiteral("comune")};
    for (const QString& code : kCompanies) names << db::companySchemaName(code);
    return names;
}

QStringList existingSchemas(db::Connection& server, const QStringList& schemas) {
    QStringList found;
    for (const QString& name : schemas)
        if (server.openRecordset(QStringLiteral("SELECT 1 FROM information_schema.schemata WHERE schema_name = ?"),
                                 {name})
                .recordCount() > 0)
            found << name;
    return found;
}

QString existingSchemasText(const QString& database, const QStringList& schemas) {
    return QStringLiteral("Il database %1 contiene già %2 %3: non li sostituisco, per non cancellare gli "
                          "archivi che contengono.\nPer sostituirli con gli archivi di esempio (i loro dati vanno "
                          "persi) aggiungere l'opzione --sostituisci.")
        .arg(database, schemas.size() == 1 ? QStringLiteral("lo schema") : QStringLiteral("gli schemi"),
             schemas.join(QStringLiteral(", ")));
}

// Returns the owner of the connected database, the role under which writeServerArchives creates
// everything. With `officeRole` a database owned by a superuser is refused. The connected user
// must be a member of the owner, or the later switch of role would fail; PostgreSQL counts a
// superuser as a member of every role.
QString archivesOwner(db::Connection& server, bool officeRole) {
    db::Recordset rs = server.openRecordset(QStringLiteral(
        "SELECT current_database(), current_user, r.rolname, r.rolsuper, pg_has_role(current_user, r.oid, "
        "'MEMBER') "
        "FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba WHERE d.datname = current_database()"));
    const QString database = rs.value(0).toString(), user = rs.value(1).toString(),
                  owner = rs.value(2).toString();
    if (officeRole && rs.value(3).toBool())
        throw AppError(
            ErrInvalidProcCall,
            QStringLiteral("Il database %1 appartiene all'amministratore del server (%2): gli archivi "
                           "sarebbero suoi e gli utenti dello studio non potrebbero usarli.\nAssegnare il "
                           "database al ruolo dello studio e ripetere il caricamento, ad esempio:\n"
                           "    CREATE ROLE studio NOLOGIN;\n    ALTER DATABASE %1 OWNER TO studio;")
                .arg(database, owner));
    if (!rs.value(4).toBool())
        throw AppError(
            ErrInvalidProcCall,
            QStringLiteral("L'utente %1 non può creare gli archivi per conto di %2, proprietario del "
                           "database %3.\nEseguire il caricamento come un utente membro di %2 (GRANT %2 TO "
                           "%1) o come amministratore del server.")
                .arg(user, owner, database));
    return owner;
}

namespace {

// Server mode: the planner's statistics of every table of the connection's first schema,
// taken now that the rows are there (until the server's own analysis comes round, a table
// loaded in one go is planned as if it were nearly empty). Inside the loading transaction
// its own rows count. Local archives keep no statistics: nothing is done.
void analyzeSchema(db::Connection& c) {
    if (c.mode() != db::ArchiveMode::Server) return;
    // ANALYZE takes table names as part of the statement, not as parameters, so the server quotes
    // them here. current_schema() is the first schema of the search path that exists, which the
    // caller must have set.
    db::Recordset rs = c.openRecordset(
        QStringLiteral("SELECT quote_ident(schemaname) || '.' || quote_ident(tablename) FROM pg_tables "
                       "WHERE schemaname = current_schema() ORDER BY tablename"));
    QStringList tables;
    for (; !rs.eof(); rs.moveNext())
        tables << rs.value(0).toString();
    // The test on the empty list matters: ANALYZE without a table name would go through the whole
    // database.
    if (!tables.isEmpty()) c.execute(QStringLiteral("ANALYZE ") + tables.join(QStringLiteral(", ")));
}

} // namespace

// Loads everything in one transaction. PostgreSQL rolls back schema changes too, so after an error
// the dropped schemas are there again as before. The checks on owner and existing schemas come
// before the first DROP. The large company's schema is checked, and replaced, only when `large` is
// given.
void writeServerArchives(const db::ConnectionParams& server, Existing existing,
                         const std::optional<LargeCompany>& large) {
    db::ConnectionParams admin = server;
    // The schemas may not exist yet, so the connection starts without a search path, and each
    // writer gets its own inside the transaction.
    admin.searchPath.clear();
    auto c = db::Connection::open(admin);
    QStringList schemas = serverSchemas();
    if (large) schemas << db::companySchemaName(large->code);
    db::inTransaction(*c, [&] {
        const QString owner = archivesOwner(*c, false);
        const QStringList found = existingSchemas(*c, schemas);
        if (!found.isEmpty() && existing == Existing::Refuse)
            throw AppError(ErrInvalidProcCall, existingSchemasText(server.database, found));
        // The drops run as the connected user, because the switch to the owner's role comes only
        // after them.
        for (const QString& schema : found)
            c->execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
        // Everything created from here on belongs to the office's role.
        c->execute(QStringLiteral("SELECT set_config('role', ?, true)"), {owner});
        db::createCommonSchema(*c);
        for (const QString& code : kCompanies)
            db::createCompanySchema(*c, code);
        if (large) db::createCompanySchema(*c, large->code);
        // The search path of each writer, for the length of the transaction.
        auto searchPath = [&](const QString& path) {
            c->execute(QStringLiteral("SELECT set_config('search_path', ?, true)"), {path});
        };
        // Table names are unqualified and resolve to the first schema that has them, so the path
        // must change before each writer. The large company's common rows have to be written while
        // it is still `comune`; for a company its own schema comes first, with `comune` behind it.
        searchPath(QStringLiteral("comune"));
        writeCommon(*c);
        if (large) writeLargeCommon(*c, *large);
        analyzeSchema(*c);
        for (const QString& code : kCompanies) {
            searchPath(db::companySchemaName(code) + QStringLiteral(", comune"));
            writeCompany(*c, code);
            analyzeSchema(*c);
        }
        if (large) {
            searchPath(db::companySchemaName(large->code) + QStringLiteral(", comune"));
            writeLargeCompany(*c, *large);
        }
    });
}

// Adds the large company to an already filled common archive: its registry rows, joined through
// the code "CLG" plus the company code, and its accounts as chart "9".
void writeLargeCommon(db::Connection& comune, const LargeCompany& wanted) {
    const LargeDefinition large = largeDefinition(wanted);
    db::inTransaction(comune, [&] {
        const QString studio = QStringLiteral("CLG") + wanted.code;
        insertRows(comune, QStringLiteral("anaditta"), kAnaditta,
                   {{wanted.code, wanted.year, studio, QString(), QStringLiteral("MI"), QStringLiteral("7654321"), QStringLiteral("SPA")}});
        insertRows(comune, QStringLiteral("clifo"), kClifo,
                   {{studio, QDate(2010, 1, 1), QStringLiteral("Grande Distribuzione Esempio S.p.A."), QStringLiteral("Viale Certosa 100"),
                     QStringLiteral("Milano"), QStringLiteral("MI"), QStringLiteral("09876540151"), QStringLiteral("09876540151")}});
        // Its legal representative, who signs its statements as every company's does.
        insertRows(comune, QStringLiteral("datiamm"), kDatiamm,
                   {{wanted.code, 1, QDate(2010, 1, 1), QStringLiteral("Giovanna"), QStringLiteral("Ferri"),
                     QStringLiteral("Amministratore Delegato")}});
        QVector<QVariantList> rows;
        QSet<QString> mastri;
        for (auto it = large.accounts.constBegin(); it != large.accounts.constEnd(); ++it) {
            rows.append({QStringLiteral("9"), it.key(), it.value(), QStringLiteral("0")});
            // The first two digits of each account give its master account, written once thanks to
            // the set: 100100001 gives "10" and the row 100000000. No account can have that code,
            // since its third and fourth digits start from 01.
            mastri.insert(it.key().left(2));
        }
        for (const QString& m : mastri) rows.append({QStringLiteral("9"), m + QStringLiteral("0000000"), QStringLiteral("Mastro ") + m, QStringLiteral("0")});
        insertRows(comune, QStringLiteral("pdc"), kPdc, rows);
        analyzeSchema(comune);
    });
}

void writeLargeCompany(db::Connection& ditta, const LargeCompany& wanted) {
    const LargeDefinition large = largeDefinition(wanted);
    const Company co(large.def, large.accounts);
    db::inTransaction(ditta, [&] {
        // The indexes are anno, sezione, titolo, sotto_titolo and progressivo. The test looks at
        // the row's own year, so an item left out of one year keeps its row in the other.
        writeBalanceTables(ditta, co, [&](const Row& r) { // kBilcee's columns
            return r[2].toInt() == 1 && r[3].toString() == QLatin1String("B") &&
                   wanted.leaves(r[0].toInt(), r[4].toInt(), r[5].toInt());
        });
        writeLargeRegister(ditta, wanted);
        analyzeSchema(ditta);
    });
}

// Works on a folder where comune.db already has its tables. The company archive is built under a
// .tmp name and takes the place of an earlier one only when complete; a .tmp file remaining from a
// failed run is deleted at the next start.
void addLargeToLocalArchives(const QString& folder, const LargeCompany& wanted) {
    const QDir dir(folder);
    db::ConnectionParams p;
    p.mode = db::ArchiveMode::Local;
    p.sqliteFile = dir.filePath(QStringLiteral("comune.db"));
    writeLargeCommon(*db::Connection::open(p), wanted);
    const QString file = dir.filePath(db::companySchemaName(wanted.code) + QStringLiteral(".db"));
    const QString tmp = file + QStringLiteral(".tmp");
    writeLocalCompanyFile(tmp, [&](db::Connection& c) { writeLargeCompany(c, wanted); });
    QFile::remove(file);
    if (!QFile::rename(tmp, file)) throw AppError(ErrPathNotFound, QStringLiteral("Archivio non spostato in ") + file);
}

} // namespace fer::sample
