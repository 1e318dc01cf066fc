/*
 * A small adapter gives setValueFormatter a plain function to call, passing value and pattern
 * unchanged to Format.
 */
#include "common/ControlFormats.h"

#include "common/Conversions.h"
#include "platform/controls/edtCampo.h"

namespace fer {

namespace {
QString formatForControls(const Value& value, const QString& pattern) { return Format(value, pattern); }
} // namespace

void InstallControlFormats() { controls::setValueFormatter(&formatForControls); }

} // namespace fer
