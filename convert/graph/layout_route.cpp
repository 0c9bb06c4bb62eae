// Layout routes and chroma resampling: the steps the route search takes to
// change how an image is stored, one rule per (target, current) layout.
#include "convert/graph/layout_stages.h"
#include "convert/graph/route_search.h"
#include "convert/graph/stage_factories.h"

namespace sl {

namespace {

// A rule may lead via other layouts; chains are short (at most three), so
// more than this is a table fault, refused rather than recursed forever.
constexpr int kMaxViaDepth = 6;
// Passes of AddLayoutRoute; every route the table has needs at most five.
constexpr int kMaxLayoutPasses = 12;

// SplitToPlanes asks this because RGB and YCbCr images share kLayoutPixel32, and only the latter
// hold Cb, Y and Cr bytes to pick out.
bool IsYcc(PixelCode code) { return FamilyOf(code) == kFamilyYcc601 || FamilyOf(code) == kFamilyYcc709; }

// Splits one packed row into three planes: bytes k2 (Cr), k1 (Y), k0 (Cb)
// of each pixel or pair, with the pickers and sizes given.
void SplitPacked(CConversionGraphBuilder& builder, void (*pickChroma)(CConversionGraphBuilder&, int32_t, int32_t, int32_t),
                 void (*pickLuma)(CConversionGraphBuilder&, int32_t, int32_t, int32_t), int32_t crByte,
                 int32_t yByte, int32_t cbByte, int32_t chromaWidth, int32_t width, int32_t height)
{
    // Each picker consumes an entry, so the packed row P must be there three times. Bottom to top
    // the stack runs P P P, P P Cr, Cr P P, Cr P Y, Cr Y P, Cr Y Cb, which ends in the order of
    // the stack convention.
    builder.Dup();
    builder.Dup();
    pickChroma(builder, crByte, chromaWidth, height);
    builder.Swap(2);
    pickLuma(builder, yByte, width, height);
    builder.Swap(1);
    pickChroma(builder, cbByte, chromaWidth, height);
}

// The stage must replace exactly one entry by one, or the swap distances hit the wrong plane. From
// Cr Y Cb the tops are Cb, Y, then Cr, and the last two swaps turn Y Cb Cr back into Cr Y Cb.
void ForEachPlane(CConversionGraphBuilder& builder, void (*stage)(CConversionGraphBuilder&))
{
    // op, Swap(1), op, Swap(2), op, Swap(2), Swap(1): each entry once, in order.
    stage(builder);
    builder.Swap(1);
    stage(builder);
    builder.Swap(2);
    stage(builder);
    builder.Swap(2);
    builder.Swap(1);
}

// Returns the code that describes the stack after the split. The 4:2:2 cases also set siting 2,
// since their chroma planes come out at half width; the other cases keep the siting the code had.
PixelCode SplitToPlanes(CConversionGraphBuilder& builder, PixelCode code, int32_t w, int32_t h)
{
    switch (LayoutOf(code)) {
    case kLayoutCbYCrY:
        // Cr is byte 2 and Cb byte 0 of each four, luma byte 1 of each two. A width of 5 gives (5
        // + 1) >> 1 = 3 chroma samples, so the pair that holds only one pixel keeps its chroma.
        SplitPacked(builder, AddPickByteOf4Stage, AddPickByteOf2Stage, 2, 1, 0, (w + 1) >> 1, w, h);
        return WithSitingId(WithLayout(code, kLayoutBytePlanes), 2);
    case kLayoutYCbYCr:
        SplitPacked(builder, AddPickByteOf4Stage, AddPickByteOf2Stage, 3, 0, 1, (w + 1) >> 1, w, h);
        return WithSitingId(WithLayout(code, kLayoutBytePlanes), 2);
    case kLayoutPixel32:
        // Cb, Y, Cr, 0xFF pixels at 4:4:4 (only YCbCr codes reach here).
        if (!IsYcc(code))
            break;
        SplitPacked(builder, AddPickByteOf4Stage, AddPickByteOf4Stage, 2, 1, 0, w, w, h);
        return WithLayout(code, kLayoutBytePlanes);
    case kLayoutLumaChromaPairs: {
        const ChromaSiting& siting = GetChromaSiting(code);
        int32_t cw = ShiftRoundingUp(w, siting.hShift);
        int32_t ch = ShiftRoundingUp(h, siting.vShift);
        // The luma entry L lies below the pairs P. The stack runs L P P, L P Cr, Cr P L, Cr L P,
        // Cr L Cb; luma is only moved, not processed.
        builder.Dup();
        AddPickByteOf2Stage(builder, 1, cw, ch);
        builder.Swap(2);
        builder.Swap(1);
        AddPickByteOf2Stage(builder, 0, cw, ch);
        return WithLayout(code, kLayoutBytePlanes);
    }
    default: break;
    }
    // An RGB kLayoutPixel32 image ends here too: it needs a colour matrix before it can have Y, Cb
    // and Cr planes.
    ThrowNoRoute("no way to split this layout into planes");
}

void KeepLuma(CConversionGraphBuilder& builder)
{
    // Cr Y Cb becomes Cr Y, then Y Cr, then Y. The popped nodes stay in the builder's list, which
    // still owns them.
    builder.Pop();
    builder.Swap(1);
    builder.Pop();
}

// One application of the rule for (target layout, current layout).
PixelCode ApplyLayoutRule(CConversionGraphBuilder& builder, PixelCode code, PixelCode target, uint32_t t,
                          int32_t w, int32_t h, int depth)
{
    // The depth counts rules chained within one pass; AddLayoutRoute starts again from 0 on the
    // next.
    if (depth > kMaxViaDepth)
        ThrowNoRoute("layout rules lead in a circle");
    // Applies the rule towards layout x and returns without coming back for t; the next pass of
    // AddLayoutRoute goes on from there. Half to bytes takes two passes: the first adds half to
    // float, the second float to bytes. The final target is passed along unchanged, because the
    // 4:2:2 packing rules read its siting.
    auto via = [&](uint32_t x) { return ApplyLayoutRule(builder, code, target, x, w, h, depth + 1); };
    const uint32_t l = LayoutOf(code);
    switch (t) {
    case kLayoutBytes:
        if (l == kLayoutHalf)
            return via(kLayoutFloat);
        if (l == kLayoutFloat) {
            AddFloatToBytesStage(builder);
            return WithLayout(code, kLayoutBytes);
        }
        if (l == kLayoutBytePlanes) {
            KeepLuma(builder);
            return WithLayout(code, kLayoutBytes);
        }
        return via(kLayoutBytePlanes);
    case kLayoutRgb565:
    case kLayoutRgb555: {
        bool to565 = t == kLayoutRgb565;
        if (l == (to565 ? kLayoutRgb555 : kLayoutRgb565)) {
            (to565 ? AddRgb555ToRgb565Stage : AddRgb565ToRgb555Stage)(builder);
            return WithLayout(code, t);
        }
        if (l == kLayoutPixel32) {
            (to565 ? AddRgb32ToRgb565Stage : AddRgb32ToRgb555Stage)(builder);
            return WithLayout(code, t);
        }
        if (l == kLayoutCbYCrY || l == kLayoutYCbYCr)
            return via(kLayoutBytePlanes);
        return via(kLayoutPixel32);
    }
    case kLayoutRgb24:
        if (l == kLayoutPixel32) {
            AddRgb32ToRgb24Stage(builder);
            return WithLayout(code, kLayoutRgb24);
        }
        return via(kLayoutPixel32);
    case kLayoutPixel32:
        switch (l) {
        case kLayoutRgb565: AddRgb565ToRgb32Stage(builder); return WithLayout(code, t);
        case kLayoutRgb555: AddRgb555ToRgb32Stage(builder); return WithLayout(code, t);
        case kLayoutRgb24: AddRgb24ToRgb32Stage(builder); return WithLayout(code, t);
        case kLayoutRgbaFloat: AddRgbaFloatToRgb32Stage(builder); return WithLayout(code, t);
        case kLayoutBytePlanes:
            // The pack stage takes one chroma sample per pixel, so planes of another siting are
            // resampled to siting 1 first. The code is reassigned so that the result carries the
            // new siting.
            if (SitingIdOf(code) != 1)
                code = AddChromaResampleStages(builder, code, WithSitingId(code, 1), w, h);
            AddPackYuv32Stage(builder);
            return WithLayout(code, t);
        case kLayoutHalfPlanes:
        case kLayoutFloatPlanes:
        case kLayoutCbYCrY:
        case kLayoutYCbYCr:
        case kLayoutV210:
        case kLayoutLumaChromaPairs:
            // YCbCr images of other layouts pack through the byte planes.
            return via(kLayoutBytePlanes);
        default: break;
        }
        break;
    case kLayoutHalfPlanes:
        if (l == kLayoutFloatPlanes) {
            ForEachPlane(builder, AddFloatToHalfStage);
            return WithLayout(code, t);
        }
        return via(kLayoutFloatPlanes);
    case kLayoutFloat:
        if (l == kLayoutBytes) {
            AddBytesToFloatStage(builder);
            return WithLayout(code, t);
        }
        if (l == kLayoutHalf) {
            AddHalfToFloatStage(builder);
            return WithLayout(code, t);
        }
        break;
    case kLayoutFloatPlanes:
        if (l == kLayoutHalfPlanes) {
            ForEachPlane(builder, AddHalfToFloatStage);
            return WithLayout(code, t);
        }
        if (l == kLayoutBytePlanes) {
            ForEachPlane(builder, AddBytesToFloatStage);
            return WithLayout(code, t);
        }
        if (l == kLayoutV210) {
            AddV210UnpackStage(builder);
            return WithLayout(code, t);
        }
        return via(kLayoutBytePlanes);
    case kLayoutBytePlanes:
        // Neither layout has a direct step to bytes. V210 to packed 4:2:2 therefore takes three
        // passes: unpack to float planes, narrow them to bytes, pack.
        if (l == kLayoutHalfPlanes || l == kLayoutV210)
            return via(kLayoutFloatPlanes);
        if (l == kLayoutFloatPlanes) {
            ForEachPlane(builder, AddFloatToBytesStage);
            return WithLayout(code, t);
        }
        return SplitToPlanes(builder, code, w, h);
    case kLayoutCbYCrY:
    case kLayoutYCbYCr: {
        bool cbFirst = t == kLayoutCbYCrY;
        if (l == kLayoutBytePlanes) {
            // Packing only interleaves samples, so the chroma must already have the size and
            // position the target code describes.
            if (SitingIdOf(code) != SitingIdOf(target))
                code = AddChromaResampleStages(builder, code, target, w, h);
            (cbFirst ? AddPackUyvyStage : AddPackYuy2Stage)(builder);
            return WithLayout(code, t);
        }
        // The two packed orders differ only in which byte of each 16-bit pair comes first, so no
        // split is needed. For width 5 the length is ((5 + 1) & ~1) * 2 = 12 bytes; the 64-bit sum
        // keeps the largest widths from overflowing.
        if (l == (cbFirst ? kLayoutYCbYCr : kLayoutCbYCrY)) {
            // Every byte of the row, so that an odd width's last pair swaps too.
            AddSwapBytePairsStage(builder, w, h, static_cast<size_t>((int64_t{w} + 1) & ~int64_t{1}) * 2);
            return WithLayout(code, t);
        }
        return via(kLayoutBytePlanes);
    }
    case kLayoutV210:
        if (l == kLayoutHalfPlanes)
            return via(kLayoutFloatPlanes);
        if (l == kLayoutFloatPlanes || l == kLayoutBytePlanes) {
            // V210 packing needs siting 2. Resampling comes before any change to floats, and the
            // returned code then says 2, so a following pass does not resample again.
            if (SitingIdOf(code) != 2)
                code = AddChromaResampleStages(builder, code, WithSitingId(code, 2), w, h);
            // Byte planes take one more pass: this one ends with float planes, the next packs
            // them.
            if (LayoutOf(code) == kLayoutBytePlanes)
                return via(kLayoutFloatPlanes);
            AddV210PackStage(builder);
            return WithLayout(code, t);
        }
        return via(kLayoutBytePlanes);
    case kLayoutLumaChromaPairs:
        if (l == kLayoutBytePlanes) {
            builder.Swap(1);
            builder.Swap(2); // luma, Cb, Cr
            AddInterleaveChromaStage(builder);
            return WithLayout(code, t);
        }
        return via(kLayoutBytePlanes);
    default: break;
    }
    ThrowNoRoute("no layout rule for this pair");
}

// Position of the first output sample on the source plane, where 0.5 is the centre of source
// sample 0; siting offsets count sixteenths of a sample. With zero offsets, equal shifts give 0.5,
// shift 0 to 1 gives (16 - 8) / 16 + 0.5 = 1.0, the border of samples 0 and 1, and shift 1 to 0
// gives (4 - 8) / 16 + 0.5 = 0.25.
float SitingOffset(int32_t toOffset, int32_t toShift, int32_t fromOffset, int32_t fromShift)
{
    // In floats: a quarter-sample offset must not round to a half.
    int32_t scaled = ((toOffset + 8) * (1 << toShift)) >> fromShift;
    return static_cast<float>(scaled - fromOffset - 8) / 16.0f + 0.5f;
}

// Source samples advanced per output sample: shift 0 to 1 gives 32 / 16 = 2.0, shift 1 to 0 gives
// 8 / 16 = 0.5, equal shifts 1.0.
float SitingStep(int32_t toShift, int32_t fromShift)
{
    return static_cast<float>((16 * (1 << toShift)) >> fromShift) / 16.0f;
}

} // namespace

PixelCode AddLayoutRoute(CConversionGraphBuilder& builder, PixelCode code, PixelCode target, int32_t width,
                         int32_t height)
{
    // Only layouts are compared: when they already match, nothing is added and a differing siting
    // or family is left as it is.
    for (int pass = 0; LayoutOf(code) != LayoutOf(target); ++pass) {
        if (pass == kMaxLayoutPasses)
            ThrowNoRoute("layout route does not converge");
        code = ApplyLayoutRule(builder, code, target, LayoutOf(target), width, height, 0);
    }
    return code;
}

// Only the siting of `to` is used; its layout and family are ignored. Width and height are those
// of the luma plane. Callers must continue with the returned code, since half planes come back as
// float planes.
PixelCode AddChromaResampleStages(CConversionGraphBuilder& builder, PixelCode from, PixelCode to, int32_t width,
                                  int32_t height)
{
    uint32_t layout = LayoutOf(from);
    if (layout != kLayoutHalfPlanes && layout != kLayoutFloatPlanes && layout != kLayoutBytePlanes)
        ThrowNoRoute("chroma resampling needs three planes");
    // The scaler is reached through a factory pointer that may be null; the route is then refused.
    if (!g_graphStageFactories.scale)
        ThrowNoRoute("chroma resampling is not available");
    if (layout == kLayoutHalfPlanes) {
        ForEachPlane(builder, AddHalfToFloatStage);
        from = WithLayout(from, kLayoutFloatPlanes);
    }
    const ChromaSiting& p = GetChromaSiting(from);
    const ChromaSiting& q = GetChromaSiting(to);
    float hOffset = SitingOffset(q.hOffset, q.hShift, p.hOffset, p.hShift);
    float hStep = SitingStep(q.hShift, p.hShift);
    float vOffset1 = SitingOffset(q.vOffset1, q.vShift, p.vOffset1, p.vShift);
    // The siting holds two vertical offsets, one per chroma plane: the second goes to Cr, the
    // first to Cb. They must follow the swaps below.
    float vOffset2 = SitingOffset(q.vOffset2, q.vShift, p.vOffset2, p.vShift);
    float vStep = SitingStep(q.vShift, p.vShift);
    int32_t cw = ShiftRoundingUp(width, static_cast<unsigned>(q.hShift));
    int32_t ch = ShiftRoundingUp(height, static_cast<unsigned>(q.vShift));
    builder.Peek(2); // three planes, or refused
    // Cr Y Cb becomes Cb Y Cr, Cr is scaled, and the second swap restores the order with Cb on
    // top. Luma stays in the middle, untouched.
    builder.Swap(2); // Cr on top
    g_graphStageFactories.scale(builder, hOffset, hStep, cw, vOffset2, vStep, ch);
    builder.Swap(2); // Cb on top
    g_graphStageFactories.scale(builder, hOffset, hStep, cw, vOffset1, vStep, ch);
    return WithSitingId(from, SitingIdOf(to));
}

} // namespace sl
