#pragma once
// The list and the drop-down combo of the windows that show rows of an in-memory source:
// both show any item model (the unbound list sources give one), several columns with
// their headings, and take the windows' key events (KeyDown with the key code, KeyPress
// with the character; a handler that sets the code to 0 stops the key).
//
// TDBList: a list of rows; the highlighted row is `Row` (-1 for none) and its text in
// column `ListField` is the list's value (`Text`).
// TDBCombo: a combo whose text can be typed; its value is its text. With `LimitToList` a
// text that is in no row's `ListField` column raises NotInList when the focus leaves.
#include <QComboBox>
#include <QTableView>

namespace fer::controls {

class TDBList : public QTableView {
    Q_OBJECT
public:
    explicit TDBList(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    int ListField() const { return m_listField; }
    void setListField(int column) { m_listField = column; }
    bool ColumnHeaders() const;
    void setColumnHeaders(bool on);

    int Row() const;
    void setRow(int row); // -1 highlights nothing
    QString Text() const;
    void setText_(const QString& text); // highlights the first row whose value is the text
    int ApproxCount() const;
    // Fetches the rows again from the model.
    void ReBind();
    // The whole text of the cell at a point of the viewport when the column shows it cut
    // (its tooltip), else "".
    QString cutTextAt(const QPoint& pos) const;

Q_SIGNALS:
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void RowChange(); // the highlight moved (by the user or by code)
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    int m_listField = 0;
    bool m_rowPending = false; // the current row moved and is not selected yet
};

class TDBCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TDBCombo(QWidget* parent = nullptr);

    void setListModel(QAbstractItemModel* model);

    QString Text() const;
    void setText_(const QString& text);
    int SelStart() const;
    void setSelStart(int pos);
    int SelLength() const;
    void setSelLength(int n);

    int ListField() const { return modelColumn(); }
    void setListField(int column) { setModelColumn(column); }
    bool LimitToList() const { return m_limitToList; }
    void setLimitToList(bool on) { m_limitToList = on; }
    double DropdownWidth() const { return m_dropdownTwips; } // twips, 0 as wide as the combo
    void setDropdownWidth(double twips) { m_dropdownTwips = twips; }
    bool ColumnHeaders() const;
    void setColumnHeaders(bool on);
    // The row whose `ListField` text equals a text (trimmed), -1 when none.
    int findRow(const QString& text) const;
    int ApproxCount() const;
    void ReBind();

Q_SIGNALS:
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void Validate(bool& Cancel);
    void NotInList(const QString& text);
    void ItemChange(); // the user chose a row of the list

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showPopup() override;

private:
    bool m_limitToList = false;
    double m_dropdownTwips = 0;
};

} // namespace fer::controls
