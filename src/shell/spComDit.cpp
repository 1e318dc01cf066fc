#include "shell/spComDit.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/db/Schema.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "shell/ConnParams.h"
#include "shell/DevSettings.h"
#include "shell/spInizio.h"
#include "shell/spNota.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace fer {
namespace {

const QString kComDitModule = QStringLiteral("spComDit");

bool onServer() {
    return g_Modo == QLatin1String("1");
}

// The company whose database g_cnDitt is connected to ("" when none).
QString s_connCode;

void warn(const QString& text, const QString& operation) {
    MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(operation));
}

QString checkedCode(const QString& code) {
    const QString c = code.trimmed();
    if (!db::isValidCompanyCode(c))
        throw AppError(ErrInvalidProcCall,
                       QStringLiteral("Il codice ditta \"") + code + QStringLiteral("\" non è valido: sono ammesse solo "
                                                                                    "lettere e cifre."),
                       productName());
    return c;
}

// Local mode: the company file, copied from the template when missing (through a
// temporary name, so that a half-copied file never stands under the real name).
void ensureLocalCompanyFile(const QString& file) {
    if (QFileInfo::exists(file)) return;
    const QString tpl = os::programFile(QStringLiteral("ditt000.db"));
    if (!QFileInfo::exists(tpl))
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il modello dell'archivio ditta \"") + QDir::toNativeSeparators(tpl) +
                           QStringLiteral("\" non esiste."),
                       productName());
    os::StagedFile copy(file, QFileInfo(file).fileName() + QStringLiteral(".nuovo-"));
    const auto notMade = [&](const os::DiskFault& why) {
        return AppError(ErrPathNotFound,
                        QStringLiteral("L'archivio ditta \"%1\" non può essere creato nella cartella degli archivi: %2.")
                                .arg(QDir::toNativeSeparators(file), why.cause()) +
                            why.detailLine(),
                        productName());
    };
    QFile in; // the template, only as a regular file, not waited on
    if (!copy.isOpen()) throw notMade(copy.fault());
    if (const QString why = os::openRegularFile(in, tpl); !why.isEmpty()) throw notMade(os::DiskFault::ofCause(why));
    if (!copy.write(in.readAll())) throw notMade(copy.fault());
    if (in.error() != QFileDevice::NoError)
        throw notMade(os::DiskFault::ofCause(QStringLiteral("il modello non si può leggere"), in.errorString()));
    ::fchmod(copy.file().handle(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP);
    // In place, also when its folder's sync failed: a copy lost to a power cut is made again
    // at the next opening. Another program may have made it meanwhile.
    if (!copy.publishIfAbsent() && !copy.outcome().inPlace() && !QFileInfo::exists(file)) throw notMade(copy.fault());
}

bool companySchemaExists(const QString& code) {
    return connByFlag(QStringLiteral("C"))
               .openRecordset(QStringLiteral("SELECT 1 FROM information_schema.schemata WHERE schema_name = ?"),
                              {db::companySchemaName(code)})
               .recordCount() > 0;
}

// Server mode: the company's schema, created with its tables when missing: the program's own
// records, as the upgrade of an older archive's (the gesture that opens it changed nothing).
void ensureCompanySchema(const QString& code) {
    if (companySchemaExists(code)) return;
    db::Connection& comune = connByFlag(QStringLiteral("C"));
    const db::Connection::OwnRecords own(comune);
    db::createCompanySchema(comune, code);
}

DittChooser& chooser() {
    static DittChooser c;
    return c;
}

// The company connection from now on (none for nullptr); the one open before is closed.
void useCompanyConnection(std::unique_ptr<db::Connection> cn, const QString& code) {
    if (g_cnDitt) g_cnDitt->close();
    g_cnDitt = std::move(cn);
    s_connCode = g_cnDitt ? code.trimmed() : QString();
    // The link to the server broke and the company connection came back: the common one,
    // which holds the login's lock, comes back now too (its first read opens it again).
    if (g_cnDitt)
        g_cnDitt->setOnReopen([](db::Connection&) {
            if (g_cnComu && g_cnComu->mode() == db::ArchiveMode::Server)
                g_cnComu->openRecordset(QStringLiteral("SELECT 1"));
        });
    g_fTranDitt = ProbeTransactions(g_cnDitt.get());
}

