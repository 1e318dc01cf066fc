/*
 * Reads an XBRL instance and checks it against the taxonomy, for the tests of the export.
 * parseXbrl turns the bytes into an XbrlInstance, which the rule, total and calculation checks
 * then read; each returns its violations as messages, and an empty list means none were found.
 * validateXbrl works on the instance file instead: it runs xmllint with a schema that
 * taxonomySchema builds from the tasson table, so the rows of that release must be loaded first.
 * Totals are checked in two ways, against the tables of the export itself and against the taxonomy
 * file read anew.
 */
#include "XbrlCheck.h"

#include "chart/spComTas.h"
#include "common/prompt/Prompt.h"
#include "platform/os/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace fer::test {

namespace {

// The folder comes from the build as a macro and must hold xbrl-instance-2003-12-31.xsd, which
// both schemas written here import.
QString schemaFolder() { return QStringLiteral(FER_XBRL_SCHEMAS); }

// Items declared as text when the tasson rows do not already give an element of that name.
const char* const kStrings[] = {
    "DatiAnagraficiDenominazione", "DatiAnagraficiSede", "DatiAnagraficiCodiceCciaa", "DatiAnagraficiPartitaIva",
    "DatiAnagraficiCodiceFiscale", "DatiAnagraficiNumeroRea", "DatiAnagraficiFormaGiuridica",
    "DatiAnagraficiSettoreAttivitaPrevalenteAteco",
    "DatiAnagraficiDenominazioneSocietaEnteEsercitaAttivitaDirezioneCoordinamento",
    "DatiAnagraficiNumeroIscrizioneAlboCooperative"};
// The same for items that hold true or false.
const char* const kBooleans[] = {"DatiAnagraficiCapitaleSocialeInteramenteVersato", "DatiAnagraficiSocietaLiquidazione",
                                 "DatiAnagraficiSocietaConSocioUnico",
                                 "DatiAnagraficiSocietaSottopostaAltruiAttivitaDirezioneCoordinamento",
                                 "DatiAnagraficiAppartenenzaGruppo"};

// An element's name as the instance writes it: the one name that the taxonomy file cuts at
// 150 characters is written whole.
QString fullName(QString name) {
    name = name.trimmed();
    // Both conditions are needed, so that another name of exactly 150 characters stays as it is. A
    // completed name has 166 characters, so passing it through again changes nothing.
    if (name.size() == 150 && name.endsWith(QLatin1String("NonCostituisco"))) name += QStringLiteral("noPartecipazioni");
    return name;
}

// The name goes into the markup unescaped, so callers must pass a valid XML name: the tasson names
// are checked for it, the others are fixed. The one call to arg with three values fills the places
// in a single pass, so no inserted text is searched for further places.
QString element(const QString& name, const char* type, bool duration) {
    return QStringLiteral("  <xs:element name=\"%1\" id=\"itcc-ci_%1\" type=\"xbrli:%2\" substitutionGroup=\"xbrli:item\" "
                          "xbrli:periodType=\"%3\" nillable=\"true\"/>\n")
        .arg(name, QString::fromLatin1(type), duration ? QStringLiteral("duration") : QStringLiteral("instant"));
}

} // namespace

// The first match wins. A missing fact and one written empty look the same to callers that ask
// isEmpty, and both count as 0 in the sums below.
QString XbrlInstance::value(const QString& name, const QString& context) const {
    for (const XbrlFact& f : facts)
        if (f.name == name && f.context == context) return f.value;
    return QString();
}

