#pragma once
// A failure raised because the link to the PostgreSQL server broke or the server does not
// answer, with what a user is told of it (where the server is, whether it answers again,
// whether changes were lost), apart from the failure's own text.
#include "types/AppError.h"

#include <QString>

namespace fer::db {

// What a failure raised because the link to the server broke says to the user.
struct LinkLoss {
    // The server's host (a name, an address or a socket folder) and port, also when the
    // connection names a service of the service file; the service, when it does.
    QString host;
    QString port;
    QString service;
    // The server answered again and the connection is open anew; false: it does not answer.
    bool reopened = false;
    // Changes of a transaction went with the link: nothing of them was written.
    bool changesLost = false;
    // The transaction's COMMIT went with the link before the server said whether it was
    // carried out, and the server could not be asked: its changes may be stored or not.
    bool outcomeUnknown = false;
    // What went with the link ended no unit of its own, and a unit of the gesture (Road) was
    // stored before: its changes are stored, the data were not read again.
    bool stored = false;
};

// A failure of a statement because the link to the server broke or the server does not
// answer: the description says so in Italian ("La connessione al server si è interrotta:
// ..."), with the SQL text as any failure of the layer; loss() tells the rest apart (whether
// a unit of the gesture was stored before, LinkLoss::stored, is learnt as it is made).
class ConnectionLost : public AppError {
public:
    ConnectionLost(const QString& description, const QString& sql, LinkLoss loss);
    const LinkLoss& loss() const { return m_loss; }
    // The same failure met by a save: its changes were not stored, whether the link went
    // before its transaction began or within it (unless its COMMIT went with the link and
    // what became of it is not known).
    ConnectionLost asUnsaved() const {
        LinkLoss l = m_loss;
        l.changesLost = !l.outcomeUnknown;
        l.stored = false;
        return ConnectionLost(description(), sql(), l);
    }

private:
    LinkLoss m_loss;
};

} // namespace fer::db
