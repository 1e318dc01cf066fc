#include "reclass/Register.h"

#include "shell/WindowFactories.h"

namespace fer {

void RegisterReclass() {}

} // namespace fer
