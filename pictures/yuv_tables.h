// The shared colour tables of the memory pictures (BT.601 studio range, ITU-R
// BT.601 section 2.5: Y 16..235, U and V 16..240 around 128), also used for
// the overlay filter's statistics text.
//
// The terms are 16.16 fixed point: 16829 = 0.2568 x 65536 for red,
// 33039 = 0.5041 x 65536 for green, 6416 = 0.0979 x 65536 for blue (the
// 219/255-scaled luma weights 0.299, 0.587, 0.114), and 104595, 25625,
// 53281 and 132252 for 1.596 (V to R), 0.391 (U to G), 0.813 (V to G) and
// 2.018 (U to B).
#pragma once

#include <cstdint>

namespace sl {

struct YuvColorTables {
    // clampStorage[i + 256] is i clamped to 0..255, for i in -256..511;
    // read it through Clamp.
    uint8_t clampStorage[768];
    int32_t lumaFromR[256]; // 16829 x i
    int32_t lumaFromG[256]; // 33039 x i
    int32_t lumaFromB[256]; // 6416 x i
    int32_t rFromV[256];    // 104595 x (i - 128)
    int32_t gFromU[256];    // 25625 x (i - 128)
    int32_t gFromV[256];    // 53281 x (i - 128)
    int32_t bFromU[256];    // 132252 x (i - 128)

    // value in -256..511 clamped to 0..255; values outside that range are
    // clamped first, so any int is safe.
    uint8_t Clamp(int value) const
    {
        value = value < -256 ? -256 : (value > 511 ? 511 : value);
        return clampStorage[value + 256];
    }
};

// The process's tables, built on the first call (from any thread, once) and
// never changed afterwards.
const YuvColorTables& BuildColorTables();

} // namespace sl
