#include "presenters/evr/evr_media_types.h"

#include <mfapi.h>
#include <mferror.h>

#include <numeric>

namespace sl {

namespace {

constexpr uint32_t FourCc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

struct SubtypeRank {
    uint32_t code;
    int rank;
};

// Planar and packed YUV first, the most compact first: the mixer's
// conversion to them is cheapest for the decoder's own output.
constexpr SubtypeRank kRanks[] = {
    {FourCc("AI44"), 31}, {FourCc("YVU9"), 30}, {FourCc("NV11"), 29}, {FourCc("Y41P"), 28},
    {FourCc("Y41T"), 27}, {FourCc("P016"), 26}, {FourCc("P010"), 25}, {FourCc("IMC1"), 24},
    {FourCc("IMC3"), 23}, {FourCc("IMC2"), 22}, {FourCc("IMC4"), 21}, {FourCc("YV12"), 20},
    {FourCc("NV12"), 19}, {FourCc("I420"), 18}, {FourCc("IYUV"), 17}, {FourCc("Y216"), 16},
    {FourCc("v216"), 15}, {FourCc("P216"), 14}, {FourCc("Y210"), 13}, {FourCc("v210"), 12},
    {FourCc("P210"), 11}, {FourCc("UYVY"), 9},  {FourCc("Y42T"), 8},  {FourCc("YVYU"), 7},
    {FourCc("Y416"), 6},  {FourCc("Y410"), 5},  {FourCc("v410"), 4},  {FourCc("AYUV"), 3},
    // YUY2 and the RGB formats other than X8R8G8B8 (R8G8B8, A8R8G8B8,
    // R5G6B5 to A4R4G4B4, A8R3G3B2, X4R4G4B4, A2B10G10R10, A8B8G8R8,
    // A2R10G10B10, A16B16G16R16) are refused.
    {FourCc("YUY2"), 0}, {20, 0}, {21, 0}, {23, 0}, {24, 0}, {25, 0}, {26, 0}, {27, 0},
    {29, 0}, {30, 0}, {32, 0}, {33, 0}, {40, 0}, {41, 0},
};

constexpr uint32_t kX8R8G8B8 = 22;
constexpr int kOtherRank = 2;

} // namespace

int GetSubtypeRank(uint32_t subtypeCode, bool tenBit)
{
    if (subtypeCode == kX8R8G8B8)
        return tenBit ? 63 : 1;
    for (const SubtypeRank& entry : kRanks) {
        if (entry.code == subtypeCode)
            return entry.rank;
    }
    return kOtherRank;
}

HRESULT CheckMixerOutputType(IMFMediaType* type, bool tenBit)
{
    if (!type)
        return E_POINTER;
    GUID major = GUID_NULL;
    if (FAILED(type->GetMajorType(&major)) || major != MFMediaType_Video)
        return MF_E_INVALIDMEDIATYPE;
    UINT32 interlace = 0;
    if (FAILED(type->GetUINT32(MF_MT_INTERLACE_MODE, &interlace)) ||
        interlace != MFVideoInterlace_Progressive)
        return MF_E_INVALIDMEDIATYPE;
    GUID subtype = GUID_NULL;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        GetSubtypeRank(uint32_t(subtype.Data1), tenBit) == 0)
        return MF_E_INVALIDMEDIATYPE;
    return S_OK;
}

SIZE PictureAspect(uint32_t width, uint32_t height, uint32_t pixelX, uint32_t pixelY)
{
    if (pixelX == 0 || pixelY == 0)
        pixelX = pixelY = 1;
    uint64_t x = uint64_t(width) * pixelX;
    uint64_t y = uint64_t(height) * pixelY;
    const uint64_t common = std::gcd(x, y);
    if (common > 1) {
        x /= common;
        y /= common;
    }
    // A size whose reduced aspect still exceeds 32 bits is halved until it
    // fits; the ratio is what counts.
    while (x > 0x7FFFFFFF || y > 0x7FFFFFFF) {
        x >>= 1;
        y >>= 1;
    }
    return SIZE{LONG(x), LONG(y)};
}

} // namespace sl