// ---- what an opening reads before it changes anything ------------------------------------

struct YearData {
    QString name;
    QString cStud, sCapSoc, cciaa, nRea, fGiu;
    QString ragSoc, indi, pIva, cFis;
    QString legRap, legQual;
    QString bollEnte, bollNume, bollData, bollAgen;
    QString valu = QStringLiteral("€");
    DateValue dIniz, dFine;
    QString nPdc;
    QString cAtt;
};

QString text(const db::Recordset& rs, const char* column) { return FldText(rs.field(QString::fromLatin1(column))); }
bool isNull(const db::Recordset& rs, const char* column) { return rs.field(QString::fromLatin1(column)).isNull(); }

// anaditta: false when the opening must stop (no company, or no registry key).
bool readCompany(const QString& code, YearData& d) {
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(
        QStringLiteral("SELECT * FROM anaditta WHERE codice = ?"), {code});
    if (rs.eof()) {
        warn(QStringLiteral("Attenzione! Manca l'Anagrafica Ditta."), QStringLiteral("Apertura DItta."));
        return false;
    }
    if (!isNull(rs, "capitale")) d.sCapSoc = text(rs, "capitale");
    if (!isNull(rs, "cciaa")) d.cciaa = text(rs, "cciaa");
    if (!isNull(rs, "num_cciaa")) d.nRea = text(rs, "num_cciaa");
    if (!isNull(rs, "ng")) d.fGiu = text(rs, "ng");
    if (isNull(rs, "codice_studio")) {
        warn(QStringLiteral("Attenzione! Manca l'Anagrafica Studio."), QStringLiteral("Apertura Ditta."));
        return false;
    }
    d.cStud = text(rs, "codice_studio");
    return true;
}

void readRegistry(const QString& code, YearData& d) {
    db::Connection& cn = connByFlag(QStringLiteral("C"));
    db::Recordset reg = cn.openRecordset(
        QStringLiteral("SELECT * FROM clifo WHERE codice_studio = ? ORDER BY data_validita"), {d.cStud.trimmed()});
    if (reg.eof()) {
        warn(QStringLiteral("Attenzione! Manca l'Anagrafica Studio."), QStringLiteral("Apertura Ditta."));
    } else {
        reg.moveLast();
        if (!isNull(reg, "rag_sociale")) d.ragSoc = d.name = text(reg, "rag_sociale");
        if (!isNull(reg, "ind")) d.indi = text(reg, "ind");
        if (!isNull(reg, "citta")) d.indi = d.indi.trimmed() + u' ' + text(reg, "citta");
        if (!isNull(reg, "prov")) d.indi = d.indi.trimmed() + QStringLiteral(" (") + text(reg, "prov") + u')';
        if (!isNull(reg, "p_iva")) d.pIva = text(reg, "p_iva");
        if (!isNull(reg, "cod_fiscale")) d.cFis = text(reg, "cod_fiscale");
    }

    db::Recordset adm = cn.openRecordset(
        QStringLiteral("SELECT * FROM datiamm WHERE cod_ditta = ? AND riga = 1 AND data_validita = "
                       "(SELECT MAX(data_validita) FROM datiamm WHERE cod_ditta = ? AND riga = 1)"),
        {code, code});
    if (!adm.eof()) {
        if (!isNull(adm, "nome")) d.legRap = text(adm, "nome");
        if (!isNull(adm, "cognome")) d.legRap = d.legRap.trimmed() + u' ' + text(adm, "cognome");
        if (!isNull(adm, "qualita")) d.legQual = u'(' + text(adm, "qualita").trimmed() + u')';
    }

    // A company without a chamber code has no authorisation of its own.
    if (d.cciaa.trimmed().isEmpty()) return;
    db::Recordset cam =
        cn.openRecordset(QStringLiteral("SELECT * FROM camera WHERE cciaa = ?"), {d.cciaa.trimmed()});
    if (!cam.eof()) {
        if (!isNull(cam, "ente")) d.bollEnte = text(cam, "ente").trimmed();
        if (!isNull(cam, "numero")) d.bollNume = text(cam, "numero").trimmed();
        if (!isNull(cam, "data"))
            d.bollData = italianDate(FldDate(cam.field(QStringLiteral("data"))).date());
        if (!isNull(cam, "agenzia")) d.bollAgen = text(cam, "agenzia").trimmed();
    }
}

