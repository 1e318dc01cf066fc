#pragma once
// The notes workbench: the sections of the notes of the open year in a grid with their
// table and comment statuses, the commands on the section of the current row (the notes
// tables editor, the table documents, the comment document), the statuses typed in the
// grid, and their confirmation. The rules are in spNotaWork; this window shows and asks.
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace fer {

class grdComm;
namespace controls {
class FlexGrid;
class edtCampo;
} // namespace controls

class frmNota : public QWidget {
    Q_OBJECT
public:
    explicit frmNota(QWidget* parent = nullptr);
    ~frmNota() override;

    QString x_Form;
    QString Oper; // the edit mode: empty idle, "M" statuses changed and not stored

    controls::FlexGrid* GRDNota;
    controls::edtCampo* txtNota0; // the table status editor (column 3)
    controls::edtCampo* txtNota1; // the comment status editor (column 4)
    QWidget* picCntr;
    QGroupBox* fmeComm;
    QPushButton* cmdGCom;
    QPushButton* cmdECom;
    QPushButton* cmdCCom;
    QGroupBox* fmePros;
    QPushButton* cmdMPro;
    QPushButton* cmdGPro;
    QPushButton* cmdEPro;
    QPushButton* cmdCPro;
    QPushButton* cmdElaNot;
    QPushButton* cmdConf;
    QPushButton* cmdAnnu;
    QPushButton* cmdEsci;
    QLabel* lblDefn;
    grdComm* clsGrid = nullptr;

    // Shows a document to the user (tests replace it); unset: the desktop's program.
    std::function<bool(const QString& path)> showDocument;

    void DispNota(int row);
    void AbilBott();
    bool f_controlla_nota(int year);
    // Opens the comment lines window of the current section (no command invokes it).
    void GestComm();
    // The commands whole and a few sections of the grid: smaller, the window scrolls.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void Layout();
    int currentRow() const;
    controls::edtCampo* editorOf(int col) const;
    void EditStat(int key);
    void AggiStat(int kind);
    void commitOpenEditor();
    bool commitGuarded(const QString& handler, const std::function<void()>& fn);
    void setModified();
    void cmdMPro_Click();
    void cmdGPro_Click();
    void cmdEPro_Click();
    void cmdCPro_Click();
    void cmdGCom_Click();
    void cmdECom_Click();
    void cmdCCom_Click();
    void cmdConf_Click();
    void cmdAnnu_Click();
    void OpenComm(int section);
    int ConfNota();

    // Each status editor's cell: the row it was opened on and the status the cell held then.
    // A typed status is committed into its own cell, also when the grid moved on meanwhile
    // (a commit that failed as the user clicked another cell).
    struct OpenStat {
        int row = 0;
        QString previous;
    };
    std::array<OpenStat, 2> m_open;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_committing = false;
    // A status commit that failed and whose box was answered: the editor, its row and text.
    // The same commit is not tried again until the user goes back into the editor, so that
    // the editor losing the focus and the grid leaving the cell, one click, give one box.
    struct FailedCommit {
        const QObject* editor = nullptr;
        int row = 0;
        QString text;
        bool operator==(const FailedCommit&) const = default;
    };
    std::optional<FailedCommit> m_tried;   // the commit running now
    std::optional<FailedCommit> m_givenUp; // the last one that failed, until the user's next key or click
    // Sets m_givenUp: the commit is tried again at the user's next key or click.
    void giveUp(const FailedCommit& failed);
    QObject* m_nextInput = nullptr; // watches for that key or click while a commit is given up
};

} // namespace fer
