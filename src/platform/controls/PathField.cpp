#include "platform/controls/PathField.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace fer::controls {

namespace {
const QString kEllipsis = QStringLiteral("…");
// The line edit keeps this margin between its contents' edge and the text.
constexpr int kTextMargin = 2;
} // namespace

QString pathTail(const QString& path, const QFontMetrics& fm, int width) {
    const QString shown = QDir::toNativeSeparators(path);
    if (fm.horizontalAdvance(shown) <= width) return shown;
    const QChar sep = QDir::separator();
    // From the first separator on, the first end that fits is the longest.
    for (qsizetype at = shown.indexOf(sep, 1); at > 0; at = shown.indexOf(sep, at + 1)) {
        const QString tail = kEllipsis + shown.mid(at);
        if (fm.horizontalAdvance(tail) <= width) return tail;
    }
    return fm.elidedText(shown, Qt::ElideLeft, width);
}

PathField::PathField(QWidget* parent) : edtCampo(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { setToolTip(t); });
}

int PathField::textRoom() const {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    return r.width() - textMargins().left() - textMargins().right() - 2 * kTextMargin;
}

QString PathField::shownText() const {
    if (hasFocus()) return text();
    return pathTail(text(), fontMetrics(), textRoom());
}

void PathField::paintEvent(QPaintEvent* e) {
    const QString shown = shownText();
    if (shown == text()) return edtCampo::paintEvent(e);
    // The frame as the line edit draws it, and the end of the path in it.
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    r = r.marginsRemoved(textMargins()).adjusted(kTextMargin, 0, -kTextMargin, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter), shown);
}

} // namespace fer::controls