// parditta and ivaditta: false when the year has no parameters.
bool readYear(db::Connection& cn, int year, YearData& d) {
    d.dIniz = DateValue(QDate(year, 1, 1));
    d.dFine = DateValue(QDate(year, 12, 31));
    db::Recordset par = cn.openRecordset(QStringLiteral("SELECT * FROM parditta WHERE anno = ?"), {year});
    if (par.eof()) {
        warn(QStringLiteral("Attenzione! Mancano i parametri ditta."), QStringLiteral("Apertura Ditta/Esercizio."));
        return false;
    }
    if (!isNull(par, "codval") && text(par, "codval").toUpper() == QLatin1String("LIRE")) d.valu = QStringLiteral("LIRE");
    if (!isNull(par, "data_in")) d.dIniz = FldDate(par.field(QStringLiteral("data_in")));
    if (!isNull(par, "data_fin")) d.dFine = FldDate(par.field(QStringLiteral("data_fin")));
    if (!isNull(par, "pdc")) d.nPdc = text(par, "pdc");

    db::Recordset iva = cn.openRecordset(QStringLiteral("SELECT * FROM ivaditta WHERE anno = ?"), {year});
    if (iva.eof())
        warn(QStringLiteral("Attenzione! Mancano i dati IVA della ditta."), QStringLiteral("Apertura Ditta/Esercizio."));
    else if (!isNull(iva, "cod_att_iva"))
        d.cAtt = text(iva, "cod_att_iva");
    return true;
}

QString yearFolder(const QString& code, const QString& year) {
    if (g_PthDocu.trimmed().isEmpty())
        throw AppError(ErrPathNotFound, QStringLiteral("La cartella dei documenti non è impostata nella configurazione."),
                       productName());
    const QString folder = QDir(QDir(g_PthDocu).filePath(code.trimmed())).filePath(year);
    if (!os::makeFolders(folder))
        throw AppError(ErrPathNotFound,
                       QStringLiteral("La cartella dei documenti \"") + QDir::toNativeSeparators(folder) +
                           QStringLiteral("\" non può essere creata."),
                       productName());
    return folder;
}

void install(const QString& code, const QString& year, const YearData& d, const QString& folder) {
    g_cDit = code;
    g_eDit = d.name;
    g_Annc = year;
    g_PthEser = folder;
    g_cStud = d.cStud;
    g_sCapSoc = d.sCapSoc;
    g_Cciaa = d.cciaa;
    g_nRea = d.nRea;
    g_FGiu = d.fGiu;
    g_RagSoc = d.ragSoc;
    g_Indi = d.indi;
    g_PIva = d.pIva;
    g_CFis = d.cFis;
    g_LegRap = d.legRap;
    g_LegQual = d.legQual;
    g_BollEnte = d.bollEnte;
    g_BollNume = d.bollNume;
    g_BollData = d.bollData;
    g_BollAgen = d.bollAgen;
    g_cAtt = d.cAtt;
    g_sVersato.clear();
    g_CapSoc = g_CapNVer = Currency();
    g_Intest = code.trimmed() + u' ' + g_RagSoc.trimmed() + QStringLiteral(" - ") + g_Indi.trimmed() +
               QStringLiteral(" - C.F. P.IVA: ") + g_CFis;
    g_Valu = d.valu;
    g_FmtImpo = QStringLiteral("#,###,###,###,##0");
    g_dIniz = d.dIniz;
    g_dFine = d.dFine;
    g_nPdc = d.nPdc;
}

