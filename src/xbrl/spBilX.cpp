/*
 * Turns the year's CEE balance and memorandum accounts into an XBRL instance, with a text trace of
 * the same amounts beside it. CreaXBRL runs the steps in a fixed order: element tables, header and
 * company facts, balance items, memorandum accounts, roll-up of totals, facts, files. The steps
 * hand their results on through the leaf and total tables, the two byte buffers and the cancel
 * flag, so a step moved earlier finds empty or half-filled tables. Accounts reach leaf elements by
 * id, while leaves and totals are paired by element name. Both files are built in memory, and the
 * folder gets their new contents only at the end.
 */
#include "xbrl/spBilX.h"

#include "chart/WholeUnits.h"
#include "chart/spCOmBil.h"
#include "chart/spRangOrd.h"
#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/db/WriteCount.h"
#include "platform/os/FileSet.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "shell/spDatiAgg.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QVarLengthArray>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace fer {

namespace {

const QString kBilXModule = QStringLiteral("frmBilX");
const QString kCrLf = QStringLiteral("\r\n");
// Serves as the default for both settings, the root of the namespaces and the scheme of the
// company identifier.
const QString kDefaultBase = QStringLiteral("http://www.infocamere.it");

// The one name that tasson cuts at 150 characters, and the element's whole name.
const QString kCutName = QStringLiteral(
    "ProventiOneriFinanziariAltriProventiFinanziariTitoliIscrittiImmobilizzazioniNonCostituisconoPartecipazioni"
    "TitoliIscrittiAttivoCircolanteNonCostituisco");
// XbrlTass puts this name in place of the cut one before the entry is stored, so the lookup by
// name and the element written in the instance both use the whole name.
const QString kWholeName = kCutName + QStringLiteral("noPartecipazioni");

// A column read once by its position: null as nothing.
struct Col {
    // Held by reference: a Col must not outlive its recordset. The position is looked up once, the
    // value is read from the row the recordset stands on, so one Col serves a whole loop.
    const db::Recordset& rs;
    int index;
    Col(const db::Recordset& r, const char* name) : rs(r), index(r.indexOf(QString::fromLatin1(name))) {}
    // A negative index counts as null as well, so the readers below do not ask the recordset for a
    // column it did not find.
    bool isNull() const { return index < 0 || rs.field(index).isNull(); }
    std::optional<int> toInt() const {
        if (isNull()) return std::nullopt;
        return rs.value(index).toInt();
    }
    std::optional<QString> toText() const {
        if (isNull()) return std::nullopt;
        return rs.value(index).toString();
    }
    std::optional<Currency> toMoney() const {
        if (isNull()) return std::nullopt;
        return FldCurr(rs.field(index));
    }
};

// Comparisons where a null satisfies no condition.
bool is(const std::optional<QString>& v, const char* text) { return v && *v == QLatin1String(text); }
// Not the opposite of is(): with a null both return false. A row whose tipo_conto is null is
// therefore not dropped by a filter such as isNot(conto, "O").
bool isNot(const std::optional<QString>& v, const char* text) { return v && *v != QLatin1String(text); }
bool is(const std::optional<int>& v, int n) { return v && *v == n; }

// A whole amount as the facts carry it: digits, "-" when negative, no grouping.
QString factNumber(Currency c) { return QString::number(c.toUnits(Rounding::HalfAwayFromZero)); }
// A number as a line print writes it: a blank or "-", the digits, a blank.
QString traceNumber(Currency c) {
    // The sign is taken off the number and set in front, so that both signs take one place: 1250
    // gives " 1250 " and -300 gives "-300 ".
    const qint64 n = c.toUnits(Rounding::HalfAwayFromZero);
    return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(n < 0 ? -n : n) + u' ';
}

QString settingOf(const QSettings& st, const char* key) {
    // The default is used twice: here for a key that is not there, and in the next line for one
    // stored blank.
    const QString v = st.value(QStringLiteral("XBRL/") + QLatin1String(key), kDefaultBase).toString().trimmed();
    return v.isEmpty() ? kDefaultBase : v;
}

} // namespace

template <class T>
T* TassGroup<T>::find(qint32 id) {
    // The pointer leads into the table itself, so callers change the stored amounts through it.
    // They ask for it after XbrlTass has filled the tables, when no insertion can move an entry
    // any more. Id 0 is never stored and gives null, which StamOrdi relies on.
    auto it = voci.find(id);
    return it == voci.end() ? nullptr : &it.value();
}
// The template's body stands in this source file, so the two entry types are instantiated here for
// code elsewhere that calls find.
template struct TassGroup<VoceTass>;
template struct TassGroup<TotaTass>;

QString XbrlForma(const QString& fAbb, const QString& forma) {
    // The form counts for the abridged chart alone: "A" with "C" gives "abbsemp", "O" with "C"
    // still gives "ese". XbrlTest puts the result into a namespace prefix and the schema's file
    // name, so a changed word changes both.
    if (fAbb != QLatin1String("A")) return QStringLiteral("ese");
    return forma == QLatin1String("C") ? QStringLiteral("abbsemp") : QStringLiteral("abb");
}

// Tells whether a taxonomy name can stand as an element name behind the "itcc-ci:" prefix. A colon
// is refused, since the prefix already brings one. Digits, "-", "." and combining marks are
// accepted after the first character only: "Voce1" passes, "1Voce" does not.
bool IsXmlNcName(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool start = c.isLetter() || c == u'_';
        if (i == 0 ? !start : !(start || c.isDigit() || c == u'-' || c == u'.' || c.category() == QChar::Mark_NonSpacing))
            return false;
    }
    return true;
}

// Both kinds of quote are replaced along with the markup characters, so the result fits attribute
// values as well as element content; XbrlTest uses it for both. Text already escaped would be
// escaped again, so it must be applied once.
QString XmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default:
            // Control characters other than TAB, CR and LF have no place in XML 1.0.
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') break;
            out += c;
        }
    }
    return out;
}

// The number becomes part of the two file names, so it passes only if it is made of unaccented
// letters and digits after trimming. " IT123 " gives "IT123", "IT 123" gives an empty string.
// Empty is the sign of a refused number for the paths below and for CreaXBRL.
QString XbrlPartitaIva(const QString& pIva) {
    static const QRegularExpression rx(QStringLiteral("^[A-Za-z0-9]+$"));
    const QString v = pIva.trimmed();
    return rx.match(v).hasMatch() ? v : QString();
}

QString XbrlPartitaIvaErrata(const QString& pIva) {
    return QStringLiteral("La partita IVA della ditta (") + pIva.trimmed() +
           QStringLiteral(") non è valida: l'istanza XBRL non può essere creata.");
}

void XbrlSettings(QString& base, QString& ident) {
    // The two values come back as plain text; whoever puts them into XML has to escape them, as
    // XbrlTest does.
    const QSettings st(productName(), productName());
    base = settingOf(st, "XbrlBase");
    ident = settingOf(st, "XbrlIdent");
}
QString XbrlBase() {
    QString base, ident;
    XbrlSettings(base, ident);
    return base;
}

// Works from the current company folder and VAT number at each call, so these must not change
// during a run. "IT123" gives istanza_IT123.xbrl, and tracePath gives istanza_IT123.txt in the
// same folder.
QString XbrlExport::instancePath() {
    const QString vat = XbrlPartitaIva(g_PIva);
    return vat.isEmpty() ? QString() : QDir(g_PthEser).filePath(QStringLiteral("istanza_") + vat + QStringLiteral(".xbrl"));
}

QString XbrlExport::tracePath() {
    const QString vat = XbrlPartitaIva(g_PIva);
    return vat.isEmpty() ? QString() : QDir(g_PthEser).filePath(QStringLiteral("istanza_") + vat + QStringLiteral(".txt"));
}

