#pragma once
// The wait pointer over the whole program while the object lives: for what keeps the user
// waiting on another program (LibreOffice, lp, the desktop's opener) or a long piece of
// work. Message boxes show the normal pointer meanwhile (common/prompt). Objects nest.
// Given a line of what is going on, the main window's status bar shows it meanwhile.
#include "common/prompt/Pointer.h"

#include <QPointer>
#include <QString>

class QStatusBar;

namespace fer {

class WaitCursor {
public:
    WaitCursor();
    explicit WaitCursor(const QString& doing);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    BusyPointer m_busy;
    QPointer<QStatusBar> m_bar; // where the line stands, while it does
};

} // namespace fer
