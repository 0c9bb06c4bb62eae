/*
 * Blends single rows of converted picture pixels into frame rows, one routine for each pixel
 * format plus one for 4:2:0 chroma. The top byte of a source word says how much of the destination
 * survives: the formulas scale the destination by it and add the source, which is already
 * premultiplied. StraightArgb differs in that it overwrites the destination without reading it.
 * Fully transparent pixels are skipped, not computed, because the shifts divide by a power of two
 * and would darken what they should leave alone. Callers do the clipping; nothing here checks
 * bounds.
 */
#include "pictures/memory_picture_blend_rows.h"

#include "platform/simd_flags.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

constexpr uint32_t Alpha(uint32_t word) { return word >> 24; }

// Sums can leave the byte range at both ends once a bias is involved, so both are clamped.
constexpr uint8_t Saturate(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Byte index (0 lowest) of a source word.
constexpr int SourceByte(uint32_t word, int index)
{
    return static_cast<int>((word >> (8 * index)) & 0xFF);
}

// d x A / 256 + s for one colour byte (d, s and A in 0..255).
constexpr uint8_t ScaleAdd(uint32_t d, uint32_t alpha, uint32_t s)
{
    // With d 200, alpha 128 and s 50 the result is 100 + 50 = 150. Alpha 255 would turn 255 into
    // 254, which is why callers skip that value first.
    return Saturate(static_cast<int>(((d * alpha) >> 8) + s));
}

// Black in studio-range YUV: luma 16, chroma 128 (no colour).
constexpr int kLumaBias = 16;
constexpr int kChromaBias = 128;

// (((d - bias) x factor) >> shift) + s, saturated: the YUV blends scale the
// destination's distance from black (kLumaBias or kChromaBias), so that a
// nearly transparent pixel keeps its colour.
constexpr uint8_t BiasedScaleAdd(int d, int bias, int factor, int shift, int s)
{
    // The shift of a negative product rounds downwards: for chroma 127 and factor 128, (-1 x 128)
    // >> 8 is -1, not 0. The SIMD twins use arithmetic shifts and match this, so a division here
    // would break their equality. Luma 116 with factor 128, shift 8 and s 16 gives 50 + 16 = 66.
    return Saturate((((d - bias) * factor) >> shift) + s);
}

// Destination rows of 16-bit words need not be 2-byte aligned.
uint16_t Load16(const uint8_t* p)
{
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void Store16(uint8_t* p, uint16_t value) { std::memcpy(p, &value, sizeof value); }

void Store32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof value); }

// One field of a 16-bit pixel: s + d x t / 32, kept within maximum.
constexpr uint32_t BlendField(uint32_t d, uint32_t s, uint32_t t, uint32_t maximum)
{
    // With d 20, s 10 and t 16 the result is 10 + 10 = 20. The cap keeps an excess from carrying
    // into the neighbouring field when the pixel is packed again.
    return std::min(s + ((d * t) >> 5), maximum);
}

// The 24- and 32-bit RGB rows, kBytesPerPixel 3 or 4 (the fourth byte
// becomes 0).
template <int kBytesPerPixel>
void BlendRowRgb(uint8_t* destination, const uint32_t* source, int count)
{
    for (int x = 0; x < count; ++x, destination += kBytesPerPixel) {
        const uint32_t s = source[x];
        const uint32_t a = Alpha(s);
        if (a == 0xFF)
            continue;
        destination[0] = ScaleAdd(destination[0], a, s & 0xFF);
        destination[1] = ScaleAdd(destination[1], a, (s >> 8) & 0xFF);
        destination[2] = ScaleAdd(destination[2], a, (s >> 16) & 0xFF);
        // In the 3-byte layout this index would already be the next pixel's first byte. Skipped
        // pixels keep their fourth byte as it was.
        if constexpr (kBytesPerPixel == 4)
            destination[3] = 0;
    }
}