// ---- the year open before a choice, kept when the choice does not open another ----------

struct OpenYear {
    QString cDit, eDit, annc;
    QHash<QString, bool> menus;
};

QStringList menuNames() {
    QStringList names = mainWindowLink() ? mainWindowLink()->yearMenuNames() : QStringList();
    names << QStringLiteral("mnuArchRicl");
    return names;
}

OpenYear keepOpenYear() {
    OpenYear y{g_cDit, g_eDit, g_Annc, {}};
    if (MainWindowLink* m = mainWindowLink())
        for (const QString& n : menuNames())
            if (QAction* a = m->menuItem(n)) y.menus.insert(n, a->isEnabled());
    return y;
}

// The open year's company connection, set aside while a choice browses the companies (the
// chooser moves the company connection to each company it highlights) and reads the one
// chosen: the year stays open on it when the choice opens no other.
struct AsideConnection {
    std::unique_ptr<db::Connection> cn;
    QString code;
    bool transactions = false;
};

AsideConnection setAside() {
    AsideConnection a{std::move(g_cnDitt), s_connCode, g_fTranDitt};
    s_connCode.clear();
    g_fTranDitt = false;
    return a;
}

// No year is open: said, with why, to the user who had one open (or chose one), the toolbar
// and the menus saying so too.
void noYearOpen(const QString& text, const QString& operation) {
    g_cDit.clear();
    g_eDit.clear();
    g_Annc.clear();
    useCompanyConnection(nullptr, QString());
    if (MainWindowLink* m = mainWindowLink()) {
        m->setTopMenusEnabled(false);
        m->showCompanyYear(QString(), QString(), QString());
    }
    warn(text + QStringLiteral("\r\nNessun esercizio è aperto: scegliere la ditta e l'esercizio da aprire."), operation);
}

void giveBack(const OpenYear& y, AsideConnection& aside) {
    g_cDit = y.cDit;
    g_eDit = y.eDit;
    g_Annc = y.annc;
    const bool open = !y.cDit.isEmpty() && !y.annc.isEmpty();
    if (!open) {
        // No year open: no company connection is left on a company browsed meanwhile.
        useCompanyConnection(nullptr, QString());
        aside = {};
    } else if (aside.cn && aside.code == y.cDit.trimmed()) {
        // The open year goes on on its own connection, as it was: nothing of it is read again
        // (the server that kept the choice waiting may keep waiting).
        if (g_cnDitt) g_cnDitt->close();
        g_cnDitt = std::move(aside.cn);
        s_connCode = aside.code;
        g_fTranDitt = aside.transactions;
    } else if (!(g_cnDitt && g_cnDitt->isOpen() && s_connCode == y.cDit.trimmed()) && !ConnDitt(y.cDit)) {
        // The open year's database cannot be reached again: no year stays open.
        noYearOpen(QStringLiteral("Attenzione! L'esercizio %1 della ditta %2 non è più aperto: il suo archivio non si "
                                  "è potuto riaprire.")
                       .arg(y.annc, y.cDit.trimmed()),
                   QStringLiteral("Selezione Ditta."));
        return;
    }
    if (MainWindowLink* m = mainWindowLink())
        for (auto it = y.menus.cbegin(); it != y.menus.cend(); ++it)
            if (QAction* a = m->menuItem(it.key())) a->setEnabled(it.value());
}

QString loginKey() { return g_Login.trimmed().left(10); }

// The year the next choice highlights (OfferYear).
OpenYear& offered() {
    static OpenYear y;
    return y;
}

} // namespace

void OfferYear(const QString& code, const QString& year) {
    offered() = OpenYear{code, {}, year, {}};
}

// ---- connection -------------------------------------------------------------------------

QString CompanyDbFile(const QString& pthLoca, const QString& code) {
    return QFileInfo(LocalCommonFile(pthLoca)).dir().filePath(db::companySchemaName(checkedCode(code)) +
                                                              QStringLiteral(".db"));
}

