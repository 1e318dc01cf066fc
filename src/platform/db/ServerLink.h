#pragma once
// What the connection and the outcome of its units share of the server's link: its words, and
// the count of the failures a lost link raised (Connection::lossFailures).
#include <QString>

class QSqlError;

namespace fer::db {

struct LinkLoss;

// "La connessione al server si è interrotta: ", before what became of the work.
const QString& lostText();
// The driver's text of a failure, on one line.
QString driverText(const QSqlError& error);
// "\nDettaglio: " and the driver's words; empty when there are none.
QString detailLine(const QString& driver);
// "host:porta", and the service it was reached through.
QString placeText(const LinkLoss& place);
// A server's code of a link that ended: connection_exception, admin_shutdown,
// crash_shutdown, cannot_connect_now.
bool linkEndedCode(const QString& state);
// One more failure raised because a link was lost.
void countLinkLoss();

} // namespace fer::db
