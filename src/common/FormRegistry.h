#pragma once
// The registry of open child windows and registering dialogs, keyed "name-x_Form".
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;

namespace fer {

// What the registry needs of the main window: its "&Esci" item and the size of its client
// area; and what the logic of the company year changes on it (its menus, the toolbar's
// company and year), so that the logic needs no window header.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    virtual QAction* exitItem() = 0;
    virtual QSize clientAreaSize() const = 0;
    // The menu item of that name (nullptr when none).
    virtual QAction* menuItem(const QString& name) const { return nullptr; }
    // The names of the top-level menus that an open company year enables.
    virtual QStringList yearMenuNames() const { return {}; }
    virtual void setTopMenusEnabled(bool on) {}
    // Shows the open company year in the toolbar.
    virtual void showCompanyYear(const QString& code, const QString& name, const QString& year) {}
    // Panel n (1 to 8) of the status bar; shows the window.
    virtual void setPanelText(int n, const QString& text) {}
    virtual void showWindow() {}
};
void setMainWindowLink(MainWindowLink* main);
MainWindowLink* mainWindowLink();

// A registering window: its class name (objectName), its `x_Form` (dynamic property
// "x_Form" or passed explicitly) and whether it is a child (a QMdiSubWindow's widget).
class FormRegistry {
public:
    static FormRegistry& instance();
    int count() const { return int(m_forms.size()); }
    bool contains(const QString& key) const { return m_forms.contains(key); }
    QWidget* form(const QString& key) const { return m_forms.value(key); }
    QStringList keys() const { return m_forms.keys(); }
    void add(const QString& key, QWidget* w);
    void remove(const QString& key);
    void clear() { m_forms.clear(); }

private:
    QMap<QString, QPointer<QWidget>> m_forms;
};

// g_FormAper's count, as the other windows read it.
int FormAperCount();

QString formKey(const QWidget* window, const QString& xForm);

// Called by a window when it loads, after setting x_Form.
void OpenForm(QWidget* window, const QString& xForm, QAction* menuItem = nullptr);
// Called by the same window when it unloads, with the same menu item.
void CloseForm(QWidget* window, const QString& xForm, QAction* menuItem = nullptr);

// Closes a window as its close box does: a child window's frame in the main window's
// client area (closing only the widget inside would leave the empty frame), else the
// window itself. False when the window refused to close.
bool CloseWindow(QWidget* window);

} // namespace fer