namespace {

// What the company connection of `code` opens, checked as an opening checks it: the common
// archive there, the company's file or schema made when missing.
db::ConnectionParams companyDbParams(const QString& c) {
    if (onServer()) {
        ensureCompanySchema(c);
        return ServerParams(g_PthServ, g_Server, g_Login, g_Password,
                            db::companySchemaName(c) + QStringLiteral(", comune"));
    }
    const QString common = LocalCommonFile(g_PthLoca);
    if (!QFileInfo::exists(common))
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il database comune \"") + QDir::toNativeSeparators(common) +
                           QStringLiteral("\" non esiste."),
                       productName());
    db::ConnectionParams p;
    p.mode = db::ArchiveMode::Local;
    p.sqliteFile = CompanyDbFile(g_PthLoca, c);
    ensureLocalCompanyFile(p.sqliteFile);
    p.attach = {{QStringLiteral("comune"), common}};
    return p;
}

// A database that opens but is no company database (a damaged file) is told here; a read
// that was given up, or whose link broke, says so itself: the archive is no cause.
void checkCompanyDb(db::Connection& cn, const QString& c) {
    try {
        cn.openRecordset(QStringLiteral("SELECT anno FROM parditta WHERE 1 = 0"));
    } catch (const AppError& e) {
        if (db::unitOutcome(e)) throw;
        throw AppError(e.number(),
                       QStringLiteral("L'archivio della ditta ") + c + QStringLiteral(" non è leggibile: ") + e.description(),
                       e.source());
    }
}

// The company connection an opening of `code` reads through: the one the chooser left open on
// the same archive, checked again as a new one would be, or a new one (then kept in `fresh`).
db::Connection& companyDbForOpening(const QString& code, std::unique_ptr<db::Connection>& fresh) {
    const QString c = checkedCode(code);
    // (A company file gone meanwhile is made again from the template: a new connection.)
    if (g_cnDitt && g_cnDitt->isOpen() && s_connCode == c &&
        (onServer() || QFileInfo::exists(CompanyDbFile(g_PthLoca, c)))) {
        const db::ConnectionParams p = companyDbParams(c);
        if (p == g_cnDitt->params()) {
            checkCompanyDb(*g_cnDitt, c);
            return *g_cnDitt;
        }
    }
    fresh = OpenCompanyDb(c);
    return *fresh;
}

} // namespace

std::unique_ptr<db::Connection> OpenCompanyDb(const QString& code) {
    const QString c = checkedCode(code);
    std::unique_ptr<db::Connection> cn = db::Connection::open(companyDbParams(c));
    // The common connection's limit: a wait for another station's work on the company's
    // archive is not cut short by the driver's default.
    cn->setCommandTimeout(ArchiveCommandTimeout());
    checkCompanyDb(*cn, c);
    db::upgradeSchema(*cn, db::SchemaKind::Company);
    return cn;
}

bool CompanyDbExists(const QString& code) {
    const QString c = checkedCode(code);
    return onServer() ? companySchemaExists(c) : QFileInfo::exists(CompanyDbFile(g_PthLoca, c));
}

QVector<ChooserCompany> ChooserCompanies(db::Connection& comune) {
    QVector<ChooserCompany> list;
    db::Recordset rs =
        comune.openRecordset(QStringLiteral("SELECT codice, anno, codice_studio FROM anaditta ORDER BY codice"));
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull() || rs.field(1).isNull() || rs.value(1).toInt() < 2002) continue;
        db::Recordset reg = comune.openRecordset(
            QStringLiteral("SELECT rag_sociale FROM clifo WHERE codice_studio = ? ORDER BY data_validita"),
            {rs.field(2).isNull() ? QVariant() : rs.value(2)});
        if (reg.eof()) continue;
        reg.moveLast();
        if (reg.field(0).isNull()) continue;
        list << ChooserCompany{rs.value(0).toString(), reg.value(0).toString()};
    }
    // By name, character code by character code; equal names keep their order by code.
    std::stable_sort(list.begin(), list.end(),
                     [](const ChooserCompany& a, const ChooserCompany& b) { return a.name < b.name; });
    return list;
}

