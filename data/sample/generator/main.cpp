// ferlano_sample: writes the sample archives of data/sample, and on request a large
// company for benchmarks.
//
//   ferlano_sample --locale <cartella>          comune.db e ditt<codice>.db nella cartella
//   ferlano_sample --server "<host> <porta> <utente> <database>" [--sostituisci]
//                                              schemi comune e ditt<codice> sul server; schemi
//                                              già presenti rifiutati, o sostituiti su richiesta
//   --conti <n> [--ditta 900] [--anno 2025]    aggiunge una ditta grande con n conti
//
// On a server that asks for a password, the password is asked on the terminal (read from
// the standard input when that is not a terminal); PGPASSWORD and ~/.pgpass serve as for
// every PostgreSQL client.
#include "Sample.h"

#include "types/AppError.h"
#include "platform/controls/Desktop.h"
#include "platform/db/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// A line of the standard input; on a terminal, without showing what is typed. Nothing at
// the end of the input.
std::optional<QString> askPassword(const QString& prompt) {
    err() << prompt << Qt::flush;
    termios old{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    static QTextStream in(stdin); // one reader: what it has read ahead stays for the next question
    const QString line = in.readLine();
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    err() << '\n';
    if (line.isNull()) return std::nullopt;
    return line;
}

// The server's connection, with the password asked when the server wants one (three tries).
std::unique_ptr<fer::db::Connection> openAsking(fer::db::ConnectionParams& params) {
    for (int attempt = 0;; ++attempt) {
        try {
            return fer::db::Connection::open(params);
        } catch (const fer::AppError& e) {
            if (attempt == 3 || !e.description().contains(QLatin1String("password"))) throw;
            if (attempt > 0) err() << e.description().section(QLatin1Char('\n'), 0, 0) << '\n';
            const std::optional<QString> typed = askPassword(
                QStringLiteral("Password dell'utente %1 sul server %2: ").arg(params.user, fer::db::serverAddress(params)));
            if (!typed) throw;
            params.password = *typed;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ferlano_sample"));
    fer::controls::loadQtTranslations();
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Archivi di esempio di Ferlano."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra questo aiuto."));
    const QCommandLineOption local(QStringLiteral("locale"), QStringLiteral("Cartella degli archivi locali."), QStringLiteral("cartella"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server PostgreSQL: \"host porta utente database\"."),
                                    QStringLiteral("connessione"));
    const QCommandLineOption replace(QStringLiteral("sostituisci"),
                                     QStringLiteral("Sul server, sostituisce gli schemi già presenti (i loro dati vanno persi)."));
    const QCommandLineOption accounts(QStringLiteral("conti"), QStringLiteral("Aggiunge una ditta grande con questo numero di conti."),
                                      QStringLiteral("n"));
    const QCommandLineOption code(QStringLiteral("ditta"), QStringLiteral("Codice della ditta grande (900)."), QStringLiteral("codice"),
                                  QStringLiteral("900"));
    const QCommandLineOption year(QStringLiteral("anno"), QStringLiteral("Ultimo esercizio della ditta grande (2025)."),
                                  QStringLiteral("anno"), QStringLiteral("2025"));
    cl.addOptions({help, local, server, replace, accounts, code, year});
    if (!cl.parse(app.arguments())) {
        err() << cl.errorText() << '\n';
        return 2;
    }
    if (cl.isSet(help)) {
        QTextStream(stdout) << cl.helpText();
        return 0;
    }

    if (cl.isSet(local) == cl.isSet(server)) {
        err() << "Indicare --locale oppure --server.\n";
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
                err() << "--server vuole \"host porta utente database\".\n";
                return 2;
            }
            fer::db::ConnectionParams params;
            params.mode = fer::db::ArchiveMode::Server;
            params.host = p[0];
            params.port = p[1].toInt();
            params.user = p[2];
            params.database = p[3];
            if (cl.isSet(accounts) &&
                fer::sample::serverSchemas().contains(fer::db::companySchemaName(large.code))) {
                err() << "La ditta grande non può avere il codice di una ditta dell'esempio: indicarne un "
                         "altro con "
                         "--ditta.\n";
                return 2;
            }
            // What the server holds already: refused, or replaced and said so, before anything is written.
            QStringList schemas = fer::sample::serverSchemas();
            if (cl.isSet(accounts)) schemas << fer::db::companySchemaName(large.code);
            const std::unique_ptr<fer::db::Connection> server = openAsking(params);
            // The archives go to the office's role that owns the database, whoever loads them.
            const QString owner = fer::sample::archivesOwner(*server, true);
            const QStringList found = fer::sample::existingSchemas(*server, schemas);
            if (!found.isEmpty() && !cl.isSet(replace)) {
                err() << fer::sample::existingSchemasText(params.database, found) << '\n';
                return 1;
            }
            if (!found.isEmpty())
                err() << "Sostituisco nel database " << params.database << (found.size() == 1 ? " lo schema " : " gli schemi ")
                      << found.join(QStringLiteral(", ")) << ": i dati che conteneva" << (found.size() == 1 ? "" : "no")
                      << " vanno persi.\n";
            // The sample and the large company in one transaction: an end of the program at
            // any point leaves the database as it was.
            fer::sample::writeServerArchives(params, fer::sample::Existing::Replace,
                                             cl.isSet(accounts) ? std::optional(large) : std::nullopt);
            err() << "Archivi di esempio scritti nel database " << params.database << " ("
                  << fer::db::serverAddress(params) << "), del ruolo " << owner << ".\n";
        }
    } catch (const fer::AppError& e) {
        err() << e.description() << '\n';
        if (!e.sql().isEmpty()) err() << e.sql().left(500) << '\n';
        return 1;
    }
    return 0;
}
