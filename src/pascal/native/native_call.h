#pragma once
// Calls of a script's external routines into shared libraries, through
// libffi. The library and the routine are found at the first call (a missing
// one is a run-time error naming both, which a script may catch); every
// parameter is passed in the C shape its Pascal type gives (ExternalRoutine):
// a string as a NUL-terminated copy whose bytes the library may change (they
// are written back into the script's string), a var parameter as the address
// of a value written back after the call, a PChar result copied into a string.

#include "pascal/engine.h"

namespace dln::pascal::native {

HostFunction bind_native(const ExternalRoutine& routine);

} // namespace dln::pascal::native
