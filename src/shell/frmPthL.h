#pragma once
// The local archives folder dialog: a folder that holds the file `Flnm` (the main window
// passes "ANADIT") becomes the local archives folder, and Ferlano.CFG is written again.
#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace fer {

class frmPthL : public QDialog {
    Q_OBJECT
public:
    explicit frmPthL(QWidget* parent = nullptr);

    QString Flnm;      // in: the file the chosen folder must hold
    bool Find = false; // out: a folder was confirmed

    // The folder shown as chosen, and a way to choose one.
    QString folder() const;
    void setFolder(const QString& path);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Drive1_Change();
    void showPending();
    void cmdConf_Click();

    QComboBox* m_drive;
    QTreeView* m_dir;
    QFileSystemModel* m_model;
    QString m_pending; // the folder to show, until the user moves in the tree
    class QTimer* m_follow; // shows it again once the model has read or sorted more
};

} // namespace fer
