// Repacking between the 16-, 24- and 32-bit RGB layouts, with the RGB
// kernels over one row (their MMX forms when MMX is on at build time).
#include "convert/graph/layout_stages.h"
#include "convert/graph/row_function_stage.h"
#include "convert/kernels/rgb_kernels.h"
#include "platform/simd_flags.h"

namespace sl {

namespace {

using RgbKernel = void (*)(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
                           int height);

struct RgbRepack {
    RgbKernel plain;
    RgbKernel mmx; // the same bytes, four or eight pixels per step
    uint32_t layout;
    int32_t bytesPerPixel;
    bool opaqueFourthByte;
};

enum RgbRepackKind { k555To32, k565To32, k24To32, k32To555, k32To565, k32To24, k555To565, k565To555 };

constexpr RgbRepack kRepacks[] = {
    /* k555To32 */ {ConvertRgb555ToRgb32, ConvertRgb555ToRgb32Mmx, kLayoutPixel32, 4, false},
    /* k565To32 */ {ConvertRgb565ToRgb32, ConvertRgb565ToRgb32Mmx, kLayoutPixel32, 4, false},
    /* k24To32 */ {ConvertRgb24ToRgb32, ConvertRgb24ToRgb32Mmx, kLayoutPixel32, 4, true},
    /* k32To555 */ {ConvertRgb32ToRgb555, ConvertRgb32ToRgb555Mmx, kLayoutRgb555, 2, false},
    /* k32To565 */ {ConvertRgb32ToRgb565, ConvertRgb32ToRgb565Mmx, kLayoutRgb565, 2, false},
    /* k32To24 */ {ConvertRgb32ToRgb24, ConvertRgb32ToRgb24Mmx, kLayoutRgb24, 3, false},
    /* k555To565 */ {ConvertRgb555ToRgb565, ConvertRgb555ToRgb565Mmx, kLayoutRgb565, 2, false},
    /* k565To555 */ {ConvertRgb565ToRgb555, ConvertRgb565ToRgb555Mmx, kLayoutRgb555, 2, false},
};

// The row function of every repack: the kernel chosen at build time is the
// parameter, as an index into the two kernel columns.
template <RgbRepackKind kKind, bool kMmx>
void RepackRow(uint8_t* out, const uint8_t* in, int32_t width, int32_t)
{
    const RgbRepack& repack = kRepacks[kKind];
    (kMmx ? repack.mmx : repack.plain)(out, 0, in, 0, width, 1);
    if (repack.opaqueFourthByte) {
        for (int32_t i = 0; i < width; ++i)
            out[4 * i + 3] = 0xFF;
    }
}

template <RgbRepackKind kKind>
size_t RepackRowBytes(int32_t width, int32_t)
{
    return static_cast<size_t>(width) * static_cast<size_t>(kRepacks[kKind].bytesPerPixel);
}

template <RgbRepackKind kKind>
void AddRepack(CConversionGraphBuilder& builder)
{
    static constexpr RowStageShape kPlain{RepackRow<kKind, false>, kRepacks[kKind].layout, RepackRowBytes<kKind>, true};
    static constexpr RowStageShape kMmx{RepackRow<kKind, true>, kRepacks[kKind].layout, RepackRowBytes<kKind>, true};
    AddRowStage(builder, (g_simdFlags & kSimdMmx) ? kMmx : kPlain);
}

} // namespace

void AddRgb555ToRgb32Stage(CConversionGraphBuilder& builder) { AddRepack<k555To32>(builder); }
void AddRgb565ToRgb32Stage(CConversionGraphBuilder& builder) { AddRepack<k565To32>(builder); }
void AddRgb24ToRgb32Stage(CConversionGraphBuilder& builder) { AddRepack<k24To32>(builder); }
void AddRgb32ToRgb555Stage(CConversionGraphBuilder& builder) { AddRepack<k32To555>(builder); }
void AddRgb32ToRgb565Stage(CConversionGraphBuilder& builder) { AddRepack<k32To565>(builder); }
void AddRgb32ToRgb24Stage(CConversionGraphBuilder& builder) { AddRepack<k32To24>(builder); }
void AddRgb555ToRgb565Stage(CConversionGraphBuilder& builder) { AddRepack<k555To565>(builder); }
void AddRgb565ToRgb555Stage(CConversionGraphBuilder& builder) { AddRepack<k565To555>(builder); }

} // namespace sl
