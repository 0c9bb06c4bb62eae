#include "render/styled_text/item_shape_cache.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/floating_point_control.h"
#include "platform/simd_flags.h"

namespace sl {

namespace {

// A multiplicative hash over 32-bit words: the points of a long line are
// tens of thousands of words, hashed once per shape built.
constexpr uint32_t kHashStart = 2166136261u;
constexpr uint32_t kHashFactor = 16777619u;

uint32_t HashWord(uint32_t hash, uint32_t word) { return (hash ^ word) * kHashFactor; }

uint32_t HashKey(const ItemShapeKey& key)
{
    uint32_t hash = kHashStart;
    hash = HashWord(hash, static_cast<uint32_t>(key.types.size()));
    for (uint8_t type : key.types)
        hash = HashWord(hash, type);
    for (const POINT& p : key.points) {
        hash = HashWord(hash, static_cast<uint32_t>(p.x));
        hash = HashWord(hash, static_cast<uint32_t>(p.y));
    }
    hash = HashWord(hash, key.widened ? 1u : 0u);
    hash = HashWord(hash, static_cast<uint32_t>(key.radiusX));
    hash = HashWord(hash, static_cast<uint32_t>(key.radiusY));
    hash = HashWord(hash, key.x87Control);
    hash = HashWord(hash, key.sseControl);
    return HashWord(hash, key.simdFlags);
}

// Whether a scan conversion cut to window keeps the whole span box of an
// uncut build (origin, width, height in span box units): the window's
// corner is aligned down to a whole pixel, as BuildSpans does.
bool WindowKeepsWhole(const RECT& window, const CGlyphRasterizer& whole)
{
    const int64_t left = whole.SpanOriginX();
    const int64_t top = whole.SpanOriginY();
    return (window.left & ~7) <= left && (window.top & ~7) <= top && window.right >= left + whole.SpanWidth() &&
           window.bottom >= top + whole.SpanHeight();
}

// Whether BuildSpans cut nothing away: the spans hold everything of the
// outline inside any window.
bool BuiltWhole(const CGlyphRasterizer& built)
{
    return built.SpansCover(RECT{LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX});
}

size_t SpanBytes(const CGlyphRasterizer& built)
{
    return sizeof(built) + (built.FillSpans().capacity() + built.WidenedSpans().capacity()) * sizeof(Span);
}

size_t KeyBytes(const ItemShapeKey& key)
{
    return sizeof(key) + key.types.capacity() + key.points.capacity() * sizeof(POINT);
}

} // namespace

bool ItemShapeKey::operator==(const ItemShapeKey& other) const
{
    return hash == other.hash && widened == other.widened && radiusX == other.radiusX &&
           radiusY == other.radiusY && x87Control == other.x87Control && sseControl == other.sseControl &&
           simdFlags == other.simdFlags && types == other.types && points.size() == other.points.size() &&
           (points.empty() || std::memcmp(points.data(), other.points.data(), points.size() * sizeof(POINT)) == 0);
}

ItemShapeKey ItemShapeKeyOf(CGlyphRasterizer& rasterizer, bool widened, int32_t rx, int32_t ry)
{
    ItemShapeKey key;
    // The scan conversion walks only the points that have a type.
    const std::vector<uint8_t>& types = rasterizer.PathTypes();
    const std::vector<POINT>& points = rasterizer.PathPoints();
    const size_t n = std::min(types.size(), points.size());
    key.types.assign(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(n));
    key.points.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
    key.widened = widened;
    key.radiusX = widened ? rx : 0;
    key.radiusY = widened ? ry : 0;
    const FloatingPointControl control = ReadFloatingPointControl();
    key.x87Control = control.x87;
    key.sseControl = MxcsrSettingsOf(control);
    key.simdFlags = g_simdFlags;
    key.hash = HashKey(key);
    return key;
}

std::shared_ptr<const CGlyphRasterizer> CItemShapeCache::Take(const ItemShapeKey& key, const RECT* window,
                                                              bool& claimed)
{
    claimed = false;
    AcquireSRWLockExclusive(&m_lock);
    for (auto building = m_building.find(key.hash); building != m_building.end();
         building = m_building.find(key.hash)) {
        building->second.waited = true;
        SleepConditionVariableSRW(&m_built, &m_lock, INFINITE, 0);
    }
    std::shared_ptr<const CGlyphRasterizer> shape = m_shapes.Find(key);
    if (shape && (!window || WindowKeepsWhole(*window, *shape))) {
        ReleaseSRWLockExclusive(&m_lock);
        return shape;
    }
    try {
        if (m_sightings.size() >= kMaxSightings && m_sightings.find(key.hash) == m_sightings.end())
            m_sightings.clear();
        ++m_sightings[key.hash];
        m_building.emplace(key.hash, Building{});
        claimed = true;
    } catch (const std::bad_alloc&) {
        // Unclaimed: the caller builds the shape alone and keeps nothing.
    }
    ReleaseSRWLockExclusive(&m_lock);
    return nullptr;
}

void CItemShapeCache::Finish(const ItemShapeKey& key, CGlyphRasterizer* built)
{
    const bool storable = built && !built->FillSpans().empty() && BuiltWhole(*built);
    bool keep = false;
    bool waited = false;
    AcquireSRWLockExclusive(&m_lock);
    if (auto building = m_building.find(key.hash); building != m_building.end()) {
        auto seen = m_sightings.find(key.hash);
        waited = building->second.waited;
        keep = storable && (waited || (seen != m_sightings.end() && seen->second > 1));
        if (!keep)
            m_building.erase(building);
    }
    ReleaseSRWLockExclusive(&m_lock);
    if (keep) {
        // The hand-over is made outside the lock, while the claim still
        // holds off whoever builds the same shape, so that they find it
        // when they wake.
        std::shared_ptr<const CGlyphRasterizer> copy;
        try {
            copy = built->ShareSpans();
        } catch (const std::bad_alloc&) {
        }
        AcquireSRWLockExclusive(&m_lock);
        if (copy)
            m_shapes.Store(key, std::move(copy), SpanBytes(*built), KeyBytes(key));
        // Whoever came while the copy was made waits too.
        auto building = m_building.find(key.hash);
        waited = building != m_building.end() && building->second.waited;
        if (building != m_building.end())
            m_building.erase(building);
        ReleaseSRWLockExclusive(&m_lock);
    }
    if (waited)
        WakeAllConditionVariable(&m_built);
}

void CItemShapeCache::Clear()
{
    AcquireSRWLockExclusive(&m_lock);
    m_shapes.Clear();
    m_sightings.clear();
    ReleaseSRWLockExclusive(&m_lock);
}

} // namespace sl
