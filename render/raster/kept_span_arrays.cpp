// Kept span arrays (kept_span_arrays.h).
#include "render/raster/kept_span_arrays.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace sl {

namespace {

// Arrays smaller than this are freed: the heap serves them cheaply enough,
// and they would crowd out the large ones.
constexpr size_t kMinKeptSpans = 64;
// A kept array larger than this many times what is asked is left for others
// (unless it is small): a small item would hold the waste for its life.
constexpr size_t kMaxWaste = 4;
constexpr size_t kSmallArraySpans = (size_t(64) << 10) / sizeof(Span);

bool Serves(size_t capacity, size_t count)
{
    return count <= capacity && (capacity <= kSmallArraySpans || capacity / kMaxWaste <= count);
}

// The arrays kept, oldest first. Enough for the fill and widened spans of a
// frame of forty turned 1080p lines (about 8 MiB); at most kMaxBytes stay
// with the process.
class CKeptSpanArrays {
public:
    static constexpr size_t kMaxArrays = 128;
    static constexpr size_t kMaxBytes = size_t(16) << 20;

    CKeptSpanArrays() = default;
    CKeptSpanArrays(const CKeptSpanArrays&) = delete;
    CKeptSpanArrays& operator=(const CKeptSpanArrays&) = delete;
    // Frees the kept arrays. Arrays let go of later (by static objects
    // destroyed after this one) are freed rather than kept.
    ~CKeptSpanArrays() { DropAll(true); }

    // Takes spans' memory, freeing the oldest arrays the budget has no room
    // for; false (spans unchanged) when it cannot be kept.
    bool Keep(std::vector<Span>& spans)
    {
        const size_t bytes = spans.capacity() * sizeof(Span);
        // The arrays pushed out for room are freed after the lock is let go.
        std::vector<Span> dropped[kMaxArrays];
        size_t droppedCount = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed || bytes > kMaxBytes)
                return false;
            while (m_count - droppedCount == kMaxArrays || bytes > kMaxBytes - m_bytes) {
                m_bytes -= m_kept[droppedCount].capacity() * sizeof(Span);
                dropped[droppedCount].swap(m_kept[droppedCount]);
                ++droppedCount;
            }
            RemoveAt(0, droppedCount);
            spans.clear();
            m_kept[m_count++].swap(spans);
            m_bytes += bytes;
        }
        return true;
    }

    // Swaps the smallest kept array that serves count into spans (empty);
    // false when none does.
    bool Take(std::vector<Span>& spans, size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t best = m_count;
        for (size_t i = 0; i < m_count; ++i) {
            const size_t capacity = m_kept[i].capacity();
            if (Serves(capacity, count) && (best == m_count || capacity < m_kept[best].capacity()))
                best = i;
        }
        if (best == m_count)
            return false;
        m_bytes -= m_kept[best].capacity() * sizeof(Span);
        spans.swap(m_kept[best]);
        RemoveAt(best, 1);
        return true;
    }

    size_t Bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }

    // Frees every kept array (after the lock is let go); close: keep none
    // from now on.
    void DropAll(bool close = false)
    {
        std::vector<Span> dropped[kMaxArrays];
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_count; ++i)
            dropped[i].swap(m_kept[i]);
        m_count = 0;
        m_bytes = 0;
        m_closed = m_closed || close;
    }

private:
    // Closes the gap of count entries at index, keeping the order by age
    // (the gap's arrays are empty by then and end up past m_count).
    void RemoveAt(size_t index, size_t count)
    {
        std::rotate(m_kept + index, m_kept + index + count, m_kept + m_count);
        m_count -= count;
    }

    std::mutex m_mutex; // guards what follows
    std::vector<Span> m_kept[kMaxArrays];
    size_t m_count = 0;
    size_t m_bytes = 0; // capacity of the kept arrays
    bool m_closed = false;
};

CKeptSpanArrays& KeptSpanArrays()
{
    static CKeptSpanArrays kept;
    return kept;
}

} // namespace

void ReserveSpanArray(std::vector<Span>& spans, size_t count)
{
    if (spans.capacity() >= count)
        return;
    if (!spans.empty()) {
        spans.reserve(count);
        return;
    }
    std::vector<Span> taken;
    if (!KeptSpanArrays().Take(taken, count))
        taken.reserve(count);
    // The old memory (too small) is kept for smaller items.
    KeepSpanArray(spans);
    spans.swap(taken);
}

void KeepSpanArray(std::vector<Span>& spans) noexcept
{
    try {
        if (spans.capacity() >= kMinKeptSpans && KeptSpanArrays().Keep(spans))
            return;
    } catch (...) {
        // A lock that cannot be taken: the array is freed instead.
    }
    std::vector<Span>().swap(spans);
}

size_t KeptSpanArrayBytes() { return KeptSpanArrays().Bytes(); }

void DropKeptSpanArrays() { KeptSpanArrays().DropAll(); }

} // namespace sl
