#pragma once
// The program's mouse pointer: the hourglass while the program works and the user waits for
// it, the pointer of the window under the mouse while the program waits for the user.
//
// A window routine holds a BusyPointer while it runs (Routine in common/ErrHndl.h does it
// for every window handler); a question of the prompt service holds a UserTurn while it
// waits for its answer; a modal window (a dialog waiting for typing) takes a UserTurn of its
// own while it is shown, and gives it back when it hides. What was taken last shows. Each
// gives back its own part, also out of order (a dialog that hides while the routine that
// closed it goes on).
//
// Without a GUI application (the logic's tests) nothing is shown. Nothing here throws.
#include <QtGlobal>

namespace fer {

class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    quint64 m_id;
};

class UserTurn {
public:
    UserTurn();
    ~UserTurn();
    UserTurn(const UserTurn&) = delete;
    UserTurn& operator=(const UserTurn&) = delete;

private:
    quint64 m_id;
};

} // namespace fer
