#include "common/ErrHndl.h"

#include "platform/db/CommitNotKnown.h"
#include "types/Product.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace fer {
namespace {

std::optional<CurrentError> g_current;
std::function<void(int)> g_endHook;
std::function<void()> g_endCleanup;
quint64 g_lostBoxes = 0;
int g_lostTold = 0;

} // namespace

quint64 LostLinkBoxesAnswered() { return g_lostBoxes; }
LostLinkAlreadyTold::LostLinkAlreadyTold() { ++g_lostTold; }
LostLinkAlreadyTold::~LostLinkAlreadyTold() { --g_lostTold; }

void setCurrentError(const AppError& e) {
    setCurrentError(e.number(), e.description(), e.source(), e.systemError());
    if (const auto* lost = dynamic_cast<const db::ConnectionLost*>(&e)) g_current->lost = lost->loss();
    if (const auto* waited = dynamic_cast<const db::WaitEnded*>(&e)) {
        g_current->waited = waited->how();
        g_current->outcome = waited->outcome();
    }
    g_current->busy = dynamic_cast<const db::Busy*>(&e) != nullptr;
    // A file's COMMIT that the disk failed: its outcome is the file's to tell.
    if (dynamic_cast<const db::CommitNotKnown*>(&e)) g_current->outcome = db::Outcome::NotKnown;
}

void setCurrentError(long number, const QString& description, const QString& source, long lastDllError) {
    g_current = CurrentError{number, description, source, lastDllError, std::nullopt};
}

std::optional<CurrentError> currentError() { return g_current; }

void clearCurrentError() { g_current.reset(); }

QString ErrHndlText(const CurrentError& e, const QString& module, const QString& routine, const QString& query) {
    const QString comma = QStringLiteral(",");
    const bool withQuery = !query.trimmed().isEmpty();
    QStringList lines;
    lines << QStringLiteral("Errore ") + QString::number(e.number) + QLatin1Char(' ') + e.description;
    lines << QStringLiteral("nel modulo: ") + module + comma;
    lines << QStringLiteral("alla routine: ") + routine + comma;
    lines << QStringLiteral("generato da: ") + e.source + comma;
    lines << QStringLiteral("errore DLL: ") + QString::number(e.lastDllError) + (withQuery ? comma : QString());
    if (withQuery) lines << QStringLiteral("Query: ") + query;
    return lines.join(QStringLiteral("\r\n"));
}

QString LostText(const db::LinkLoss& loss, const QString& undone) {
    QString text =
        loss.reopened
            ? QStringLiteral(
                  "La connessione al server degli archivi si è interrotta (il server è stato riavviato o ha "
                  "chiuso la sessione); ora è di nuovo aperta.")
            : QStringLiteral(
                  "La connessione al server degli archivi si è interrotta e il server non risponde.");
    text += QStringLiteral("\r\n");
    // What the gesture stored before stays stored: only what followed went with the link.
    if (loss.stored && !loss.outcomeUnknown)
        text += db::storedNotReadText();
    else if (loss.outcomeUnknown)
        text += QStringLiteral("Il server non ha confermato la registrazione delle modifiche: non si può "
                               "sapere se sono state registrate. Verificarlo quando il server risponde di nuovo.");
    else if (!undone.isEmpty())
        text += undone;
    else if (loss.changesLost)
        text += QStringLiteral("Le modifiche non sono state registrate.");
    else
        text += QStringLiteral("L'operazione non è stata completata.");
    text += QStringLiteral("\r\nServer: ") + loss.host + QStringLiteral(", porta ") + loss.port;
    if (!loss.service.isEmpty()) text += QStringLiteral(" (servizio ") + loss.service + QLatin1Char(')');
    text += QLatin1Char('.');
    if (loss.stored && !loss.outcomeUnknown) return text; // nothing to try again: the save is done
    text += QStringLiteral("\r\n\r\n");
    text += loss.reopened
                ? QStringLiteral("Riprova ripete l'operazione; Annulla vi rinuncia.")
                : QStringLiteral("Riprova quando il server è di nuovo in funzione; Annulla rinuncia "
                                 "all'operazione.");
    return text;
}

