#pragma once
// The common module: conversions, Roman numerals, error handler, window registry, edit modes.
#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
