// What the planar frame converters need to know about a planar YUV image:
// its three planes, and its chroma subsampling and siting.
#pragma once

#include <algorithm>
#include <vector>

#include "convert/kernels/chroma_line_filters.h"
#include "convert/kernels/kernel_types.h"

namespace sl {

// Planes 0 (Y), 1 (Cb) and 2 (Cr) with their signed pitches; each plane
// pointer is the first byte of its first row.
struct PlanarImage {
    uint8_t* plane[3];
    ptrdiff_t pitch[3];
};

struct PlanarYuvLayout {
    int hShift;   // chroma width = width rounded up after this right shift
    int vShift;   // chroma rows likewise
    bool centred; // chroma centred between its two luma samples (else co-sited with the first)
    bool grey;    // luma only: chroma counts as 128
};

constexpr PlanarYuvLayout kGrey8Layout = {0, 0, false, true};
constexpr PlanarYuvLayout kYuv444PLayout = {0, 0, false, false};
constexpr PlanarYuvLayout kYuv422PLayout = {1, 0, false, false};
constexpr PlanarYuvLayout kYuv420PLayout = {1, 1, false, false};
constexpr PlanarYuvLayout kYuv411PLayout = {2, 0, false, false};
constexpr PlanarYuvLayout kYuv410PLayout = {2, 2, false, false};
constexpr PlanarYuvLayout kYuv422PCentredLayout = {1, 0, true, false};
constexpr PlanarYuvLayout kYuv420PCentredLayout = {1, 1, true, false};

constexpr int ShiftUp(int size, int shift) { return (size + (1 << shift) - 1) >> shift; }

inline ChromaRowSiting SitingOf(PlanarYuvLayout layout) { return {layout.hShift, layout.centred}; }

// A row blend in one shape: (out, rows oldest first, count, phase byte); the
// multi-tap filters ignore the phase.
using RowBlendFn = void (*)(uint8_t* out, const uint8_t* const* rows, int count, uint8_t phase);
template <void (*kFilter)(uint8_t*, const uint8_t* const*, int)>
void IgnoringPhase(uint8_t* out, const uint8_t* const* rows, int count, uint8_t)
{
    kFilter(out, rows, count);
}

// The last few chroma rows of a plane walked downward, each passed once
// through the horizontal filter as it enters. Rows enter in order; a row
// index outside the plane stands for its nearest edge row.
class CChromaRowRing {
public:
    // slots rows of rowBytes bytes for each of planes planes.
    CChromaRowRing(int slots, int rowBytes, int planes)
        : m_slots(slots), m_rowBytes(rowBytes), m_buffer(static_cast<size_t>(slots) * rowBytes * planes)
    {
    }

    // Lets rows up to last (limited to rowCount - 1) enter; enter(index, slot)
    // fills the slot of each new row (slot(plane) is its row of that plane).
    template <class Enter>
    void Advance(int last, int rowCount, Enter enter)
    {
        int limit = std::min(last, rowCount - 1);
        for (; m_entered <= limit; ++m_entered)
            enter(m_entered, [&](int plane) { return Slot(plane, m_entered); });
    }

    // The row of a plane at index, limited to the rows that have entered and
    // to 0 at the top.
    const uint8_t* Row(int plane, int index) { return Slot(plane, std::clamp(index, 0, m_entered - 1)); }

private:
    uint8_t* Slot(int plane, int index)
    {
        size_t slot = static_cast<size_t>(plane) * m_slots + index % m_slots;
        return m_buffer.data() + slot * m_rowBytes;
    }

    int m_slots;
    int m_rowBytes;
    int m_entered = 0;
    std::vector<uint8_t> m_buffer;
};

} // namespace sl
