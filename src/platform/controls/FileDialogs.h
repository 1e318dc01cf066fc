#pragma once
// The program's file and folder dialogs: Qt's own dialog, the same on every desktop and in
// Italian whatever language the system speaks: its texts from Qt's Italian translation,
// sizes ("15,4 kB") and dates ("15/12/2026 21:09") as Italians write them, file types in
// Italian ("Cartella", "File PDF"), and every column as wide as what it shows. Each call
// answers the chosen path, "" when the dialog was cancelled; none throws.
#include <QString>

class QWidget;

namespace fer::controls {

// A file to read, among those the filter shows ("Documenti Word (*.docx)").
QString OpenFileName(QWidget* owner, const QString& title, const QString& start, const QString& filter);
// A file to write. A name that exists is taken without a question: the caller asks when it
// writes the file.
QString SaveFileName(QWidget* owner, const QString& title, const QString& start, const QString& filter);
// A folder.
QString ExistingFolder(QWidget* owner, const QString& title, const QString& start);

} // namespace fer::controls
