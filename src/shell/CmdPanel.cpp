/*
 * Builds the strip as one widget tree and hands back bare pointers into it. Everything hangs from
 * picCntr, so the pointers last only as long as it does. No signal is connected here: that, and
 * enabling the first two buttons, is left to the caller.
 */
#include "shell/CmdPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fer {

CmdPanel makeCmdPanel(QWidget* parent) {
    CmdPanel p;
    p.picCntr = new QWidget(parent);
    p.picCntr->setObjectName(QStringLiteral("picCntr"));
    auto button = [&](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), p.picCntr);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    p.cmdConf = button("Con&ferma", "cmdConf");
    p.cmdAnnu = button("Ann&ulla", "cmdAnnu");
    p.cmdEsci = button("&Esci", "cmdEsci");
    p.cmdConf->setEnabled(false);
    p.cmdAnnu->setEnabled(false);
    p.lblHelp = new QLabel(p.picCntr);
    p.lblHelp->setObjectName(QStringLiteral("lblHelp"));
    // A label does not fill its own background by default, so without this the colour set below
    // would not show.
    p.lblHelp->setAutoFillBackground(true);
    QPalette pal = p.lblHelp->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    p.lblHelp->setPalette(pal);
    // A help text never widens the dialog (it is cut at the band's end).
    p.lblHelp->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Measured once, from the font the label has now: a font 15 pixels high gives a line of 19.
    p.lblHelp->setFixedHeight(p.lblHelp->fontMetrics().height() + 4);
    auto* buttons = new QHBoxLayout;
    p.buttons = buttons;
    buttons->addWidget(p.cmdConf);
    buttons->addWidget(p.cmdAnnu);
    buttons->addStretch();
    buttons->addWidget(p.cmdEsci);
    p.layout = new QVBoxLayout(p.picCntr);
    p.layout->setContentsMargins(0, 0, 0, 0);
    p.layout->addLayout(buttons);
    p.layout->addWidget(p.lblHelp);
    return p;
}

} // namespace fer
