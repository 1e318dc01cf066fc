#include "app/Program.h"

#include "balance/Register.h"
#include "documents/Register.h"
#include "documents/RegisterBoll.h"
#include "notes_compute/Register.h"
#include "notes_docs/Register.h"
#include "notes_tables/Register.h"
#include "reclass/Register.h"
#include "shell/Register.h"
#include "shell/RegisterChart.h"
#include "xbrl/Register.h"

#include <QApplication>

namespace fer {

void NameProgram() {
    QApplication::setApplicationName(QStringLiteral("Ferlano"));
    QApplication::setOrganizationName(QStringLiteral("Ferlano"));
    // The program ends when the main window unloads, not when a dialog of the start-up
    // road closes while the main window is not shown yet.
    QApplication::setQuitOnLastWindowClosed(false);
}

void RegisterProgram() {
    RegisterShell();
    RegisterChart();
    RegisterBalance();
    RegisterNotesCompute();
    RegisterXbrl();
    RegisterBoll();
    RegisterReclass();
    RegisterNotesTables();
    RegisterNotesDocs();
    RegisterDocuments();
}

} // namespace fer
