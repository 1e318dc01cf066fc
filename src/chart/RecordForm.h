#pragma once
// The record form: an archive window that shows one record of a table at a time in entry
// fields, pages through a window-level record set with the navigation bar, finds records
// by criteria typed into the same fields, adds, changes and deletes records.
//
// One RecordForm controller per window does what every record form does alike (modes, the
// two bottom panels, the display, the search, the save frame, the delete and its
// repositioning, the pending-changes prompt, the navigation, the tooltips); the window
// configures it (its selection, key, field arrays, defaults) and answers the hooks of
// RecordFormHost with its own steps (its titles, its checks, what its save writes).
//
// Failures: the save runs in one transaction on the form's connection; a failing save is
// rolled back and reported to the user, and the mode and typed values stay. A save or a
// delete of a record that another window or station changed or deleted since it was shown
// writes nothing: under the table's lock it compares the stored row with the row shown
// (and what the window shows beside it), and when they differ the user is told and the
// form shows the selection as stored now. A new record whose key another window or station
// stored meanwhile is refused under the same lock, as the window refuses a key it finds
// stored, and stays as typed. Failures
// of the display, the search, the delete and the navigation reach the handler of the
// button (guarded: ErrHndl under the window's name).
#include "chart/spStamArch.h"
#include "common/SaveGuard.h"
#include "platform/db/Recordset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace trellar {
class ctlVarco;
}

namespace fer {

namespace db {
class Connection;
}

// What the window supplies to its record form. Every hook but the save and the delete
// has an empty default.
class RecordFormHost {
public:
    virtual ~RecordFormHost() = default;

    // The key of the current record (the form keeps it as its row key).
    virtual qint64 recordKey(const db::Recordset& rs) = 0;

    // Activate of an idle window, before its record is shown again: false leaves it as it
    // is (a window that closes itself here, for one).
    virtual bool activating() { return true; }

    // DispArch: own steps once the mode is "D" (clearing titles, placing boxes).
    virtual void dispPrepare() {}
    // Shows field `pos` of the current record in its own way; false lets the form show it
    // with DispFlds. Called only with a current record.
    virtual bool dispField(int pos, const db::Recordset& rs) { return false; }
    // Own steps once the fields are shown (record shown or none), before the buttons and
    // the navigation bar are set.
    virtual void dispDone(bool hasRecord) {}

    // "&Nuovo": own clearing before the defaults go into the fields; then the focus.
    virtual void newPrepare() {}
    virtual void newDone() {}

    // "Ce&rca": own steps before and after the search controls take the edit controls' place.
    virtual void searchPrepare() {}
    virtual void searchDone() {}
    // Print mode: own placement of the criteria boxes, before and after the common set-up.
    virtual void printPrepare() {}
    virtual void printDone() {}

    // The save's own checks (each refusal shows its message): false refuses the save.
    virtual bool checkRecord(const QString& mode) = 0;
    // A new record ("I"): the query of the stored rows that hold its key (undefined when the
    // window keeps no key of its own), and the refusal when there is one (its message). The
    // save looks before it starts and again under its lock, as it compares a changed record:
    // a key stored meanwhile by another window or station is refused the same way.
    virtual ReadSet storedKey() const { return {}; }
    virtual void keyStored() {}
    // Stored rows the window shows beside the record (a link shown with it), as it read
    // them: a change or a delete compares them too, as it compares the record shown.
    virtual QList<ReadSet> shownBeside() const { return {}; }
    // The lock that every save of the table takes (the form's table when none).
    virtual SaveLock saveLock() const { return {}; }
    // Writes the record being inserted ("I") or changed ("M"), inside the form's
    // transaction; returns the key of the saved row. Throws AppError on failure, and
    // StoredChanged when the row to change is gone.
    virtual qint64 writeRecord(const QString& mode) = 0;
    // After an insert the form reads the new row alone (true) or the whole selection again.
    virtual bool showInsertedAlone() const { return true; }
    // When the whole selection is read again after a save: the form shows the row saved
    // (false) or the row at the position it had, as after a delete (true).
    virtual bool keepPositionAfterSave() const { return false; }

    // "&Cancella": the question, a refusal (a non-empty text is shown and nothing is
    // deleted) and the statements (inside the form's transaction).
    virtual QString deleteQuestion() const = 0;
    virtual QString deleteRefusal(qint64 key) { return QString(); }
    // Deletes the record (StoredChanged when it is gone).
    virtual void deleteRecord(qint64 key) = 0;

