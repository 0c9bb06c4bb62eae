// The lookup tables through which every table-driven YUV-to-RGB conversion
// runs: BT.601 limited range (luma 16..235, chroma 16..240 around 128) in
// 16.16 fixed point, with the offsets folded in, and clamps wide enough for
// every sum the kernels form.
#pragma once

#include <cstdint>

namespace sl {

// Index offset of the three clamp tables: clamp[kClampOffset + v] is v
// limited to 0..255 for v in -277..534.
constexpr int kClampOffset = 277;
constexpr int kClampEntries = 812;

struct YuvLookupTables {
    int16_t y[256];     // (76309 i - 1188176) >> 16: 1.164 (Y - 16)
    int16_t crToR[256]; // (104597 i - 13355648) >> 16: 1.596 (Cr - 128)
    int16_t cbToB[256]; // (132201 i - 16888960) >> 16: 2.017 (Cb - 128)
    int16_t crToG[256]; // (6852480 - 53279 i) >> 16: -0.813 (Cr - 128)
    int16_t cbToG[256]; // (3319040 - 25674 i) >> 16: -0.391 (Cb - 128)
    uint8_t clamp[kClampEntries];
    uint16_t clamp555[kClampEntries]; // the 5-bit value in all three fields
    uint16_t clamp565[kClampEntries]; // 5-bit red and blue, 6-bit green
};

// Fills the tables: the five 16-bit tables by running 32-bit sums (so the
// shifts are arithmetic, rounding toward minus infinity), then the clamps.
constexpr YuvLookupTables BuildYuvLookupTables()
{
    YuvLookupTables t{};
    int32_t y = -1188176, crR = -13355648, cbB = -16888960, crG = 6852480, cbG = 3319040;
    for (int i = 0; i < 256; ++i) {
        t.y[i] = static_cast<int16_t>(y >> 16);
        t.crToR[i] = static_cast<int16_t>(crR >> 16);
        t.cbToB[i] = static_cast<int16_t>(cbB >> 16);
        t.crToG[i] = static_cast<int16_t>(crG >> 16);
        t.cbToG[i] = static_cast<int16_t>(cbG >> 16);
        y += 76309;
        crR += 104597;
        cbB += 132201;
        crG -= 53279;
        cbG -= 25674;
    }
    for (int i = 0; i < kClampEntries; ++i) {
        int v = i - kClampOffset;
        if (v < 0) {
            t.clamp[i] = 0;
            t.clamp555[i] = 0;
            t.clamp565[i] = 0;
        } else if (v > 255) {
            t.clamp[i] = 255;
            t.clamp555[i] = 0xFFFF;
            t.clamp565[i] = 0xFFFF;
        } else {
            t.clamp[i] = static_cast<uint8_t>(v);
            t.clamp555[i] = static_cast<uint16_t>((v >> 3) * 0x0421);
            t.clamp565[i] = static_cast<uint16_t>((v >> 3) * 0x0801 + ((v >> 2) << 5));
        }
    }
    return t;
}

// Built by the compiler, so it is complete before any code can run.
extern const YuvLookupTables g_yuvTables;

} // namespace sl
