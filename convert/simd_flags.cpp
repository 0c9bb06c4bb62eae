#include "convert/simd_flags.h"

namespace sl {

uint8_t g_simdFlags = 0;

} // namespace sl
