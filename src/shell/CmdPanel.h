#pragma once
// The strip at the bottom of the company-year dialogs: "Con&ferma" and "Ann&ulla"
// (disabled until a change), "&Esci" at the right edge, and the help line below them, one
// line of text high whatever the dialog's height.
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fer {

struct CmdPanel {
    QWidget* picCntr = nullptr;
    QPushButton* cmdConf = nullptr;
    QPushButton* cmdAnnu = nullptr;
    QPushButton* cmdEsci = nullptr;
    QLabel* lblHelp = nullptr;
    QVBoxLayout* layout = nullptr;   // the buttons' row, then the help line
    QHBoxLayout* buttons = nullptr;  // a progress display goes between Annulla and Esci
};

CmdPanel makeCmdPanel(QWidget* parent);

} // namespace fer
