#pragma once
// The strip at the bottom of the company-year dialogs: "Con&ferma" and "Ann&ulla"
// (disabled until a change), "&Esci" at the right edge, and the help line below them.
#include <QWidget>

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
    QVBoxLayout* layout = nullptr; // further rows (a progress display) go before the help line
};

CmdPanel makeCmdPanel(QWidget* parent);

} // namespace fer
