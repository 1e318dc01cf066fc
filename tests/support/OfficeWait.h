#pragma once
// How long the tests wait for LibreOffice. A test run starts many conversions at once on a
// computer that may be busy with other work, each of them seconds of processor time, so
// that one can take minutes: neither the tests' waits nor the program's own limit on a
// conversion (set for the tests' run by their main) are to end a LibreOffice that is only
// slow; they end one that hangs.
namespace fer::test {

inline constexpr int kOfficeWaitMs = 15 * 60 * 1000;

} // namespace fer::test
