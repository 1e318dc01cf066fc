/*
 * Turns errno values and ready-made causes into faults, and builds the Italian sentences that tell
 * them. An errno goes through diskCause into the fault's cause, which notMadeSure puts in
 * brackets; writtenNotSure wraps that in a full sentence and ends with the detail line.
 * beforeDetail finds that line by its text, so the marker there and in detailLine must stay the
 * same.
 */
#include "platform/os/DiskFault.h"

#include <cerrno>
#include <cstring>

namespace fer::os {

QString diskCause(int code) {
    switch (code) {
    case EIO: return QStringLiteral("il disco ha dato un errore");
    case ENOSPC: return QStringLiteral("il disco è pieno");
    case EDQUOT: return QStringLiteral("lo spazio concesso all'utente sul disco è esaurito");
    case EFBIG: return QStringLiteral("il file supera la dimensione che il disco ammette");
    case EISDIR: return QStringLiteral("al posto del file c'è una cartella");
    case ENOTDIR: return QStringLiteral("una parte del percorso non è una cartella");
    case ENOTEMPTY:
    case EEXIST: return QStringLiteral("al suo posto c'è già un'altra cosa con lo stesso nome");
    case EACCES:
    case EPERM: return QStringLiteral("manca il permesso");
    case EROFS: return QStringLiteral("il disco è in sola lettura");
    case ENOENT: return QStringLiteral("il file o la sua cartella non c'è");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("il file è in uso");
    case ENAMETOOLONG: return QStringLiteral("il nome del file è troppo lungo");
    case ELOOP: return QStringLiteral("al posto del file c'è un collegamento simbolico");
    case EXDEV: return QStringLiteral("il file e la sua destinazione sono su dischi diversi");
    case EMFILE:
    case ENFILE: return QStringLiteral("il programma ha troppi file aperti");
    case ENOMEM: return QStringLiteral("la memoria non basta");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED: return QStringLiteral("la cartella condivisa non risponde");
    case ENOLCK: return QStringLiteral("la cartella non ammette il blocco dei file");
    case EINTR:
    case EAGAIN: return QStringLiteral("l'operazione è stata interrotta");
    // The cause is never empty, so ofSystem(0) too gives a fault that tests true: call it only
    // after a failure.
    default: return QStringLiteral("il sistema ha rifiutato l'operazione (errore %1)").arg(code);
    }
}

DiskFault DiskFault::ofSystem(int code) {
    DiskFault f;
    f.m_code = code;
    f.m_cause = diskCause(code);
    f.m_said = QString::fromLocal8Bit(std::strerror(code));
    return f;
}

// The code stays 0. An empty `cause` tests as no failure, even with `said` filled.
DiskFault DiskFault::ofCause(QString cause, QString said) {
    DiskFault f;
    f.m_cause = std::move(cause);
    f.m_said = std::move(said);
    return f;
}

QString DiskFault::detailLine(QStringView lineEnd) const {
    return m_said.isEmpty() ? QString() : lineEnd.toString() + QStringLiteral("Dettaglio: ") + m_said;
}

QString notMadeSure(const DiskFault& fault, bool plural) {
    return (plural ? QStringLiteral("ma il disco non ha confermato di averli registrati (%1): un'interruzione di "
                                    "corrente potrebbe annullarne la scrittura")
                   : QStringLiteral("ma il disco non ha confermato di averlo registrato (%1): un'interruzione di "
                                    "corrente potrebbe annullarne la scrittura"))
        .arg(fault.cause());
}

QString writtenNotSure(const QString& subject, const DiskFault& fault, bool plural, const QString& then) {
    // `subject` is joined on, not passed through arg(), so a file name holding "%1" stays as it
    // is. `then` follows the full stop directly and must bring its own leading space.
    return subject + (plural ? QStringLiteral(" sono stati scritti, ") : QStringLiteral(" è stato scritto, ")) +
           notMadeSure(fault, plural) + QLatin1Char('.') + then + fault.detailLine();
}

QString beforeDetail(const QString& told, const QString& text) {
    qsizetype at = told.indexOf(QStringLiteral("\nDettaglio: "));
    if (at < 0) return told + text;
    // Steps back over the \r so that a "\r\n" ending is not split: in "A.\r\nDettaglio: x" the \n
    // is at 3, `at` becomes 2, and inserting "B" gives "A.B\r\nDettaglio: x".
    if (at > 0 && told[at - 1] == u'\r') --at;
    return QString(told).insert(at, text);
}

} // namespace fer::os