QStringList CompanyYears(db::Connection& ditta) {
    QStringList years;
    db::Recordset rs = ditta.openRecordset(QStringLiteral("SELECT anno FROM parditta ORDER BY anno"));
    for (; !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) years << rs.value(0).toString();
    return years;
}

QStringList ChooserYears(const QString& code) {
    Routine r(kComDitModule, QStringLiteral("ConnDitt"));
    bool there = false;
    if (!r.step([&] { there = CompanyDbExists(code); }) || !there) {
        useCompanyConnection(nullptr, QString());
        return {};
    }
    QStringList years;
    if (ConnDitt(code)) r.step([&] { years = CompanyYears(*g_cnDitt); });
    return years;
}

void SetDittChooser(DittChooser c) { chooser() = std::move(c); }

bool ConnDitt(const QString& code) {
    Routine r(kComDitModule, QStringLiteral("ConnDitt"));
    std::unique_ptr<db::Connection> cn;
    if (!r.step([&] { cn = OpenCompanyDb(code); })) cn.reset();
    useCompanyConnection(std::move(cn), code);
    return g_cnDitt != nullptr;
}

// ---- opening ----------------------------------------------------------------------------

bool OpenDitt(const QString& code, QString& name, const QString& year) {
    if (!db::isValidCompanyCode(code.trimmed())) {
        warn(QStringLiteral("Attenzione! Il codice ditta \"") + code +
                 QStringLiteral("\" non è valido: sono ammesse solo lettere e cifre."),
             QStringLiteral("Apertura Ditta."));
        return false;
    }
    static const QRegularExpression yearDigits(QStringLiteral("^[0-9]{4}\\z"));
    if (!yearDigits.match(year).hasMatch()) {
        warn(QStringLiteral("Attenzione! L'esercizio \"") + year + QStringLiteral("\" non è valido."),
             QStringLiteral("Apertura Ditta/Esercizio."));
        return false;
    }

    // Everything is read first; the open year is left as it is until nothing can refuse.
    Routine r(kComDitModule, QStringLiteral("OpenDitt"));
    YearData d;
    d.name = name;
    bool go = true;
    if (!r.step([&] { go = readCompany(code, d); }) || !go) return false;
    std::unique_ptr<db::Connection> fresh;
    db::Connection* cn = nullptr;
    {
        Routine rc(kComDitModule, QStringLiteral("ConnDitt"));
        if (!rc.step([&] { cn = &companyDbForOpening(code, fresh); })) return false;
    }
    if (!r.step([&] { readRegistry(code, d); })) return false;
    if (!r.step([&] { go = readYear(*cn, year.toInt(), d); }) || !go) return false;
    QVector<QuadNota> notes;
    if (!r.step([&] { notes = ReadNotaCfg(os::programFile(QStringLiteral("NOTA.CFG"))); })) return false;
    QString folder;
    if (!r.step([&] { folder = yearFolder(code, year); })) return false;

    // The new year takes the place of the open one.
    if (fresh) useCompanyConnection(std::move(fresh), code);
    install(code, year, d, folder);
    name = d.name;
    r.step([&] {
        if (MainWindowLink* m = mainWindowLink()) m->showCompanyYear(code, name, year);
    });
    r.step([&] { OpenNota(notes); });
    LeggISoc(year.toInt());
    r.step([] { CntrRicl(); });
    return true;
}

