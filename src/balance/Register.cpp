#include "balance/Register.h"

namespace fer {
void RegisterBalance() {}
} // namespace fer
