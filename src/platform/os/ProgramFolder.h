#pragma once
// The program folder: Ferlano.CFG, NOTA.CFG, the templates, ditt000.db, Loading.gif,
// the XBRL viewer. $FERLANO_HOME when set, else <folder of the executable>/../share/ferlano.
#include <QString>

namespace fer::os {

QString programFolder();
// A file of the program folder.
QString programFile(const QString& name);

} // namespace fer::os
