#pragma once
// The document benchmarks work as the program in local mode does: a local-mode
// configuration over archives in a folder, the common database open.
#include "common/RunTime.h"
#include "generator/Sample.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"
#include "shell/spComDit.h"

#include <QDir>
#include <QString>

// Applies a local-mode configuration with `archives` as archives folder and `home`/documenti
// as documents folder, and opens the common database.
inline void OpenLocalArchives(const QString& home, const QString& archives) {
    using namespace fer;
    CfgValues cfg;
    cfg.Modo = QStringLiteral("0");
    cfg.PthLoca = archives;
    cfg.PthDocu = QDir(home).filePath(QStringLiteral("documenti"));
    cfg.Login = QStringLiteral("ferlano");
    ApplyCfg(cfg);
    g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
}

// The sample companies' archives written into `home`/archivi and opened as above, with the
// year of a company open.
inline void OpenSampleYear(const QString& home, const QString& code, const QString& year) {
    const QString archives = QDir(home).filePath(QStringLiteral("archivi"));
    fer::sample::writeLocalArchives(archives);
    OpenLocalArchives(home, archives);
    QString name;
    fer::OpenDitt(code, name, year);
}
