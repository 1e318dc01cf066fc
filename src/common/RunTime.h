#pragma once
// The run-time state of the program: configuration, the two connections, the open
// company year, its registry data and notes state. One process-wide set of variables,
// written by start-up and the company-year opening, read by every window.
#include "types/Currency.h"
#include "types/DateValue.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QVector>
#include <memory>

namespace fer {

// One entry of the notes list (NOTA.CFG), one per section.
struct QuadNota {
    QString DesQuad; // description, upper case
    QString TitQuad; // heading written before the section's comment, upper case
    QString StaPros; // status of the section's tables: "SI", "NO", "OK", "WORD", "--"
    QString StaComm; // status of the section's comment, likewise
};

// Configuration
extern QString g_Modo;     // archive mode, "1" server
extern QString g_PthLoca;  // local archives folder
extern QString g_PthServ;  // server archives path
extern QString g_PthDocu;  // documents folder
extern QString g_DittUtil; // the user company's name
extern QString g_CittUtil; // its city
extern QString g_DittCitt; // both joined
extern QString g_Login;
extern QString g_Password;
extern QString g_Server;

// Connections
extern std::unique_ptr<db::Connection> g_cnComu;
extern std::unique_ptr<db::Connection> g_cnDitt;
extern bool g_fTranComu;
extern bool g_fTranDitt;

// Company year
extern QString g_cDit;
extern QString g_eDit;
extern QString g_Annc;
extern QString g_PthEser;
extern DateValue g_dIniz;
extern DateValue g_dFine;
extern QString g_nPdc;
extern QString g_Valu;
extern QString g_FmtImpo;
extern DateValue g_dOggi;

// Company registry for documents and the XBRL instance
extern QString g_cStud; // key of the company's registry rows (clifo)
extern QString g_RagSoc, g_Indi, g_PIva, g_CFis, g_FGiu, g_cAtt, g_Cciaa, g_nRea;
extern Currency g_CapSoc, g_CapNVer;
extern QString g_sCapSoc, g_sVersato;
extern QString g_BollEnte, g_BollNume, g_BollData, g_BollAgen;
extern QString g_LegRap, g_LegQual, g_Intest;

// Notes and chart
extern QString g_fRic;  // "W" reclassification archive, "X" per-item balance
extern QString g_Forma; // "O", "A", "C" or blank
extern QString g_fAbb;  // "O" or "A"
extern int g_AnnoCee;   // 9999 after 2003, else 2003
extern QString g_fDefn; // "S", "N" or blank
extern QString g_dDefn; // definition date dd/mm/yyyy, or 10 blanks
extern QString g_uDefn; // login of the user who defined, 10 characters
// The notes list: entries 1..g_nQuad (entry i is section i); entry 0 unused.
extern QVector<QuadNota> g_QuadNota;
extern int g_nQuad;

// The connection that the builders' flag chooses: exactly "C" the common one, else the company one.
db::Connection& connByFlag(const QString& flag);
// The transaction probe that sets g_fTranComu and g_fTranDitt: whether a connection (none
// answers no) accepts transactions. A failure answers no and leaves no error pending.
bool ProbeTransactions(db::Connection* cn);

} // namespace fer
