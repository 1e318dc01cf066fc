#include "shell/CfgFile.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/AppError.h"
#include "types/Product.h"
#include "platform/os/Keyring.h"
#include "platform/os/KeyringVersions.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace fer {
namespace {

// The keys of the file's remembered password in the keyring (KeyringVersions.h): this one
// alone for a line 8 that is the marker alone (written by earlier versions of the program),
// or followed by ':' and the version that the marker names after it.
QString keyringBase(const QString& path) {
    return QStringLiteral("Ferlano.CFG:") + QFileInfo(path).absoluteFilePath();
}

// The key that line 8 names; empty when it names none (no password, or one in the clear).
QString keyringKeyOf(const QStringList& lines, const QString& path) {
    if (lines.size() < 8) return QString();
    const QString& line = lines.at(7);
    const QString marker = QLatin1String(kCfgKeyringMarker);
    if (!line.startsWith(marker)) return QString();
    const QString base = keyringBase(path), key = base + line.mid(marker.size());
    return os::isSecretKeyOf(key, base) ? key : QString();
}

// The lock of the file's saves (KeyringVersions.h).
const QString kCfgSaves = QStringLiteral("Ferlano.CFG");

// The start of the names of the file's temporaries, as a path.
QString stagedStart(const QString& path) {
    return QFileInfo(path).absoluteFilePath() + QLatin1Char('.');
}

} // namespace

QString CfgPath() { return os::programFile(productName() + QStringLiteral(".CFG")); }

QString MakerName() { return QStringLiteral("Velmar"); }
QString DefaultCity() { return QStringLiteral("Milano"); }

CfgValues CfgDefaults() {
    CfgValues v;
    v.Modo = QStringLiteral("1");
    v.PthLoca = os::programFolder();
    v.PthServ = QStringLiteral("/usr/orve/");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    v.PthDocu = QDir(docs.isEmpty() ? QDir::homePath() : docs).filePath(productName());
    v.DittUtil = MakerName();
    v.CittUtil = DefaultCity();
    v.Login = QStringLiteral("orve");
    return v;
}

QStringList ReadCfgLines(const QString& path) {
    const os::SmallFile f = os::readSmallFile(path, os::kMaxConfigBytes);
    if (!f.ok())
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Impossibile leggere il file di configurazione ") + path + QStringLiteral(": ") +
                           f.refusal,
                       productName());
    const QString text = QString::fromUtf8(f.bytes);
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast(); // the end of the last line
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    return lines;
}

CfgValues CfgFromLines(const QStringList& lines, CfgValues v, const QString& path) {
    QString* items[] = {&v.Modo, &v.PthLoca, &v.PthServ, &v.PthDocu, &v.DittUtil,
                        &v.CittUtil, &v.Login, &v.Password, &v.Server};
    for (int i = 0; i < 9 && i < lines.size(); ++i) *items[i] = lines.at(i);
    if (const QString key = keyringKeyOf(lines, path); !key.isEmpty())
        v.Password = os::keyringRead(key).value_or(QString());
    return v;
}

