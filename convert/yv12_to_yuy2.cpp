/*
 * Converts a planar 4:2:0 frame to packed YUY2 one output row at a time. For a given row,
 * SelectChromaRows picks two chroma rows and their weights, and WriteYuy2RowPlain interleaves the
 * luma with the blended chroma. Nothing is carried from one row to the next.
 */
#include "convert/yv12_to_yuy2.h"

#include <algorithm>

namespace sl {

ChromaRowPair SelectChromaRows(const Yv12ToYuy2Frame& frame, int row)
{
    int chromaRows = (frame.height + 1) / 2;
    int k = row == 0 ? 0 : (row - 1) / 2;
    // With height 4 there are 2 chroma rows: row 3 gives k = 1 and next is held at 1, so both
    // inputs are the same row and the blend returns it unchanged.
    int next = std::min(k + 1, chromaRows - 1);
    ChromaRowBlend blend = row == 0 ? ChromaRowBlend::OnlyA
                           : (row & 1) ? ChromaRowBlend::ThreeToOne
                                       : ChromaRowBlend::OneToThree;
    ptrdiff_t at = static_cast<ptrdiff_t>(k) * frame.chromaPitch;
    ptrdiff_t atNext = static_cast<ptrdiff_t>(next) * frame.chromaPitch;
    return {frame.cb + at, frame.cb + atNext, frame.cr + at, frame.cr + atNext, blend};
}

namespace {

// The + 2 rounds to nearest: a = 10, b = 13 at three to one gives 45 >> 2 = 11. The largest sum,
// 1022, still yields 255.
uint8_t BlendChroma(uint8_t a, uint8_t b, ChromaRowBlend blend)
{
    switch (blend) {
    case ChromaRowBlend::ThreeToOne: return static_cast<uint8_t>((3 * a + b + 2) >> 2);
    case ChromaRowBlend::OneToThree: return static_cast<uint8_t>((a + 3 * b + 2) >> 2);
    default: return a;
    }
}

} // namespace

void WriteYuy2RowPlain(uint8_t* out, const uint8_t* yRow, const ChromaRowPair& chroma, int width, int firstPair)
{
    int fullPairs = width / 2;
    // A caller that has already written the first pairs passes their number as firstPair; the odd
    // last pixel below is written whatever its value.
    for (int i = firstPair; i < fullPairs; ++i) {
        out[4 * i + 0] = yRow[2 * i];
        out[4 * i + 1] = BlendChroma(chroma.cbA[i], chroma.cbB[i], chroma.blend);
        out[4 * i + 2] = yRow[2 * i + 1];
        out[4 * i + 3] = BlendChroma(chroma.crA[i], chroma.crB[i], chroma.blend);
    }
    if (width & 1) {
        // The last pixel has no partner: Y and Cb fit in the row, Cr does not.
        int i = fullPairs;
        out[4 * i + 0] = yRow[2 * i];
        out[4 * i + 1] = BlendChroma(chroma.cbA[i], chroma.cbB[i], chroma.blend);
    }
}

void ConvertYv12ToYuy2(const Yv12ToYuy2Frame& frame)
{
    for (int row = 0; row < frame.height; ++row) {
        WriteYuy2RowPlain(frame.dst + static_cast<ptrdiff_t>(row) * frame.dstPitch,
                          frame.y + static_cast<ptrdiff_t>(row) * frame.lumaPitch, SelectChromaRows(frame, row),
                          frame.width, 0);
    }
}

} // namespace sl
