// CItemShapeCache: the shapes (fill and widened spans) that a stream's items
// built, kept by what they were built from, so that an item whose outline,
// border and arithmetic are those of an item built before takes a copy of
// that item's spans (by reference, see CGlyphRasterizer::ShareSpans) instead
// of scan-converting and widening again. A cue of
// many identical lines, a line repeated in many cues or a sign drawn the same
// way twice builds its shape once.
//
// The key is everything the spans are made of: the transformed path as it
// goes into the scan conversion (point types and points), the border radii
// of the widening (or none), and the floating-point control and SIMD flags
// the conversion runs with. The one input that is not in the key is the
// window the scan conversion may be cut to: only shapes that no window cut
// are kept, and one serves a build whose window would not cut it either, so
// what is taken is exactly what the build would have made.
//
// A shape is kept only once its key has been seen a second time (or another
// thread waited for it): most shapes (a turning line's, frame after frame)
// never come again, and copying their spans into the cache would cost every
// frame for nothing.
//
// Bounded by a byte budget with least-recently-used eviction; the sightings
// are bounded by count. Thread-safe: the preparation workers of one frame
// share it; its locks are taken innermost, and a wait for another thread's
// build holds no lock (a thread builds one shape at a time, so no build
// waits for another).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/raster/bounded_lru_cache.h"
#include "render/raster/glyph_rasterizer.h"

namespace sl {

// What a shape is built from (see above). Made by ItemShapeKeyOf.
struct ItemShapeKey {
    std::vector<uint8_t> types;
    std::vector<POINT> points; // 1/64 pixel, relative to the item
    bool widened = false;      // WidenSpans runs after the scan conversion
    int32_t radiusX = 0;       // its radii, 1/8 pixel (0 when not widened)
    int32_t radiusY = 0;
    uint16_t x87Control = 0;
    uint32_t sseControl = 0;
    uint32_t simdFlags = 0;
    size_t hash = 0;           // of all of the above

    bool operator==(const ItemShapeKey& other) const;
};

struct ItemShapeKeyHash {
    size_t operator()(const ItemShapeKey& key) const { return key.hash; }
};

// The key of the shape that the rasterizer's current path gives, widened by
// radii rx, ry (1/8 pixel) when widened is set, with this thread's
// floating-point control. Throws std::bad_alloc.
ItemShapeKey ItemShapeKeyOf(CGlyphRasterizer& rasterizer, bool widened, int32_t rx, int32_t ry);

class CItemShapeCache {
public:
    // Spans of a few dozen long lines of text (a line of 300 small glyphs
    // holds about 0.6 MiB of spans).
    static constexpr size_t kDefaultBytes = size_t(8) << 20;
    // Keys seen once that are remembered, to tell the shapes that come again.
    static constexpr size_t kMaxSightings = 4096;

    CItemShapeCache() : m_shapes(kDefaultBytes) {}
    CItemShapeCache(const CItemShapeCache&) = delete;
    CItemShapeCache& operator=(const CItemShapeCache&) = delete;

    // The kept shape of key that serves a scan conversion cut to window
    // (span box units, see CGlyphRasterizer::BuildSpans; null: none). When
    // another thread is building the same shape, waits for it first (lines
    // of one frame prepared at once would otherwise all build it). Null
    // when the caller is to build it: claimed is then set, and the caller
    // must call Finish once. Never throws.
    std::shared_ptr<const CGlyphRasterizer> Take(const ItemShapeKey& key, const RECT* window, bool& claimed);

    // Ends the caller's claim of key: keeps the spans of built (built from
    // key; null when the build failed) when key was seen before or waited
    // for and no window cut it, then wakes whoever waits for key. Kept
    // spans move into the cache and built reads them from there. Never
    // throws: without memory the shape is not kept.
    void Finish(const ItemShapeKey& key, CGlyphRasterizer* built);

    // Forgets every shape and sighting; the budget stays. Never throws.
    void Clear();
    // 0 keeps nothing: every item builds its own shape.
    void SetByteBudget(size_t bytes) { m_shapes.SetByteBudget(bytes); }

    CBoundedLruCache<ItemShapeKey, CGlyphRasterizer, ItemShapeKeyHash>& Shapes() { return m_shapes; }

private:
    struct Building {
        bool waited = false; // another thread waits for this build
    };

    SRWLOCK m_lock = SRWLOCK_INIT; // guards what follows; innermost
    CONDITION_VARIABLE m_built = CONDITION_VARIABLE_INIT; // a claim ended
    std::unordered_map<size_t, uint32_t> m_sightings;     // by key hash
    std::unordered_map<size_t, Building> m_building;      // claimed, by key hash
    CBoundedLruCache<ItemShapeKey, CGlyphRasterizer, ItemShapeKeyHash> m_shapes;
};

// A claim of a shape from the cache for one build: Take, then Keep what was
// built; a claim not kept (a failed build, an exception) ends unkept.
class CItemShapeClaim {
public:
    CItemShapeClaim(CItemShapeCache& cache, const ItemShapeKey& key) : m_cache(cache), m_key(key) {}
    ~CItemShapeClaim()
    {
        if (m_claimed)
            m_cache.Finish(m_key, nullptr);
    }
    CItemShapeClaim(const CItemShapeClaim&) = delete;
    CItemShapeClaim& operator=(const CItemShapeClaim&) = delete;

    // See CItemShapeCache::Take; call once.
    std::shared_ptr<const CGlyphRasterizer> Take(const RECT* window) { return m_cache.Take(m_key, window, m_claimed); }
    void Keep(CGlyphRasterizer& built)
    {
        if (m_claimed)
            m_cache.Finish(m_key, &built);
        m_claimed = false;
    }

private:
    CItemShapeCache& m_cache;
    const ItemShapeKey& m_key;
    bool m_claimed = false;
};

} // namespace sl
