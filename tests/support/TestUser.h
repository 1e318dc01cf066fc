#pragma once
// The user every test program runs as: one of its own, on a computer as bare as the one the
// project's test set-up installs, whatever the desktop of the person running the tests has.
//  - a home folder of its own: the user's configuration (fontconfig's rules and fonts, the
//    desktop's folders and default programs, PostgreSQL's service and password files) is not
//    read, and what a test writes there or in its cache (the read-only copies of the
//    documents shown) goes with the run;
//  - none of what a desktop's session sets for its Qt programs that the offscreen platform
//    takes too: a platform theme (native file dialogs over the session bus, the desktop's
//    fonts and palette), a style, a scale, a font resolution, an input method (keys through a
//    daemon of the desktop);
//  - no desktop keyring: a test that asks for a keyring without a stand-in of its own
//    (os::MemoryKeyring) fails, and is answered as on a desktop without one; a test of the
//    desktop keyring itself puts it back (os::setKeyringBackend(nullptr));
//  - none of the desktop's programs that show or print what the program made: the opener of
//    documents, the browsers and the system-information programs that the program looks for,
//    the print service's lp and lpstat. Stand-ins first on the PATH answer as a computer
//    without them (or without a print service) does; a test that ran one without a stand-in
//    of its own (FakePrograms) fails, naming it.
#include <QString>

namespace fer::test {

// Before the application is made: the home folder, the session's settings and the desktop's
// programs, all under `folder` (which outlives the run).
void becomeTestUser(const QString& folder);
// Once the application and the test framework are there: the keyring and the programs
// watched.
void watchTheDesktop();

} // namespace fer::test
