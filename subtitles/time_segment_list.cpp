/*
 * Stores a long sequence of time segments as a row of smaller vectors, so an insert shifts the
 * elements of one chunk instead of the whole list. A parallel array holds the overall index at
 * which each chunk starts, and lookups binary-search it. Every change of chunk sizes must
 * therefore be followed by renumbering from the first chunk affected, which also refreshes the
 * total size.
 */
#include "subtitles/time_segment_list.h"

#include "platform/hresult_error.h"

#include <algorithm>

namespace sl {

size_t CTimeSegmentList::ChunkOf(size_t i) const
{
    // Finds the first chunk starting after i and steps back one: with starts 0, 4, 8, index 4 or 5
    // gives chunk 1. Needs at least one chunk.
    return static_cast<size_t>(std::upper_bound(m_first.begin(), m_first.end(), i) - m_first.begin()) - 1;
}

TimeSegment& CTimeSegmentList::operator[](size_t i)
{
    size_t chunk = ChunkOf(i);
    return m_chunks[chunk][i - m_first[chunk]];
}

const TimeSegment& CTimeSegmentList::operator[](size_t i) const
{
    size_t chunk = ChunkOf(i);
    return m_chunks[chunk][i - m_first[chunk]];
}

void CTimeSegmentList::Clear()
{
    m_chunks.clear();
    m_first.clear();
    m_size = 0;
}

void CTimeSegmentList::RenumberFrom(size_t chunk)
{
    size_t first = chunk == 0 ? 0 : m_first[chunk - 1] + m_chunks[chunk - 1].size();
    for (size_t c = chunk; c < m_chunks.size(); ++c) {
        m_first[c] = first;
        first += m_chunks[c].size();
    }
    m_size = first;
}

void CTimeSegmentList::Assign(std::vector<TimeSegment>&& segments)
{
    std::vector<std::vector<TimeSegment>> chunks;
    std::vector<size_t> first;
    // Half-filled chunks leave room for later inserts before a split.
    const size_t fill = kChunkMax / 2;
    chunks.reserve((segments.size() + fill - 1) / fill);
    first.reserve(chunks.capacity());
    for (size_t i = 0; i < segments.size(); i += fill) {
        size_t n = std::min(fill, segments.size() - i);
        first.push_back(i);
        chunks.emplace_back(std::make_move_iterator(segments.begin() + i),
                            std::make_move_iterator(segments.begin() + i + n));
    }
    m_chunks.swap(chunks);
    m_first.swap(first);
    m_size = segments.size();
    segments.clear();
}

void CTimeSegmentList::Insert(size_t i, TimeSegment segment)
{
    if (i > m_size)
        ThrowHResult(E_INVALIDARG);
    if (m_chunks.empty()) {
        m_chunks.emplace_back();
        m_first.push_back(0);
        m_chunks.back().push_back(std::move(segment));
        m_size = 1;
        return;
    }
    // Appending goes to the last chunk; otherwise the chunk holding i.
    size_t chunk = i == m_size ? m_chunks.size() - 1 : ChunkOf(i);
    std::vector<TimeSegment>& target = m_chunks[chunk];
    target.insert(target.begin() + (i - m_first[chunk]), std::move(segment));
    // Later chunks now start one index higher; SplitChunk relies on these starts being right.
    RenumberFrom(chunk);
    if (target.size() > kChunkMax)
        SplitChunk(chunk);
}

// A failed allocation here leaves the list valid, with one chunk oversized.
void CTimeSegmentList::SplitChunk(size_t chunk)
{
    // Reserving both arrays first keeps the inserts below from reallocating, so chunks and starts
    // stay paired; it must precede taking the reference to the lower chunk.
    m_chunks.reserve(m_chunks.size() + 1);
    m_first.reserve(m_first.size() + 1);
    std::vector<TimeSegment>& lower = m_chunks[chunk];
    const size_t keep = lower.size() / 2;
    std::vector<TimeSegment> upper(std::make_move_iterator(lower.begin() + keep),
                                   std::make_move_iterator(lower.end()));
    lower.erase(lower.begin() + keep, lower.end());
    m_chunks.insert(m_chunks.begin() + chunk + 1, std::move(upper));
    // The 0 is a placeholder that RenumberFrom overwrites.
    m_first.insert(m_first.begin() + chunk + 1, 0);
    RenumberFrom(chunk + 1);
}

} // namespace sl
