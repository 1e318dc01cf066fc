#pragma once
// The printer dialog of "Imposta > Stampante": the system's default printer, the print
// queues of the computer (CUPS) and "Stampa su file (PDF)" with the file's name. "Con&ferma"
// makes the choice the printer of every print of the program (spStampa); "Ann&ulla" leaves
// the choice as it was. When the print service lists no queue the dialog says why.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace fer {

class frmPrin : public QDialog {
    Q_OBJECT
public:
    explicit frmPrin(QWidget* parent = nullptr);

private:
    void cmdConf_Click();
    void cmdSfog_Click();
    void lstStampanti_Changed();
    bool fileChosen() const;

    QListWidget* m_list;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QLabel* m_problem;
};

} // namespace fer
