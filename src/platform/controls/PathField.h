#pragma once
// An entry field for a folder's path. A path longer than the field is shown, while the
// field does not have the focus, by its end: "…" and the last folders that fit, whole
// (the folder a path leads to is what tells paths apart). With the focus, and for the
// code that reads it, the field holds the whole path; its tooltip shows it too.
#include "platform/controls/edtCampo.h"

class QFontMetrics;

namespace fer::controls {

// The path as it fits in `width` pixels of the font: whole, or "…" followed by the longest
// end of it that starts at a separator and fits (the end of its last name when even that
// does not fit).
QString pathTail(const QString& path, const QFontMetrics& fm, int width);

class PathField : public edtCampo {
public:
    explicit PathField(QWidget* parent = nullptr);
    // What the field shows while it does not have the focus.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int textRoom() const;
};

} // namespace fer::controls
