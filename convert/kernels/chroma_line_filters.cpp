/*
 * Resamples rows of 8-bit chroma horizontally and blends two, four or eight rows vertically, in
 * integer arithmetic that adds half the divisor before shifting. The weights of each filter sum to
 * its divisor, so flat input comes out unchanged and no result can exceed 255. The selectors at
 * the end choose between these plain filters and their SIMD twins: CPU features become a
 * FilterPath, which then picks the row filter and the quarter blend. No state is kept between
 * calls.
 */
#include "convert/kernels/chroma_line_filters.h"

#include <algorithm>

namespace sl {

namespace {

// in[i] with i limited to 0 .. count - 1.
inline int Edge(const uint8_t* in, int i, int count) { return in[std::clamp(i, 0, count - 1)]; }

// Weights a three to one over b, so argument order matters: (10, 20) gives 52 >> 2 = 13, while
// (20, 10) gives 72 >> 2 = 18.
inline uint8_t Quarter(int a, int b) { return static_cast<uint8_t>((3 * a + b + 2) >> 2); }

} // namespace

// out must not be in: the first step writes out[1] before the second step reads in[1].
void UpsampleRow2x(uint8_t* out, const uint8_t* in, int outCount)
{
    int inCount = (outCount + 1) / 2;
    for (int i = 0; i < inCount; ++i) {
        int a = in[i];
        int b = i + 1 < inCount ? in[i + 1] : a;
        out[2 * i] = static_cast<uint8_t>(a);
        // An odd count ends on a copied sample: outCount 5 uses 3 inputs, and the last one writes
        // out[4] but no out[5].
        if (2 * i + 1 < outCount)
            out[2 * i + 1] = static_cast<uint8_t>((a + b + 1) >> 1);
    }
}

void UpsampleRow2xCentred(uint8_t* out, const uint8_t* in, int outCount)
{
    int inCount = (outCount + 1) / 2;
    out[0] = in[0];
    for (int j = 0; 2 * j + 1 < outCount; ++j) {
        int a = in[j];
        // Reached for even counts, where the last output has no right neighbour: with outCount 4,
        // j = 1 finds inCount 2 and copies in[1] to out[3].
        if (j + 1 >= inCount) {
            out[2 * j + 1] = static_cast<uint8_t>(a);
            break;
        }
        int b = in[j + 1];
        out[2 * j + 1] = Quarter(a, b);
        if (2 * j + 2 < outCount)
            out[2 * j + 2] = Quarter(b, a);
    }
}

void UpsampleRow4x(uint8_t* out, const uint8_t* in, int outCount)
{
    int inCount = (outCount + 3) / 4;
    for (int j = 0; j < inCount; ++j) {
        int a = in[j];
        int b = j + 1 < inCount ? in[j + 1] : a;
        uint8_t four[4] = {static_cast<uint8_t>(a), Quarter(a, b), static_cast<uint8_t>((a + b + 1) >> 1),
                           Quarter(b, a)};
        if (j + 1 >= inCount)
            four[1] = four[2] = four[3] = static_cast<uint8_t>(a);
        // The second condition cuts the last group short: outCount 6 takes 2 inputs, and the
        // second one writes out[4] and out[5].
        for (int k = 0; k < 4 && 4 * j + k < outCount; ++k)
            out[4 * j + k] = four[k];
    }
}

void DownsampleRow2x(uint8_t* out, const uint8_t* in, int inCount)
{
    // Working upwards lets out be in itself, since from k = 1 on the lowest input read, 2k - 1, is
    // never below k.
    for (int k = 0; 2 * k < inCount; ++k) {
        int i = 2 * k;
        out[k] =
            static_cast<uint8_t>((Edge(in, i - 1, inCount) + 2 * in[i] + Edge(in, i + 1, inCount) + 2) >> 2);
    }
}

void DownsampleRow2xCentred(uint8_t* out, const uint8_t* in, int inCount)
{
    for (int k = 0; 2 * k < inCount; ++k) {
        int i = 2 * k;
        // The 1-3-3-1 weights are symmetric about the midpoint of in[i] and in[i + 1], where the
        // centred output lies. For the row 10, 20, 30, 40 the first output is (10 + 30 + 60 + 30 +
        // 4) >> 3 = 16.
        out[k] = static_cast<uint8_t>((Edge(in, i - 1, inCount) + 3 * in[i] + 3 * Edge(in, i + 1, inCount) +
                                       Edge(in, i + 2, inCount) + 4) >>
                                      3);
    }
}

void DownsampleRow4x(uint8_t* out, const uint8_t* in, int inCount)
{
    for (int k = 0; 4 * k < inCount; ++k) {
        int i = 4 * k;
        // in[i] needs no Edge because the loop condition keeps i inside the row; the taps around
        // it can fall outside at either end.
        out[k] = static_cast<uint8_t>((Edge(in, i - 2, inCount) + 4 * Edge(in, i - 1, inCount) + 6 * in[i] +
                                       4 * Edge(in, i + 1, inCount) + Edge(in, i + 2, inCount) + 8) >>
                                      4);
    }
}

void ShiftRowQuarterBack(uint8_t* out, const uint8_t* in, int count)
{
    // Going upwards lets out be in itself, because in[i + 1] is still unchanged when out[i] is
    // written.
    for (int i = 0; i + 1 < count; ++i)
        out[i] = Quarter(in[i], in[i + 1]);
    // Needs count >= 1; a count of 0 would index before the row.
    out[count - 1] = in[count - 1];
}

void ShiftRowQuarterForward(uint8_t* out, const uint8_t* in, int count)
{
    // From the end, so that out may be in itself.
    for (int i = count - 1; i > 0; --i)
        out[i] = Quarter(in[i], in[i - 1]);
    out[0] = in[0];
}

void AverageRows(uint8_t* out, const uint8_t* const rows[2], int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((rows[0][i] + rows[1][i] + 1) >> 1);
}

void BlendRowsQuarter(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase)
{
    // Bit 7 says whether the phase is at least half a row, and so which row is nearer: 0x40 (2/8)
    // weights rows[0] by three, 0xC0 (6/8) rows[1]. The lower bits are ignored.
    const uint8_t* near = (phase & 0x80) ? rows[1] : rows[0];
    const uint8_t* far = (phase & 0x80) ? rows[0] : rows[1];
    for (int i = 0; i < count; ++i)
        out[i] = Quarter(near[i], far[i]);
}

void BlendRowsEighths(uint8_t* out, const uint8_t* const rows[2], int count, uint8_t phase)
{
    // Indexed by the top two phase bits: 0x20 (1/8) gives index 0 and weight 1, 0xA0 (5/8) gives
    // index 2 and weight 5. The SSE twins rely on the low bits being ignored when they pass 0x00
    // and 0x40 for their tails.
    static constexpr int kWeightOfB[4] = {1, 3, 5, 7};
    int wb = kWeightOfB[phase >> 6], wa = 8 - wb;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((wa * rows[0][i] + wb * rows[1][i] + 4) >> 3);
}

void FilterRows4Tap(uint8_t* out, const uint8_t* const rows[4], int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((rows[0][i] + 3 * rows[1][i] + 3 * rows[2][i] + rows[3][i] + 4) >> 3);
}

void FilterRows8Tap(uint8_t* out, const uint8_t* const rows[8], int count)
{
    static constexpr int kTaps[8] = {1, 7, 21, 35, 35, 21, 7, 1};
    for (int i = 0; i < count; ++i) {
        // Starts at half of 128, the sum of the taps, so that the final shift rounds to nearest.
        int sum = 64;
        for (int t = 0; t < 8; ++t)
            sum += kTaps[t] * rows[t][i];
        out[i] = static_cast<uint8_t>(sum >> 7);
    }
}

namespace {

// These two adapters give filters that take one count the common four-argument shape. The filter
// is a template argument, so each instance is an ordinary function whose address fits
// ChromaRowFilter.
template <void (*kFilter)(uint8_t*, const uint8_t*, int)>
void ByOutCount(uint8_t* out, const uint8_t* in, int, int outCount)
{
    kFilter(out, in, outCount);
}
template <void (*kFilter)(uint8_t*, const uint8_t*, int)>
void ByInCount(uint8_t* out, const uint8_t* in, int inCount, int)
{
    kFilter(out, in, inCount);
}

} // namespace

FilterPath FilterPathFor(CpuFeatureFlags features)
{
    // The SSE2 path also runs the integer-SSE twins that have no SSE2 form.
    constexpr CpuFeatureFlags kIntegerSse = kCpuMmx | kCpuIntegerSse;
    // Both bits are required, so SSE2 without MMX or integer SSE still yields Plain.
    if ((features & kIntegerSse) != kIntegerSse)
        return FilterPath::Plain;
    return (features & kCpuSse2) ? FilterPath::Sse2 : FilterPath::IntegerSse;
}

void (*BlendRowsQuarterFor(FilterPath path))(uint8_t*, const uint8_t* const[2], int, uint8_t)
{
    switch (path) {
    case FilterPath::Sse2: return BlendRowsQuarterSse2;
    case FilterPath::IntegerSse: return BlendRowsQuarterSse;
    default: return BlendRowsQuarter;
    }
}

ChromaRowFilter ChooseChromaRowFilter(ChromaRowSiting from, ChromaRowSiting to, FilterPath path)
{
    bool integerSse = path != FilterPath::Plain;
    ChromaRowFilter up2 = path == FilterPath::Sse2         ? ByOutCount<UpsampleRow2xSse2>
                          : path == FilterPath::IntegerSse ? ByOutCount<UpsampleRow2xSse>
                                                           : ByOutCount<UpsampleRow2x>;
    // Positive differences widen the row and negative ones narrow it: half to full width is 1 - 0
    // = 1, full to quarter is 0 - 2 = -2.
    switch (from.hShift - to.hShift) {
    case 0:
        // The flags are compared at any shift, so two full-width layouts must carry equal flags to
        // get the null filter.
        if (from.centred == to.centred)
            return nullptr;
        return from.centred ? ByInCount<ShiftRowQuarterForward> : ByInCount<ShiftRowQuarterBack>;
    // The centred upsampler has no twin and runs plain on every path.
    case 1: return from.centred && to.hShift == 0 ? ByOutCount<UpsampleRow2xCentred> : up2;
    case -1:
        return to.centred && from.hShift == 0 ? ByInCount<DownsampleRow2xCentred>
                                              : ByInCount<DownsampleRow2x>;
    // The Sse2 path gets the MMX version here too, so the caller must reset the MMX state on that
    // path as well.
    case 2: return integerSse ? ByOutCount<UpsampleRow4xSse> : ByOutCount<UpsampleRow4x>;
    default: return ByInCount<DownsampleRow4x>;
    }
}

} // namespace sl
