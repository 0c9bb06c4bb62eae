#include "convert/graph/pixel_code.h"

namespace sl {

// Offsets in 1/16 of a chroma sample: co-sited with the first luma sample
// is 8 / 2^shift - 8, centred between the luma samples covered is 0. Ids 5
// and 7 are not used by any format.
const ChromaSiting g_chromaSitings[kChromaSitingCount] = {
    /* 0 unknown */ {0, 0, 0, 0, 0},
    /* 1 4:4:4 */ {0, 0, 0, 0, 0},
    /* 2 4:2:2 co-sited */ {-4, 0, 0, 1, 0},
    /* 3 4:2:2 centred */ {0, 0, 0, 1, 0},
    /* 4 4:2:0 co-sited across, centred down */ {-4, 0, 0, 1, 1},
    /* 5 */ {0, 0, 0, 0, 0},
    /* 6 4:2:0 centred */ {0, 0, 0, 1, 1},
    /* 7 */ {0, 0, 0, 0, 0},
    /* 8 4:1:1 co-sited */ {-6, 0, 0, 2, 0},
    /* 9 4:1:0 centred */ {0, 0, 0, 2, 2},
};

const ChromaSiting& GetChromaSiting(PixelCode code)
{
    uint32_t id = SitingIdOf(code);
    return g_chromaSitings[id < kChromaSitingCount ? id : 0];
}

bool IsFullChroma(const ChromaSiting& siting)
{
    return siting.hOffset == 0 && siting.vOffset1 == 0 && siting.vOffset2 == 0 && siting.hShift == 0 &&
           siting.vShift == 0;
}

PixelCode FormatToPixelCode(PixelFormat format)
{
    // Index = PixelFormat; entry 0 (None) is no code.
    static constexpr PixelCode kCodes[kPixelFormatCount] = {
        0,      0x1041, 0x1042, 0x1043, 0x1044, 0x3047, 0x3046, 0x3048, 0x3049, 0x5044, 0x7091, 0x7092,
        0x7049, 0x7050, 0x7090, 0x7110, 0x7210, 0x7250, 0x70d0, 0x7190, 0x708c, 0x7093, 0x8091, 0x7114,
    };
    return kCodes[PixelFormatIndex(format)];
}

} // namespace sl
