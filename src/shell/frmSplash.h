#pragma once
// The splash window at start-up and the About box afterwards: product, version, maker,
// platform and the user company. Its buttons "&Esci" and "&Informazioni sul Sistema" are
// hidden on the splash and shown in the About box.
#include <QDialog>

class QLabel;
class QPushButton;

namespace fer {

class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
    // Shows the two buttons (the About box).
    void showButtons();

private:
    QLabel* label(const QString& name, const QString& text, double points, bool bold, const QString& family = {});
};

// "Versione <major>.<minor>.<revision>" parts, and the comment of the version information.
QString ProgramVersion();
QString ProgramComments();

// "&Informazioni sul Sistema": starts the desktop's system-information program, or says
// "Informazioni di sistema non disponibili in questo momento".
void StartSysInfo();

} // namespace fer
