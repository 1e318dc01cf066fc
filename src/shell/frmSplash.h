#pragma once
// The splash window at start-up and the About box afterwards: product, version, maker,
// platform and the user company. Its buttons "&Esci" and "&Informazioni sul Sistema" are
// hidden on the splash and shown in the About box.
#include <QDialog>
#include <memory>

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

// The splash of the start-up, shown for a moment. A start that draws it keeps its picture
// (KeepStartUpSplash); the next starts show that picture, the same pixels, while nothing it
// is drawn from changed: its texts, the program's release, Qt, the style, the palette and
// fonts asked, the screen's resolution and pixel ratio, and the font set-up of the computer
// (controls::fontSetUpStamp). Otherwise, or when the picture cannot be read, it is frmSplash.
std::unique_ptr<QDialog> StartUpSplash();
// Keeps the picture of the splash shown, when it was drawn (not shown from its picture):
// written under a temporary name and renamed. A picture that cannot be kept is left out.
void KeepStartUpSplash(QDialog* splash);

// "Versione <major>.<minor>.<revision>" parts, and the comment of the version information.
QString ProgramVersion();
QString ProgramComments();

// "&Informazioni sul Sistema": starts the desktop's system-information program, or says
// "Informazioni di sistema non disponibili in questo momento".
void StartSysInfo();

} // namespace fer
