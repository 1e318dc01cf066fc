#pragma once

namespace fer {

// Registers the XBRL export window frmBilX ("Bilancio CEE > XBRL > Genera Istanza").
void RegisterXbrl();

} // namespace fer
