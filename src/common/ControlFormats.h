#pragma once
// Gives the entry fields of the controls layer the program's regional formatting (Format),
// so that a field shows a value by its display format. Called once at start-up (and by
// every grid controller); calling it again does nothing.
namespace fer {

void InstallControlFormats();

} // namespace fer
