// The calls into libpq that server mode makes on the connection under Qt's PostgreSQL driver.
// The program does not link the library: it is loaded when a server connection first calls
// into it (Qt's driver has loaded it by then), so that a program in local mode never maps it
// nor what it brings along (Kerberos, LDAP, SASL, TLS ...). Each function is looked up once.
//
// PQconnectdb, through which Qt's driver opens its link, is the program's own as well: the
// program offers it to the libraries it loads (src/platform/db/DriverHooks.list), so that the
// driver's opening tells the opening under way the link it made (PgOpen.h).
#include "platform/db/PgOpen.h"
#include "platform/db/Recordset.h"
#include "types/AppError.h"

#include <dlfcn.h>
#include <libpq-fe.h>

namespace {

void* libpqHandle() {
    static void* const handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class Function> Function libpqFunction(const char* name) {
    void* const handle = libpqHandle();
    void* const f = handle ? dlsym(handle, name) : nullptr;
    if (!f)
        throw fer::AppError(
            fer::ErrDatabase,
            QStringLiteral("La libreria del client PostgreSQL (libpq.so.5) non è installata o non "
                           "contiene %1: gli archivi sul server non sono accessibili. Installare "
                           "il pacchetto libpq5.")
                .arg(QLatin1String(name)),
            fer::db::dbErrorSource());
    return reinterpret_cast<Function>(f);
}

} // namespace

// Each function as libpq declares it, forwarded to the library's own.
#define FER_LIBPQ(result, name, params, args)                                                                \
    extern "C" result name params {                                                                          \
        static const auto f = libpqFunction<result(*) params>(#name);                                        \
        return f args;                                                                                       \
    }

FER_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
FER_LIBPQ(int, PQsendQuery, (PGconn * conn, const char* query), (conn, query))
FER_LIBPQ(int, PQisBusy, (PGconn * conn), (conn))
FER_LIBPQ(int, PQconsumeInput, (PGconn * conn), (conn))
FER_LIBPQ(int, PQsocket, (const PGconn* conn), (conn))
FER_LIBPQ(PGcancel*, PQgetCancel, (PGconn * conn), (conn))
FER_LIBPQ(int, PQcancel, (PGcancel * cancel, char* errbuf, int errbufsize), (cancel, errbuf, errbufsize))
FER_LIBPQ(void, PQfreeCancel, (PGcancel * cancel), (cancel))
FER_LIBPQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
FER_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
FER_LIBPQ(int, PQsendQueryParams,
          (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
           const char* const* paramValues, const int* paramLengths, const int* paramFormats,
           int resultFormat),
          (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
FER_LIBPQ(PGpipelineStatus, PQpipelineStatus, (const PGconn* conn), (conn))
FER_LIBPQ(int, PQenterPipelineMode, (PGconn * conn), (conn))
FER_LIBPQ(int, PQexitPipelineMode, (PGconn * conn), (conn))
FER_LIBPQ(int, PQpipelineSync, (PGconn * conn), (conn))
FER_LIBPQ(PGresult*, PQgetResult, (PGconn * conn), (conn))
FER_LIBPQ(void, PQclear, (PGresult * res), (res))
FER_LIBPQ(char*, PQcmdTuples, (PGresult * res), (res))
FER_LIBPQ(char*, PQcmdStatus, (PGresult * res), (res))
FER_LIBPQ(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
FER_LIBPQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
FER_LIBPQ(int, PQputCopyData, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))
FER_LIBPQ(int, PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
FER_LIBPQ(char*, PQhost, (const PGconn* conn), (conn))
FER_LIBPQ(char*, PQport, (const PGconn* conn), (conn))
FER_LIBPQ(int, PQntuples, (const PGresult* res), (res))
FER_LIBPQ(int, PQnfields, (const PGresult* res), (res))
FER_LIBPQ(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
FER_LIBPQ(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
FER_LIBPQ(int, PQfmod, (const PGresult* res, int field_num), (res, field_num))
FER_LIBPQ(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
FER_LIBPQ(int, PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
FER_LIBPQ(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
FER_LIBPQ(unsigned char*, PQunescapeBytea, (const unsigned char* strtext, size_t* retbuflen),
          (strtext, retbuflen))
FER_LIBPQ(void, PQfreemem, (void* ptr), (ptr))
FER_LIBPQ(PGconn*, PQconnectdbParams, (const char* const* keywords, const char* const* values, int expand_dbname),
          (keywords, values, expand_dbname))
FER_LIBPQ(PGresult*, PQexecParams,
          (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
           const char* const* paramValues, const int* paramLengths, const int* paramFormats,
           int resultFormat),
          (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
FER_LIBPQ(void, PQfinish, (PGconn * conn), (conn))
FER_LIBPQ(int, PQbackendPID, (const PGconn* conn), (conn))
FER_LIBPQ(int, PQserverVersion, (const PGconn* conn), (conn))

#undef FER_LIBPQ

extern "C" PGconn* PQconnectdb(const char* conninfo) {
    static const auto f = libpqFunction<PGconn* (*)(const char*)>("PQconnectdb");
    PGconn* const conn = f(conninfo);
    fer::db::detail::pgOpeningLinked(conn);
    return conn;
}
