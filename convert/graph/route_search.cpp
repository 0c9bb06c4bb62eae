// The route search: source planes, chroma to 4:4:4 where the colour family
// changes, the family rules, then the layout and siting of the destination.
#include "convert/graph/route_search.h"

#include "convert/graph/layout_stages.h"
#include "convert/graph/stage_factories.h"

namespace sl {

namespace {

// Every rule either reaches the destination family or hands over to a rule
// that does within three passes (grey from BT.709 takes the most).
constexpr int kMaxFamilyPasses = 6;

// Sub-byte indices round up to whole bytes: a width of 9 takes 2, 3 or 5 bytes at one, two or four
// bits. Packed 4:2:2 rounds up to a pair of pixels, so a width of 5 takes 12 bytes. Planar layouts
// would end in the throw; AddSourcePlanes sizes those planes itself.
size_t SourceRowBytes(uint32_t layout, int32_t w)
{
    size_t width = static_cast<size_t>(w);
    switch (layout) {
    case kLayoutIndex1: return (width + 7) >> 3;
    case kLayoutIndex2: return (width + 3) >> 2;
    case kLayoutIndex4: return (width + 1) >> 1;
    case kLayoutBytes: return width;
    case kLayoutRgb565:
    case kLayoutRgb555: return 2 * width;
    case kLayoutRgb24: return 3 * width;
    case kLayoutPixel32: return 4 * width;
    case kLayoutCbYCrY:
    case kLayoutYCbYCr: return ((width + 1) & ~size_t{1}) * 2;
    case kLayoutV210: return V210RowBytes(w);
    default: ThrowNoRoute("source layout has no row size");
    }
}

// Pushes the source image's planes in the stack convention.
void AddSourcePlanes(CConversionGraphBuilder& builder, PixelCode code, int32_t w, int32_t h)
{
    const ChromaSiting& siting = GetChromaSiting(code);
    int32_t cw = ShiftRoundingUp(w, static_cast<unsigned>(siting.hShift));
    int32_t ch = ShiftRoundingUp(h, static_cast<unsigned>(siting.vShift));
    uint32_t layout = LayoutOf(code);
    // Sample layout and bytes per sample of each plane of the planar layouts.
    uint32_t planeLayout = 0;
    size_t sampleBytes = 0;
    switch (layout) {
    case kLayoutBytePlanes: planeLayout = kLayoutBytes, sampleBytes = 1; break;
    case kLayoutHalfPlanes: planeLayout = kLayoutHalf, sampleBytes = 2; break;
    case kLayoutFloatPlanes: planeLayout = kLayoutFloat, sampleBytes = 4; break;
    case kLayoutLumaChromaPairs:
        builder.AddPlaneSource(0, 0, 0, w, h, WithLayout(code, kLayoutBytes), static_cast<size_t>(w));
        builder.AddPlaneSource(1, 0, 0, cw, ch, WithLayout(code, kLayoutChromaPairs), 2 * static_cast<size_t>(cw));
        return;
    default: {
        // Packed 4:2:2 images of odd width store 2 x width bytes a row.
        bool halfPair = layout == kLayoutCbYCrY || layout == kLayoutYCbYCr;
        size_t stored = halfPair ? 2 * static_cast<size_t>(w) : SIZE_MAX;
        builder.AddPlaneSource(0, 0, 0, w, h, code, SourceRowBytes(layout, w), stored);
        return;
    }
    }
    PixelCode planeCode = WithLayout(code, planeLayout);
    // The push order 2, 0, 1 leaves plane 1 on top and plane 0 in the middle. The pops of the grey
    // rule and the swaps in AddNeutralChroma count on this order.
    builder.AddPlaneSource(2, 0, 0, cw, ch, planeCode, sampleBytes * static_cast<size_t>(cw));
    builder.AddPlaneSource(0, 0, 0, w, h, planeCode, sampleBytes * static_cast<size_t>(w));
    builder.AddPlaneSource(1, 0, 0, cw, ch, planeCode, sampleBytes * static_cast<size_t>(cw));
}

void RunFactory(BuilderStageFn stage, CConversionGraphBuilder& builder)
{
    // An empty entry in the factory table ends the search with an error instead of a call through
    // null.
    if (!stage)
        ThrowNoRoute("colour stage not available");
    stage(builder);
}

// The grey source's two neutral chroma planes at the destination's chroma size.
PixelCode AddNeutralChroma(CConversionGraphBuilder& builder, PixelCode code, PixelCode dstCode, uint32_t family,
                           int32_t w, int32_t h)
{
    const ChromaSiting& dst = GetChromaSiting(dstCode);
    // Rounds up so that an odd edge keeps its chroma sample: 5 with a shift of 1 gives 3. This
    // needs w and h of at least 1, which BuildConverterGraph has checked.
    int32_t cw = ((w - 1) >> dst.hShift) + 1;
    int32_t ch = ((h - 1) >> dst.vShift) + 1;
    if (LayoutOf(code) != kLayoutBytes)
        ThrowNoRoute("grey source of a sample type without neutral chroma");
    builder.AddConstantPlane(128, static_cast<size_t>(cw), cw, ch, MakePixelCode(kLayoutBytes, SitingIdOf(dstCode), family));
    // The stack holds luma, constant. Dup makes it luma, constant, constant; Swap(2) exchanges the
    // top with the luma at the bottom; Swap(1) then moves the luma to the middle.
    builder.Dup();
    builder.Swap(2);
    builder.Swap(1); // constant, luma, constant
    // The constant planes were made at the destination's chroma size, so the code can carry its
    // siting without any resampling.
    return MakePixelCode(kLayoutBytePlanes, SitingIdOf(dstCode), family);
}

// One pass of the family rules towards family f.
PixelCode ApplyFamilyRule(CConversionGraphBuilder& builder, PixelCode code, PixelCode dstCode, uint32_t f,
                          int32_t w, int32_t h)
{
    const uint32_t g = FamilyOf(code);
    // g stays fixed while f may be redirected to a family on the way; continue runs the switch
    // again with the new f. Palette to grey needs all three hops: f goes from grey to Ycc601 to
    // RGB, where the palette stage is added. The remaining steps are left to later passes.
    for (int hop = 0; hop < 3; ++hop) {
        switch (f) {
        case kFamilyRgb:
            if (g == kFamilyPalette) {
                switch (LayoutOf(code)) {
                case kLayoutIndex1: AddPalette1Stage(builder, 0); break;
                case kLayoutIndex2: AddPalette2Stage(builder, 0); break;
                case kLayoutIndex4: AddPalette4Stage(builder, 0); break;
                default: AddPalette8Stage(builder, 0); break;
                }
                return MakePixelCode(kLayoutPixel32, 1, kFamilyRgb);
            }
            if (g == kFamilyGrey || g == kFamilyGreyOf709) {
                // Grey reaches RGB in two passes: this one adds neutral chroma as Ycc601, the next
                // converts that to RGB.
                f = kFamilyYcc601;
                continue;
            }
            {
                bool bt601 = g == kFamilyYcc601;
                const GraphStageFactories& t = g_graphStageFactories;
                if (LayoutOf(code) == kLayoutHalfPlanes)
                    code = AddLayoutRoute(builder, code, WithLayout(code, kLayoutFloatPlanes), w, h);
                if (LayoutOf(code) == kLayoutFloatPlanes) {
                    RunFactory(bt601 ? t.family7FloatToRgba : t.family8FloatToRgba, builder);
                    return MakePixelCode(kLayoutRgbaFloat, 1, kFamilyRgb);
                }
                // Packed YCbCr sources were split into planes before the first pass, and half and
                // float planes have returned above, so this is the byte path.
                RunFactory(bt601 ? t.family7ToRgb32 : t.family8ToRgb32, builder);
                return MakePixelCode(kLayoutPixel32, 1, kFamilyRgb);
            }
        case kFamilyGrey:
            if (g == kFamilyYcc601 || g == kFamilyYcc709) {
                // The pops below expect three separate planes, so interleaved layouts are split
                // first.
                if (LayoutOf(code) == kLayoutPixel32 || LayoutOf(code) == kLayoutLumaChromaPairs)
                    code = AddLayoutRoute(builder, code, WithLayout(code, kLayoutBytePlanes), w, h);
                // From the bottom the stack holds plane 2, luma, plane 1. The first Pop drops
                // plane 1, Swap(1) brings plane 2 to the top and the second Pop drops it.
                builder.Pop();
                builder.Swap(1);
                builder.Pop(); // the luma plane stays
                uint32_t layout = LayoutOf(code) == kLayoutHalfPlanes    ? kLayoutHalf
                                  : LayoutOf(code) == kLayoutFloatPlanes ? kLayoutFloat
                                                                         : kLayoutBytes;
                // Luma of Ycc709 becomes kFamilyGreyOf709, which is not yet kFamilyGrey: the next
                // pass gives it neutral chroma as Ycc601, and the one after extracts the luma
                // again as kFamilyGrey. The conversion to bytes matters there, because
                // AddNeutralChroma throws on other layouts.
                code = WithLayout(WithFamily(code, g == kFamilyYcc601 ? kFamilyGrey : kFamilyGreyOf709), layout);
                return AddLayoutRoute(builder, code, WithLayout(code, kLayoutBytes), w, h);
            }
            f = kFamilyYcc601;
            continue;
        case kFamilyYcc601:
        case kFamilyYcc709: {
            bool bt601 = f == kFamilyYcc601;
            if (g == kFamilyPalette) {
                f = kFamilyRgb;
                continue;
            }
            if (g == kFamilyRgb) {
                // Both factories start from 32-bit RGB, so other RGB layouts are converted to it
                // first.
                code = AddLayoutRoute(builder, code, WithLayout(code, kLayoutPixel32), w, h);
                RunFactory(bt601 ? g_graphStageFactories.rgb32ToFamily7 : g_graphStageFactories.rgb32ToFamily8, builder);
                return MakePixelCode(kLayoutBytePlanes, 1, f);
            }
            if (g == kFamilyGrey || g == kFamilyGreyOf709)
                return AddNeutralChroma(builder, code, dstCode, f, w, h);
            RunFactory(bt601 ? g_graphStageFactories.family8To7 : g_graphStageFactories.family7To8, builder);
            return WithFamily(code, f);
        }
        default:
            // Palette (and unknown) destinations: no rule makes indices.
            ThrowNoRoute("no route into this colour family");
        }
    }
    ThrowNoRoute("colour family rules lead in a circle");
}

} // namespace

std::unique_ptr<IPixelConverter> BuildConverterGraph(const ImageDesc& dst, const ImageDesc& src)
{
    // Equal formats return before the checks below, so they need neither a pixel code nor a size
    // within the limits.
    if (PixelFormatIndex(dst.format) == PixelFormatIndex(src.format))
        return std::make_unique<CSameFormatConverter>();
    const PixelCode srcCode = FormatToPixelCode(src.format);
    const PixelCode dstCode = FormatToPixelCode(dst.format);
    if (!srcCode || !dstCode || FamilyOf(dstCode) == kFamilyPalette)
        ThrowNoRoute("no route into or out of this format");
    // Sizes come from the source alone; of dst only the format is read.
    const int32_t w = src.width;
    const int32_t h = src.height;
    if (w <= 0 || h <= 0 || w > kMaxGraphDimension || h > kMaxGraphDimension)
        ThrowNoRoute("image size");

    CConversionGraphBuilder builder;
    // code describes the planes now on the builder's stack. Steps that change them return the new
    // code, and the next step chooses its stages from it, so the two must be kept matched.
    PixelCode code = srcCode;
    AddSourcePlanes(builder, code, w, h);

    if (FamilyOf(code) != FamilyOf(dstCode)) {
        uint32_t layout = LayoutOf(code);
        // Packed sources are split first because chroma resampling and the family rules work on
        // separate planes. V210 goes to float since its 10-bit samples would lose precision as
        // bytes.
        if (layout == kLayoutV210)
            code = AddLayoutRoute(builder, code, WithLayout(code, kLayoutFloatPlanes), w, h);
        else if (layout == kLayoutCbYCrY || layout == kLayoutYCbYCr || layout == kLayoutLumaChromaPairs ||
                 (layout == kLayoutPixel32 && FamilyOf(code) >= kFamilyYcc601))
            code = AddLayoutRoute(builder, code, WithLayout(code, kLayoutBytePlanes), w, h);
        uint32_t dstFamily = FamilyOf(dstCode);
        // A colour matrix needs chroma for every pixel, so subsampled chroma is first brought to
        // siting 1. Grey destinations skip this work, as their rule drops the chroma.
        if (dstFamily != kFamilyGrey && dstFamily != kFamilyGreyOf709 && !IsFullChroma(GetChromaSiting(code)))
            code = AddChromaResampleStages(builder, code, WithSitingId(code, 1), w, h);
        // One pass may reach only a halfway family, so the rules repeat: palette to grey runs
        // palette to RGB, RGB to Ycc601, then Ycc601 to grey. The loop throws if six passes have
        // not arrived.
        for (int pass = 0; FamilyOf(code) != dstFamily; ++pass) {
            if (pass == kMaxFamilyPasses)
                ThrowNoRoute("colour family rules do not converge");
            code = ApplyFamilyRule(builder, code, dstCode, dstFamily, w, h);
        }
    }

    const bool sitingsDiffer = SitingIdOf(code) != SitingIdOf(dstCode);
    if (LayoutOf(code) != LayoutOf(dstCode)) {
        uint32_t layout = LayoutOf(dstCode);
        // When the siting must change too, the planes stop at an intermediate layout for
        // resampling: float planes on the way to half planes, byte planes on the way to luma and
        // chroma pairs. The last AddLayoutRoute then makes the destination's own layout.
        if (sitingsDiffer && layout == kLayoutHalfPlanes)
            layout = kLayoutFloatPlanes;
        if (sitingsDiffer && layout == kLayoutLumaChromaPairs)
            layout = kLayoutBytePlanes;
        code = AddLayoutRoute(builder, code, WithLayout(dstCode, layout), w, h);
    }
    uint32_t layout = LayoutOf(code);
    if ((layout == kLayoutHalfPlanes || layout == kLayoutFloatPlanes || layout == kLayoutBytePlanes) &&
        SitingIdOf(code) != SitingIdOf(dstCode))
        code = AddChromaResampleStages(builder, code, dstCode, w, h);
    code = AddLayoutRoute(builder, code, dstCode, w, h);
    return builder.Finish();
}

std::unique_ptr<IPixelConverter> CreatePixelConverter(const ImageDesc& dst, const ImageDesc& src)
{
    // The converter depends only on the formats and the source's size:
    // addresses come with every Convert.
    ImageDesc relativeDst;
    ImageDesc relativeSrc;
    // Each image is described relative to its own plane0, so the two descriptors do not depend on
    // each other.
    MakeRelativeImageDesc(&relativeDst, dst, dst.plane0);
    MakeRelativeImageDesc(&relativeSrc, src, src.plane0);
    return BuildConverterGraph(relativeDst, relativeSrc);
}

} // namespace sl
