/*
 * Shows a name with invisible break points between its words, while m_name keeps the name itself
 * and copying takes the break points out again.
 */
#include "platform/controls/NameBox.h"

#include <QMimeData>

namespace fer::controls {

namespace {
constexpr QChar kBreak(0x200B); // zero-width space
} // namespace

QString breakableName(const QString& name) {
    QString out;
    out.reserve(name.size() + name.size() / 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        // "BeniTerzi" gets a break before the T; "IVA" gets none, as a capital after a capital
        // starts no word here.
        if (i > 0 && name[i].isUpper() && (name[i - 1].isLower() || name[i - 1].isDigit())) out += kBreak;
        out += name[i];
    }
    return out;
}

NameBox::NameBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setWordWrapMode(QTextOption::WordWrap);
}

void NameBox::setName(const QString& name) {
    m_name = name;
    setPlainText(breakableName(name));
}

QMimeData* NameBox::createMimeDataFromSelection() const {
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    // The document holds the break characters, so a pasted name would not equal the real one
    // without this.
    data->setText(data->text().remove(kBreak));
    return data;
}

} // namespace fer::controls
