// The program with a notes table open, for the tests of the session's end: the start-up road
// on the program folder $FERLANO_HOME (its Ferlano.CFG in local mode), company 001 and year
// 2004 chosen, the notes workbench opened from the main window's menu, section 3's tables
// opened with "&Modifica" and an amount cell of the table made current; then "QUADRO" and
// the cell on its standard output, and it runs until it is ended (the tests end it with
// SIGTERM). Every message box is real and stays open: "FINESTRA <titolo>: <testo>" when one
// shows.
#include "app/Program.h"
#include "common/grdComm.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/os/Keyring.h"
#include "shell/frmMain.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Says the boxes; on the notes table, makes its first amount cell current.
class Watch : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        if (auto* box = qobject_cast<QMessageBox*>(o)) {
            out() << "FINESTRA " << box->windowTitle() << ": " << box->text().replace(u'\n', u' ') << Qt::endl;
        } else if (auto* w = qobject_cast<fer::frmQuad*>(o)) {
            QTimer::singleShot(0, w, [w] {
                for (int r = w->clsGrid->FixedRows(); r < w->clsGrid->Rows(); ++r)
                    for (int c = w->clsGrid->FixedCols(); c < w->clsGrid->Cols(); ++c)
                        if (w->clsGrid->ni_edt(r, c) && w->clsGrid->ni_tip(r, c) == QLatin1String("i")) {
                            w->clsGrid->setRow(r);
                            w->clsGrid->setCol(c);
                            out() << "QUADRO " << r << " " << c << Qt::endl;
                            return;
                        }
                out() << "QUADRO senza importi" << Qt::endl;
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fer::NameProgram();
    // The settings and the cache of its own, as every test program has.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    qputenv("XDG_CACHE_HOME", QDir(settings.path()).filePath(QStringLiteral("cache")).toUtf8());
    fer::os::MemoryKeyring keyring;
    Watch watch;
    app.installEventFilter(&watch);
    fer::RegisterProgram();
    fer::SetDittChooser([](const QString&) -> std::optional<fer::DittChoice> {
        return fer::DittChoice{QStringLiteral("001"), QString(), QStringLiteral("2004")};
    });
    fer::Main();
    fer::MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
    auto* nota = fer::MainForm()->findChild<fer::frmNota*>();
    if (!nota) {
        out() << "NOTA mancante" << Qt::endl;
        return 1;
    }
    nota->clsGrid->setRow(3);
    nota->clsGrid->setCol(1);
    QTimer::singleShot(0, nota, [nota] { nota->cmdMPro->click(); });
    return QApplication::exec();
}
