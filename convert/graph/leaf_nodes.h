// The leaves of a conversion graph: a plane of the source image, and a
// plane whose every row is one byte repeated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/graph/growable_array.h"
#include "convert/graph/pixel_node.h"

namespace sl {

// What the two leaves share: a fixed size and code, no window, no ring.
class CLeafNode : public IPixelNode {
public:
    void RequestRows(int32_t, int32_t) override {}
    void Prepare() override {}
    int32_t GetWidth(int) const override { return m_width; }
    int32_t GetHeight(int) const override { return m_height; }
    bool IsRowCached() const override { return false; }
    PixelCode GetPixelCode(int) const override { return m_code; }
    size_t GetRowBytes(int) const override { return m_rowBytes; }

protected:
    CLeafNode(int32_t width, int32_t height, PixelCode code, size_t rowBytes)
        : m_width(width), m_height(height), m_code(code), m_rowBytes(rowBytes)
    {
    }

    int32_t m_width;
    int32_t m_height;
    PixelCode m_code;
    size_t m_rowBytes;
};

// Reads rows straight from one plane of the source; rows above 0 or below
// the last (filter margins) read the nearest edge row. A plane whose rows
// hold fewer bytes than the graph reads (packed 4:2:2 of odd width stores
// 2 x width bytes, half a pair short) is read through a padded copy of the
// row, never past the caller's bytes: each missing byte repeats the byte
// one 4-byte group before it (the previous pair's sample), or is 128. The
// padded copy is one buffer: its consumers read one row at a time.
class CPlaneSource : public CLeafNode, public IPlaneInput {
public:
    CPlaneSource(int32_t width, int32_t height, PixelCode code, size_t rowBytes, size_t storedBytes)
        : CLeafNode(width, height, code, rowBytes), m_storedBytes(storedBytes < rowBytes ? storedBytes : rowBytes)
    {
    }
    CPlaneSource(int32_t width, int32_t height, PixelCode code, size_t rowBytes)
        : CPlaneSource(width, height, code, rowBytes, rowBytes)
    {
    }

    // Throws CConversionError when no plane was handed over.
    const uint8_t* GetRow(int32_t row, int output) override;
    void CopyRow(uint8_t* destination, int32_t row) override;

    void SetPlane(const uint8_t* plane, int32_t pitch, const uint32_t* palette, uint32_t paletteEntries) override;

private:
    const uint8_t* m_plane = nullptr;
    int32_t m_pitch = 0;
    size_t m_storedBytes;
    CAlignedBlock m_paddedRow;
};

// Every row is rowBytes copies of one byte (the neutral chroma planes made
// for grey sources).
class CConstantPlane : public CLeafNode {
public:
    // Throws CConversionError when the row cannot be allocated.
    CConstantPlane(uint8_t value, size_t rowBytes, int32_t width, int32_t height, PixelCode code);

    const uint8_t* GetRow(int32_t, int) override { return m_row.Data(); }
    void CopyRow(uint8_t* destination, int32_t row) override;

private:
    CAlignedBlock m_row;
};

} // namespace sl
