// The process-wide glyph outline cache: what GDI measured and outlined for a
// font and a text, kept across frames, so that an animated line (turned,
// scaled, sheared, moved) takes its untransformed outlines and metrics from
// here instead of asking GDI again on every frame. The point transform runs
// on a copy of the cached path, so what is drawn does not change.
//
// Two stores, each with a byte budget and least-recently-used eviction:
// - font metrics, by font: the cell ascent and descent;
// - glyph runs, by font and text (a whole run, or one character when the
//   run is measured per character): the advance and the outline.
//
// A font is the LOGFONTW handed to CreateFontIndirectW, so everything that
// changes the outline (face, cell height, weight, italic, underline,
// strike-out, charset) is in the key; scales, shears, rotations and spacing
// are applied afterwards and are not. What a face name resolves to changes
// when fonts are installed in or removed from the process: callers pass the
// current font generation, and a new one empties both stores.
//
// Thread-safe: every member may be called from any thread; the stores'
// locks are taken innermost, and a wait for another thread's capture holds
// none (a thread captures one run at a time).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/raster/bounded_lru_cache.h"

namespace sl {

// A font as created: compared and hashed by its bytes, so build it zeroed.
struct GlyphFontKey {
    LOGFONTW font;
    bool operator==(const GlyphFontKey& other) const;
};

// A text in a font.
struct GlyphRunKey {
    GlyphFontKey font;
    std::wstring text;
    bool operator==(const GlyphRunKey& other) const = default;
};

struct GlyphFontKeyHash {
    size_t operator()(const GlyphFontKey& key) const;
};
struct GlyphRunKeyHash {
    size_t operator()(const GlyphRunKey& key) const;
};

// A font's cell ascent and descent as GetTextMetricsW gave them (font units).
struct GlyphFontMetrics {
    bool measured = false; // GetTextMetricsW succeeded
    int32_t ascent = 0;
    int32_t descent = 0;
};

// A text's advance (the cx of GetTextExtentPoint32W) and, once captured, its
// outline as TextOutW at (0, 0) drew it into a path (GDI point types).
struct GlyphRunShape {
    int64_t advance = 0;
    bool outlined = false;      // the outline below was captured
    std::vector<uint8_t> types; // empty for a blank
    std::vector<POINT> points;
};

class CGlyphOutlineCache {
public:
    // Budgets: outlines of a few hundred lines of text fit in the run store
    // (about 1 KiB per glyph of a large font); font metrics are 200 bytes an
    // entry.
    static constexpr size_t kDefaultRunBytes = size_t(8) << 20;
    static constexpr size_t kDefaultFontBytes = size_t(64) << 10;

    CGlyphOutlineCache();

    // Empties both stores when generation differs from the one noted last
    // (the fonts of the process changed). Never throws.
    void NoteFontGeneration(uint32_t generation);

    std::shared_ptr<const GlyphFontMetrics> FindFont(const GlyphFontKey& key) { return m_fonts.Find(key); }
    std::shared_ptr<const GlyphRunShape> FindRun(const GlyphRunKey& key) { return m_runs.Find(key); }

    // The stored outlined shape of key; while another thread captures the
    // same run, waits for it first (lines prepared at once would otherwise
    // all capture it). Null when the caller is to capture it: claimed is
    // then set, and the caller stores what it captured (when it may) and
    // calls FinishRunCapture once. Never throws.
    std::shared_ptr<const GlyphRunShape> FindOutlinedRunOrClaim(const GlyphRunKey& key, bool& claimed);
    void FinishRunCapture(const GlyphRunKey& key);
    // Store what was measured (see CBoundedLruCache::Store); a stored shape
    // must not be changed afterwards. Never throw.
    void StoreFont(const GlyphFontKey& key, const GlyphFontMetrics& metrics);
    void StoreRun(const GlyphRunKey& key, std::shared_ptr<const GlyphRunShape> shape);

    // Both stores emptied; the budgets stay.
    void Clear();
    // The run store's budget (0 stores nothing: every lookup asks GDI).
    void SetRunByteBudget(size_t bytes) { m_runs.SetByteBudget(bytes); }
    void SetFontByteBudget(size_t bytes) { m_fonts.SetByteBudget(bytes); }

    CBoundedLruCache<GlyphFontKey, GlyphFontMetrics, GlyphFontKeyHash>& Fonts() { return m_fonts; }
    CBoundedLruCache<GlyphRunKey, GlyphRunShape, GlyphRunKeyHash>& Runs() { return m_runs; }

private:
    SRWLOCK m_captureLock = SRWLOCK_INIT;                        // guards m_capturing
    CONDITION_VARIABLE m_captureDone = CONDITION_VARIABLE_INIT; // a claim ended
    std::vector<size_t> m_capturing; // run key hashes being captured (a few at a time)
    std::atomic<uint32_t> m_generation{0};
    CBoundedLruCache<GlyphFontKey, GlyphFontMetrics, GlyphFontKeyHash> m_fonts;
    CBoundedLruCache<GlyphRunKey, GlyphRunShape, GlyphRunKeyHash> m_runs;
};

// The cache of the process, made on first use.
CGlyphOutlineCache& GlyphOutlineCache();

} // namespace sl
