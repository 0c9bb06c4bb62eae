/*
 * Supplies the rows that enter a graph, either from the caller's plane bound through SetPlane
 * before rows are read, or from one prefilled constant row.
 */
#include "convert/graph/leaf_nodes.h"

#include <algorithm>
#include <cstring>

namespace sl {

const uint8_t* CPlaneSource::GetRow(int32_t row, int)
{
    if (!m_plane || m_height <= 0) {
        CConversionError error;
        error.Format("source plane of %dx%d was not handed over", m_width, m_height);
        throw error;
    }
    row = std::clamp(row, 0, m_height - 1);
    // The product is formed in ptrdiff_t, so large planes do not overflow and a negative pitch
    // steps backwards.
    const uint8_t* stored = m_plane + static_cast<ptrdiff_t>(row) * m_pitch;
    if (m_storedBytes == m_rowBytes)
        return stored;
    uint8_t* padded = m_paddedRow.Grow(m_rowBytes);
    memcpy(padded, stored, m_storedBytes);
    // With 10 of 12 bytes stored, bytes 10 and 11 repeat bytes 6 and 7.
    for (size_t i = m_storedBytes; i < m_rowBytes; ++i)
        padded[i] = i >= 4 ? padded[i - 4] : 128;
    return padded;
}

void CPlaneSource::CopyRow(uint8_t* destination, int32_t row)
{
    memcpy(destination, GetRow(row, 0), m_rowBytes);
}

void CPlaneSource::SetPlane(const uint8_t* plane, int32_t pitch, const uint32_t*, uint32_t)
{
    m_plane = plane;
    m_pitch = pitch;
}

CConstantPlane::CConstantPlane(uint8_t value, size_t rowBytes, int32_t width, int32_t height, PixelCode code)
    : CLeafNode(width, height, code, rowBytes)
{
    // At least one byte, so that Data() is not null for an empty row.
    memset(m_row.Grow(std::max<size_t>(rowBytes, 1)), value, std::max<size_t>(rowBytes, 1));
}

void CConstantPlane::CopyRow(uint8_t* destination, int32_t)
{
    memcpy(destination, m_row.Data(), m_rowBytes);
}

} // namespace sl