// Counts the name over all contexts, so an item written for two years gives 2.
int XbrlInstance::count(const QString& name) const {
    int n = 0;
    for (const XbrlFact& f : facts) n += f.name == name;
    return n;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty bytes as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A single forward pass: the id of the last context opened is remembered, and the dates met after
// it are filed under it. If the XML is malformed the loop ends there, and what was read up to that
// point is kept beside the error.
XbrlInstance parseXbrl(const QByteArray& bytes) {
    XbrlInstance inst;
    QXmlStreamReader r(bytes);
    QString context, start;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const QStringView ns = r.namespaceUri();
        const QString name = r.name().toString();
        // Contexts, periods and units are known by their namespace. Facts are known by their
        // prefix instead, because the namespace of the taxonomy changes with the release date.
        if (ns == QLatin1String("http://www.xbrl.org/2003/instance")) {
            if (name == QLatin1String("context")) context = r.attributes().value(QLatin1String("id")).toString();
            else if (name == QLatin1String("instant")) {
                const QString d = r.readElementText();
                // In the contexts map true marks an instant and false a duration;
                // xbrlRuleViolations relies on this.
                inst.contexts.insert(context, true);
                inst.periods.insert(context, d);
            } else if (name == QLatin1String("startDate")) start = r.readElementText();
            else if (name == QLatin1String("endDate")) {
                // The period is filed at its end date, when the start is already known, as
                // "start/end".
                inst.contexts.insert(context, false);
                inst.periods.insert(context, start + u'/' + r.readElementText());
            } else if (name == QLatin1String("unit")) inst.units.insert(r.attributes().value(QLatin1String("id")).toString());
        } else if (r.prefix() == QLatin1String("itcc-ci")) {
            XbrlFact f;
            f.name = name;
            f.context = r.attributes().value(QLatin1String("contextRef")).toString();
            f.unit = r.attributes().value(QLatin1String("unitRef")).toString();
            f.decimals = r.attributes().value(QLatin1String("decimals")).toString();
            // Read last: readElementText moves the reader to the closing tag, where the attributes
            // of the fact are no longer available. A child element inside the fact would make it
            // an error of the reader.
            f.value = r.readElementText();
            inst.facts.append(f);
        }
    }
    if (r.hasError()) inst.error = r.errorString() + QStringLiteral(" (riga %1)").arg(r.lineNumber());
    return inst;
}

// Builds a schema that declares, under the release's namespace, each item an instance may hold.
// The namespace must be spelled as in validateXbrl, or the import there would not match.
QString taxonomySchema(db::Connection& comune, const QDate& release) {
    const QString ns = XmlEscape(XbrlBase() + QStringLiteral("/itnn/fr/itcc/ci/") + release.toString(Qt::ISODate));
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                               "xmlns:xbrli=\"http://www.xbrl.org/2003/instance\" targetNamespace=\"%1\" "
                               "elementFormDefault=\"qualified\">\n"
                               "  <xs:import namespace=\"http://www.xbrl.org/2003/instance\" schemaLocation=\"%2\"/>\n")
                    .arg(ns, QUrl::fromLocalFile(QDir(schemaFolder()).filePath(
                                                     QStringLiteral("xbrl-instance-2003-12-31.xsd")))
                                 .toString());
    QSet<QString> seen;
    db::Recordset rs = comune.openRecordset(
        QStringLiteral("SELECT descrizione, tipo_conto FROM tasson WHERE data_rilascio = ? ORDER BY id"), {release});
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = fullName(rs.value(0).toString());
        const QString conto = rs.value(1).toString();
        // A second declaration of a name would make the schema invalid, and the same name can
        // recur in the table. Rows of type "I" and names that XML does not allow declare nothing.
        if (!IsXmlNcName(name) || seen.contains(name) || conto == QLatin1String("I")) continue;
        seen.insert(name);
        // Only the rows of type "E" are amounts over a period; the others are amounts at a date.
        s += element(name, "monetaryItemType", conto == QLatin1String("E"));
    }
    // The fixed items come after the table so that a name it already gave is not declared twice.
    for (const char* n : kStrings)
        if (!seen.contains(QLatin1String(n))) s += element(QString::fromLatin1(n), "stringItemType", false);
    for (const char* n : kBooleans)
        if (!seen.contains(QLatin1String(n))) s += element(QString::fromLatin1(n), "booleanItemType", false);
    if (!seen.contains(QStringLiteral("DatiAnagraficiCapitaleSociale")))
        s += element(QStringLiteral("DatiAnagraficiCapitaleSociale"), "monetaryItemType", false);
    s += QStringLiteral("</xs:schema>\n");
    return s;
}

