#pragma once
// The key-help label of the windows ("lblHelp"): bold, on the tooltip background.
class QLabel;
class QWidget;

namespace fer::controls {

QLabel* newHelpLabel(QWidget* parent);

} // namespace fer::controls