// A 16-bit layout: blue in bits 0-4, green from bit 5 up to greenMaximum,
// red (5 bits) from redShift; the destination's keptBits stay as they are.
struct Rgb16Layout {
    uint32_t redShift;
    uint32_t greenMaximum;
    // For kRgb555 this is the top bit, which no colour field covers.
    uint32_t keptBits;
};
constexpr Rgb16Layout kRgb565 = {11, 0x3F, 0};
constexpr Rgb16Layout kRgb555 = {10, 0x1F, 0x8000};

template <Rgb16Layout kLayout>
void BlendRowRgb16(uint8_t* destination, const uint32_t* source, int count)
{
    for (int x = 0; x < count; ++x, destination += 2) {
        const uint32_t s = source[x];
        // Transparency has only 32 steps here, to match the 5-bit scale of BlendField. The source
        // colour must already sit in the low half of the word at the destination's own bit
        // positions, as the shifts below are the same for both.
        const uint32_t t = (s >> 24) & 0x1F;
        if (t == 31)
            continue;
        const uint32_t d = Load16(destination);
        const uint32_t r =
            BlendField((d >> kLayout.redShift) & 0x1F, (s >> kLayout.redShift) & 0x1F, t, 0x1F);
        const uint32_t g = BlendField((d >> 5) & kLayout.greenMaximum,
                                      (s >> 5) & kLayout.greenMaximum, t, kLayout.greenMaximum);
        const uint32_t b = BlendField(d & 0x1F, s & 0x1F, t, 0x1F);
        const uint32_t kept = d & kLayout.keptBits;
        Store16(destination, static_cast<uint16_t>(kept | (r << kLayout.redShift) | (g << 5) | b));
    }
}

} // namespace

void BlendRowRgb32(uint8_t* destination, const uint32_t* source, int count)
{
    BlendRowRgb<4>(destination, source, count);
}

void BlendRowRgb24(uint8_t* destination, const uint32_t* source, int count)
{
    BlendRowRgb<3>(destination, source, count);
}

void BlendRowRgb565(uint8_t* destination, const uint32_t* source, int count)
{
    BlendRowRgb16<kRgb565>(destination, source, count);
}

void BlendRowRgb555(uint8_t* destination, const uint32_t* source, int count)
{
    BlendRowRgb16<kRgb555>(destination, source, count);
}

void BlendRowAyuv(uint8_t* destination, const uint32_t* source, int count)
{
    for (int x = 0; x < count; ++x, destination += 4) {
        const uint32_t s = source[x];
        const int a = static_cast<int>(Alpha(s));
        if (a == 0xFF)
            continue;
        // Bytes are handled in memory order, V, U, Y. Each is scaled around its own black level,
        // since scaling chroma towards 0 instead of 128 would tint the picture.
        destination[0] = BiasedScaleAdd(destination[0], kChromaBias, a, 8, SourceByte(s, 0)); // V
        destination[1] = BiasedScaleAdd(destination[1], kChromaBias, a, 8, SourceByte(s, 1)); // U
        destination[2] = BiasedScaleAdd(destination[2], kLumaBias, a, 8, SourceByte(s, 2)); // Y
        destination[3] = 0;
    }
}

void BlendRowStraightArgb(uint8_t* destination, const uint32_t* source, int count)
{
    for (int x = 0; x < count; ++x, destination += 4) {
        const uint32_t s = source[x];
        const uint32_t a = Alpha(s);
        if (a == 0xFF)
            continue;
        // After the skip a is at most 254, so v is at least 2 and the divisions are defined. They
        // undo the premultiplication: with a 128 and red 64, v is 128, the stored red 128 and the
        // stored alpha 127. The cap handles colour larger than its coverage allows.
        const uint32_t v = 256 - a;
        const uint32_t r = std::min<uint32_t>(((s >> 16) & 0xFF) * 256 / v, 255);
        const uint32_t g = std::min<uint32_t>(((s >> 8) & 0xFF) * 256 / v, 255);
        const uint32_t b = std::min<uint32_t>((s & 0xFF) * 256 / v, 255);
        Store32(destination, ((255 - a) << 24) | (r << 16) | (g << 8) | b);
    }
}

