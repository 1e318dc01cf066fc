#pragma once
// While alive, EndProgram throws fer::ProgramEnded instead of ending the test program, so
// that a test can answer Abort and see that the program would end.
#include "common/ErrHndl.h"

namespace fer::test {

struct EndProgramTrap {
    EndProgramTrap() { setEndProgramHook([](int code) { throw ProgramEnded{code}; }); }
    ~EndProgramTrap() { setEndProgramHook({}); }
    EndProgramTrap(const EndProgramTrap&) = delete;
    EndProgramTrap& operator=(const EndProgramTrap&) = delete;
};

} // namespace fer::test