PasswordKept WriteCfg(const QString& path, const CfgValues& v, int lines, os::DiskFault* notSure) {
    const QString base = keyringBase(path);
    // The lock of the saves, held until the new file names its key: a start leaves the keys
    // noted alone meanwhile. Where it cannot be had (the settings store's folder cannot be
    // written), the keys cannot be noted either.
    const auto refused = [&](const QString& why) {
        return AppError(75, QStringLiteral("Impossibile scrivere il file di configurazione %1: %2. Il file non è stato "
                                           "modificato.")
                                .arg(path, why),
                        productName());
    };
    const QString notNoted = QStringLiteral("le impostazioni dell'utente (%1), dove si annotano le password del "
                                            "portachiavi da togliere se il salvataggio si interrompe, non si possono "
                                            "scrivere")
                                 .arg(os::secretNotesFile());
    os::FileLock saves(os::secretSavesLock(kCfgSaves));
    const os::FileLock::State held = os::takeSavesLock(saves);
    if (held == os::FileLock::State::Held)
        throw refused(QStringLiteral("un altro programma sta salvando la configurazione in questo momento"));
    // The key that the file in place names keeps its password until the new file is in.
    QString before;
    try {
        before = keyringKeyOf(ReadCfgLines(path), path);
    } catch (const AppError&) {
        // No file (or none that can be read): no key of its own.
    }
    // Without the lock, only a file with no key to note is written.
    if (held == os::FileLock::State::Refused && (!before.isEmpty() || (!v.Password.isEmpty() && os::keyringPresent())))
        throw refused(notNoted);
    // The new file's temporary comes first: while it stands, locked, a start of an earlier
    // version knows that a write is under way and leaves the keyring alone. What a killed
    // write left goes first.
    os::StagedFile staged(path, QFileInfo(path).fileName() + QLatin1Char('.'));
    PasswordKept kept = PasswordKept::None;
    QString key, named;
    if (staged.isOpen()) {
        if (!v.Password.isEmpty()) {
            kept = PasswordKept::NotKept;
            if (os::keyringPresent()) key = os::newSecretKey(base, before);
        }
        // Should the program stop from here on, the next start removes whichever of the two
        // the file does not name: noted on the disk first, or the keyring is not asked.
        if (!os::noteSecretKeys({before, key})) throw refused(notNoted);
        if (!key.isEmpty() && os::keyringWrite(key, v.Password)) {
            named = key;
            kept = PasswordKept::Keyring;
        }
    }
    const QString line8 = named.isEmpty() ? QString() : QLatin1String(kCfgKeyringMarker) + named.mid(base.size());
    QStringList out{v.Modo, v.PthLoca, v.PthServ, v.PthDocu, v.DittUtil, v.CittUtil, v.Login, line8};
    if (lines > 8) out << v.Server;
    QString text;
    for (const QString& l : out) text += l + QLatin1Char('\n');

    // The file is written whole under the temporary and takes the place of the old one at
    // once (of a link in its place too, whose target stays as it was).
    if (staged.isOpen() && staged.write(text.toUtf8())) staged.publish();
    const os::DiskOutcome o = staged.outcome();
    if (!o.inPlace()) {
        // The file before stays, and the password it names: the new one goes.
        saves.release();
        os::clearSecretKeys(base, before, {key}, false);
        throw AppError(75,
                       QStringLiteral("Impossibile scrivere il file di configurazione %1: %2.").arg(path, o.fault.cause()) +
                           o.fault.detailLine(),
                       productName());
    }
    // The new file names its key: the one before goes, and what stopped writes left, unless
    // another write is under way.
    const bool writing = os::removeStagedLeftovers(stagedStart(path)) > 0;
    const QStringList left = writing || !saves.isTaken() ? QStringList() : os::unnamedSecretKeys(base, named);
    saves.release();
    os::clearSecretKeys(base, named, QStringList{before, key} + left, false);
    if (notSure) *notSure = o.done() ? os::DiskFault() : o.fault;
    return kept;
}

void ClearCfgLeftovers(const QString& path, const std::optional<QStringList>& lines) {
    // A save under way (another program's) is left to end as it would: it holds the lock of
    // the saves, or (an earlier version of the program) its temporary.
    os::FileLock saves(os::secretSavesLock(kCfgSaves));
    if (saves.tryTake() != os::FileLock::State::Taken) return;
    if (os::removeStagedLeftovers(stagedStart(path)) > 0 || !lines) return;
    // The file as it stands now that no save lives: a file that cannot be read names no key
    // that is known, and every one stays.
    QString named;
    try {
        named = keyringKeyOf(ReadCfgLines(path), path);
    } catch (const AppError&) {
        return;
    }
    const QStringList left = os::unnamedSecretKeys(keyringBase(path), named);
    saves.release();
    os::clearSecretKeys(keyringBase(path), named, left, false);
}

CfgValues CurrentCfg() {
    return CfgValues{g_Modo, g_PthLoca, g_PthServ, g_PthDocu, g_DittUtil, g_CittUtil, g_Login, g_Password, g_Server};
}

void ApplyCfg(const CfgValues& v) {
    g_Modo = v.Modo;
    g_PthLoca = v.PthLoca;
    g_PthServ = v.PthServ;
    g_PthDocu = v.PthDocu;
    g_DittUtil = v.DittUtil;
    g_CittUtil = v.CittUtil;
    g_Login = v.Login;
    g_Password = v.Password;
    g_Server = v.Server;
    g_DittCitt = DittCitt(g_DittUtil, g_CittUtil);
}

QString DittCitt(const QString& dittUtil, const QString& cittUtil) {
    return dittUtil.trimmed() + QStringLiteral(" - ") + cittUtil;
}

void EnsureFolder(const QString& path) {
    if (path.trimmed().isEmpty() || QFileInfo(path).isDir()) return;
    if (!os::makeFolders(path))
        throw AppError(ErrPathNotFound, QStringLiteral("Impossibile creare la cartella dei documenti ") + path,
                       productName());
}

void TellCfgNotSure(const os::DiskFault& notSure, const QString& path, const QString& title) {
    if (!notSure) return;
    MsgBox(os::writtenNotSure(QStringLiteral("Il file di configurazione ") + path, notSure), MsgButtons::OKOnly,
           MsgIcon::Exclamation, title);
}

void TellPasswordNotKept(const QString& title) {
    MsgBox(QStringLiteral("La password non è stata memorizzata: nessun portachiavi del desktop ha risposto.") +
               QStringLiteral("\r\nAl prossimo accesso verrà chiesta di nuovo."),
           MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

} // namespace fer
