#pragma once
// The wait pointer over the whole program while the object lives: for what keeps the user
// waiting on another program (LibreOffice, lp) or a long piece of work. Message boxes show
// the normal pointer meanwhile (common/prompt). Objects nest.

namespace fer::controls {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace fer::controls
