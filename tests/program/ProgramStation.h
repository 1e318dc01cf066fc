#pragma once
// Station 2 as the program, in a test program started again (support/Stations.h): it opens
// the archives the test gave it, as an office's station does, on company 001's year 2025.
#include "common/prompt/Prompt.h"

#include <QString>

namespace fer {
class frmNota;
}

namespace fer::test {

// The test's configuration (mode, local folder, server path, server, login, password), for a
// station's environment.
QString StationConfig();
// Opens the program on `config` with the documents folder `documents`: the common
// connection, the main window shown, company `company`'s year `year` chosen; questions are
// answered No, notices OK. A failure is fatal to the calling test.
void OpenAsStation(const QString& config, const QString& documents, ScriptedPrompts& prompts,
                   const QString& company = QStringLiteral("001"), const QString& year = QStringLiteral("2025"));
// The notes workbench opened from its menu, on section `row`.
frmNota* openWorkbench(int row);

} // namespace fer::test
