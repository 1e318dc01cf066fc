#pragma once

namespace fer {
// The balance document window in the window factories.
void RegisterDocuments();
} // namespace fer
