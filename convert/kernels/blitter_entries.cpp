// The colour kernels' entries in the blitter tables. The kernels themselves
// are not written yet: every table holds no entry, so BlitImage copies
// between images of one layout only and reports every other pair as false.
#include "convert/blitter_table.h"

namespace sl {

void RegisterDirectConverters(BlitterTable&) {}

void RegisterIntegerRgbConverters(BlitterTable&) {}

void RegisterMmxRgbConverters(BlitterTable&) {}

} // namespace sl
