// Writing a row of the statistics text bitmap into the output frame: only
// the pixels GDI drew (transparency byte not 0xFF) change the frame.
#pragma once

#include "filters/overlay_media_types.h"

#include <cstdint>

namespace sl {

// The luma of an 0x00RRGGBB pixel in the 16..235 range (BT.601):
// (16829 R + 33039 G + 6416 B + 0x108000) >> 16.
uint8_t StatisticsLuma(uint32_t pixel);

// Writes the drawn pixels of count bitmap pixels into dst in the layout of
// subtype: planar 4:2:0 gets its luma only, YUY2 luma with neutral chroma,
// RGB the colour. Other layouts are left alone.
void ConvertStatisticsRow(uint8_t* dst, int count, const uint32_t* bitmapRow, const GUID& subtype);

} // namespace sl