void XbrlExport::warn(const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, caption); }
// The progress callbacks are optional, here and in the next two methods: without them the run goes
// on with nothing shown.
void XbrlExport::label(const QString& text) {
    if (progress.label) progress.label(text);
}
void XbrlExport::range(int minimum, int maximum) {
    if (progress.range) progress.range(minimum, maximum);
}
void XbrlExport::value(int v) {
    if (progress.value) progress.value(v);
}

// ---------------------------------------------------------------------------------------
// Element tables

namespace {

// The element tables of one release as the last run read them, for one archive, chart
// variant and form; kept while no statement of this program wrote and the release's rows
// (a release update adds them, also from another station) stand as they were read.
struct TassTables {
    QString archive;
    QDate release;
    bool abbreviato = false, compatta = false;
    // The write counter as it stood before the rows were read. A write to whatever table raises
    // it, so the copy is dropped more often than strictly needed rather than kept too long.
    quint64 writes = 0;
    QVariantList rows; // count, smallest and largest id of the release's rows
    // Copied before amounts are added to them, so a run that takes the copy starts with the
    // entries as if freshly read.
    std::array<TassGroup<VoceTass>, 3> voci;
    std::array<TassGroup<TotaTass>, 3> tota;
    qint32 limVoce = 0, limTota = 0;
};

// One slot for the whole program, shared by all export objects: another release, chart or form
// takes the place of the last one. It has no lock, so runs must stay on one thread.
std::optional<TassTables>& lastTables() {
    static std::optional<TassTables> t;
    return t;
}

// Joins the connection's parameters into one text that tells archives apart. The bars keep
// neighbouring parts from running together into an equal text.
QString archiveOf(const db::Connection& c) {
    const db::ConnectionParams& p = c.params();
    return p.sqliteFile + u'|' + p.host + u'|' + QString::number(p.port) + u'|' + p.database + u'|' +
           p.service + u'|' + p.searchPath;
}

} // namespace

// Sorts the release's rows into three groups by tipo_conto: "P" is group 0, "E" group 1, "O" group
// 2. Within a group, rows of tipo_tassonomia "P" become leaves, which receive amounts, and rows of
// type "C" become totals, which know their parent and operation. After a cancel the tables are
// left half filled, so the later steps must look at fAnnu as well.
void XbrlExport::XbrlTass() {
    for (int g = 0; g < 3; ++g) {
        // A fresh group also resets Min and Max, on which the comparisons in store build.
        TabeVoci[g] = {};
        TabeTota[g] = {};
    }
    LimVoce = 0;
    LimTota = 0;

    const bool abbreviato = g_fAbb == QLatin1String("A");
    // The compact form narrows the abridged chart only: an ordinary chart keeps its elements.
    const bool compatta = abbreviato && g_Forma == QLatin1String("C");
    const QString archive = archiveOf(*g_cnComu);
    // Taken before the rows are read: a write that falls between this line and the end of the read
    // makes the next run's comparison fail, and the tables are read again.
    const quint64 writes = db::writesSoFar();
    QVariantList rows;
    {
        // The write counter knows the statements of this program alone; these three values are
        // there to notice rows added from elsewhere.
        db::Recordset stamp = g_cnComu->openRecordset(
            QStringLiteral("SELECT COUNT(*), MIN(id), MAX(id) FROM tasson WHERE data_rilascio = ?"), {dTass});
        for (int i = 0; i < 3; ++i) rows.append(stamp.value(i));
    }
    std::optional<TassTables>& kept = lastTables();
    label(QStringLiteral("Creazione documento in corso: Lettura Tassonomia ..."));
    if (kept && kept->archive == archive && kept->release == dTass && kept->abbreviato == abbreviato &&
        kept->compatta == compatta && kept->writes == writes && kept->rows == rows) {
        TabeVoci = kept->voci;
        TabeTota = kept->tota;
        LimVoce = kept->limVoce;
        LimTota = kept->limTota;
        return;
    }
    // Emptied before the read, so that a read that fails or is cancelled leaves no copy behind.
    kept.reset();

    // The order by id carries through to the output: ids is filled in this order, and XbrlFatti
    // writes facts and trace lines by walking ids.
    db::Recordset rs = g_cnComu->openRecordset(
        QStringLiteral("SELECT id, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione, id_padre, operazione "
                       "FROM tasson WHERE data_rilascio = ? ORDER BY id"),
        {dTass});
    range(0, rs.recordCount());
    const Col cId(rs, "id"), cTipo(rs, "tipo_tassonomia"), cBila(rs, "tipo_bilancio"), cConto(rs, "tipo_conto"),
        cDesc(rs, "descrizione"), cPadre(rs, "id_padre"), cOper(rs, "operazione");
    for (int pos = 1; !rs.eof(); rs.moveNext(), ++pos) {
        value(pos);
        // Leaves the loop and not the method; the test after the loop then keeps the partial
        // tables out of the kept copy.
        if (fAnnu) break;
        const std::optional<QString> tipo = cTipo.toText(), bila = cBila.toText(), conto = cConto.toText();
        if (is(conto, "I") || is(bila, "C")) continue;
        // An ordinary chart leaves out the "A" and "S" rows, an abridged one the "O" rows except
        // those of the memorandum accounts. A row with tipo_bilancio "O" and tipo_conto "E" is
        // thus read for the first and dropped for the second.
        if (!abbreviato) {
            if (is(bila, "A") || is(bila, "S")) continue;
        } else if (is(bila, "O") && isNot(conto, "O")) {
            continue;
        }
        if (compatta) {
            if (is(bila, "O") && isNot(conto, "O")) continue;
            // In the compact form a balance sheet row stays only if its tipo_bilancio is "S" or
            // null: an "A" row, which the plain abridged form takes, is left out here.
            if (is(conto, "P") && isNot(bila, "S")) continue;
        }
        const std::optional<int> id = cId.toInt();
        // Zero is the answer "not found" of cerca and the mark "no parent" in IdPadre, so an entry
        // must have a positive id.
        if (!id || *id <= 0) continue;
        int g;
        if (is(conto, "P")) g = 0;
        else if (is(conto, "E")) g = 1;
        else if (is(conto, "O")) g = 2;
        else continue; // no group of the statements
        QString name = cDesc.toText().value_or(QString()).trimmed();
        if (name == kCutName) name = kWholeName;
        // Shared by the two kinds of entry; fill sets what differs. The limits are widened before
        // the test for a name, so they also cover ids that get no entry.
        auto store = [&](auto& group, qint32& lim, auto&& fill) {
            lim = std::max(lim, *id);
            group.Min = std::min(group.Min, *id);
            group.Max = std::max(group.Max, *id);
            if (name.isEmpty()) return; // an entry without a name holds no element
            auto& e = group.voci[*id];
            fill(e);
            group.ids.append(*id);
            // The first id of a name is the one found by name, and since the rows come by id it is
            // the lowest. With ids 120 and 340 under one name both get an entry, but a lookup
            // gives 120.
            if (!group.perNome.contains(name)) group.perNome.insert(name, *id);
        };
        if (is(tipo, "P")) {
            store(TabeVoci[g], LimVoce, [&](VoceTass& v) { v.DesVoce = name; });
        } else if (is(tipo, "C")) {
            store(TabeTota[g], LimTota, [&](TotaTass& t) {
                t.DesTota = name;
                // A null parent becomes 0, which ends the climb in XbrlTota; a null operation in
                // the next line becomes 1, so the total is added to its parent.
                t.IdPadre = cPadre.toInt().value_or(0);
                t.OpeTota = qint16(cOper.toInt().value_or(1));
            });
        }
    }
    // The values follow the order in which TassTables declares its fields: a field added there
    // needs its value at the same place here.
    if (!fAnnu)
        kept = TassTables{archive, dTass, abbreviato, compatta, writes, rows, TabeVoci, TabeTota, LimVoce, LimTota};
}