// An empty string means the instance is valid. Otherwise the text says what failed, be it the
// writing of a schema, the start of xmllint or the validation.
QString validateXbrl(const QString& instanceFile, db::Connection& comune, const QDate& release) {
    // The folder goes away with this object, so it has to live until xmllint has ended.
    QTemporaryDir dir;
    const QString ns = XmlEscape(XbrlBase() + QStringLiteral("/itnn/fr/itcc/ci/") + release.toString(Qt::ISODate));
    QFile tax(dir.filePath(QStringLiteral("taxonomy.xsd")));
    if (!tax.open(QIODevice::WriteOnly)) return QStringLiteral("schema della tassonomia non scritto");
    tax.write(taxonomySchema(comune, release).toUtf8());
    // Closing writes out what is still buffered; xmllint opens the file by its name and must find
    // it whole.
    tax.close();
    // xmllint takes one schema, while the instance uses two namespaces, so this one only imports
    // both.
    QFile wrapper(dir.filePath(QStringLiteral("wrapper.xsd")));
    if (!wrapper.open(QIODevice::WriteOnly)) return QStringLiteral("schema di raccolta non scritto");
    wrapper.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                 "  <xs:import namespace=\"http://www.xbrl.org/2003/instance\" schemaLocation=\"%1\"/>\n"
                                 "  <xs:import namespace=\"%2\" schemaLocation=\"%3\"/>\n"
                                 "</xs:schema>\n")
                      .arg(QUrl::fromLocalFile(QDir(schemaFolder()).filePath(QStringLiteral("xbrl-instance-2003-12-31.xsd")))
                               .toString(),
                           ns, QUrl::fromLocalFile(tax.fileName()).toString())
                      .toUtf8());
    wrapper.close();
    QProcess p;
    // With --nonet nothing is fetched from the network, so the imports have to resolve to the
    // local files named above.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                        wrapper.fileName(), instanceFile});
    // A program that never started and one still running after 60 seconds both end here, and
    // errorString tells which.
    if (!p.waitForFinished(60000)) return QStringLiteral("xmllint non avviato o non terminato: ") + p.errorString();
    const QString out = QString::fromUtf8(p.readAllStandardError());
    // The exit code decides, not the output: xmllint writes to standard error also when the file
    // validates.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
    return out.isEmpty() ? QStringLiteral("xmllint: codice %1").arg(p.exitCode()) : out;
}

// Checks what the schema alone leaves open. `durations` holds the names that belong to a period,
// as durationElements gives them; every other name is expected at an instant.
QStringList xbrlRuleViolations(const XbrlInstance& inst, const QSet<QString>& durations) {
    QStringList out;
    if (!inst.error.isEmpty()) out << QStringLiteral("XML non ben formato: ") + inst.error;
    QSet<QString> seen;
    for (const XbrlFact& f : inst.facts) {
        const QString where = f.name + u'@' + f.context;
        // The map holds true for an instant, so equality is the error: an instant context with a
        // name in `durations` gives true and true, a duration context with a name outside it gives
        // false and false.
        if (!inst.contexts.contains(f.context)) out << QStringLiteral("contesto mancante: ") + where;
        else if (inst.contexts.value(f.context) == durations.contains(f.name))
            out << QStringLiteral("tipo di periodo errato: ") + where;
        bool numeric = false;
        // Only whole numbers count as numeric: "1200" does, "12.5" and an empty value do not.
        f.value.toLongLong(&numeric);
        const bool flag = f.value == QLatin1String("true") || f.value == QLatin1String("false");
        if (numeric && !f.unit.isEmpty() && !inst.units.contains(f.unit)) out << QStringLiteral("unità mancante: ") + where;
        // A fact that names a unit must also state its decimals and hold a whole number.
        if (!f.unit.isEmpty() && (f.decimals.isEmpty() || !numeric)) out << QStringLiteral("fatto numerico incompleto: ") + where;
        // Other digits without a unit are let through, since codes such as
        // DatiAnagraficiPartitaIva are text. The prefix also covers
        // DatiAnagraficiCapitaleSocialeInteramenteVersato, whose true or false is not numeric.
        if (numeric && f.unit.isEmpty() && !flag && f.name.startsWith(QLatin1String("DatiAnagraficiCapitale")))
            out << QStringLiteral("capitale senza unità: ") + where;
        // The key joins name and context, so the same item in two contexts is no duplicate.
        if (seen.contains(where)) out << QStringLiteral("fatto doppio: ") + where;
        seen.insert(where);
    }
    return out;
}

