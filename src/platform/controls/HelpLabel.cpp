/*
 * Builds a label ready to use, styled through its own font and palette; a non-null parent owns it.
 */
#include "platform/controls/HelpLabel.h"

#include <QLabel>

namespace fer::controls {

QLabel* newHelpLabel(QWidget* parent) {
    auto* help = new QLabel(parent);
    help->setObjectName(QStringLiteral("lblHelp"));
    QFont bold = help->font();
    bold.setBold(true);
    help->setFont(bold);
    // A child label paints no background of its own otherwise, so the Window colour set below
    // would not show.
    help->setAutoFillBackground(true);
    QPalette pal = help->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    help->setPalette(pal);
    return help;
}

} // namespace fer::controls