// Looks a name up and shows a warning if it is not there. A null table, which the two callers pass
// for a group outside 0 to 2, ends the same way. As stored ids are positive, callers can test the
// result as a condition.
qint32 XbrlExport::cerca(const QHash<QString, qint32>* perNome, const QString& name, const QString& warning) {
    if (perNome) {
        const auto it = perNome->constFind(name);
        if (it != perNome->constEnd()) return it.value();
    }
    warn(warning + kCrLf + name);
    return 0;
}

// Searches the leaves. XbrlTota asks with the name of a total, XbrlVoci with the name it has put
// together for a maturity; names are compared exactly, capitals included.
qint32 XbrlExport::CercVoce(int group, const QString& name) {
    return cerca(group >= 0 && group < 3 ? &TabeVoci[group].perNome : nullptr, name,
                 QStringLiteral("Attenzione! non ho trovato la voce per il totale "));
}

qint32 XbrlExport::CercTota(int group, const QString& name) {
    return cerca(group >= 0 && group < 3 ? &TabeTota[group].perNome : nullptr, name,
                 QStringLiteral("Attenzione! non ho trovato il totale della voce "));
}

// Adds this year's and last year's amount to a leaf. "+" adds and every other text subtracts, so a
// blank operation must have gone through operationOf first. An unknown group or id is passed over
// in silence, because the callers have looked the leaf up already.
void XbrlExport::SommVoce(int group, qint32 id, Currency current, Currency previous, const QString& operation) {
    if (group < 0 || group > 2) return;
    VoceTass* v = TabeVoci[group].find(id);
    if (!v) return;
    if (operation == QLatin1String("+")) {
        v->ImpAttu += current;
        v->ImpPrec += previous;
    } else {
        v->ImpAttu -= current;
        v->ImpPrec -= previous;
    }
}

// ---------------------------------------------------------------------------------------
// Header, contexts, unit and company facts

void XbrlExport::setDates() {
    // The periods of the fiscal year and of the one before it; a year without its first
    // and last day takes the calendar year.
    const int y = g_Annc.trimmed().toInt();
    QDate iniz = g_dIniz.date(), fine = g_dFine.date();
    // One unusable date is enough to replace both, so that the period never mixes a stored day
    // with a calendar one. A last day before the first day counts as unusable too.
    if (g_dIniz.isDayZero() || g_dFine.isDayZero() || !iniz.isValid() || !fine.isValid() || fine < iniz) {
        iniz = QDate(y, 1, 1);
        fine = QDate(y, 12, 31);
    }
    // The year before is found by moving both dates back: 2024-07-01 to 2025-06-30 gives
    // 2023-07-01 to 2024-06-30. A last day of 29 February becomes 28 February.
    const QDate inizPre = iniz.addYears(-1), finePre = fine.addYears(-1);
    // Two formats on purpose: the day-first one names the contexts ("31-12-2024"), the ISO one
    // fills the period elements, where XML dates are written year first.
    const QString ctx = QStringLiteral("dd-MM-yyyy"), iso = QStringLiteral("yyyy-MM-dd");
    sContPre = finePre.toString(ctx);
    sInizPre = inizPre.toString(iso);
    sFinePre = finePre.toString(iso);
    sContAtt = fine.toString(ctx);
    sInizAtt = iniz.toString(iso);
    sFineAtt = fine.toString(iso);
}

// Appends the opening of the instance: root element, schema reference, contexts, unit and company
// facts. setDates must have run, since context names and periods come from it. The root element is
// left open; CreaXBRL closes it after the facts.
void XbrlExport::XbrlTest() {
    // Form and release together choose the schema: "abb" with 2011-01-04 gives the prefix
    // itcc-ci-abb and the file name itcc-ci-abb-2011-01-04.xsd.
    const QString V = XbrlForma(g_fAbb, g_Forma);
    const QString R = dTass.toString(QStringLiteral("yyyy-MM-dd"));
    QString base, ident;
    XbrlSettings(base, ident);
    // The pieces below are joined as plain text, so whatever comes from settings or company data
    // is escaped before it is put in.
    base = XmlEscape(base);
    ident = XmlEscape(ident);
    const QString vat = XmlEscape(g_PIva.trimmed());
    QString s;
    s += QStringLiteral("<xbrl xmlns=\"http://www.xbrl.org/2003/instance\" xmlns:link=\"http://www.xbrl.org/2003/linkbase\""
                        " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:itcc-ci=\"") +
         base + QStringLiteral("/itnn/fr/itcc/ci/") + R + QStringLiteral("\" xmlns:itcc-ci-") + V + QStringLiteral("=\"") +
         base + QStringLiteral("/itnn/fr/itcc/ci/") + V + u'/' + R +
         QStringLiteral("\" xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\">") + kCrLf;
    s += QStringLiteral("\t<link:schemaRef xlink:type=\"simple\" xlink:arcrole=\"http://www.w3.org/1999/xlink/properties/"
                        "linkbase\" xlink:href=\"itcc-ci-") +
         V + u'-' + R + QStringLiteral(".xsd\"/>") + kCrLf;
    auto context = [&](const QString& id, const QString& period) {
        s += QStringLiteral("\t<context id=\"") + id.trimmed() + QStringLiteral("\">") + kCrLf;
        s += QStringLiteral("\t\t<entity>") + kCrLf;
        s += QStringLiteral("\t\t\t<identifier scheme=\"") + ident + QStringLiteral("\">") + vat +
             QStringLiteral("</identifier>") + kCrLf;
        s += QStringLiteral("\t\t</entity>") + kCrLf;
        s += QStringLiteral("\t\t<period>") + kCrLf;
        s += period;
        s += QStringLiteral("\t\t</period>") + kCrLf;
        s += QStringLiteral("\t\t<scenario>") + kCrLf;
        // The scenario element uses the prefix declared in the root for this form, so both must
        // take it from the same V.
        s += QStringLiteral("\t\t\t<itcc-ci-") + V + QStringLiteral(":scen>Depositato</itcc-ci-") + V +
             QStringLiteral(":scen>") + kCrLf;
        s += QStringLiteral("\t\t</scenario>") + kCrLf;
        s += QStringLiteral("\t</context>") + kCrLf;
    };
    auto instant = [&](const QString& d) {
        return QStringLiteral("\t\t\t<instant>") + d.trimmed() + QStringLiteral("</instant>") + kCrLf;
    };
    auto duration = [&](const QString& a, const QString& b) {
        return QStringLiteral("\t\t\t<startDate>") + a.trimmed() + QStringLiteral("</startDate>") + kCrLf +
               QStringLiteral("\t\t\t<endDate>") + b.trimmed() + QStringLiteral("</endDate>") + kCrLf;
    };
    // An instant for amounts at a date and a duration for the income statement, for each of the
    // two years. XbrlFatti builds the same names from "i_" or "d_" and the same dates; a change on
    // one side alone leaves facts that point to no context. The leading letter is needed because
    // an XML id cannot begin with a digit.
    context(QStringLiteral("i_") + sContPre, instant(sFinePre));
    context(QStringLiteral("d_") + sContPre, duration(sInizPre, sFinePre));
    context(QStringLiteral("i_") + sContAtt, instant(sFineAtt));
    context(QStringLiteral("d_") + sContAtt, duration(sInizAtt, sFineAtt));
    // The id that the unitRef of the capital and of all amount facts refers to.
    s += QStringLiteral("\t<unit id=\"eur\">") + kCrLf;
    s += QStringLiteral("\t\t<measure>iso4217:EUR</measure>") + kCrLf;
    s += QStringLiteral("\t</unit>") + kCrLf;

    QString lAlbo, lCate, lSezi, albo, cate, sezi;
    // Of the six texts handed over, only albo is read further down, for the cooperative register
    // number.
    LeggDAgg(g_cDit, lAlbo, lCate, lSezi, albo, cate, sezi);
    s += kCrLf;

    const QString ctx = QStringLiteral("i_") + sContAtt;
    // A text fact as the reader reads it: a stored backtick is the apostrophe it stands for.
    auto fact = [&](const char* element, const QString& content) {
        const QString name = QStringLiteral("itcc-ci:") + QLatin1String(element);
        // shownText comes before the escaping: the apostrophe it can bring in has to be escaped
        // like the rest.
        s += u'\t' + (u'<' + name) + QStringLiteral(" contextRef=\"") + ctx + QStringLiteral("\"  >") +
             XmlEscape(shownText(content)) + QStringLiteral("</") + name + u'>' + kCrLf;
    };
    fact("DatiAnagraficiDenominazione", g_RagSoc.toUpper().trimmed());
    fact("DatiAnagraficiSede", g_Indi.toUpper().trimmed());
    // The capital read from the reclassification archive carries the account's sign (a
    // credit): the capital is written as the amount it is.
    s += QStringLiteral("\t<itcc-ci:DatiAnagraficiCapitaleSociale contextRef=\"") + ctx +
         QStringLiteral("\" unitRef=\"eur\" decimals=\"0\">") + factNumber(absolute(g_CapSoc)) +
         QStringLiteral("</itcc-ci:DatiAnagraficiCapitaleSociale>") + kCrLf;
    // Fully paid means that the unpaid part is exactly zero; one cent left gives "false".
    fact("DatiAnagraficiCapitaleSocialeInteramenteVersato",
         g_CapNVer.isZero() ? QStringLiteral("true") : QStringLiteral("false"));
    fact("DatiAnagraficiCodiceCciaa", g_Cciaa.trimmed());
    fact("DatiAnagraficiPartitaIva", g_PIva.trimmed());
    fact("DatiAnagraficiCodiceFiscale", g_CFis.trimmed());
    fact("DatiAnagraficiNumeroRea", g_nRea.trimmed());
    fact("DatiAnagraficiFormaGiuridica", g_FGiu.trimmed());
    fact("DatiAnagraficiSettoreAttivitaPrevalenteAteco", g_cAtt.trimmed());
    // These facts belong to this one release: with any other, earlier or later, the answers are
    // not written at all.
    if (dTass == QDate(2011, 1, 4)) {
        auto answer = [](const QString& a) {
            // Everything but the exact word "true" becomes "false", so an answer never given is
            // written as a no.
            return a == QLatin1String("true") ? QStringLiteral("true") : QStringLiteral("false");
        };
        fact("DatiAnagraficiSocietaLiquidazione", answer(sSLiq));
        fact("DatiAnagraficiSocietaConSocioUnico", answer(sSUni));
        fact("DatiAnagraficiSocietaSottopostaAltruiAttivitaDirezioneCoordinamento", answer(sSDir));
        // The name of the directing body goes in only with a yes, even if the field still holds a
        // text.
        if (answer(sSDir) == QLatin1String("true"))
            fact("DatiAnagraficiDenominazioneSocietaEnteEsercitaAttivitaDirezioneCoordinamento", txtSDir.trimmed());
    }
    fact("DatiAnagraficiAppartenenzaGruppo", QStringLiteral("false"));
    if (!albo.trimmed().isEmpty()) fact("DatiAnagraficiNumeroIscrizioneAlboCooperative", albo.trimmed());
    stXbrl += s.toUtf8();
}

