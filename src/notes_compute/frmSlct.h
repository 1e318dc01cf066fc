#pragma once
// The pick-one dialog of the notes computation (sections 16 and 19): a label and a
// formatted field for the value, the list of the stored values (a click copies an entry
// into the field, a double-click chooses it), "&Seleziona" and "Ann&ulla", and a help line
// that says what to choose or type. The field has the focus and Enter confirms it.
//
// The geometry is the one the dialog was drawn with, grown where a text needs it: the label
// and the buttons as wide as their captions, the window as wide as the field the caller
// asks for (within the screen), the field within the window.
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

    // Caption, label, field properties and text, list entries and help line as the caller
    // asks them.
    void prepara(const SlctRequest& request);

    bool Ok = false;
    QString text() const;
    // The list entry chosen, when the field still holds what choosing it put there; else -1.
    int entry() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void choose(int row);
    void arrange();

    QLabel* m_lbl;
    controls::edtCampo* m_txt;
    QListWidget* m_lst;
    QWidget* m_bar;
    QPushButton* m_conf;
    QPushButton* m_annu;
    QLabel* m_help;
    QStringList m_values;
    int m_entry = -1;
    int m_fieldWidth = 0;
};

// Shows a new dialog modally for the request and returns what it ended with, or nothing.
std::optional<SlctAnswer> ScegliSlct(const SlctRequest& request);

} // namespace fer