    // "&Stampa" (print mode): the window prints through RecordForm::printMatching.
    virtual void print() {}
};

struct RecordFormConfig {
    QString module;        // the window's name (error reports, registry)
    QString connFlag = QStringLiteral("C"); // "C" the common connection, else the company one
    QString baseSelection; // SELECT of the table with its key field, with or without a WHERE
    QVariantList baseBound; // bound values of the base selection's own WHERE
    QString order;         // " ORDER BY ..."
    QString keyColumn;     // the table's column that reads one row alone ("rowid", "codice")
    QString table;         // the table the saves write: the lock every save of it takes
    int positions = 0;     // entries of the field arrays
};

class RecordForm : public QObject {
    Q_OBJECT
public:
    RecordForm(QWidget* window, RecordFormHost* host, RecordFormConfig config);
    ~RecordForm() override;

    // The two bottom panels (the window lays them out): the edit panel `picCntr` and the
    // print panel `PicStam`.
    QWidget* editPanel() const { return m_picCntr; }
    QWidget* printPanel() const { return m_picStam; }
    trellar::ctlVarco* navBar() const { return m_bar; }
    QPushButton* cmdInse() const { return m_cmdInse; }
    QPushButton* cmdCerc() const { return m_cmdCerc; }
    QPushButton* cmdCanc() const { return m_cmdCanc; }
    QPushButton* cmdConf() const { return m_cmdConf; }
    QPushButton* cmdAnnu() const { return m_cmdAnnu; }
    QPushButton* cmdStam() const { return m_cmdStam; }
    QLabel* lblHelp(int i) const { return m_lblHelp[i]; }

    // Lays the window out: its fields area above, the two bottom panels below.
    void layOut(QWidget* fields);

    // The field arrays (InitFlds): edit control, search control (may be the same), the
    // caption label hidden and shown with a position that has only one of the two, and
    // the value "&Nuovo" puts in.
    void setField(int pos, QWidget* edit, QWidget* search, QLabel* caption = nullptr, const QString& def = QString());
    QWidget* editControl(int pos) const;
    QWidget* searchControl(int pos) const;
    // Positions whose edit control is disabled while a record is shown (the key fields).
    void setKeyPositions(const QList<int>& positions) { m_keyPositions = positions; }
    // Positions "&Nuovo" fills with their defaults and enables (all with an edit control
    // when not set).
    void setNewPositions(const QList<int>& positions) { m_newPositions = positions; }

    // Load: opens the record set, shows the panel of the mode ("1" edit, "2" print) with
    // the caption, registers the window with the menu item (any other x_Form: the record
    // set only).
    void Load(const QString& xForm, const QString& caption, QAction* menuItem);
    // Unload: closes the record set and unregisters the window. The form runs QueryUnload
    // and Unload itself when the window is closed.
    void Unload();
    // QueryUnload: the pending-changes prompt; false keeps the window open.
    bool QueryUnload();
    // Activate: an idle window shows its current record again.
    void Activate();

    // The routines of the pattern.
    void DispArch();
    void CercArch();
    bool WritArch(); // true when saved (or nothing to save)
    int ConfArch();  // AnsYes, AnsNo or AnsCancel
    void cmdInse_Click();
    void cmdCerc_Click();
    void cmdCanc_Click();
    void cmdConf_Click();
    void cmdAnnu_Click();
    void ctlVarco_Click(int index);
    // A field change: asks the mode "M" (taken only from idle).
    void fieldChanged();

    const QString& mode() const { return m_mode; }
    // Sets the edit mode through InitOper with Conferma, Annulla and Stampa.
    void initOper(const QString& mode);
    qint64 rowKey() const { return m_rowKey; }
    void setRowKey(qint64 key) { m_rowKey = key; }
    const QString& xForm() const { return m_xForm; }
    const QString& caption() const { return m_caption; }
    db::Recordset& recordset() { return m_rs; }
    bool hasRecord() const { return m_rs.isOpen() && !m_rs.eof() && !m_rs.bof(); }
    // 1-based position of the current record, 0 with none.
    int position() const;
    int recordCount() const { return m_rs.isOpen() ? m_rs.recordCount() : 0; }
    db::Connection& connection() const;
    // The selection of the record set now: text and bound values (tests, requery).
    const QString& selection() const { return m_sql; }
    const QVariantList& selectionBound() const { return m_bound; }

