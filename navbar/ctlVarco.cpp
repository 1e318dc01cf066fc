/*
 * Shows four buttons around a caption and lets one click through at a time. Each resize runs
 * layOut, which takes positions in twips from layoutBar and rounds them to pixels. A click reaches
 * cmdBarc_Click, which passes it on while m_armed holds and clears the flag; enable sets it again.
 * The two colours are kept in members, and applyColors puts both on the label, whether they come
 * from a setter or from readProperties.
 */
#include "navbar/ctlVarco.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QResizeEvent>
#include <QToolButton>
#include <cmath>
#include <stdexcept>

namespace trellar {

namespace {

constexpr int TwipsPerPixel = 15;
constexpr int Gap = 10;          // twips between the parts
constexpr int DesignWidth = 3975; // twips
constexpr int DesignHeight = 495;

// Rounds to the nearest pixel: 495 twips give 33 pixels and a gap of 10 gives 1. Going back
// through toTwips can therefore differ from the first value by up to 7 twips.
int toPx(int twips) { return int(std::lround(double(twips) / TwipsPerPixel)); }
int toTwips(int px) { return px * TwipsPerPixel; }

// A Windows colour value (&H00BBGGRR) as a colour.
QColor fromBgr(qint32 v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// The 32 x 32 picture of a button: a vertical bar and a triangle, pointing left for the
// first two buttons and right for the last two.
QPixmap picture(int index) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    const bool left = index < 2;
    const bool bar = index == 0 || index == 3;
    const int tipX = left ? 8 : 24;
    const int baseX = left ? 22 : 10;
    // Next to a bar the triangle moves 3 pixels inwards: for index 0 the tip goes from 8 to 11,
    // clear of the bar at 6 to 8.
    const int shift = bar ? (left ? 3 : -3) : 0;
    p.drawPolygon(QPolygon({QPoint(tipX + shift, 16), QPoint(baseX + shift, 6), QPoint(baseX + shift, 26)}));
    if (bar) p.drawRect(left ? QRect(6, 6, 3, 21) : QRect(23, 6, 3, 21));
    return pm;
}

const char* const Tips[4] = {"Primo Record", "Record Precedente", "Record Successivo", "Ultimo Record"};

} // namespace

BarLayout layoutBar(int width, int height) {
    BarLayout l;
    const int h = height;
    // Width 3975 and height 495 give a label at 1010 that is 1955 wide, then buttons at 2975 and
    // 3480, the last one ending at 3975. Below 4H + 40 the label's width would be negative, hence
    // the floor.
    l.width = std::max(width, 4 * h + 4 * Gap);
    const int labelLeft = 2 * h + 2 * Gap;
    l.label = QRect(labelLeft, 0, l.width - 4 * h - 4 * Gap, h);
    l.buttons[0] = QRect(0, 0, h, h);
    l.buttons[1] = QRect(l.buttons[0].left() + h + Gap, 0, h, h);
    l.buttons[2] = QRect(labelLeft + l.label.width() + Gap, 0, h, h);
    l.buttons[3] = QRect(l.buttons[2].left() + h + Gap, 0, h, h);
    return l;
}

ctlVarco::ctlVarco(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ctlVarco"));
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("cmdBarc(%1)").arg(i));
        b->setIcon(QIcon(picture(i)));
        b->setIconSize(QSize(24, 24));
        b->setToolTip(QString::fromLatin1(Tips[i]));
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::TabFocus);
        if (i == 0) {
            QPalette pal = b->palette();
            pal.setColor(QPalette::Button, fromBgr(0xC0C0C0));
            b->setPalette(pal);
            b->setAutoFillBackground(true);
        }
        // i is captured by value, since the loop variable is gone when a click comes.
        connect(b, &QToolButton::clicked, this, [this, i] { cmdBarc_Click(i); });
        m_cmdBarc[i] = b;
    }
    setFocusProxy(m_cmdBarc[2]);
    m_lblBarc = new QLabel(this);
    m_lblBarc->setObjectName(QStringLiteral("lblBarc"));
    m_lblBarc->setAlignment(Qt::AlignCenter);
    m_lblBarc->setAutoFillBackground(true);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(12);
    f.setBold(true);
    m_lblBarc->setFont(f);
    applyColors();
    resize(toPx(DesignWidth), toPx(DesignHeight));
}

