/*
 * Owns one aligned block of spans. Append in the header calls Grow when the array is full, Grow
 * picks the new capacity, and Reserve allocates, copies and frees, so a growing call makes earlier
 * Data pointers stale.
 */
#include "render/definition/aligned_span_array.h"

#include <algorithm>
#include <cstring>

#include "platform/aligned_memory.h"

namespace sl {

CAlignedSpanArray::~CAlignedSpanArray()
{
    AlignedFree(m_data);
}

bool CAlignedSpanArray::Reserve(uint32_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    if (capacity > kMaxSpans)
        return false;
    auto* data = static_cast<Span*>(AlignedMalloc(size_t(capacity) * sizeof(Span), 16));
    // Checked before the old block is touched, so a failed allocation leaves contents and capacity
    // as they were.
    if (!data)
        return false;
    if (m_size != 0)
        std::memcpy(data, m_data, size_t(m_size) * sizeof(Span));
    AlignedFree(m_data);
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool CAlignedSpanArray::Resize(uint32_t newSize, uint32_t growStep)
{
    if (!Reserve(newSize))
        return false;
    if (newSize > m_size)
        std::memset(m_data + m_size, 0, size_t(newSize - m_size) * sizeof(Span));
    m_size = newSize;
    if (growStep != 0)
        m_growStep = growStep;
    return true;
}

bool CAlignedSpanArray::Grow()
{
    // With the default step a filling array goes 0, 4096, 8192, 16384. The 64-bit sum cannot wrap
    // with a huge step.
    const uint64_t wanted = uint64_t(m_capacity) + std::max(m_growStep, m_size);
    const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(wanted, kMaxSpans));
    return capacity != m_capacity && Reserve(capacity);
}

void CAlignedSpanArray::Swap(CAlignedSpanArray& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_growStep, other.m_growStep);
    other.m_size = 0;
}

} // namespace sl