// Takes the names from the second of the three item groups, so the export must have filled its
// tables before.
QSet<QString> durationElements(const XbrlExport& run) {
    QSet<QString> s;
    for (const VoceTass& v : run.TabeVoci[1].voci) s.insert(v.DesVoce);
    return s;
}

// Finds the items that receive an amount of their own, for either year. It repeats the export's
// first steps on a fresh object with the same two dates and order, leaving `like` untouched, and
// keeps the names whose amount is not zero. The result is meant for totalViolations.
QSet<QString> directLeaves(const XbrlExport& like) {
    XbrlExport r;
    r.dTass = like.dTass;
    r.dBila = like.dBila;
    r.sOrdi = like.sOrdi;
    // Setting null serves to learn the handler in use, which is put back below. Meanwhile a box
    // asked by the export gets a default reply.
    PromptHandler* previous = setPromptHandler(nullptr);
    struct Quiet : PromptHandler {
        PromptReply ask(const PromptRequest&) override { return {}; }
    } quiet;
    setPromptHandler(&quiet);
    r.XbrlTass();
    r.XbrlVoci();
    r.StamOrdi();
    // Must come before the function returns: `quiet` is a local object and the handler in use may
    // not outlive it.
    setPromptHandler(previous);
    QSet<QString> out;
    for (int g = 0; g < 3; ++g)
        for (const VoceTass& v : r.TabeVoci[g].voci)
            if (!v.ImpAttu.isZero() || !v.ImpPrec.isZero()) out.insert(v.DesVoce);
    return out;
}

// Compares each total written in the instance with the signed sum of its children, in each context
// that has a fact. The tree comes from the export's own tables, so a wrong tree there is not
// noticed here; calculationViolations reads the tree from the file.
QStringList totalViolations(const XbrlExport& run, const XbrlInstance& inst, const QSet<QString>& direct) {
    QStringList out;
    QSet<QString> contexts;
    for (const XbrlFact& f : inst.facts) contexts.insert(f.context);
    for (int g = 0; g < 3; ++g) {
        const auto& totals = run.TabeTota[g];
        for (const qint32 id : totals.ids) {
            const TotaTass& t = totals.voci[id];
            // A total that also receives an amount directly need not equal the sum of its
            // children.
            if (direct.contains(t.DesTota)) continue;
            bool hasChildren = false;
            for (const qint32 c : totals.ids) hasChildren |= totals.voci[c].IdPadre == id;
            // Without children there is nothing to add up, and the sum of 0 would contradict any
            // amount.
            if (!hasChildren) continue;
            for (const QString& ctx : std::as_const(contexts)) {
                qint64 sum = 0;
                bool anyChild = false;
                for (const qint32 c : totals.ids) {
                    const TotaTass& child = totals.voci[c];
                    if (child.IdPadre != id) continue;
                    const QString v = inst.value(child.DesTota, ctx);
                    anyChild |= !v.isEmpty();
                    // OpeTota carries the sign of the child: 100 with 1 and 30 with -1 give 70. A
                    // child not written adds 0.
                    sum += child.OpeTota * v.toLongLong();
                }
                // A total not written reads as 0, so it is reported when its children do not
                // cancel out.
                const qint64 written = inst.value(t.DesTota, ctx).toLongLong();
                // A total that an item reaches directly, with none of its children written,
                // is written with that item's amount.
                if (written != sum && anyChild)
                    out << QStringLiteral("%1@%2: scritto %3, somma dei figli %4").arg(t.DesTota, ctx).arg(written).arg(sum);
            }
        }
    }
    return out;
}

// Only the 2009 release has its own file, among the test data. Any other date gives the program's
// file, whatever releases that holds.
QString taxonomyFile(const QDate& release) {
    if (release == tassRelease2009()) return QStringLiteral(FER_SAMPLE_DATA "/tasson-2009-02-16.agg");
    return os::programFile(tassFileName());
}

