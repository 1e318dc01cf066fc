#pragma once
// How the lists and grids show their texts: as the user reads them (types/Texts.h: a
// stored backtick is an apostrophe). Only what is painted changes; the model's texts, which
// the windows read and compare, stay as they are.
#include "types/Texts.h"

#include <QStyledItemDelegate>

namespace fer::controls {

class ShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        return shownText(QStyledItemDelegate::displayText(value, locale));
    }
};

} // namespace fer::controls
