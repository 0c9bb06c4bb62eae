/*
 * Keys fonts and runs by their raw bytes, sizes what goes into the two stores, and lets threads
 * that want the same outline capture it once. FindOutlinedRunOrClaim lists the hash of a claimed
 * run in m_capturing; the claimant stores its shape with StoreRun and then calls FinishRunCapture,
 * which removes the hash and wakes the waiters to look again. That order matters: a waiter woken
 * before the store would find nothing and capture the run a second time.
 */
#include "render/raster/glyph_outline_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sl {

namespace {

// FNV-1a over bytes, continuing from hash.
size_t HashBytes(const void* bytes, size_t size, size_t hash)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 16777619u;
    }
    return hash;
}

constexpr size_t kHashStart = 2166136261u;

} // namespace

bool GlyphFontKey::operator==(const GlyphFontKey& other) const
{
    // The bytes of lfFaceName after its terminator count too, so leftovers there would make equal
    // fonts differ.
    return std::memcmp(&font, &other.font, sizeof(font)) == 0;
}

size_t GlyphFontKeyHash::operator()(const GlyphFontKey& key) const
{
    return HashBytes(&key.font, sizeof(key.font), kHashStart);
}

size_t GlyphRunKeyHash::operator()(const GlyphRunKey& key) const
{
    const size_t font = HashBytes(&key.font.font, sizeof(key.font.font), kHashStart);
    return HashBytes(key.text.data(), key.text.size() * sizeof(wchar_t), font);
}

CGlyphOutlineCache::CGlyphOutlineCache() : m_fonts(kDefaultFontBytes), m_runs(kDefaultRunBytes) {}

void CGlyphOutlineCache::NoteFontGeneration(uint32_t generation)
{
    uint32_t noted = m_generation.load(std::memory_order_acquire);
    if (noted == generation)
        return;
    // When several threads saw the same old generation, one wins the exchange and clears; the
    // others skip a second clear.
    if (m_generation.compare_exchange_strong(noted, generation, std::memory_order_acq_rel))
        Clear();
}

void CGlyphOutlineCache::StoreFont(const GlyphFontKey& key, const GlyphFontMetrics& metrics)
{
    std::shared_ptr<const GlyphFontMetrics> stored;
    try {
        stored = std::make_shared<const GlyphFontMetrics>(metrics);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_fonts.Store(key, std::move(stored), sizeof(metrics), sizeof(key));
}

void CGlyphOutlineCache::StoreRun(const GlyphRunKey& key, std::shared_ptr<const GlyphRunShape> shape)
{
    if (!shape)
        return;
    // Sized before the move below empties shape, and by capacity, since that is the memory the
    // arrays hold.
    const size_t bytes =
        sizeof(*shape) + shape->types.capacity() * sizeof(uint8_t) + shape->points.capacity() * sizeof(POINT);
    m_runs.Store(key, std::move(shape), bytes, sizeof(key) + key.text.capacity() * sizeof(wchar_t));
}

std::shared_ptr<const GlyphRunShape> CGlyphOutlineCache::FindOutlinedRunOrClaim(const GlyphRunKey& key,
                                                                                 bool& claimed)
{
    claimed = false;
    const size_t hash = GlyphRunKeyHash()(key);
    AcquireSRWLockExclusive(&m_captureLock);
    // Runs whose hashes collide merely wait for each other. The loop tests again because a wake
    // may be spurious or meant for another run.
    while (std::find(m_capturing.begin(), m_capturing.end(), hash) != m_capturing.end())
        SleepConditionVariableSRW(&m_captureDone, &m_captureLock, INFINITE, 0);
    std::shared_ptr<const GlyphRunShape> shape = m_runs.Find(key);
    // A shape stored with its advance alone counts as missing here. After another thread's failed
    // capture, a waiter arrives here as well and claims the run itself.
    if (!shape || !shape->outlined) {
        shape = nullptr;
        try {
            m_capturing.push_back(hash);
            claimed = true;
        } catch (const std::bad_alloc&) {
            // Unclaimed: the caller captures alone.
        }
    }
    ReleaseSRWLockExclusive(&m_captureLock);
    return shape;
}

void CGlyphOutlineCache::FinishRunCapture(const GlyphRunKey& key)
{
    const size_t hash = GlyphRunKeyHash()(key);
    AcquireSRWLockExclusive(&m_captureLock);
    auto found = std::find(m_capturing.begin(), m_capturing.end(), hash);
    if (found != m_capturing.end())
        m_capturing.erase(found);
    ReleaseSRWLockExclusive(&m_captureLock);
    WakeAllConditionVariable(&m_captureDone);
}

void CGlyphOutlineCache::Clear()
{
    m_fonts.Clear();
    m_runs.Clear();
}

CGlyphOutlineCache& GlyphOutlineCache()
{
    static CGlyphOutlineCache cache;
    return cache;
}

} // namespace sl
