#pragma once
// The document benchmarks work as the program in local mode does: a local-mode
// configuration over archives in a folder, the common database open.
#include "common/RunTime.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"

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
