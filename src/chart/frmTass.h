#pragma once
// The taxonomy picker: the reported elements of one release, statement form and kind of
// account as a tree, and the element the user chooses. The caller sets the inputs, shows
// it modally (exec builds the tree, once), reads Ok and, when true, x_key and
// x_descrizione. An element's key is "tass" followed by its id.
//
// Failures: a refused query raises fer::AppError out of exec to the caller.
#include <QDate>
#include <QDialog>
#include <QHash>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fer {

class frmTass : public QDialog {
    Q_OBJECT
public:
    explicit frmTass(QWidget* parent = nullptr);

    QDate x_dTas;             // in: release of the elements shown
    QString x_Tipo_Bilancio;  // in: "O", "A" or "S"
    QString x_Tipo_Conto;     // in: "P", "E" or "O"
    QString x_key;            // in: element to preselect (or empty); out: chosen element, empty after Annulla
    QString x_descrizione;    // out: the chosen element's name
    bool Ok = false;

    // Builds the tree on its first call, then shows the dialog modally.
    int exec() override;
    // Fills the tree from `tasson` and preselects x_key.
    void LeggNodi();

    QTreeWidget* tvwTass() const { return m_tree; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void cmdConf_Click();
    void cmdAnnu_Click();

    QTreeWidget* m_tree;
    QWidget* m_picCntr;
    QPushButton* m_conf;
    QPushButton* m_annu;
    QLabel* m_help;
    bool m_loaded = false;
};

} // namespace fer
