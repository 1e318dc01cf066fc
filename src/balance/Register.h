#pragma once

namespace fer {
// Registers the windows of the CEE balance editor with the main window.
void RegisterBalance();
} // namespace fer
