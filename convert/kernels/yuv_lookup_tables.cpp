/*
 * Defines the one shared table object; constinit makes start-up initialisation a compile error.
 */
#include "convert/kernels/yuv_lookup_tables.h"

namespace sl {

constinit const YuvLookupTables g_yuvTables = BuildYuvLookupTables();

} // namespace sl
