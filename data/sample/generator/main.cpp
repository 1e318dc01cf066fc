// ferlano_sample: writes the sample archives of data/sample, and on request a large
// company for benchmarks.
//
//   ferlano_sample --locale <cartella>          comune.db e ditt<codice>.db nella cartella
//   ferlano_sample --server "<host> <porta> <utente> <database>"
//                                              schemi comune e ditt<codice> sul server
//   --conti <n> [--ditta 900] [--anno 2025]    aggiunge una ditta grande con n conti
#include "Sample.h"

#include "types/AppError.h"
#include "platform/db/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ferlano_sample"));
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Archivi di esempio di Ferlano."));
    cl.addHelpOption();
    const QCommandLineOption local(QStringLiteral("locale"), QStringLiteral("Cartella degli archivi locali."), QStringLiteral("cartella"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server PostgreSQL: \"host porta utente database\"."),
                                    QStringLiteral("connessione"));
    const QCommandLineOption accounts(QStringLiteral("conti"), QStringLiteral("Aggiunge una ditta grande con questo numero di conti."),
                                      QStringLiteral("n"));
    const QCommandLineOption code(QStringLiteral("ditta"), QStringLiteral("Codice della ditta grande (900)."), QStringLiteral("codice"),
                                  QStringLiteral("900"));
    const QCommandLineOption year(QStringLiteral("anno"), QStringLiteral("Ultimo esercizio della ditta grande (2025)."),
                                  QStringLiteral("anno"), QStringLiteral("2025"));
    cl.addOptions({local, server, accounts, code, year});
    cl.process(app);

    QTextStream err(stderr);
    if (cl.isSet(local) == cl.isSet(server)) {
        err << "Indicare --locale oppure --server.\n";
        return 2;
    }
    try {
        fer::sample::LargeCompany large;
        large.code = cl.value(code);
        large.year = cl.value(year).toInt();
        large.accounts = cl.value(accounts).toInt();
        if (cl.isSet(local)) {
            fer::sample::writeLocalArchives(cl.value(local));
            if (cl.isSet(accounts)) fer::sample::addLargeToLocalArchives(cl.value(local), large);
        } else {
            const QStringList p = cl.value(server).simplified().split(QLatin1Char(' '));
            if (p.size() != 4) {
                err << "--server vuole \"host porta utente database\".\n";
                return 2;
            }
            fer::db::ConnectionParams params;
            params.mode = fer::db::ArchiveMode::Server;
            params.host = p[0];
            params.port = p[1].toInt();
            params.user = p[2];
            params.database = p[3];
            fer::sample::writeServerArchives(params);
            if (cl.isSet(accounts)) {
                params.searchPath = QStringLiteral("comune");
                fer::sample::writeLargeCommon(*fer::db::Connection::open(params), large);
                // the large company's schema, then its tables
                fer::db::ConnectionParams admin = params;
                admin.searchPath.clear();
                auto c = fer::db::Connection::open(admin);
                const QString schema = fer::db::companySchemaName(large.code);
                c->execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
                fer::db::createCompanySchema(*c, large.code);
                params.searchPath = schema + QStringLiteral(", comune");
                fer::sample::writeLargeCompany(*fer::db::Connection::open(params), large);
            }
        }
    } catch (const fer::AppError& e) {
        err << e.description() << '\n';
        if (!e.sql().isEmpty()) err << e.sql().left(500) << '\n';
        return 1;
    }
    return 0;
}
