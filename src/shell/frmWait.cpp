/*
 * Shows a borderless white window with a fixed text, a phase line and an animation while the
 * caller works. The constructor builds the labels and the movie, which the window owns; showing
 * the window centres it and starts the animation, and the caller then moves the phase line on
 * through setPhase.
 */
#include "shell/frmWait.h"

#include "platform/controls/Units.h"
#include "platform/os/ProgramFolder.h"
#include "shell/frmProg.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

frmWait::frmWait(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmWait"));
    // Showing the window leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(twipsToPx(3975), twipsToPx(5190));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    setAutoFillBackground(true);

    m_label1 = new QLabel(QStringLiteral("Attendi per favore ..."), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont big = m_label1->font();
    big.setPointSizeF(15.75);
    m_label1->setFont(big);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setAlignment(Qt::AlignCenter);
    m_label2->setWordWrap(true);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Gif89a1"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_movie = new QMovie(os::programFile(QStringLiteral("Loading.gif")), QByteArray(), this);
    m_picture->setMovie(m_movie);

    auto* lay = new QVBoxLayout(this);
    // Frame distance, frame thickness and a gap of 4: at 96 dots per inch 8 + 6 + 4 = 18 pixels.
    const int inset = twipsToPx(120) + 6 + 4;
    lay->setContentsMargins(inset, inset, inset, inset);
    lay->addWidget(m_label1);
    lay->addWidget(m_label2);
    lay->addWidget(m_picture, 1);
}

void frmWait::setPhase(const QString& text) {
    m_label2->setText(text);
    // Paints without waiting for the event loop, which a busy caller may not reach for a while.
    m_label2->repaint();
}

void frmWait::paintEvent(QPaintEvent*) {
    // A blue frame 6 pixels thick, 120 twips in from the edges.
    QPainter p(this);
    const int inset = twipsToPx(120);
    QPen pen(Qt::blue);
    pen.setWidth(6);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The pen is centred on the rectangle, so moving it in by half its width puts the frame's
    // outer edge exactly at the inset.
    p.drawRect(rect().adjusted(inset + 3, inset + 3, -inset - 3, -inset - 3));
}

void frmWait::showEvent(QShowEvent*) {
    CenterOnScreen(this);
    if (m_movie->isValid()) m_movie->start();
}

} // namespace fer
