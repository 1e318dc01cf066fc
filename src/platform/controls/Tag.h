#pragma once
// Every control can carry a free text `Tag` (a dynamic property of the widget): option
// frames keep the code of the chosen option there, labels their format pattern.
#include <QString>
#include <QVariant>
#include <QWidget>

namespace fer::controls {

inline QString tagOf(const QObject* w) { return w ? w->property("Tag").toString() : QString(); }
inline void setTag(QObject* w, const QString& tag) { if (w) w->setProperty("Tag", tag); }

} // namespace fer::controls