// ---------------------------------------------------------------------------------------
// CEE items

namespace {

// One CEE item as the step reads it: its key, link and four amounts in whole units (with
// source "W" the sum of its shares).
struct ItemRow {
    std::optional<int> sezione, sotto, prog, sub;
    std::optional<QString> titolo, label;
    // Null and 0 both mean that the link names no element.
    std::optional<int> idTasson;
    // "+" adds the amounts to the leaf, another text subtracts them.
    QString oper;
    std::array<Currency, 4> imp{}; // in whole units: this year within, beyond, last year within, beyond
};

// The sign rules of the taxonomy, applied in order to the four amounts. The equity line that
// holds the rounding to whole units (`reserve`) keeps its sign, as the results do: a rounding
// that lowers the liabilities is a negative reserve.
void applySigns(const ItemRow& r, std::array<Currency, 4>& a, const VoceKey& reserve) {
    const auto& sez = r.sezione;
    bool absolute = is(sez, 1);
    if (is(sez, 2)) {
        const bool resultOrLoss = is(r.titolo, "A") && r.sotto && *r.sotto >= 8;
        const bool result90 = is(r.titolo, "A") && is(r.sotto, 7) && is(r.sub, 0) && (is(r.prog, 90) || is(r.label, "90"));
        const bool rounding = r.titolo == reserve.titolo && is(r.sotto, reserve.sotto_titolo) &&
                              is(r.prog, reserve.progressivo) && is(r.sub, reserve.sub_progressivo);
        absolute = !resultOrLoss && !result90 && !rounding;
    }
    // The local flag hides the function of the same name, hence the qualified call.
    if (absolute)
        for (Currency& c : a) c = fer::absolute(c);
    if (!is(sez, 3)) return;
    const bool negate = is(r.titolo, "B") || (is(r.titolo, "C") && is(r.prog, 17)) ||
                        (is(r.titolo, "D") && is(r.prog, 19)) || (is(r.titolo, "E") && is(r.prog, 21)) ||
                        (is(r.titolo, "E") && is(r.prog, 22) && r.sub && *r.sub != 3);
    if (negate)
        for (Currency& c : a) c = -c;
}

bool isSplit(const ItemRow& r) {
    if (is(r.sezione, 1) && is(r.titolo, "C") && is(r.sotto, 2)) return true;
    if (is(r.sezione, 2) && is(r.titolo, "D")) return true;
    if (is(r.sezione, 1) && is(r.titolo, "B") && is(r.sotto, 3)) {
        if (is(r.prog, 1) && g_fAbb == QLatin1String("A")) return true;
        if (is(r.prog, 2) && g_fAbb == QLatin1String("O")) return true;
    }
    return false;
}

// Builds the item's name for the two warnings of XbrlVoci. Parts that are null are left out, and
// the trimming in add keeps an empty part from leaving two blanks. The label needs a positive
// progressivo to appear.
QString itemLabel(const ItemRow& r) {
    QString s;
    if (is(r.sezione, 1)) s = QStringLiteral("Attività -");
    else if (is(r.sezione, 2)) s = QStringLiteral("Passività -");
    else if (is(r.sezione, 3)) s = QStringLiteral("Conto Economico -");
    auto add = [&s](const QString& part) { s = s.trimmed() + u' ' + part; };
    if (r.titolo) add(*r.titolo);
    if (r.sotto) add(NumToRom(qint16(*r.sotto)));
    if (r.label && r.prog && *r.prog > 0) add(*r.label);
    if (r.sub) add(QString::number(*r.sub));
    return s;
}

// A link without an operation adds. Used for the balance items and the memorandum accounts alike,
// so both treat a blank the same way.
QString operationOf(const std::optional<QString>& op) {
    if (!op || op->trimmed().isEmpty()) return QStringLiteral("+");
    return *op;
}

} // namespace

QString XbrlLinksSql() {
    // The three parameters are, in order, the year of the chart, its form and the release. An item
    // comes back once for each of its links, and not at all if it has none for this release.
    return QStringLiteral("SELECT pdccee.sezione, pdccee.titolo, pdccee.sotto_titolo, pdccee.progressivo, "
                          "pdccee.sub_progressivo, pdccee.prog_label, pdctas.id_tasson, pdctas.operazione "
                          "FROM pdccee, pdctas WHERE pdccee.anno = ? AND pdccee.abbreviato = ? "
                          "AND pdctas.data_rilascio = ? AND pdccee.anno = pdctas.anno_pdccee "
                          "AND pdccee.abbreviato = pdctas.abbreviato AND pdccee.sezione = pdctas.sezione "
                          "AND pdccee.titolo = pdctas.titolo AND pdccee.sotto_titolo = pdctas.sotto_titolo "
                          "AND pdccee.progressivo = pdctas.progressivo "
                          "AND pdccee.sub_progressivo = pdctas.sub_progressivo");
}