void BlendRowLuma(uint8_t* destination, const uint32_t* source, int count)
{
    for (int x = 0; x < count; ++x) {
        const uint32_t s = source[x];
        const int a = static_cast<int>(Alpha(s));
        if (a == 0xFF)
            continue;
        // Luma is taken from byte 1 of the source word; byte 0 holds chroma, which BlendRowChroma
        // reads.
        destination[x] = BiasedScaleAdd(destination[x], kLumaBias, a, 8, SourceByte(s, 1));
    }
}

void BlendRowChroma(uint8_t* destinationU, uint8_t* destinationV, const uint32_t* sourceTop,
                    const uint32_t* sourceBottom, int pairs)
{
    for (int i = 0; i < pairs; ++i) {
        const uint32_t top1 = sourceTop[2 * i], top2 = sourceTop[2 * i + 1];
        const uint32_t bottom1 = sourceBottom[2 * i], bottom2 = sourceBottom[2 * i + 1];
        // The average reaches 255 only when all four pixels are fully transparent: a sum of 1019
        // already gives 254. A block with a single visible pixel therefore still has its chroma
        // blended.
        const int f =
            static_cast<int>((Alpha(top1) + Alpha(top2) + Alpha(bottom1) + Alpha(bottom2)) >> 2);
        if (f >= 255)
            continue;
        // The low byte holds U in even columns and V in odd ones, so each is averaged over the two
        // rows only: 100 and 141 give 120.
        const int u = static_cast<int>(((top1 & 0xFF) + (bottom1 & 0xFF)) >> 1);
        const int v = static_cast<int>(((top2 & 0xFF) + (bottom2 & 0xFF)) >> 1);
        destinationU[i] = BiasedScaleAdd(destinationU[i], kChromaBias, f, 8, u);
        destinationV[i] = BiasedScaleAdd(destinationV[i], kChromaBias, f, 8, v);
    }
}

void BlendRowPacked422(uint8_t* destination, const uint32_t* source, int pairs)
{
    for (int i = 0; i < pairs; ++i, destination += 4) {
        const uint32_t s1 = source[2 * i], s2 = source[2 * i + 1];
        const int a1 = static_cast<int>(Alpha(s1)), a2 = static_cast<int>(Alpha(s2));
        // Only two fully transparent pixels reach 510, so a pair is skipped as a whole or blended
        // as a whole.
        if (a1 + a2 >= 510)
            continue;
        // Factors are halved to 7 bits and the shift is 7 to match, which lets the SIMD twins work
        // in 16-bit lanes; a change here must be made there too. With a1 200 and a2 100 the luma
        // factors are 100 and 50 and the shared chroma factor is 75.
        const int chromaFactor = ((a1 + a2) >> 1) >> 1;
        destination[0] = BiasedScaleAdd(destination[0], kLumaBias, a1 >> 1, 7, SourceByte(s1, 1));
        destination[1] =
            BiasedScaleAdd(destination[1], kChromaBias, chromaFactor, 7, SourceByte(s1, 0));
        destination[2] = BiasedScaleAdd(destination[2], kLumaBias, a2 >> 1, 7, SourceByte(s2, 1));
        destination[3] =
            BiasedScaleAdd(destination[3], kChromaBias, chromaFactor, 7, SourceByte(s2, 0));
    }
}

void BlendLonePacked422(uint8_t* destination, const uint32_t* source)
{
    const uint32_t s = source[0];
    const int a = static_cast<int>(Alpha(s));
    if (a == 0xFF)
        return;
    // Only the luma byte is written: the chroma is shared with the next pixel, which lies outside
    // the clipped span and would change colour.
    destination[0] = BiasedScaleAdd(destination[0], kLumaBias, a >> 1, 7, SourceByte(s, 1));
}

BlendRowPacked422Fn PickBlendRowPacked422(uint8_t simdFlags)
{
    // SSE2 is tested first because processors that have it also have MMX, so the opposite order
    // would leave the wider routine unused. The choice affects speed only, as all three give the
    // same bytes.
    if (simdFlags & kSimdSse2)
        return BlendRowPacked422Sse2;
    if (simdFlags & kSimdMmx)
        return BlendRowPacked422Mmx;
    return BlendRowPacked422;
}

} // namespace sl
