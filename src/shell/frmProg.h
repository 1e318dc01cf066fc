#pragma once
// The progress window that long operations fill: the operation's text and a bar whose
// minimum, maximum and value the caller sets. No border, not in the taskbar, centred.
#include "platform/controls/Units.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace fer {

class frmProg : public QWidget {
    Q_OBJECT
public:
    explicit frmProg(QWidget* parent = nullptr);
    QLabel* lblProg() const { return m_lbl; }
    QProgressBar* prbProg() const { return m_bar; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* m_lbl;
    QProgressBar* m_bar;
};

using controls::CenterOnScreen;

} // namespace fer
