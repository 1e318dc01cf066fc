/*
 * Defines the process-wide state and two helpers for its connections: one picks a connection by
 * flag and throws if it is not open, the other reduces a probe to yes or no.
 */
#include "common/RunTime.h"

#include "common/ErrHndl.h"

namespace fer {

QString g_Modo, g_PthLoca, g_PthServ, g_PthDocu, g_DittUtil, g_CittUtil, g_DittCitt, g_Login, g_Password,
    g_Server;

std::unique_ptr<db::Connection> g_cnComu;
std::unique_ptr<db::Connection> g_cnDitt;
bool g_fTranComu = false;
bool g_fTranDitt = false;

QString g_cDit, g_eDit, g_Annc, g_PthEser;
DateValue g_dIniz, g_dFine;
QString g_nPdc, g_Valu, g_FmtImpo;
DateValue g_dOggi;

QString g_cStud;
QString g_RagSoc, g_Indi, g_PIva, g_CFis, g_FGiu, g_cAtt, g_Cciaa, g_nRea;
Currency g_CapSoc, g_CapNVer;
QString g_sCapSoc, g_sVersato;
QString g_BollEnte, g_BollNume, g_BollData, g_BollAgen;
QString g_LegRap, g_LegQual, g_Intest;

QString g_fRic, g_Forma, g_fAbb;
int g_AnnoCee = 9999;
QString g_fDefn;
QString g_dDefn;
QString g_uDefn;
// Starts with the unused entry 0 alone, matching a g_nQuad of 0: no sections yet.
QVector<QuadNota> g_QuadNota(1);
int g_nQuad = 0;

db::Connection& connByFlag(const QString& flag) {
    std::unique_ptr<db::Connection>& c = (flag == QLatin1String("C")) ? g_cnComu : g_cnDitt;
    // Without this test the return below would dereference a null pointer.
    if (!c)
        throw AppError(3709, QStringLiteral("Connessione al database non aperta."), QStringLiteral("Ferlano"));
    return *c;
}

bool ProbeTransactions(db::Connection* cn) {
    bool ok = false;
    try {
        ok = cn && cn->probeTransactions();
    } catch (const AppError&) {
        ok = false;
    }
    // Reached after success and after a caught AppError alike; any other exception leaves the
    // function before it.
    clearCurrentError();
    return ok;
}

} // namespace fer