namespace {

// Whether a form's instance follows a tree, by its form and statement: balance sheet "P",
// income statement "E", memorandum accounts "O".
bool follows(const QString& form, const QString& bila, const QString& conto) {
    // Memorandum accounts belong to every form, so this comes before the choice by form.
    if (conto == QLatin1String("O")) return true;
    if (form == QLatin1String("O")) return bila == QLatin1String("O");
    // Form "C" takes its balance sheet from "S" and the rest from "A": with "E", a row of "A"
    // follows and one of "S" does not.
    if (form == QLatin1String("C")) return conto == QLatin1String("P") ? bila == QLatin1String("S") : bila == QLatin1String("A");
    // The remaining forms take all of "A" and also the balance sheet of "S", so two balance sheet
    // trees can apply at once.
    return bila == QLatin1String("A") || (bila == QLatin1String("S") && conto == QLatin1String("P"));
}

} // namespace

// Gives the names of the balance sheet elements without a parent, in the order of the file. A root
// found in more than one tree of the form is listed once.
QStringList balanceSheetRoots(const QString& taxonomyFile, const QDate& release, const QString& form) {
    QStringList roots;
    for (const TassElement& e : LeggTassFile(taxonomyFile, release))
        if (e.tipo_tassonomia == QLatin1String("C") && e.tipo_conto == QLatin1String("P") && e.id_padre == 0 &&
            follows(form, e.tipo_bilancio, e.tipo_conto) && !roots.contains(fullName(e.descrizione)))
            roots << fullName(e.descrizione);
    return roots;
}

// Checks the sums by the taxonomy file, independently of the export's tables. An amount with no
// addend written is accepted unless `whollyExplained` is set, which then reports any such amount
// other than zero.
QStringList calculationViolations(const XbrlInstance& inst, const QString& taxonomyFile, const QDate& release,
                                  const QString& form, bool whollyExplained) {
    QStringList out;
    QSet<QString> contexts;
    for (const XbrlFact& f : inst.facts) contexts.insert(f.context);
    // The addends below are pointers into this vector, so it must stay alive and unchanged through
    // the loops.
    const QVector<TassElement> elements = LeggTassFile(taxonomyFile, release);
    for (const TassElement& total : elements) {
        if (total.tipo_tassonomia != QLatin1String("C") || !follows(form, total.tipo_bilancio, total.tipo_conto))
            continue;
        QVector<const TassElement*> addends;
        for (const TassElement& e : elements)
            if (e.tipo_tassonomia == QLatin1String("C") && e.id_padre == total.id) addends << &e;
        // An element without addends is a leaf, whose amount nothing here can confirm.
        if (addends.isEmpty()) continue;
        const QString name = fullName(total.descrizione);
        for (const QString& ctx : std::as_const(contexts)) {
            const QString written = inst.value(name, ctx);
            bool any = false;
            qint64 sum = 0;
            QStringList terms;
            for (const TassElement* a : std::as_const(addends)) {
                const QString v = inst.value(fullName(a->descrizione), ctx);
                any |= !v.isEmpty();
                sum += a->operazione * v.toLongLong();
                // The terms serve only the message: 100 added and 30 subtracted read "+100 -30".
                if (!v.isEmpty()) terms << (a->operazione < 0 ? QStringLiteral("-") : QStringLiteral("+")) + v;
            }
            // With 100 written and no addend, the sum is 0 and `any` is false: it passes by
            // default and is reported with `whollyExplained`. Once one addend is written the sum
            // must match, and a missing total counts as 0.
            if ((any || (whollyExplained && written.toLongLong() != 0)) && written.toLongLong() != sum)
                out << QStringLiteral("%1 (%2%3) @%4: scritto %5, addendi %6 = %7")
                           .arg(name, total.tipo_bilancio, total.tipo_conto, ctx, written.isEmpty() ? QStringLiteral("-") : written,
                                terms.join(u' '))
                           .arg(sum);
        }
    }
    return out;
}

// Fills tasson from the file that comes with the program. The ids are stored as the file gives
// them, because id_padre refers to them.
void LoadShippedTaxonomy(db::Connection& cn) {
    for (const TassElement& e : LeggTassFile(os::programFile(tassFileName())))
        cn.execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                  "descrizione, ordine, id_padre, operazione) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione, e.ordine,
                    e.id_padre, e.operazione});
    for (const TassLink& l : LeggLinkFile(os::programFile(defaultLinksFileName()))) InseLink(cn, l);
}

} // namespace fer::test
