#pragma once

namespace fer {

// Registers the window of the print on the inventory register ("frmBoll").
void RegisterBoll();

} // namespace fer