MsgAnswer ErrHndl(const QString& module, const QString& routine, const QString& query,
                  const QString& undone) {
    const CurrentError e = g_current.value_or(CurrentError{});
    if (e.lost && e.lost->stored && !e.lost->outcomeUnknown) {
        // The gesture's changes are stored: told, nothing to try again.
        MsgBox(LostText(*e.lost), MsgButtons::OKOnly, MsgIcon::Exclamation,
               msgTitle(QStringLiteral("Connessione al server interrotta.")));
        ++g_lostBoxes;
        clearCurrentError();
        return AnsIgnore;
    }
    if (e.lost) {
        const MsgAnswer answer =
            MsgBox(LostText(*e.lost, undone), MsgButtons::RetryCancel, MsgIcon::Exclamation,
                   msgTitle(QStringLiteral("Connessione al server interrotta.")));
        ++g_lostBoxes;
        clearCurrentError();
        return answer == AnsRetry ? AnsRetry : AnsIgnore;
    }
    if (e.waited) {
        clearCurrentError();
        // Titled as the text says what the archive holds of the work.
        const QString title = msgTitle(db::waitEndTitle(*e.waited, e.outcome));
        if (*e.waited == db::WaitEnd::GivenUp) {
            MsgBox(e.description, MsgButtons::OKOnly, MsgIcon::Information, title);
            return AnsIgnore;
        }
        if (e.outcome != db::Outcome::NotStored) {
            // The gesture's changes are stored, or the archive has not told yet: nothing to try
            // again.
            MsgBox(e.description, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
            return AnsIgnore;
        }
        const MsgAnswer answer =
            MsgBox(e.description + QStringLiteral("\r\n\r\nRiprova ripete l'operazione; Annulla vi rinuncia."),
                   MsgButtons::RetryCancel, MsgIcon::Exclamation, title);
        return answer == AnsRetry ? AnsRetry : AnsIgnore;
    }
    if (e.outcome == db::Outcome::NotKnown) {
        // The disk failed the COMMIT of a file: nothing to try again before the file tells
        // what it holds.
        clearCurrentError();
        MsgBox(e.description, MsgButtons::OKOnly, MsgIcon::Exclamation,
               msgTitle(QStringLiteral("Registrazione non confermata.")));
        return AnsIgnore;
    }
    if (e.busy) {
        // Refused, not failed: another work of this program holds the archive now.
        clearCurrentError();
        MsgBox(e.description, MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Archivio impegnato.")));
        return AnsIgnore;
    }
    const MsgAnswer answer = MsgBox(ErrHndlText(e, module, routine, query), MsgButtons::AbortRetryIgnore,
                                    MsgIcon::Critical, msgTitle(QStringLiteral("Errore non previsto.")));
    clearCurrentError();
    return answer;
}

void EndProgram(int code) {
    if (g_endCleanup) {
        const std::function<void()> cleanup = std::move(g_endCleanup);
        g_endCleanup = nullptr;
        try {
            cleanup();
        } catch (...) {
        }
    }
    if (g_endHook) g_endHook(code);
    // The process ends here: no window is unloaded, no destructor runs.
    std::fflush(nullptr);
    std::_Exit(code);
}

void setEndProgramHook(std::function<void(int)> hook) { g_endHook = std::move(hook); }
void setEndProgramCleanup(std::function<void()> cleanup) { g_endCleanup = std::move(cleanup); }

bool Routine::step(const QString& sql, const std::function<void()>& fn) {
    m_sql = sql;
    return step(fn);
}

bool Routine::step(const std::function<void()>& fn) {
    for (;;) {
        QString query;
        try {
            fn();
            return true;
        } catch (const ProgramEnded&) {
            throw;
        } catch (const db::ConnectionLost& e) {
            if (m_lostGivenUp || g_lostTold > 0) {
                m_failed = true;
                return false;
            }
            setCurrentError(e);
        } catch (const AppError& e) {
            setCurrentError(e);
            query = e.sql().isEmpty() ? m_sql : e.sql();
        } catch (const std::bad_alloc&) {
            setCurrentError(ErrOutOfMemory, QStringLiteral("Memoria esaurita"), productName());
            query = m_sql;
        } catch (const std::exception& e) {
            setCurrentError(ErrInternal, QString::fromLocal8Bit(e.what()), productName());
            query = m_sql;
        } catch (...) {
            setCurrentError(ErrInternal, QStringLiteral("Errore interno"), productName());
            query = m_sql;
        }
        const bool lost = currentError() && currentError()->lost;
        const bool waited = currentError() && currentError()->waited;
        const bool busy = currentError() && currentError()->busy;
        if ((waited || lost || busy) && db::Road::told()) {
            // The road's end was told already (a wait given up or ended, a lost link given up,
            // a unit stored after all): the rest of the road gives up as it did, without
            // another box.
            clearCurrentError();
            m_failed = true;
            return false;
        }
        if (waited) db::Road::setTold();
        const QString told = currentError() ? currentError()->description : QString();
        switch (ErrHndl(m_module, m_routine, query, m_undone)) {
        case AnsRetry:
            if (waited || lost) db::Road::takeBack(); // the user asks to wait again
            continue;
        case AnsIgnore:
            m_failed = true;
            if (lost) {
                // Given up: nothing more of the road waits for the server, nor tells of it.
                m_lostGivenUp = true;
                db::Road::end(db::WaitEnd::GivenUp, told);
                db::Road::setTold();
            }
            // Nor of the gesture it is part of (the window whose command opened this one).
            if (waited || lost) db::Road::endEnclosing();
            return false;
        default:
            EndProgram();
        }
    }
}

void KeepShowing::step(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const db::ConnectionLost& e) {
        // The rest of the display does not wait for the server again (a wait ended has ended
        // the road's waits already).
        if (!m_failed) db::Road::end(db::WaitEnd::GivenUp, e.description());
        if (!m_failed) m_failed = std::current_exception();
    } catch (const AppError&) {
        if (!m_failed) m_failed = std::current_exception();
    }
}

void KeepShowing::end() {
    if (m_failed) std::rethrow_exception(std::exchange(m_failed, nullptr));
}

bool guarded(const QString& module, const QString& handler, const std::function<void()>& fn,
             const QString& undone) {
    Routine r(module, handler);
    r.setUndone(undone);
    return r.step(fn);
}

} // namespace fer
