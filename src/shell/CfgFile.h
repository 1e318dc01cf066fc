#pragma once
// The configuration file Ferlano.CFG of the program folder: one item per line (archive
// mode, local archives folder, server archives path, documents folder, user company,
// city, login, remembered password, server). Written whole, through a temporary file
// renamed over the old one. The remembered password is kept in the desktop keyring: line 8
// holds only a marker that names its key there, each version of the password under a key of
// its own (platform/os/KeyringVersions.h), so that the file in place always reads the
// password written with it, whatever stopped a write.
#include "platform/os/DiskFault.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace fer {

struct CfgValues {
    QString Modo;     // "1" server, anything else local
    QString PthLoca;  // local archives folder
    QString PthServ;  // server archives path ("/name/": the PostgreSQL database)
    QString PthDocu;  // documents folder
    QString DittUtil; // user company
    QString CittUtil; // its city
    QString Login;    // login offered at sign-in
    QString Password; // remembered password (plain, in memory only)
    QString Server;   // server: a service of the PostgreSQL service file, or host[:port]
};

// Line 8 when the password is in the keyring: the marker, ':' and the version of its key
// (the marker alone, as earlier versions of the program wrote it, names their one key).
inline constexpr char kCfgKeyringMarker[] = "*portachiavi*";

QString CfgPath();
// The configuration dialog's defaults.
CfgValues CfgDefaults();
// The maker's name and the default city of the user company.
QString MakerName();
QString DefaultCity();

// The file's lines (CR LF or LF). Throws AppError when the file cannot be read.
QStringList ReadCfgLines(const QString& path);
// The values of the lines present, over `base` (the lines missing keep base's values).
// Line 8 is turned back into the password (from the keyring when it holds the marker).
CfgValues CfgFromLines(const QStringList& lines, CfgValues base, const QString& path);

enum class PasswordKept { None, Keyring, NotKept };
// Writes `lines` lines (8 or 9) through a temporary file; the password (when not empty) goes
// to the keyring under a new key, which line 8 names. The keys that a stop could leave are
// noted in the settings store first: where it cannot be written, AppError is thrown before
// the keyring is asked anything. The file and the keyring change
// together: the key the file before named goes once the new file is in place; when the file
// is not (the old one stays), the new key goes and AppError is thrown, the old file reading
// the password it did. `notSure`, when given, gets why the disk did not confirm a file that is
// in place (the sync of its folder failed); nothing when it did.
PasswordKept WriteCfg(const QString& path, const CfgValues& v, int lines = 9, os::DiskFault* notSure = nullptr);
// At the start, what a write that was stopped left: the file's temporaries, and the
// passwords of the keyring under keys that the file `path` does not name (read again once no
// write lives; `lines` nothing: the file could not be read, and the keyring is left alone, as
// it is when the file cannot be read again). A write under way (of another program: it holds
// the lock of the saves from before it notes its keys until the file names the new one) is
// left to end. Nothing throws.
void ClearCfgLeftovers(const QString& path, const std::optional<QStringList>& lines);
// Tells that the file `path` is in place but what could not be made sure of it (nothing when
// `notSure` is no failure).
void TellCfgNotSure(const os::DiskFault& notSure, const QString& path, const QString& title);

// The run-time configuration as values, and back (which sets g_DittCitt too).
CfgValues CurrentCfg();
void ApplyCfg(const CfgValues& v);
// The trimmed company, " - " and the city as it stands.
QString DittCitt(const QString& dittUtil, const QString& cittUtil);

// Creates the documents folder when missing; throws AppError when it cannot.
void EnsureFolder(const QString& path);

// "Il file di configurazione ... non è stato memorizzato ..." told when no keyring answered.
void TellPasswordNotKept(const QString& title);

} // namespace fer