QToolButton* ctlVarco::button(int index) const {
    checkIndex(index);
    return m_cmdBarc[index];
}

void ctlVarco::checkIndex(int index) const {
    if (index < 0 || index > 3)
        throw std::out_of_range("ctlVarco: nessun pulsante con indice " + std::to_string(index));
}

void ctlVarco::cmdBarc_Click(int index) {
    if (!m_armed) return;
    // Cleared before the signal: a host that calls enable inside its Click handler leaves the bar
    // armed, which clearing afterwards would undo.
    m_armed = false;
    Q_EMIT Click(index);
}

void ctlVarco::disable(int index) {
    checkIndex(index);
    m_cmdBarc[index]->setEnabled(false);
}

void ctlVarco::enable(int index) {
    m_armed = true;
    checkIndex(index);
    m_cmdBarc[index]->setEnabled(true);
}

void ctlVarco::Caption(const QVariant& value) { m_lblBarc->setText(value.toString()); }

void ctlVarco::setForeColor(qint32 color) {
    m_foreColor = color;
    applyColors();
}

void ctlVarco::setBackColor(qint32 color) {
    m_backColor = color;
    applyColors();
}

void ctlVarco::applyColors() {
    QPalette pal = m_lblBarc->palette();
    pal.setColor(QPalette::WindowText, fromBgr(m_foreColor));
    pal.setColor(QPalette::Window, fromBgr(m_backColor));
    m_lblBarc->setPalette(pal);
}

void ctlVarco::readProperties(const QVariantMap& stored) {
    const auto read = [&](const char* name, qint32 def, void (ctlVarco::*set)(qint32)) {
        const QVariant v = stored.value(QString::fromLatin1(name), QVariant(def));
        bool ok = false;
        const qint32 c = qint32(v.toLongLong(&ok));
        if (ok) (this->*set)(c);
    };
    read("ForeColor", DefaultForeColor, &ctlVarco::setForeColor);
    read("BackColor", DefaultBackColor, &ctlVarco::setBackColor);
}

QVariantMap ctlVarco::writeProperties() const {
    QVariantMap m;
    // Leaving out a default loses nothing, as readProperties puts the default in for a missing
    // name.
    if (m_foreColor != DefaultForeColor) m.insert(QStringLiteral("ForeColor"), m_foreColor);
    if (m_backColor != DefaultBackColor) m.insert(QStringLiteral("BackColor"), m_backColor);
    return m;
}

QSize ctlVarco::sizeHint() const { return QSize(toPx(DesignWidth), toPx(DesignHeight)); }

QSize ctlVarco::minimumSizeHint() const {
    // The width follows the present height: 33 pixels are 495 twips, which ask for 2020 twips or
    // 135 pixels.
    const int h = std::max(height(), 1);
    return QSize(toPx(4 * toTwips(h) + 4 * Gap), 0);
}

void ctlVarco::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layOut();
}

void ctlVarco::layOut() {
    const BarLayout l = layoutBar(toTwips(width()), toTwips(height()));
    const int minPx = toPx(l.width);
    if (minPx > width()) {
        // The resize comes back here through resizeEvent; the width has then reached minPx, so
        // that pass goes on to place the parts.
        setMinimumWidth(minPx);
        resize(minPx, height()); // lays the bar out again
        return;
    }
    const auto place = [](QWidget* w, const QRect& r) {
        // The width is the difference of two rounded edges, not a rounded width, so the right edge
        // falls on its own nearest pixel: the second button runs from 505 to 1000 twips, pixels 34
        // to 67. QRect's right() is one less than the edge, hence the + 1.
        w->setGeometry(toPx(r.left()), toPx(r.top()), toPx(r.right() + 1) - toPx(r.left()), toPx(r.height()));
    };
    place(m_lblBarc, l.label);
    for (int i = 0; i < 4; ++i) place(m_cmdBarc[i], l.buttons[i]);
}

} // namespace trellar
