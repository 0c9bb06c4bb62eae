// The crossing codes of one sub-scanline, as the scan converter
// (rasterizer_spans.cpp) gathers them before the nonzero winding walk: each
// code is 2 * column (1/8 pixel) + direction (1 where the edge runs down), so
// codes sort by column, and at one column the edge running up first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sl {

// The codes [first, last) in ascending order. Rows hold a handful, mostly in
// order already (the outline crosses a row glyph after glyph), so insertion
// sort, and std::sort for long rows. Text running right to left (turned past
// a quarter turn) crosses its rows glyph after glyph from the right: such a
// row, first code above its last, is nearly in order once reversed.
inline void SortCodes(int32_t* first, int32_t* last)
{
    if (last - first > 32) {
        std::sort(first, last);
        return;
    }
    if (last - first > 2 && *first > last[-1])
        std::reverse(first, last);
    for (int32_t* i = first + 1; i < last; ++i) {
        const int32_t moved = *i;
        int32_t* j = i;
        for (; j > first && j[-1] > moved; --j)
            *j = j[-1];
        *j = moved;
    }
}

// Puts low and high in order.
inline void OrderPair(int32_t& low, int32_t& high)
{
    const int32_t smaller = std::min(low, high);
    high = std::max(low, high);
    low = smaller;
}

// The four codes at codes in ascending order (a third of all rows of text
// hold four: two strokes), by a network of five compare-exchanges, where the
// insertion sort's exits are hard to predict.
inline void SortFourCodes(int32_t* codes)
{
    int32_t a = codes[0], b = codes[1], c = codes[2], d = codes[3];
    OrderPair(a, b);
    OrderPair(c, d);
    OrderPair(a, c);
    OrderPair(b, d);
    OrderPair(b, c);
    codes[0] = a;
    codes[1] = b;
    codes[2] = c;
    codes[3] = d;
}

// Whether the sorted codes [first, first + count) (count even) wind opposite
// ways in each pair (first two, next two...): then the winding returns to
// zero after every second crossing, and the spans are the pairs, as in nearly
// every row of text (contours that do not overlap).
inline bool PairsWindOppositeWays(const int32_t* first, ptrdiff_t count)
{
    int32_t alike = 0;
    for (ptrdiff_t i = 0; i < count; i += 2)
        alike |= ~(first[i] ^ first[i + 1]);
    return (alike & 1) == 0;
}

} // namespace sl
