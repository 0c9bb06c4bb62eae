// CTimeSegmentList: the document's sorted time segments, kept in chunks of
// bounded size so that inserting one in the middle (cues arriving out of
// order, scripts whose events are grouped by style or layer) moves at most
// one chunk, not every segment after it. Indexing is O(log chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sl {

// [start, end) in the document's time unit and the cues active in it.
struct TimeSegment {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<int32_t> cues; // cue indices
};

class CTimeSegmentList {
public:
    size_t Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }

    // i < Size(). References stay valid until the next Insert, Assign or
    // Clear.
    TimeSegment& operator[](size_t i);
    const TimeSegment& operator[](size_t i) const;

    void Clear();
    // Replaces the contents with segments (already sorted).
    void Assign(std::vector<TimeSegment>&& segments);
    // Inserts before position i (i == Size() appends).
    void Insert(size_t i, TimeSegment segment);

    // The number of leading segments for which isBefore(segment) holds;
    // isBefore must hold for a prefix of the list and fail for the rest.
    template <class Pred>
    size_t PartitionPoint(Pred isBefore) const
    {
        // The last chunk whose first segment is still before.
        size_t low = 0;
        size_t high = m_chunks.size();
        while (low < high) {
            size_t mid = low + (high - low) / 2;
            if (isBefore(m_chunks[mid].front()))
                low = mid + 1;
            else
                high = mid;
        }
        if (low == 0)
            return 0;
        const std::vector<TimeSegment>& chunk = m_chunks[low - 1];
        size_t inLow = 1; // chunk.front() is before
        size_t inHigh = chunk.size();
        while (inLow < inHigh) {
            size_t mid = inLow + (inHigh - inLow) / 2;
            if (isBefore(chunk[mid]))
                inLow = mid + 1;
            else
                inHigh = mid;
        }
        return m_first[low - 1] + inLow;
    }

private:
    // A chunk that grows past kChunkMax is split in two; Assign fills chunks
    // to half of it so that early inserts do not split at once.
    static constexpr size_t kChunkMax = 512;

    size_t ChunkOf(size_t i) const;
    void RenumberFrom(size_t chunk);
    void SplitChunk(size_t chunk);

    std::vector<std::vector<TimeSegment>> m_chunks; // none is empty
    std::vector<size_t> m_first;                    // index of each chunk's first segment
    size_t m_size = 0;
};

} // namespace sl
