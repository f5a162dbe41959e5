#include "platform/ProcessLimits.h"

namespace quindova::platform {

// Windows bounds a process's handles only by its memory: there is nothing to raise.
void RaiseOpenFileLimit() {}

}  // namespace quindova::platform
