#pragma once
// The comment document dialog: four ways to make a section's comment document (the standard
// text of the open year, the text of another company or year, a copied document, an empty
// one). The caller sets x_Nota, shows it modally and reads Ok. The text of another company
// is read through a connection of its own: the open year's connection never moves. A comment
// document open in LibreOffice is replaced only when the user says so (the dialog stays open
// otherwise), one the user may not write never.
#include "common/ReplaceAsk.h"
#include "platform/os/DiskFault.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace fer {

class frmCopy : public QDialog {
    Q_OBJECT
public:
    explicit frmCopy(int section, QWidget* parent = nullptr);

    int x_Nota = 0;
    bool Ok = false;
    QString x_Form;

    QList<QRadioButton*> OptComm;
    QPushButton* cmdConf;
    QPushButton* cmdAnnu;
    QLabel* lblHelp;

    // The file to copy in (tests replace it); empty: nothing chosen.
    std::function<QString()> pickFile;

private:
    void cmdConf_Click();
    bool fromOtherCompany();
    bool copyDocument();
    // Runs the writing of the comment document: false, the failure told in one box, when the
    // document could not be written (or copied in).
    bool written(const std::function<void()>& write);
    // Whether the comment document may be replaced: asked when it is open in LibreOffice,
    // refused when the user may not write it (common/ReplaceAsk.h).
    bool mayReplace();
    QString commentPath() const;
    int m_option = 0;
    os::DiskFault m_notSure; // the document in place, what the disk did not confirm
    ReplaceConsent m_held;   // the document replaced while open in LibreOffice
};

// The choice of a company and year to read a comment from: the companies of the company
// chooser, each company's years read through a connection of its own.
class frmCommDitt : public QDialog {
    Q_OBJECT
public:
    explicit frmCommDitt(QWidget* parent = nullptr);
    bool Ok = false;
    QString n_cDit;
    QString n_Annc;
};

} // namespace fer
