#pragma once
// The progress window that long operations fill: the operation's text and a bar whose
// minimum, maximum and value the caller sets. No border, not in the taskbar, centred.
#include "platform/controls/Units.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace fer {

class frmProg : public QWidget {
    Q_OBJECT
public:
    explicit frmProg(QWidget* parent = nullptr);
    QLabel* lblProg() const { return m_lbl; }
    QProgressBar* prbProg() const { return m_bar; }
    // An "Ann&ulla" button (cmdAnnu) under the bar, for the runs that the user may stop;
    // cancelled() tells whether it was pressed.
    void setCancelable(bool on);
    bool cancelled() const { return m_cancelled; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* m_lbl;
    QProgressBar* m_bar;
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
};

using controls::CenterOnScreen;

struct PrintWait;
// A print's wait shown on a progress bar: each step as the bar's text, the bar moving on
// (stopping short of its end) while LibreOffice and lp work.
PrintWait printWaitOn(QProgressBar* bar);

} // namespace fer
