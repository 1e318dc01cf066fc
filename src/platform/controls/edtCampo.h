#pragma once
// The formatted entry field: a line edit with an input mask of letters (A upper-case,
// L letters, N digits/comma/minus, I digits, D digits and "/", H digits and ":"),
// a display operation that shows a value by the mask, and `Updatable` (a field that is
// not updatable is always disabled and out of the tab order).
#include "common/types/Value.h"

#include <QLineEdit>

namespace fer::controls {

class edtCampo : public QLineEdit {
    Q_OBJECT
public:
    explicit edtCampo(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void setText_(const QString& t) { setText(t); }

    // Shows a value by the field's mask (numbers with the Italian separators, dates dd/mm/yyyy).
    void Display(const Value& v);

    bool Updatable() const { return m_updatable; }
    void setUpdatable(bool on);

    QString InputMask() const { return m_mask; }
    void setInputMask_(const QString& mask);

    int SelStart() const { return cursorPosition(); }
    void setSelStart(int p) { setCursorPosition(p); }
    int SelLength() const { return selectedText().size(); }
    void setSelLength(int n) { setSelection(cursorPosition(), n); }

private:
    bool m_updatable = true;
    QString m_mask;
};

} // namespace fer::controls
