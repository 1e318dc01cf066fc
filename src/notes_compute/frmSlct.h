#pragma once
// The pick-one dialog of the notes computation (sections 16 and 19): a label and a
// formatted field for the value, the list of the stored values (a click copies an entry
// into the field, a double-click chooses it), "&Seleziona" and "Ann&ulla".
#include "notes_compute/spNotaCalc.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace fer {
namespace controls {
class edtCampo;
}

class frmSlct : public QDialog {
    Q_OBJECT
public:
    explicit frmSlct(QWidget* parent = nullptr);

    // Caption, label, field properties and list entries as the caller asks them.
    void prepara(const SlctRequest& request);

    bool Ok = false;
    QString text() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* m_lbl;
    controls::edtCampo* m_txt;
    QListWidget* m_lst;
    QWidget* m_bar;
    QPushButton* m_conf;
    QPushButton* m_annu;
    QLabel* m_help;
};

// Shows a new dialog modally for the request and returns the text confirmed, or nothing.
std::optional<QString> ScegliSlct(const SlctRequest& request);

} // namespace fer