void XbrlExport::XbrlVoci() {
    // Both counters start again here, so a repeated step does not count twice. The first counts
    // balance rows with an amount, linked or not, the second the additions to leaves; senzaVoci
    // needs both to tell an empty year from an unlinked one.
    nVociImporto = 0;
    nVociCollegate = 0;
    const bool archive = g_fRic == QLatin1String("W");
    const BilaSource source = archive ? BilaSource::Tempcee2 : BilaSource::Bilcee;
    // The links of the year's chart items to the release's elements, by item.
    db::Recordset links = g_cnDitt->openRecordset(XbrlLinksSql(), {g_AnnoCee, g_fAbb.trimmed(), dTass});
    struct Link {
        std::optional<QString> label;
        std::optional<int> idTasson;
        QString oper;
    };
    // Room for one link is kept inside the entry; further links of the same item are appended and
    // all take part.
    QHash<VoceKey, QVarLengthArray<Link, 1>> linkOf; // in the order read
    {
        const Col cSez(links, "sezione"), cTit(links, "titolo"), cSot(links, "sotto_titolo"),
            cPro(links, "progressivo"), cSub(links, "sub_progressivo"), cLab(links, "prog_label"),
            cId(links, "id_tasson"), cOpe(links, "operazione");
        for (; !links.eof(); links.moveNext()) {
            // A row with a null in its key matches no item, and the line after this one reads the
            // values without testing them again.
            if (cSez.isNull() || cTit.isNull() || cSot.isNull() || cPro.isNull() || cSub.isNull()) continue;
            const VoceKey k{qint16(*cSez.toInt()), *cTit.toText(), qint16(*cSot.toInt()), qint16(*cPro.toInt()),
                           qint16(*cSub.toInt())};
            linkOf[k].append(Link{cLab.toText(), cId.toInt(), operationOf(cOpe.toText())});
        }
    }
    // All links are in memory by now; the recordset is closed before the balance is read over the
    // same connection.
    links.close();

    // The year's rows in whole units, each with its links (in the order the links were
    // read); the shares of one item and link (source "W") are summed, so that an item
    // enters with its net amount from either source.
    const QVector<BalanceRow> balance = WholeUnitBalance(*g_cnDitt, source, g_Annc.trimmed().toInt(), g_AnnoCee,
                                                         g_fAbb, g_nPdc);
    const VoceKey reserve = RoundingLinesOf(g_Annc.trimmed().toInt(), g_fAbb).reserve;
    QVector<ItemRow> rows;
    rows.reserve(balance.size());
    qsizetype itemStart = 0; // first row of the current item (the rows are in item order)
    for (const BalanceRow& b : balance) {
        // Counted before the link is looked for, so that a year with amounts but no links is
        // recognised. One amount of the four is enough.
        if (std::any_of(b.importo.begin(), b.importo.end(), [](Currency c) { return !c.isZero(); }))
            ++nVociImporto;
        const auto found = linkOf.constFind(b.key);
        if (found == linkOf.cend()) continue;
        // Each link makes its own row with the full amounts: an item of 1000 linked to two
        // elements enters both with 1000.
        for (const Link& l : *found) {
            ItemRow r;
            r.sezione = b.key.sezione;
            r.titolo = b.key.titolo;
            r.sotto = b.key.sotto_titolo;
            r.prog = b.key.progressivo;
            r.label = l.label;
            r.sub = b.key.sub_progressivo;
            r.idTasson = l.idTasson;
            r.oper = l.oper;
            r.imp = b.importo;
            // The archive gives several shares for one item, and they must be summed before the
            // sign rules. Shares of 700 and -200 in section 1 become one row of 500; taken singly,
            // each would lose its sign and the element would get 900.
            if (archive) {
                const bool sameItem = itemStart < rows.size() && rows[itemStart].sezione == r.sezione &&
                                      rows[itemStart].titolo == r.titolo && rows[itemStart].sotto == r.sotto &&
                                      rows[itemStart].prog == r.prog && rows[itemStart].sub == r.sub;
                // A new item moves the start to the end of the list, so the search below finds
                // nothing and the row is appended. Rows of one item must follow each other, or
                // their shares are not brought together.
                if (!sameItem) itemStart = rows.size();
                bool added = false;
                // Rows are merged only for the same element and the same operation; two links of
                // one item stay apart.
                for (qsizetype k = itemStart; k < rows.size() && !added; ++k)
                    if (rows[k].idTasson == r.idTasson && rows[k].oper == r.oper) {
                        for (size_t i = 0; i < 4; ++i) rows[k].imp[i] += r.imp[i];
                        added = true;
                    }
                if (added) continue;
            }
            rows.append(std::move(r));
        }
    }

    label(QStringLiteral("Creazione documento in corso: Lettura Conti CEE ..."));
    range(0, int(rows.size()));
    int pos = 0;
    for (const ItemRow& r : rows) {
        value(++pos);
        // Leaves the amounts added so far in the tables; CreaXBRL then ends the run as cancelled
        // and they are not written.
        if (fAnnu) return;
        if (!r.sezione) continue;
        // Gives the caller a turn, in which a cancel can set fAnnu; it is seen at the next row.
        if (yield) yield();
        std::array<Currency, 4> a = r.imp; // current within, current beyond, previous within, previous beyond
        // The archive keeps the accounts' own signs (credits negative); the balance keeps
        // liabilities and the income statement the other way round, and the sign rules
        // below are the balance's.
        if (archive && (is(r.sezione, 2) || is(r.sezione, 3)))
            for (Currency& c : a) c = -c;
        // Tested before the link, so an item without amounts raises no warning for a link that is
        // not there.
        if (a[0].isZero() && a[1].isZero() && a[2].isZero() && a[3].isZero()) continue;
        const QString sVoce = itemLabel(r);
        if (!r.idTasson || *r.idTasson == 0) {
            warn(QStringLiteral("Attenzione! il conto ") + sVoce + kCrLf + QStringLiteral("non è collegato alla Tassonomia"));
            continue;
        }
        int nGrup;
        // Assets and liabilities share the group that XbrlTass fills from tipo_conto "P"; the
        // income statement has the next one.
        if (*r.sezione == 1 || *r.sezione == 2) nGrup = 0;
        else if (*r.sezione == 3) nGrup = 1;
        else continue;
        const qint32 nVoce = *r.idTasson;
        // The link can name an element that XbrlTass left out for this chart or form, and then
        // there is no leaf to add to.
        const VoceTass* leaf = TabeVoci[nGrup].find(nVoce);
        if (!leaf) {
            warn(QStringLiteral("Attenzione! il collegamento del conto ") + sVoce + kCrLf +
                 QStringLiteral("alla Tassonomia è errato!"));
            continue;
        }
        // The signs are settled on the four amounts before they are divided between maturities or
        // summed, after the archive's signs have been turned.
        applySigns(r, a, reserve);
        if (isSplit(r)) {
            // The item names the total of its maturities ("TotaleCrediti",
            // "CreditiVersoClientiTotaleCreditiVersoClienti"), which stand beside it under the
            // words before "Totale".
            QString stem = leaf->DesVoce.trimmed();
            // "TotaleCrediti" begins with the word, so the rest is taken: "Crediti". In
            // "CreditiVersoClientiTotaleCreditiVersoClienti" it stands at position 19, so the part
            // before it is taken: "CreditiVersoClienti". A name without the word is used whole.
            if (const qsizetype at = stem.indexOf(QLatin1String("Totale")); at >= 0)
                stem = at == 0 ? stem.mid(6) : stem.left(at);
            if (const qint32 entro =
                    CercVoce(nGrup, stem + QStringLiteral("EsigibiliEntroEsercizioSuccessivo"))) {
                // Positions 0 and 2 are the amounts due within the year, for this year and the
                // last; the block below takes 1 and 3, those due beyond it. The halves are
                // independent: if one element is not found, the other still gets its amounts.
                SommVoce(nGrup, entro, a[0], a[2], r.oper);
                ++nVociCollegate;
            }
            if (const qint32 oltre =
                    CercVoce(nGrup, stem + QStringLiteral("EsigibiliOltreEsercizioSuccessivo"))) {
                SommVoce(nGrup, oltre, a[1], a[3], r.oper);
                ++nVociCollegate;
            }
        } else {
            // Without a split both maturities go into the linked element, added up separately for
            // each year.
            SommVoce(nGrup, nVoce, a[0] + a[1], a[2] + a[3], r.oper);
            ++nVociCollegate;
        }
    }
}

