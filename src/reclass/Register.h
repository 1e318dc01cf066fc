#pragma once
// The reclassification editors' windows, registered by name for the main window's menus.
namespace fer {

void RegisterReclass();

} // namespace fer