void LeggISoc(int year) {
    Routine r(kComDitModule, QStringLiteral("LeggISoc"));
    g_CapSoc = Currency();
    g_CapNVer = Currency();
    const bool w = g_fRic == QLatin1String("W");
    auto sum = [&](const QString& item) {
        QString sql = w ? QStringLiteral("SELECT SUM(COALESCE(saldoi_att, 0) + COALESCE(progdare_att, 0) - "
                                         "COALESCE(progavere_att, 0)) FROM tempcee2 WHERE anno = ?")
                        : QStringLiteral("SELECT SUM(importo1) FROM bilcee WHERE anno = ?");
        QVariantList bound{year};
        // The archive's account rows of the year's chart (not the marks, the derived
        // tables' rows or another chart's rows).
        if (w && !g_nPdc.trimmed().isEmpty()) {
            sql += QStringLiteral(" AND numero = ?");
            bound << g_nPdc.trimmed();
        }
        db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(sql + item, bound);
        return rs.eof() ? Currency() : FldCurr(rs.field(0));
    };
    r.step([&] { g_CapSoc = sum(QStringLiteral(" AND sezione = 2 AND titolo = 'A' AND sotto_titolo = 1")); });
    r.step([&] {
        g_CapNVer = sum(QStringLiteral(" AND sezione = 1 AND titolo = 'A' AND sotto_titolo = 0 AND progressivo = 0 "
                                       "AND sub_progressivo = 0"));
    });
    r.step([&] {
        if (g_sCapSoc.trimmed().isEmpty()) g_sCapSoc = Format(g_CapSoc, g_FmtImpo);
    });
    r.step([&] {
        g_sVersato = g_CapNVer.isZero() ? QStringLiteral("Interamente versato")
                                        : QStringLiteral("di cui versato ") + Format(g_CapSoc - g_CapNVer, g_FmtImpo);
    });
}

// ---- choice -----------------------------------------------------------------------------

