// Planar 4:2:0 (co-sited across, chroma rows between luma row pairs) to
// YUY2, the fast path of ConvertPlanar420ToYuy2, with its plain reference.
//
// Output row r takes chroma from chroma rows k = max(r - 1, 0) / 2 and k + 1
// (the last chroma row repeating past the end): row 0 chroma row 0; odd r
// (3 * c[k] + c[k + 1] + 2) >> 2; even r > 0 (c[k] + 3 * c[k + 1] + 2) >> 2.
// That is the portable 4:2:0 -> 4:2:2 route's vertical filter, so the two
// give the same bytes. Each pixel pair is written Y0, Cb, Y1, Cr; with an
// odd width the last pixel is written Y0, Cb only, so the row ends at
// 2 * width bytes.
#pragma once

#include <cstdint>

namespace sl {

// Sizes and pitches of one conversion; every pitch may be anything, the
// plain converter needs no alignment.
struct Yv12ToYuy2Frame {
    const uint8_t* y;
    const uint8_t* cb;
    const uint8_t* cr;
    int lumaPitch;
    int chromaPitch;
    uint8_t* dst;
    int dstPitch;
    int width;  // > 0
    int height; // > 0
};

void ConvertYv12ToYuy2(const Yv12ToYuy2Frame& frame);

// How one output row's chroma is made from two chroma rows a and b.
enum class ChromaRowBlend {
    OnlyA,      // row 0: chroma row 0 as it is
    ThreeToOne, // odd rows: (3a + b + 2) >> 2
    OneToThree, // even rows after 0: (a + 3b + 2) >> 2
};

struct ChromaRowPair {
    const uint8_t* cbA;
    const uint8_t* cbB;
    const uint8_t* crA;
    const uint8_t* crB;
    ChromaRowBlend blend;
};

// The chroma rows and blend of output row row (0 <= row < frame.height).
ChromaRowPair SelectChromaRows(const Yv12ToYuy2Frame& frame, int row);

// Writes the pixels from pair firstPair to the end of one output row, each
// chroma sample blended as chroma says; the shared tail of both converters.
void WriteYuy2RowPlain(uint8_t* out, const uint8_t* yRow, const ChromaRowPair& chroma, int width, int firstPair);

// The same output; needs SSE2 (with the OS's XMM support). Reads and writes
// within the given rows only; no alignment needed.
void ConvertYv12ToYuy2Sse2(const Yv12ToYuy2Frame& frame);

} // namespace sl
