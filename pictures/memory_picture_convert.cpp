#include "pictures/memory_picture_convert.h"

#include "pictures/yuv_tables.h"

#include <algorithm>

namespace sl {

namespace {

// 0x108000 is 16.5 in 16.16: the studio-range black level with rounding.
constexpr int32_t kLumaOffsetRounded = 0x108000;
// 128.5 in 16.16: the chroma zero level with rounding.
constexpr int32_t kChromaOffsetRounded = 0x808000;
// 255 / 219 (luma range to full range) in 16.16, for the pair sum and for a
// single pixel (twice as large: one Y instead of two).
constexpr int32_t kLumaExpandPair = 38155;
constexpr int32_t kLumaExpandSingle = 76309;
// The chroma scale factors after the >> 10 of the 16.16 terms:
// 507 ~ 0.564 x 224 / 255 x 1024 (B - Y to U), 642 ~ 0.713 x 224/255 x 1024
// (R - Y to V).
constexpr int32_t kUFromBMinusY = 507;
constexpr int32_t kVFromRMinusY = 642;

constexpr uint32_t Alpha(uint32_t word) { return word >> 24; }
constexpr uint32_t Red(uint32_t word) { return (word >> 16) & 0xFF; }
constexpr uint32_t Green(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr uint32_t Blue(uint32_t word) { return word & 0xFF; }

int32_t Luma(const YuvColorTables& tables, uint32_t word)
{
    return (tables.lumaFromR[Red(word)] + tables.lumaFromG[Green(word)] +
            tables.lumaFromB[Blue(word)] + kLumaOffsetRounded) >>
           16;
}

// Replaces bytes 0 and 1 of word, keeping R and A in bytes 2 and 3.
constexpr uint32_t WithLowBytes(uint32_t word, uint32_t byte0, uint32_t byte1)
{
    return (word & 0xFFFF0000u) | (byte1 << 8) | byte0;
}

void ConvertRowRgb565(uint32_t* row, LONG count)
{
    for (LONG x = 0; x < count; ++x) {
        const uint32_t w = row[x];
        row[x] = ((Alpha(w) >> 3) << 24) | ((Red(w) >> 3) << 11) | ((Green(w) >> 2) << 5) |
                 (Blue(w) >> 3);
    }
}

void ConvertRowRgb555(uint32_t* row, LONG count)
{
    for (LONG x = 0; x < count; ++x) {
        const uint32_t w = row[x];
        row[x] = ((Alpha(w) >> 3) << 24) | ((Red(w) >> 3) << 10) | ((Green(w) >> 3) << 5) |
                 (Blue(w) >> 3);
    }
}

// Pairs of pixels share one U (into the first) and one V (into the second),
// from the sums of their colour; count may be odd only at the buffer's right
// edge, where the lone pixel keeps just its luma (blends give it no chroma).
void ConvertRowYuvPairs(const YuvColorTables& tables, uint32_t* row, LONG count)
{
    LONG x = 0;
    for (; x + 1 < count; x += 2) {
        const uint32_t w1 = row[x];
        const uint32_t w2 = row[x + 1];
        if (Alpha(w1) + Alpha(w2) >= 510) {
            row[x] = WithLowBytes(w1, 0x80, 0x10);
            row[x + 1] = WithLowBytes(w2, 0x80, 0x10);
            continue;
        }
        const int32_t y1 = Luma(tables, w1);
        const int32_t y2 = Luma(tables, w2);
        const int32_t luma = (y1 + y2 - 32) * kLumaExpandPair;
        const int32_t blueSum = static_cast<int32_t>(Blue(w1) + Blue(w2)) << 15;
        const int32_t redSum = static_cast<int32_t>(Red(w1) + Red(w2)) << 15;
        const uint8_t u =
            tables.Clamp((((blueSum - luma) >> 10) * kUFromBMinusY + kChromaOffsetRounded) >> 16);
        const uint8_t v =
            tables.Clamp((((redSum - luma) >> 10) * kVFromRMinusY + kChromaOffsetRounded) >> 16);
        row[x] = WithLowBytes(w1, u, static_cast<uint32_t>(y1));
        row[x + 1] = WithLowBytes(w2, v, static_cast<uint32_t>(y2));
    }
    if (x < count) {
        const uint32_t w = row[x];
        row[x] = Alpha(w) == 0xFF ? WithLowBytes(w, 0x80, 0x10)
                                  : WithLowBytes(w, 0x80, static_cast<uint32_t>(Luma(tables, w)));
    }
}

void ConvertRowAyuv(const YuvColorTables& tables, uint32_t* row, LONG count)
{
    for (LONG x = 0; x < count; ++x) {
        const uint32_t w = row[x];
        if (Alpha(w) == 0xFF) {
            row[x] = (w & 0xFF000000u) | 0x108080u;
            continue;
        }
        const int32_t y = Luma(tables, w);
        const int32_t luma = (y - 16) * kLumaExpandSingle;
        const int32_t blue = static_cast<int32_t>(Blue(w)) << 16;
        const int32_t red = static_cast<int32_t>(Red(w)) << 16;
        const uint32_t u =
            tables.Clamp((((blue - luma) >> 10) * kUFromBMinusY + kChromaOffsetRounded) >> 16);
        const uint32_t v =
            tables.Clamp((((red - luma) >> 10) * kVFromRMinusY + kChromaOffsetRounded) >> 16);
        row[x] = (w & 0xFF000000u) | (static_cast<uint32_t>(y) << 16) | (u << 8) | v;
    }
}

bool PairsColumns(int32_t type)
{
    return type == PictureBufferYuy2 || type == PictureBufferYv12 || type == PictureBufferI420;
}

bool PairsRows(int32_t type) { return type == PictureBufferYv12 || type == PictureBufferI420; }

int64_t RoundDownEven(int64_t value) { return value & ~int64_t{1}; }
int64_t RoundUpEven(int64_t value) { return (value + 1) & ~int64_t{1}; }

} // namespace

RECT ConvertedAreaFor(int32_t type, const RECT& drawnArea, int width, int height)
{
    int64_t left = drawnArea.left, top = drawnArea.top;
    int64_t right = drawnArea.right, bottom = drawnArea.bottom;
    if (PairsColumns(type)) {
        left = RoundDownEven(left);
        right = RoundUpEven(right);
    }
    if (PairsRows(type)) {
        top = RoundDownEven(top);
        bottom = RoundUpEven(bottom);
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, std::max(width, 0));
    bottom = std::min<int64_t>(bottom, std::max(height, 0));
    if (right <= left || bottom <= top)
        return RECT{};
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                static_cast<LONG>(bottom)};
}

void ConvertPictureArea(int32_t type, uint8_t* bits, int pitch, const RECT& area)
{
    if (!bits || area.right <= area.left || area.bottom <= area.top)
        return;
    const LONG count = area.right - area.left;
    const bool yuv = type >= PictureBufferYuy2 && type <= PictureBufferAyuv32;
    const YuvColorTables* tables = yuv ? &BuildColorTables() : nullptr;
    for (LONG y = area.top; y < area.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * pitch) +
                    area.left;
        switch (type) {
        case PictureBufferRgb565:
            ConvertRowRgb565(row, count);
            break;
        case PictureBufferRgb555:
            ConvertRowRgb555(row, count);
            break;
        case PictureBufferYuy2:
        case PictureBufferYv12:
        case PictureBufferI420:
            ConvertRowYuvPairs(*tables, row, count);
            break;
        case PictureBufferAyuv32:
            ConvertRowAyuv(*tables, row, count);
            break;
        default:
            return;
        }
    }
}

} // namespace sl
