#include "platform/simd_flags.h"

#include "platform/cpu_features.h"

namespace sl {

uint8_t g_simdFlags = 0;

namespace {

// Whatever reads g_simdFlags links this file, so processor detection runs at
// load time (inside DllMain for the DLL: CPUID and one kernel query only)
// and the flags hold the detected features before any reader runs.
const bool g_startedAtLoad = (InitCpuFeatures(), true);

} // namespace

} // namespace sl
