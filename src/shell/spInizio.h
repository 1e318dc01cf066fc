#pragma once
// The program's start: the configuration, the main window and the start-up road (sign-in
// in server mode, the common database, the per-login lock, the work date, the splash, the
// company-year choice), and the release of the lock.
#include "types/AppError.h"

#include <QString>

namespace fer {
namespace db { class Connection; }

// The computer's name (read at each run of the start-up road) and the `porta` of the
// login's row as the sign-in read it ("" when Null).
extern QString g_NomeComp;
extern QString g_Porta;

// The program's entry: configuration (or the configuration dialog), main window, start-up road.
void Main();

// The start-up road. Returns once a company year is open; every other way out ends the
// program. Failures of its last steps (work date to company choice) are reported under
// `module` and `routine`: "spInizio" "Main" at start-up, the command when the main
// window's configuration runs it.
void OpenDBCo(const QString& module = QStringLiteral("spInizio"), const QString& routine = QStringLiteral("Main"));

// Releases the per-login lock of g_Login (trimmed), or of another login.
void FreeUser();
void FreeUserOf(const QString& login);

QString ComputerName();
QString TrimNul(const QString& text);

// The per-login lock in table utenti, taken in one conditional statement: 'WIN' is written
// into `porta` only where it is blank or Null, and the rows it changed tell the outcome.
enum class LockResult { Taken, NoUser, Busy };
LockResult TakeLock(db::Connection& cn, const QString& login, QString* porta = nullptr);
// Clears this program's lock ('WIN') of the login; another program's value stays.
void ReleaseLock(db::Connection& cn, const QString& login);

// The messages of the sign-in.
QString AlreadyActiveText(const QString& login, const QString& porta);
// A refused connection (the provider's general failure) in server mode: "Password errata!"
// when its description names the password, else the access-error text.
bool IsLoginFailure(const AppError& e);
QString LoginFailureText(const AppError& e);

} // namespace fer
