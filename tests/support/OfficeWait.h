#pragma once
// How long the tests wait for LibreOffice. A test run starts many conversions at once on a
// computer that may be busy with other work, each of them seconds of processor time, so
// that one can take minutes: neither the tests' waits nor the program's own limit on a
// conversion (set for the tests' run by their main) are to end a LibreOffice that is only
// slow; they end one that hangs.
#include <functional>

namespace fer::test {

inline constexpr int kOfficeWaitMs = 15 * 60 * 1000;

// Waits, the program's events running meanwhile, until `done` holds (a window done with its
// work: wait for its end, then check what it shows, never for a result that may not come);
// false after kOfficeWaitMs. A case that has failed already does not wait: its failure ends
// it.
bool waitForOffice(const std::function<bool()>& done);

} // namespace fer::test