void SeleDittImpl() {
    const QString operation = QStringLiteral("Selezione Ditta.");
    if (FormAperCount() > 0) {
        warn(QStringLiteral("Chiudi tutti i form."), operation);
        return;
    }
    const OpenYear before = keepOpenYear();
    const OpenYear offer = std::exchange(offered(), OpenYear{});
    if (MainWindowLink* m = mainWindowLink()) m->setTopMenusEnabled(false);
    Routine r(kComDitModule, QStringLiteral("SeleDitt"));
    AsideConnection aside = setAside();
    // The year chosen opens in place of the one open before, which stays open when it does
    // not (its connection given back as it was). True when it opened.
    const auto open = [&](const QString& code, QString& name, const QString& year) {
        const bool endedBefore = db::Road::ended().has_value();
        if (!OpenDitt(code, name, year)) {
            giveBack(before, aside);
            return false;
        }
        aside = {};
        // A wait of the new year's reads that ended after it took the place of the one open
        // before (the notes state, the capital): the year is not open, and the user is told.
        if (!endedBefore && db::Road::ended()) {
            noYearOpen(QStringLiteral("Attenzione! L'esercizio %1 della ditta %2 non è stato aperto: la lettura dei "
                                      "suoi dati non è stata completata.")
                           .arg(year, code.trimmed()),
                       QStringLiteral("Apertura Ditta/Esercizio."));
            return false;
        }
        return true;
    };

    // The development computer opens its fixed company year at once.
    if (IsDevComputer(g_NomeComp)) {
        QString name = QStringLiteral("DITT001 da ") + g_NomeComp;
        open(QStringLiteral("001"), name, QStringLiteral("2006"));
        return;
    }

    struct Row {
        QString code;
        QString year;
        QVariant studio;
    };
    QVector<Row> rows;
    if (!r.step([&] {
            rows.clear();
            db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(
                QStringLiteral("SELECT codice, anno, codice_studio FROM anaditta WHERE anno >= 2002 ORDER BY codice"));
            for (; !rs.eof(); rs.moveNext())
                rows << Row{FldText(rs.field(0)), FldText(rs.field(1)), rs.field(2).isNull() ? QVariant() : rs.value(2)};
        })) {
        giveBack(before, aside);
        return;
    }
    if (rows.isEmpty()) {
        warn(QStringLiteral("Attenzione! L'Archivio ditte è vuoto.") + QStringLiteral("\r\n") +
                 QStringLiteral("Impossibile continuare!"),
             operation);
        giveBack(before, aside);
        return;
    }

    // The first company's registry name.
    QString localName;
    r.step([&] {
        if (!rows[0].studio.isValid() || rows[0].studio.isNull()) {
            warn(QStringLiteral("Attenzione! Manca il riferimento all'archivio anagrafico!"), operation);
            return;
        }
        db::Recordset reg = connByFlag(QStringLiteral("C")).openRecordset(
            QStringLiteral("SELECT rag_sociale FROM clifo WHERE codice_studio = ? ORDER BY data_validita"),
            {rows[0].studio});
        if (reg.eof()) {
            warn(QStringLiteral("Attenzione! Manca la corrispondenza con l'archivio anagrafico!"), operation);
            return;
        }
        reg.moveLast();
        if (reg.field(0).isNull())
            warn(QStringLiteral("Attenzione! Manca la denominazione anagrafica."), operation);
        else
            localName = reg.value(0).toString();
    });

    // One company with one year in its database: that year opens without the chooser.
    if (rows.size() == 1) {
        QStringList years;
        std::unique_ptr<db::Connection> cn;
        Routine rc(kComDitModule, QStringLiteral("ConnDitt"));
        if (rc.step([&] {
                if (CompanyDbExists(rows[0].code)) cn = OpenCompanyDb(rows[0].code);
            }) && cn)
            r.step([&] { years = CompanyYears(*cn); });
        cn.reset();
        if (years.size() == 1) {
            QString name = localName;
            open(rows[0].code, name, years[0]);
            return;
        }
    }

    // The login's row of utenti: its last company is highlighted first. The login's row and
    // the company last opened are the program's own records, no change of the user's.
    r.step([&] {
        db::Connection& cn = connByFlag(QStringLiteral("C"));
        const db::Connection::OwnRecords own(cn);
        db::Recordset rs =
            cn.openRecordset(QStringLiteral("SELECT ditta FROM utenti WHERE nome = ?"), {loginKey()});
        if (rs.eof()) {
            try {
                cn.execute(QStringLiteral("INSERT INTO utenti (nome, ditta, livello, porta) VALUES (?, '', 0, '')"),
                           {loginKey()});
            } catch (const AppError&) {
                // inserted meanwhile by another program: the row is there all the same
                if (cn.openRecordset(QStringLiteral("SELECT 1 FROM utenti WHERE nome = ?"), {loginKey()}).eof()) throw;
            }
        } else if (!rs.field(0).isNull() && !FldText(rs.field(0)).trimmed().isEmpty()) {
            g_cDit = FldText(rs.field(0)).trimmed();
        }
    });

    // The year that was open before the road ran again is highlighted (the chooser
    // highlights the year of g_Annc when its company is g_cDit's); a cancelled choice
    // gives the state before back below.
    if (!offer.cDit.isEmpty() && !offer.annc.isEmpty() && g_Annc.isEmpty()) {
        g_cDit = offer.cDit;
        g_Annc = offer.annc;
    }
    const std::optional<DittChoice> choice = chooser() ? chooser()(msgTitle(operation)) : std::nullopt;
    if (!choice) {
        giveBack(before, aside);
        return;
    }
    const QString code = choice->code;
    QString name = choice->name;
    const QString year = choice->year;
    // The login remembers the company of the year open now: a choice that opens nothing
    // leaves its record as it was.
    if (!open(code, name, year)) return;
    r.step([&] {
        db::Connection& cn = connByFlag(QStringLiteral("C"));
        const db::Connection::OwnRecords own(cn);
        cn.execute(QStringLiteral("UPDATE utenti SET ditta = ? WHERE nome = ?"),
                   {code.trimmed(), loginKey()});
    });
}

// ---- the reclassification source ----------------------------------------------------------

void TipoRiclOfYear() {
    if (g_Annc.isEmpty() || !g_cnDitt) return;
    TipoRiclImpl();
    WritNota();
    OpenNota();
}

} // namespace fer