// Explains a run in which no item reached an element, so it makes sense only after XbrlVoci has
// set the counters. A year without amounts gets the short text; otherwise the text names the
// release and the menu where the links are made.
QString XbrlExport::senzaVoci() const {
    const QString anno = g_Annc.trimmed();
    const QString nulla = QStringLiteral(": l'istanza XBRL non è stata creata.");
    if (nVociImporto == 0)
        return QStringLiteral("Il Bilancio CEE dell'esercizio ") + anno + QStringLiteral(" non ha importi") +
               nulla;
    // The value 2003 stands for the chart before the reform, and decides both the extra sentence
    // and the menu path shown.
    const bool pre = g_AnnoCee == 2003;
    QString t = QStringLiteral("Nessuna voce del Bilancio CEE dell'esercizio ") + anno +
                QStringLiteral(" è collegata alla Tassonomia versione ") +
                dTass.toString(QStringLiteral("yyyy-MM-dd")) + nulla + kCrLf;
    if (pre)
        t += QStringLiteral(
                 "Il Piano dei Conti CEE dell'esercizio è quello anteriore alla riforma del 2004.") +
             kCrLf;
    return t + QStringLiteral("Le voci si collegano alla Tassonomia in Archivi > P.d.C. CEE ") +
           (pre ? QStringLiteral("Pre-Riforma > ") : QStringLiteral("Post-Riforma > ")) +
           (g_fAbb == QLatin1String("A") ? QStringLiteral("Abbreviato.") : QStringLiteral("Non Abbreviato."));
}

// ---------------------------------------------------------------------------------------
// Memorandum accounts

void XbrlExport::StamOrdi() {
    // Only "N" leaves the memorandum accounts out; an empty option reads them. Their balances go
    // into the leaves of group 2 for the current year, while last year's amounts are not touched.
    if (sOrdi == QLatin1String("N")) return;
    db::Recordset rs = g_cnComu->openRecordset(
        QStringLiteral("SELECT ordcee.conto, ordtas.id_tasson, ordtas.operazione FROM ordcee, ordtas, pdc "
                       "WHERE ordcee.numero = ? AND ordcee.numero = ordtas.num_pdc AND ordcee.conto = ordtas.conto "
                       "AND pdc.numero = ordcee.numero AND pdc.codice = ordcee.conto"),
        {g_nPdc});
    if (rs.eof() || rs.recordCount() == 0) return;
    label(QStringLiteral("Creazione documento in corso: Lettura Conti d'ordine ..."));
    range(0, rs.recordCount());
    const Col cConto(rs, "conto"), cId(rs, "id_tasson"), cOpe(rs, "operazione");
    for (int pos = 1; !rs.eof(); rs.moveNext(), ++pos) {
        value(pos);
        if (fAnnu) break;
        const std::optional<QString> conto = cConto.toText();
        if (!conto) continue;
        QString dal, al;
        RangOrdi(*conto, dal, al);
        Currency saldo;
        // An account for which SaldCont returns false is passed over before its link is looked at,
        // so it raises no warning.
        if (!SaldCont(dal, al, DateValue(dBila), saldo)) continue;
        const std::optional<int> id = cId.toInt();
        if (!id || *id == 0) {
            warn(QStringLiteral("Attenzione! il conto d'ordine ") + kCrLf + *conto + u' ' + DescCont(*conto) + kCrLf +
                 QStringLiteral("non è collegato alla Tassonomia"));
            continue;
        }
        VoceTass* leaf = TabeVoci[2].find(*id);
        // The links keep no release (one per account): a link to a memorandum element of
        // another release stands for the element of the same name in this one, as the
        // release update carries them.
        if (!leaf) {
            db::Recordset e = g_cnComu->openRecordset(
                QStringLiteral("SELECT descrizione FROM tasson WHERE id = ? AND data_rilascio <> ? "
                               "AND tipo_tassonomia = 'P' AND tipo_conto = 'O'"),
                {*id, dTass});
            // A name that is not in this release gives 0, for which find returns null, and the
            // warning below follows.
            if (!e.eof() && !e.field(0).isNull())
                leaf = TabeVoci[2].find(TabeVoci[2].perNome.value(e.value(0).toString().trimmed()));
        }
        if (!leaf) {
            warn(QStringLiteral("Attenzione! il collegamento del conto d'ordine ") + *conto + u' ' + DescCont(*conto) +
                 kCrLf + QStringLiteral("alla Tassonomia è errato!"));
            continue;
        }
        // The account's own sign is dropped, and the link's operation alone decides the direction:
        // a balance of -1250.40 with "+" adds 1250.
        const Currency amount = WholeUnit(absolute(saldo));
        if (operationOf(cOpe.toText()) == QLatin1String("+")) leaf->ImpAttu += amount;
        else leaf->ImpAttu -= amount;
    }
}

// ---------------------------------------------------------------------------------------
// Roll-up of totals

