// The default CLUTs of DVB subtitling (EN 300 743 clause 10): the colours a
// CLUT holds before, or without, a CLUT definition segment.
#include "render/bitmap/dvb_subtitle_decoder.h"

namespace sl {

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Clause 10.3: entries 1-7 full colours at 75 % transparency; from 8 on,
// bits 3 and 7 select one of four sets in which bits 0-2 and 4-6 add up the
// red, green and blue levels.
uint32_t DefaultEightBitEntry(uint32_t i)
{
    if (i == 0)
        return 0;
    auto bit = [i](uint32_t mask, uint32_t level) { return (i & mask) ? level : 0u; };
    if (i < 8)
        return Argb(63, bit(1, 255), bit(2, 255), bit(4, 255));
    switch (i & 0x88) {
    case 0x00:
        return Argb(255, bit(1, 85) + bit(0x10, 170), bit(2, 85) + bit(0x20, 170), bit(4, 85) + bit(0x40, 170));
    case 0x08:
        return Argb(127, bit(1, 85) + bit(0x10, 170), bit(2, 85) + bit(0x20, 170), bit(4, 85) + bit(0x40, 170));
    case 0x80:
        return Argb(255, 127 + bit(1, 43) + bit(0x10, 85), 127 + bit(2, 43) + bit(0x20, 85),
                    127 + bit(4, 43) + bit(0x40, 85));
    default:
        return Argb(255, bit(1, 43) + bit(0x10, 85), bit(2, 43) + bit(0x20, 85), bit(4, 43) + bit(0x40, 85));
    }
}

} // namespace

DvbClut::DvbClut()
{
    // Clause 10.1: transparent, white, black, grey.
    colors2[0] = 0;
    colors2[1] = Argb(255, 255, 255, 255);
    colors2[2] = Argb(255, 0, 0, 0);
    colors2[3] = Argb(255, 127, 127, 127);
    // Clause 10.2: transparent, the full colours, then black and the half
    // colours.
    colors4[0] = 0;
    for (uint32_t i = 1; i < 16; ++i) {
        const uint32_t level = i < 8 ? 255 : 127;
        colors4[i] = Argb(255, (i & 1) ? level : 0, (i & 2) ? level : 0, (i & 4) ? level : 0);
    }
    for (uint32_t i = 0; i < 256; ++i)
        colors8[i] = DefaultEightBitEntry(i);
}

} // namespace sl