    // Opens the record set on a selection (moved to its first record when it has any).
    void openSelection(const QString& sql, const QVariantList& bound);
    // Runs the current selection again.
    void requery();
    // Takes `rs` (read with `sql` and `bound`) as the record set, moved to its first record.
    void takeSelection(db::Recordset rs, const QString& sql, const QVariantList& bound);
    // Moves to the row of a key (stays where it is when not found).
    void findKey(qint64 key);

    // The search criteria typed now: " AND cond" for each search control that holds one,
    // with its bound values; false with a message when a criterion cannot be read.
    bool criteria(QString& where, QVariantList& bound) const;
    // The records the criteria typed now select (every record without criteria), with the
    // criteria as the user reads them ("Titolo: B; Sotto Titolo: IV"); false as criteria().
    bool matching(ArchiveSelection& selection) const;
    // "&Stampa": `make` writes the document of the matching records in a folder of its own,
    // with the wait pointer; the print road prints it where "Imposta > Stampante" says, with
    // the wait window while LibreOffice and lp work and the print's own messages. No record
    // matching: the search's message and nothing printed. "&Stampa" and "&Esci" wait
    // meanwhile. True when the document reached the printer or the file.
    bool printMatching(const std::function<ArchivePrint(const ArchiveSelection&, const QString& folder)>& make);

private:
    // The save of the record shown (WritArch's work, in its routine): true when stored.
    bool writeShown(const QString& mode);
    void buildPanels();
    void PrepStam();
    void toSearchControls();
    void toEditControls();
    void setNavigation();
    // After the selection was read again: the row at 1-based position `p` as it was, the
    // last row when the selection has fewer rows now.
    void toPosition(int p);
    // Runs a save or a delete of the record shown (`write`) under the table's lock, provided
    // the stored row is still the one shown. Changed: the user is told and the selection is
    // read again at position `p`. With `newKey` (a new record's key, found free) the key
    // must still be free: else the window's refusal, and the record stays as typed. False
    // when nothing was written.
    bool saveShown(bool compare, int p, const std::function<void()>& write, const ReadSet& newKey = ReadSet());
    // The base selection restricted to the row of one key (bound last).
    QString keyedSelection() const;
    // The base selection with criteria (" AND cond..."; none: the base selection).
    QString withCriteria(const QString& where) const;
    void setTooltip(QPushButton* b);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void guard(const char* handler, const std::function<void()>& fn);
    // A command of the user from `control` (a button, the navigation bar): `fn` guarded, once
    // no display is under way.
    void command(QWidget* control, const char* handler, const std::function<void()>& fn);

    QWidget* m_window;
    RecordFormHost* m_host;
    RecordFormConfig m_cfg;
    db::Recordset m_rs;
    QString m_sql;
    QVariantList m_bound;
    QString m_mode;
    qint64 m_rowKey = 0;
    ReadSet m_shown; // the stored row of the record shown, as read
    QString m_xForm;
    QString m_caption;
    QPointer<QAction> m_menuItem;
    bool m_loaded = false;

    struct FieldSlot {
        QWidget* edit = nullptr;
        QWidget* search = nullptr;
        QLabel* caption = nullptr;
        QString def;
    };
    QVector<FieldSlot> m_fields;
    QList<int> m_keyPositions;
    QList<int> m_newPositions;

    QWidget* m_picCntr = nullptr;
    QWidget* m_picStam = nullptr;
    QPushButton* m_cmdInse = nullptr;
    QPushButton* m_cmdCerc = nullptr;
    QPushButton* m_cmdCanc = nullptr;
    QPushButton* m_cmdConf = nullptr;
    QPushButton* m_cmdAnnu = nullptr;
    QPushButton* m_cmdEsci[2] = {};
    QPushButton* m_cmdStam = nullptr;
    QLabel* m_lblHelp[2] = {};
    trellar::ctlVarco* m_bar = nullptr;
};

// A white title label beside a key box (the description of the item of that level),
// placed in twips and hidden until a record shows it.
QLabel* titleLabel(QWidget* parent, const QString& name, double left, double top, double width, double height);

// Empties a key box and hides the title label of its level.
void clearLevel(QLineEdit* box, QLabel* title);

// The option buttons of a frame of options (empty for another control).
QList<QRadioButton*> optionsOf(QWidget* control);

} // namespace fer
