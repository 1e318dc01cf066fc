#pragma once
// The formatted entry field: a line edit with
//  - an input mask of letters, one per character position (the last letter serves the
//    positions beyond it): "A" any character, small letters made capitals; "a" any
//    character as typed; "L" letters only, made capitals; "l" letters only, made small;
//    "N" digits, "," and "-"; "I" digits; "D" digits and "/"; "H" digits and ":"; any
//    other letter (or no mask) takes every character. Typed and pasted characters pass
//    the mask; a text set by code is taken as it is. Of what is typed or pasted only what a
//    line shows is taken (types/Texts.h: no NUL, control character or lone surrogate);
//  - an entry format and a display format (`informat`, `outformat`): a number field shows
//    its value by the display format and, while it has the focus, by the entry format;
//  - a display operation that shows a value by the field's display format;
//  - `Updatable` (a field that is not updatable is always disabled and out of the tab
//    order), a maximum length in characters (0 for none; an emoji counts as one and is
//    never cut in half) and a password character;
//  - a cancellable `Validate` when the focus leaves it: a handler that sets Cancel keeps
//    the focus in the field;
//  - a query mode (`QueryStatus` 1) in which the field takes a search criterion through
//    its query mask and yields it as an SQL condition on its `datafield` (`QueryString`):
//    "v" or "=v", ">v", "<v", ">=v", "<=v", "<>v", "a:b" (from a to b), "a:" and ":b";
//    "*" and "?" in a text are wildcards. A text is compared as the user reads it: a stored
//    backtick is the apostrophe it stands for, so "dell'anno" finds the text stored either
//    way, and the blanks around it do not count; texts travel as bound values
//    (`QueryBound`), numbers and dates as the SQL literals they read as; a criterion that
//    does not read gives no condition (QueryValid false);
//  - the key events of the windows (KeyDown with the key code, KeyPress with the
//    character; a handler that sets the code to 0 stops the key).
#include "types/Value.h"

#include <QLineEdit>
#include <QVariantList>

namespace fer::controls {

// Makes a line edit take of what is typed or pasted only what a line shows (as edtCampo
// does: types/Texts.h), for the line edits that are no edtCampo (the editable combos).
void takeTypedLinesOnly(QLineEdit* edit);

// Filters a typed character code by one mask letter: the code to enter (changed for the
// letters that change case) or 0 when the letter refuses it.
int maskKey(int code, QChar maskLetter);

// How fields show a value by a pattern (an empty pattern: the value's plain text): the
// common module installs the regional formatter the whole program formats with; until
// then values are shown plainly.
using ValueFormatter = QString (*)(const Value& value, const QString& pattern);
void setValueFormatter(ValueFormatter formatter);
QString formatValue(const Value& value, const QString& pattern);

class edtCampo : public QLineEdit {
    Q_OBJECT
public:
    // Data types: the kind of value the field holds.
    enum DataType { TypeText = 0, TypeDate = 2, TypeAmount = 3, TypeInteger = 4, TypeLong = 5, TypeDouble = 6, TypeString = 7 };

    explicit edtCampo(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void setText_(const QString& t) { setText(t); }
    // Puts what the user has just typed into the field as it is: the entry format is not
    // applied to it when the field takes the focus (a "9" stays "9", not "9,00" with the
    // caret inside the figure); the display format comes when the field is left.
    void setTypedText(const QString& t);

    // Shows a value by the field's display format (numbers with the Italian separators,
    // dates dd/mm/yyyy when no format is set).
    void Display(const Value& v);

    bool Updatable() const { return m_updatable; }
    void setUpdatable(bool on);

    QString InputMask() const { return m_mask; }
    void setInputMask_(const QString& mask) { m_mask = mask; }
    QString QueryMask() const { return m_queryMask; }
    void setQueryMask(const QString& mask) { m_queryMask = mask; }
    // The mask in force: the query mask while in query mode (the input mask when none).
    QString activeMask() const;

    QString informat() const { return m_informat; }
    void setinformat(const QString& f) { m_informat = f; }
    QString outformat() const { return m_outformat; }
    void setoutformat(const QString& f) { m_outformat = f; }
    int datatype() const { return m_datatype; }
    void setdatatype(int t) { m_datatype = t; }

    int MaxLength() const { return m_maxLength; }
    void setMaxLength_(int n);
    QString PasswordChar() const { return m_passwordChar; }
    void setPasswordChar(const QString& ch);

    int SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
    void setSelStart(int p) { setCursorPosition(p); }
    int SelLength() const { return int(selectedText().size()); }
    void setSelLength(int n) { setSelection(SelStart(), n); }

    // Query mode.
    int QueryStatus() const { return m_queryStatus; }
    void setQueryStatus(int status);
    // The condition, with a "?" for each value of QueryBound.
    QString QueryString() const { return m_queryString; }
    QVariantList QueryBound() const { return m_queryBound; }
    void setQueryString(const QString& condition) {
        m_queryString = condition;
        m_queryBound.clear();
    }
    bool QueryValid() const { return m_queryValid; }
    QString datafield() const { return m_datafield; }
    void setdatafield(const QString& field) { m_datafield = field; }

    // Whether the field holds a number or a date (by data type, else by its mask).
    bool isNumberField() const;
    bool isDateField() const;
    // Shows what the field holds by its display format, as it does when the focus leaves it
    // (a date typed as ddmmyyyy gets its slashes): for a dialog that takes the field's text
    // while the field still has the focus (Enter confirming it).
    void showByDisplayFormat();

Q_SIGNALS:
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void Validate(bool& Cancel);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void filterEdited();
    void fitSetText();
    int unitLimit() const;
    void rebuildQuery();

    bool m_updatable = true;
    QString m_mask;
    QString m_queryMask;
    QString m_informat;
    QString m_outformat;
    int m_datatype = TypeText;
    int m_maxLength = 0;
    QString m_passwordChar;
    int m_queryStatus = 0;
    QString m_queryString;
    QVariantList m_queryBound;
    bool m_queryValid = true;
    QString m_datafield;
    bool m_filtering = false;
    bool m_typed = false; // the text was typed: no entry format on the next focus-in
};

// The SQL condition of a search criterion on a column (see edtCampo): its text with a "?"
// for each value of `bound`; empty when the criterion is empty or does not read (`valid`
// then false for the latter).
struct QueryCondition {
    QString sql;
    QVariantList bound;
    bool valid = true;
};
QueryCondition queryCondition(const QString& field, const QString& criterion, bool number, bool date);

} // namespace fer::controls