void XbrlExport::XbrlTota() {
    // Works in two passes for each group. First each leaf with an amount is added to the total of
    // its own name and to all totals above it; then each total is copied onto the leaf of its
    // name, because XbrlFatti writes leaves. Example: leaves of 100 (operation 1) and 40
    // (operation -1) under one parent give that parent 60.
    label(QStringLiteral("Creazione documento in corso: Calcolo totali ..."));
    qint64 span = 6;
    for (int g = 0; g < 3; ++g) {
        // A group whose Max lies below its Min adds nothing, and so does not shorten the range
        // with a negative number.
        if (TabeVoci[g].Max >= TabeVoci[g].Min) span += TabeVoci[g].Max - TabeVoci[g].Min;
        if (TabeTota[g].Max >= TabeTota[g].Min) span += TabeTota[g].Max - TabeTota[g].Min;
    }
    // Summed in 64 bits and capped, because the progress range takes an int.
    range(0, int(std::min<qint64>(span, INT_MAX)));
    // Each leaf below a cycle would meet it again; the flag keeps the warning to one.
    bool cycleShown = false;
    for (int g = 0; g < 3; ++g) {
        auto& totals = TabeTota[g];
        for (const qint32 id : std::as_const(TabeVoci[g].ids)) {
            if (fAnnu) break;
            const VoceTass& leaf = *TabeVoci[g].find(id);
            // Such a leaf does not mark the totals above it either, so a total whose leaves are
            // all empty stays unwritten.
            if (leaf.ImpAttu.isZero() && leaf.ImpPrec.isZero()) continue;
            const qint32 nTota = CercTota(g, leaf.DesVoce);
            if (!nTota) continue;
            // Needs no test: store puts a name into the index only together with its entry.
            TotaTass* t = totals.find(nTota);
            t->ImpAttu += leaf.ImpAttu;
            t->ImpPrec += leaf.ImpPrec;
            t->fToccato = true;
            // Says whether the leaf is added to or subtracted from the next total up. It starts
            // from the operation of the leaf's own total, not from the parent's.
            bool plus = t->OpeTota == 1;
            // The climb stops at a total met twice: parent links that form a cycle.
            QVarLengthArray<qint32, 32> met{nTota};
            for (qint32 parent = t->IdPadre; parent != 0;) {
                // A parent that is not in the table, for instance one filtered out for this chart,
                // ends the climb; what was added below it stays.
                TotaTass* p = totals.find(parent);
                if (!p) break;
                // Tested before the amounts are added, so that no total takes the same leaf twice.
                if (std::find(met.begin(), met.end(), parent) != met.end()) {
                    if (!cycleShown)
                        warn(QStringLiteral("Attenzione! i totali della Tassonomia formano un ciclo: ") + kCrLf +
                             p->DesTota);
                    cycleShown = true;
                    break;
                }
                met.append(parent);
                if (plus) {
                    p->ImpAttu += leaf.ImpAttu;
                    p->ImpPrec += leaf.ImpPrec;
                } else {
                    p->ImpAttu -= leaf.ImpAttu;
                    p->ImpPrec -= leaf.ImpPrec;
                }
                p->fToccato = true;
                // Each -1 on the way turns the sign for the levels above. If a leaf of 40 and its
                // parent both have -1, the parent gets -40 and the grandparent 40.
                if (p->OpeTota == -1) plus = !plus;
                parent = p->IdPadre;
            }
        }
        // Begins when all leaves of the group have been climbed: copying a total onto its leaf
        // earlier would send the sum up a second time.
        for (const qint32 id : std::as_const(totals.ids)) {
            if (fAnnu) break;
            const TotaTass& t = *totals.find(id);
            const qint32 nVoce = CercVoce(g, t.DesTota);
            if (!nVoce) continue;
            // A total that its leaves reached is written, also when they cancel out.
            if (!t.fToccato) continue;
            VoceTass* leaf = TabeVoci[g].find(nVoce);
            leaf->ImpAttu = t.ImpAttu;
            leaf->ImpPrec = t.ImpPrec;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Facts and trace

void XbrlExport::XbrlFatti() {
    // The facts go straight into the instance's bytes: one element name and context per
    // leaf and year, the amounts as digits.
    QSet<QString> badNames;
    // Writes for each group this year's facts and then last year's, both in order of id. A zero
    // amount gets no fact. The trace has one line for each leaf with an amount in either year,
    // also when its name is refused as an element.
    for (int g = 0; g < 3; ++g) {
        stXbrl += "\r\n";
        // The income statement refers to the duration contexts, the other two groups to the
        // instants, under the names XbrlTest has written.
        const QByteArray prefix = g == 1 ? QByteArrayLiteral("d_") : QByteArrayLiteral("i_");
        const QByteArray ctxAtt = prefix + sContAtt.toUtf8(), ctxPre = prefix + sContPre.toUtf8();
        const auto& group = TabeVoci[g];
        auto fact = [&](const VoceTass& v, const QByteArray& ctx, Currency amount) {
            const QString name = v.DesVoce.trimmed();
            if (!IsXmlNcName(name)) {
                // The same leaf can come by once for each year, so the name is remembered and the
                // warning shown once.
                if (!badNames.contains(name))
                    warn(QStringLiteral("Attenzione! il nome dell'elemento della Tassonomia non è valido: ") + kCrLf +
                         name);
                badNames.insert(name);
                return;
            }
            const QByteArray element = name.toUtf8();
            stXbrl += "\t<itcc-ci:";
            stXbrl += element;
            stXbrl += " contextRef=\"";
            stXbrl += ctx;
            stXbrl += "\" unitRef=\"eur\" decimals=\"0\">";
            // Whole units without grouping, to match the decimals="0" written just before.
            stXbrl += QByteArray::number(amount.toUnits(Rounding::HalfAwayFromZero));
            stXbrl += "</itcc-ci:";
            stXbrl += element;
            stXbrl += ">\r\n";
        };
        for (const qint32 id : group.ids) {
            // Read without a test because ids lists only entries that store has put into voci.
            const VoceTass& v = *group.voci.constFind(id);
            // With 1250 this year and -300 last year the line reads "Name| 1250 |-300 ".
            if (!v.ImpAttu.isZero() || !v.ImpPrec.isZero())
                stTrace += (v.DesVoce + u'|' + traceNumber(v.ImpAttu) + u'|' + traceNumber(v.ImpPrec) + kCrLf)
                               .toUtf8();
            if (!v.ImpAttu.isZero()) fact(v, ctxAtt, v.ImpAttu);
        }
        for (const qint32 id : group.ids) {
            const VoceTass& v = *group.voci.constFind(id);
            if (!v.ImpPrec.isZero()) fact(v, ctxPre, v.ImpPrec);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Files

namespace {

// What the folder keeps of an earlier run when neither file of this one took its name: the
// instance and the trace that stood there (said only of those there were), and which of the
// two is older than the other (`older`: their names), when a run stopped between their
// renames left them so.
QString keptBefore(bool instance, bool trace, const QStringList& older) {
    // Each text begins with a blank because it is attached to a finished sentence; with no earlier
    // file the result is empty.
    QString out;
    if (instance && trace)
        out = QStringLiteral(" L'istanza e il file di traccia già presenti non sono stati modificati");
    else if (instance)
        out = QStringLiteral(" L'istanza già presente non è stata modificata");
    else if (trace)
        out = QStringLiteral(" Il file di traccia già presente non è stato modificato");
    else
        return {};
    // The ages are compared only when both files are there and exactly one is listed as older; no
    // name or two names do not tell which one comes first.
    if (instance && trace && older.size() == 1)
        out +=
            older[0] == QFileInfo(XbrlExport::tracePath()).fileName()
                ? QStringLiteral(": il file di traccia è di una generazione precedente a quella dell'istanza")
                : QStringLiteral(": l'istanza è di una generazione precedente a quella del file di traccia");
    return out + QLatin1Char('.');
}

} // namespace

// Puts both files in place and reports what happened: a text in notSaved if neither took its name,
// traceKept if only the instance did, notSure if both did but the disk could not confirm it.
XbrlExport::Saved XbrlExport::writeFiles() {
    const QString instance = instancePath(), trace = tracePath();
    const QString instanceName = QFileInfo(instance).fileName(), traceName = QFileInfo(trace).fileName();
    // Looked up before anything is written, so the messages speak of the files as this run found
    // them.
    const bool hadInstance = os::isRegularFile(instance), hadTrace = os::isRegularFile(trace);
    Saved saved;
    // Neither file is in place: the words say both, why in the disk's words, and what the
    // folder keeps.
    const auto notSaved = [&](const os::DiskFault& why) {
        saved.notSaved = QStringLiteral("Impossibile salvare l'istanza %1 e il suo file di traccia %2: %3.")
                             .arg(instance, traceName, why.cause()) +
                         keptBefore(hadInstance, hadTrace, m_older) + why.detailLine();
        return saved;
    };
    // The two files written whole under temporaries beside them, then given their names
    // together (the instance first), the folder synced once for both.
    os::StagedFile instanceFile(instance), traceFile(trace);
    // The instance gets the UTF-8 byte order mark in front; the trace is written as it is.
    const QByteArray withMark = QByteArrayLiteral("\xEF\xBB\xBF") + stXbrl;
    // Both must be written completely before either gets its name: a failure on the second leaves
    // the first unpublished as well.
    for (const auto& [f, bytes] : {std::pair{&instanceFile, withMark}, std::pair{&traceFile, stTrace}})
        if (!f->isOpen() || !f->write(bytes)) return notSaved(f->fault());
    const os::SetReport r = os::publishTogether({&instanceFile, &traceFile});
    if (r.placement == os::Placement::NotPlaced) {
        // The instance is renamed first, so if it is unchanged the trace is too.
        if (r.unchanged.contains(instanceName)) return notSaved(r.fault);
        // The instance has its name, the trace not: the instance is written, and said so.
        saved.traceKept = r.fault;
        saved.hadTrace = r.unchangedOld.contains(traceName);
    } else if (r.placement == os::Placement::Unsure) {
        saved.notSure = r.fault;
    }
    // Reached only when the instance has its new name, so what was known of the earlier pair no
    // longer holds. The failure path returns before this and still uses it.
    m_older.clear();
    return saved;
}

QString XbrlExport::MsgTracciaNonScritta(const QString& trace, const os::DiskFault& why, bool hadTrace) {
    // Two wordings, as an old trace may still stand beside the new instance or there may be none.
    // Path and cause go in with a single arg call, so a "%2" inside the path is not taken for a
    // placeholder.
    return (hadTrace ? QStringLiteral("Il file di traccia %1 non è stato sostituito (%2): è ancora quello della "
                                      "generazione precedente.")
                     : QStringLiteral("Il file di traccia %1 non è stato scritto (%2)."))
               .arg(trace, why.cause()) +
           why.detailLine(kCrLf);
}

// ---------------------------------------------------------------------------------------
// The run

XbrlExport::Outcome XbrlExport::CreaXBRL() {
    // The run has two parts. Up to the call of running(true) the input is checked, and a refusal
    // returns directly because nothing has been started. From there on each way out calls end, so
    // that the window is told and the buffers are emptied.
    fAnnu = false;
    if (yield) yield();
    auto info = [this](const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Information, caption); };

    const std::optional<DateValue> d = CDatText(txtData);
    if (!d) {
        info(QStringLiteral("Data Bilancio non valida."));
        return Outcome::Refused;
    }
    dBila = d->date();
    // Both ends of the fiscal year are accepted.
    if (dBila < g_dIniz.date() || dBila > g_dFine.date()) {
        info(QStringLiteral("Data non compresa nell'Esercizio."));
        return Outcome::Refused;
    }
    // Works one way only: a balance of 31-12-2011 is refused with a release of 2010, while a
    // balance of 2010 with a release of 2011 goes on.
    if (dBila.year() >= 2011 && dTass.year() < 2011) {
        info(QStringLiteral("Versione tassonomia non congruente con la data di bilancio."));
        return Outcome::Refused;
    }
    // Without a usable number both paths are empty, so it is refused before the files are touched.
    if (XbrlPartitaIva(g_PIva).isEmpty()) {
        MsgBox(XbrlPartitaIvaErrata(g_PIva), MsgButtons::OKOnly, MsgIcon::Exclamation, caption);
        return Outcome::Refused;
    }

    if (running) running(true);
    // What a run stopped between the renames of the instance and its trace left is settled
    // first: both this run's, or what stays older is known for the words.
    m_older = os::settleTogether({instancePath(), tracePath()});
    if (yield) yield();
    label(QStringLiteral("Creazione documento in corso ... "));
    if (progress.show) progress.show();
    // Takes the outcome and gives it back, so closing the run and returning fit in one statement.
    auto end = [this](Outcome o) {
        if (running) running(false);
        if (progress.hide) progress.hide();
        stXbrl.clear();
        stTrace.clear();
        return o;
    };

    Routine r(kBilXModule, QStringLiteral("CreaXBRL"));
    r.step([this] { XbrlTass(); });
    r.step([this] {
        // Assigned and not appended, so a repeated step begins the document anew.
        stXbrl = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
        stTrace.clear();
        setDates();
        XbrlTest();
    });
    // A step repeated after a failure starts again from the amounts it found: the items
    // and the memorandum accounts from zero leaves of their groups, the roll-up from the
    // leaves as they were and zero totals.
    auto zeroLeaves = [this](std::initializer_list<int> groups) {
        for (const int g : groups)
            for (VoceTass& v : TabeVoci[g].voci) v.ImpAttu = v.ImpPrec = Currency();
    };
    int attempt = 0;
    r.step([&] {
        // False on the first attempt, when the leaves are still as XbrlTass left them. Groups 0
        // and 1 are the ones XbrlVoci fills; the memorandum step clears group 2 in the same way.
        if (attempt++) zeroLeaves({0, 1});
        XbrlVoci();
    });
    // An instance of the company data alone files no balance: the user is told why.
    if (!fAnnu && !r.failed() && nVociCollegate == 0) {
        // Not reached after a cancel or a failed step, when a count of zero proves nothing; those
        // are handled further down.
        MsgBox(senzaVoci(), MsgButtons::OKOnly, MsgIcon::Exclamation, caption);
        return end(Outcome::NotWritten);
    }
    // A Routine of its own, so a failure carries the name of this step; both are asked before the
    // files are written.
    Routine ordi(kBilXModule, QStringLiteral("StamOrdi"));
    attempt = 0;
    ordi.step([&] {
        if (attempt++) zeroLeaves({2});
        StamOrdi();
    });
    // Copied after both sources have been added and before XbrlTota, which overwrites leaves with
    // their totals: a second roll-up from those would count amounts twice.
    const auto leaves = TabeVoci;
    attempt = 0;
    r.step([&] {
        if (attempt++) {
            TabeVoci = leaves;
            for (auto& group : TabeTota)
                for (TotaTass& t : group.voci) {
                    t.ImpAttu = t.ImpPrec = Currency();
                    t.fToccato = false;
                }
        }
        XbrlTota();
    });
    // The last look at fAnnu: a cancel that comes later does not stop the run.
    if (fAnnu) return end(Outcome::Cancelled);

    // Marks where the facts begin. A repeated step cuts the document back to this point, so
    // half-written facts do not stay in it.
    const qsizetype header = stXbrl.size();
    r.step([this, header] {
        stXbrl.truncate(header);
        stTrace.clear();
        XbrlFatti();
        stXbrl += "</xbrl>";
    });
    // Nothing written: said with what the folder keeps of an earlier run.
    const auto notCreated = [&] {
        MsgBox(
            QStringLiteral("Il documento non è stato creato: la generazione si è interrotta per un errore.") +
                keptBefore(os::isRegularFile(instancePath()), os::isRegularFile(tracePath()), m_older),
            MsgButtons::OKOnly, MsgIcon::Exclamation, caption);
        return end(Outcome::NotWritten);
    };
    // A failure of the memorandum accounts alone also stops the files, since their amounts would
    // be incomplete.
    if (r.failed() || ordi.failed()) return notCreated();
    // The instance and its trace open in LibreOffice are replaced only when the user says so,
    // never when he may not write them.
    const ReplaceConsent held = AskReplace({tracePath(), instancePath()}, caption);
    // A refusal ends the run without a further message here, and the files are not touched.
    if (!held.go) return end(Outcome::NotWritten);
    // What the disk did not take as asked: told in one box, in its own words.
    const Saved saved = writeFiles();
    if (!saved.notSaved.isEmpty()) {
        // Closes the run before the box opens, so the progress display does not stay up behind it.
        end(Outcome::NotWritten);
        MsgBox(saved.notSaved, MsgButtons::OKOnly, MsgIcon::Exclamation, caption);
        return Outcome::NotWritten;
    }
    const QString path = instancePath();
    end(Outcome::Written);
    const QString done =
        QStringLiteral("Il documento è stato creato e salvato") + kCrLf + QStringLiteral("con il nome: ") + kCrLf + path;
    const QString whileOpen = held.openAnyway.isEmpty() ? QString() : kCrLf + kCrLf + ReplacedWhileOpen(held);
    // writeFiles sets either traceKept or notSure, never both, so the two branches leave out
    // nothing.
    if (saved.traceKept)
        MsgBox(done + QLatin1Char('.') + kCrLf + MsgTracciaNonScritta(tracePath(), saved.traceKept, saved.hadTrace) +
                   whileOpen,
               MsgButtons::OKOnly, MsgIcon::Exclamation, caption);
    else
        info(done + (saved.notSure ? QStringLiteral(",") + kCrLf + os::notMadeSure(saved.notSure, true) +
                                         QLatin1Char('.')
                                   : QString()) +
             whileOpen + (saved.notSure ? saved.notSure.detailLine(kCrLf) : QString()));
    // Also the outcome when the trace could not be replaced: what counts is that the instance has
    // its name.
    return Outcome::Written;
}

} // namespace fer
