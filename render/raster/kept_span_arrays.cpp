// Kept span arrays (kept_span_arrays.h).
#include "render/raster/kept_span_arrays.h"

#include "render/raster/kept_blocks.h"

namespace sl {

namespace {

// Arrays smaller than this are freed: the heap serves them cheaply enough,
// and they would crowd out the large ones.
constexpr size_t kMinKeptSpans = 64;
// Arrays of at most this many spans (64 KiB) serve any smaller need.
constexpr size_t kSmallArraySpans = (size_t(64) << 10) / sizeof(Span);

struct SpanArrayTraits {
    static size_t Bytes(const std::vector<Span>& spans) { return spans.capacity() * sizeof(Span); }
    static void Free(std::vector<Span>& spans) { std::vector<Span>().swap(spans); }
};

// The arrays kept, oldest first: enough for the fill and widened spans of a
// frame of forty turned 1080p lines (about 8 MiB); at most 16 MiB stay with
// the process.
using CKeptSpanArrays = CKeptBlocks<std::vector<Span>, SpanArrayTraits, 128, size_t(16) << 20>;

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
    const auto serves = [count](const std::vector<Span>& kept) { return KeptBlockServes(kept.capacity(), count, kSmallArraySpans); };
    if (!KeptSpanArrays().TakeSmallest(serves, taken))
        taken.reserve(count);
    // The old memory (too small) is kept for smaller items.
    KeepSpanArray(spans);
    spans.swap(taken);
}

void KeepSpanArray(std::vector<Span>& spans) noexcept
{
    try {
        spans.clear();
        if (spans.capacity() >= kMinKeptSpans && KeptSpanArrays().Keep(spans))
            return;
    } catch (...) {
        // A lock that cannot be taken: the array is freed instead.
    }
    std::vector<Span>().swap(spans);
}

size_t KeptSpanArrayBytes() { return KeptSpanArrays().Bytes(); }

void DropKeptSpanArrays() { KeptSpanArrays().FreeAll(); }

} // namespace sl
