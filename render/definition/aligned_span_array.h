// CAlignedSpanArray: a growable array of spans (two 64-bit keys each, the key
// layout of render/raster/glyph_rasterizer.h) whose storage stays 16-byte
// aligned, so the span walks of the fragment rasterizer may use vector loads.
#pragma once

#include <cstdint>

#include "render/raster/glyph_rasterizer.h"

namespace sl {

class CAlignedSpanArray {
public:
    // Growth when an append finds the array full: at least this many spans or
    // the current size, whichever is larger.
    static constexpr uint32_t kDefaultGrowStep = 4096;
    // The most spans one array may hold (16 bytes each: 256 MiB), far above any
    // clamped fragment; beyond it an append reports failure.
    static constexpr uint32_t kMaxSpans = uint32_t(1) << 24;

    CAlignedSpanArray() = default;
    virtual ~CAlignedSpanArray();
    CAlignedSpanArray(const CAlignedSpanArray&) = delete;
    CAlignedSpanArray& operator=(const CAlignedSpanArray&) = delete;

    // Sets the size to newSize (new spans are zero; shrinking keeps the
    // storage); a non-zero growStep replaces the grow step. False when the
    // storage cannot be had (the array is then unchanged).
    bool Resize(uint32_t newSize, uint32_t growStep = 0);
    // Appends one span; false when the storage cannot grow (nothing appended).
    // Inline: the span walks append one span at a time, millions per frame.
    bool Append(const Span& span)
    {
        if (m_size == m_capacity && !Grow())
            return false;
        m_data[m_size++] = span;
        return true;
    }
    // Exchanges the storage of the two arrays and then empties other (it keeps
    // this array's old storage for reuse).
    void Swap(CAlignedSpanArray& other);
    void Clear() { m_size = 0; }

    const Span* Data() const { return m_data; }
    Span* Data() { return m_data; }
    uint32_t Size() const { return m_size; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t GrowStep() const { return m_growStep; }
    bool IsEmpty() const { return m_size == 0; }
    const Span& operator[](uint32_t i) const { return m_data[i]; }

private:
    bool Reserve(uint32_t capacity);
    // Room for at least one more span by the grow step; false at kMaxSpans
    // or when the storage cannot be had.
    bool Grow();

    Span* m_data = nullptr; // owned, AlignedMalloc'd, 16-byte aligned
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint32_t m_growStep = kDefaultGrowStep;
};

} // namespace sl
