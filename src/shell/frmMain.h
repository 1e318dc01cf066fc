#pragma once
// The main window: the multiple-document area in which every child window opens, the
// menus and the toolbar that start every function, the status bar with the version and
// the dates. One instance for the whole run, reached through MainForm().
#include "common/FormRegistry.h"

#include <QHash>
#include <QMainWindow>

class QLabel;
class QMdiArea;
class QMenu;
class QToolButton;

namespace fer {

struct WindowArgs;
enum class WindowKey;

class frmMain : public QMainWindow, public MainWindowLink {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // MainWindowLink
    QAction* exitItem() override;
    QSize clientAreaSize() const override;
    QAction* menuItem(const QString& name) const override { return item(name); }
    QStringList yearMenuNames() const override { return topMenuNames(); }
    void showCompanyYear(const QString& code, const QString& name, const QString& year) override {
        setCompanyYear(code, name, year);
    }

    // A menu item by its control name (top menus included: "mnuFile" ... "mnuHelp").
    QAction* item(const QString& name) const;
    // The eight top menus: mnuFile, mnuArch, mnuRicl, mnuBila, mnuNota, mnuServ, mnuWindow, mnuHelp.
    static QStringList topMenuNames();
    void setTopMenusEnabled(bool on) override;

    // Panels 1 to 8 of the status bar.
    QLabel* panel(int n) const;
    void setPanelText(int n, const QString& text) override;
    // Shown painted: the start-up goes on with the company choice meanwhile.
    void showWindow() override;
    QString panelText(int n) const;

    // The toolbar's labels of the open company year.
    void setCompanyYear(const QString& code, const QString& name, const QString& year);

    QMdiArea* mdiArea() const { return m_mdi; }

    // Opens a child window (a new instance from the window factories) inside the client
    // area, or says that it is not available yet.
    QWidget* openChild(WindowKey window, const WindowArgs& args, const QString& caption);
    // A modal window of a module (a dialog), shown and released when it closes.
    void openModal(WindowKey window, const WindowArgs& args, const QString& caption);

    // The commands, as the menus and the toolbar run them.
    void mnuFileConf_Click();
    void mnuFilePthL_Click();
    void mnuFileaEse_Click();
    void mnuFilePrin_Click();
    void mnuBilaStam_Click();
    void mnuBilaXbrlOpen_Click();
    void mnuHelpAbout_Click();
    void DefnGuard();
    // The arrangements of "&Finestra", from the client area's top left corner whatever it was
    // scrolled to: every window keeps a size it is usable at; where the client area cannot
    // hold them, it scrolls.
    void Cascade();
    void TileHorizontal();
    void TileVertical();
    void ArrangeIcons();

    // The desktop session ends: what closing the window does (the place stored, the login's
    // lock released, the connections closed), without the questions of a close.
    void EndSession();

    // A child window opened here keeps at least the size it was drawn at (or its layout's).
    static void keepUsable(QWidget* w);


protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QMenu* addMenu(QMenu* parent, const QString& name, const QString& caption);
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> fn);
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void fitPanels();
    void refreshWindowList();
    QSize openingSize(QSize least) const; // a child window's size when it opens
    // `quiet`: the lock released without a question or a new connection (the session's end).
    void Unload(bool quiet = false);
    void loadGeometry();
    void firstStartGeometry(); // no stored place: the whole window, centred
    QRect firstStartRect();
    void saveGeometry_();

    QMdiArea* m_mdi;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    QLabel* m_panels[8] = {};
    QLabel* m_cDit = nullptr;
    QLabel* m_eDit = nullptr;
    QLabel* m_annc = nullptr;
    QList<QAction*> m_windowList;
    bool m_unloaded = false;
    bool m_firstStart = false; // placed without a stored place, not shown yet
    QRect m_unplaced;          // the window's place before the first start placed it
};

// The one main window of the run (nullptr before start-up creates it).
frmMain* MainForm();
// Creates it (once) and returns it; DestroyMainForm deletes it (end of the program, tests).
frmMain* CreateMainForm();
void DestroyMainForm();

// The argument that the XBRL viewer gets: the viewer page with the instance file.
QString XbrlViewerArgument(const QString& viewerFolder, const QString& instanceFile);

} // namespace fer
