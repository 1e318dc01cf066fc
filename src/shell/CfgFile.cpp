#include "shell/CfgFile.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/AppError.h"
#include "types/Product.h"
#include "platform/os/Keyring.h"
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

QString keyringKey(const QString& path) {
    return QStringLiteral("Ferlano.CFG:") + QFileInfo(path).absoluteFilePath();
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
    if (lines.size() >= 8 && lines.at(7) == QLatin1String(kCfgKeyringMarker))
        v.Password = os::keyringRead(keyringKey(path)).value_or(QString());
    return v;
}

PasswordKept WriteCfg(const QString& path, const CfgValues& v, int lines, os::DiskFault* notSure) {
    const QString key = keyringKey(path);
    // What the keyring holds for the file now: put back should the file not take its place,
    // so that the configuration kept signs in as it did.
    const std::optional<QString> before = os::keyringRead(key);
    PasswordKept kept = PasswordKept::None;
    bool changed = false;
    QString line8;
    if (!v.Password.isEmpty()) {
        if (os::keyringWrite(key, v.Password)) {
            line8 = QLatin1String(kCfgKeyringMarker);
            kept = PasswordKept::Keyring;
            changed = before != v.Password;
        } else {
            kept = PasswordKept::NotKept;
        }
    } else if (before) {
        changed = os::keyringRemove(key);
    }
    QStringList out{v.Modo, v.PthLoca, v.PthServ, v.PthDocu, v.DittUtil, v.CittUtil, v.Login, line8};
    if (lines > 8) out << v.Server;
    QString text;
    for (const QString& l : out) text += l + QLatin1Char('\n');

    // The file is written whole under a temporary and takes the place of the old one at once
    // (of a link in its place too, whose target stays as it was); what a killed write left
    // goes first.
    const os::DiskOutcome o = os::writeFile(path, text.toUtf8(), QFileInfo(path).fileName() + QLatin1Char('.'));
    if (!o.inPlace()) {
        QString keyring;
        if (changed && !(before ? os::keyringWrite(key, *before) : os::keyringRemove(key)))
            keyring = CfgKeyringNotPutBack(path, !v.Password.isEmpty());
        throw AppError(75,
                       QStringLiteral("Impossibile scrivere il file di configurazione %1: %2.").arg(path, o.fault.cause()) +
                           keyring + o.fault.detailLine(),
                       productName());
    }
    if (notSure) *notSure = o.done() ? os::DiskFault() : o.fault;
    return kept;
}

QString CfgKeyringNotPutBack(const QString& path, bool newPassword) {
    // The file kept reads the keyring only when its line 8 says so.
    bool reads = false;
    try {
        const QStringList lines = ReadCfgLines(path);
        reads = lines.size() >= 8 && lines.at(7) == QLatin1String(kCfgKeyringMarker);
    } catch (const AppError&) {
    }
    const QString text = newPassword ? QStringLiteral(" Il portachiavi del desktop non ha ripreso la password di prima "
                                                     "e conserva la nuova")
                                     : QStringLiteral(" Il portachiavi del desktop non ha ripreso la password di prima "
                                                     "e non ne conserva nessuna");
    if (!reads) return text + QLatin1Char('.');
    return text + (newPassword ? QStringLiteral(": al prossimo accesso verrà proposta la nuova password.")
                               : QStringLiteral(": al prossimo accesso la password verrà chiesta."));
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
