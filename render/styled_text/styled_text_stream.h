// CStyledTextStream: the provider of text subtitles. It is a subtitle
// document that draws itself: picture queues walk its time segments and
// call DrawFrame, which lays out every cue active at the time, applies the
// cue's effects (move, rotation origin, fade, banner, scroll), keeps static
// cues of one layer from overlapping and paints shadow, border and fill of
// every line into the target picture.
//
// Layouts are cached per cue, so a static cue is laid out and rasterised
// once and only blended afterwards; animated layouts are rebuilt for every
// frame (keeping the outlines of items whose shape did not change), and
// layouts whose cue is more than 30 seconds away from the drawn time are
// dropped. Glyph outlines and metrics come from the process-wide glyph
// outline cache, so a rebuilt layout asks GDI only for what it lacks.
//
// Locks, in order: the owner lock (the creator's, held by whoever calls the
// provider or feeds the document), the stream's own lock (the layout cache,
// the placements and every layout and paint), the shared-text-DC lock
// (taken innermost by the items around every use of g_sharedTextDC, so two
// streams may draw on two threads at once).
//
// Every COM method catches everything: nothing thrown crosses it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/styled_text/entry_layout.h"
#include "render/styled_text/item_shape_cache.h"
#include "render/styled_text/line_preparation_pool.h"
#include "render/styled_text/placement_list.h"
#include "render/styled_text/shared_text_dc.h"
#include "pictures/subtitle_provider.h"
#include "subtitles/subtitle_document.h"

namespace sl {

// {5E8C2A47-93D1-4B6F-A0C8-6E1F2B7D9A35}
inline constexpr CLSID CLSID_StyledTextStream = {
    0x5e8c2a47, 0x93d1, 0x4b6f, {0xa0, 0xc8, 0x6e, 0x1f, 0x2b, 0x7d, 0x9a, 0x35}};

// Cached layouts of cues farther than this from the drawn time are dropped.
inline constexpr int32_t kLayoutCacheWindowMs = 30000;

// One entry of a frame, laid out and placed, ready to be painted: where
// its lines start and with what.
struct EntryPlan {
    CEntryLayout* layout = nullptr; // owned by the stream's layout cache
    int32_t alignment = 2;
    int64_t top = 0;     // 1/8 pixel
    int64_t anchorX = 0; // 1/8 pixel
    RECT clips[4] = {};  // target pixels
    int clipCount = 0;
    LinePaintArgs args; // all but the clip and the line's start
};

// What orders the entries of one frame: by layer, then by read order, so
// higher layers paint over lower ones.
struct ActiveEntryKey {
    int32_t cue;
    int32_t layer;
    int32_t readOrder;
};

// A critical section for the object's lifetime.
class CCriticalSectionLock {
public:
    CCriticalSectionLock() { InitializeCriticalSection(&m_section); }
    ~CCriticalSectionLock() { DeleteCriticalSection(&m_section); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;
    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

class CStyledTextStream : public CSubtitleDocument, public CSubtitleProvider, public ISubtitleStreamInfo {
public:
    // ownerLock: the creator's critical section (not owned), or null.
    // Create with new and hold through AddRef / Release.
    explicit CStyledTextStream(CRITICAL_SECTION* ownerLock);
    ~CStyledTextStream() override;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // --- The document ---------------------------------------------------

    // Copies the document; the target size becomes 0 x 0, or other's when
    // other is a stream too.
    void CopyDocument(const CSubtitleDocument& other) override;
    // Drops every layout, then empties the document.
    void Empty() override;
    // The segments changed: every layout is dropped.
    void OnSegmentsRebuilt() override;

    // Drops every layout and placement and forgets the target size, so that
    // the next frame lays everything out again (after a style change).
    void ResetLayoutCache();
    // Drops every layout and placement; the target size stays.
    void FlushLayoutCache();
    // Sizes in pixels: resets the cache and stores them.
    void SetTargetSize(int32_t width, int32_t height, const RECT& videoRect);

    // --- Entry layout (under the stream's lock) ---------------------------

    // The layout of cue index, from the cache or built now (owned by the
    // cache). Null when it cannot be built for lack of memory. Throws
    // CHResultError(E_INVALIDARG) for an index outside the document.
    // Virtual so that a derived stream may lay out differently (and tests
    // may fail a layout on purpose).
    virtual CEntryLayout* GetEntryLayout(int index);
    void ReadEffectField(CEntryLayout& layout, std::wstring_view text);
    bool ParseOverrideTags(CEntryLayout* layout, std::wstring_view block, StyleRecord& style,
                           const StyleRecord& base, bool animating);
    bool ParseMarkupTag(std::wstring_view tag, StyleRecord& style, const StyleRecord& base);
    double InterpolateAnimated(bool animating, double target, double base) const;
    void AddTextItems(CEntryLayout& layout, std::wstring text, const StyleRecord& style);
    void AddDrawingItems(CEntryLayout& layout, const std::wstring& text, const StyleRecord& style);
    EntryParseState& ParseState() { return m_builder.state; }

    // Target size (1/8 pixel) of the last drawn target, 0 x 0 after a reset,
    // and its video rectangle (1/8 pixel).
    SIZE TargetSize() const { return {m_builder.TargetWidth(), m_builder.TargetHeight()}; }
    RECT TargetVideoRect() const { return m_builder.VideoRect(); }
    size_t CachedLayoutCount();

    // Whether the lines of a frame that need new shapes are prepared on the
    // preparation pool's workers (the default) or all on the drawing thread,
    // for tests and benchmarks that compare the two; and how many workers
    // the pool has started.
    void SetSharedPreparation(bool shared);
    size_t PreparationWorkerCount();
    // At most this many preparation workers from now on (see
    // CLinePreparationPool::SetWorkerLimit).
    void SetPreparationWorkerLimit(unsigned limit);

    // Whether the items of layouts built from now on take their shapes from
    // the stream's shape cache (the default) or each build their own, for
    // tests and benchmarks that compare the two; drops every layout. And the
    // cache itself (thread-safe; see item_shape_cache.h), for its figures
    // and budget.
    void SetShapeSharing(bool shared);
    CItemShapeCache& ShapeCache() { return m_shapeCache; }

    // --- ISubtitleProvider ------------------------------------------------

    // A position is a segment index + 1; 0 is none.
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t timeRt, double fps) override;
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) override;
    // 0 for a position that names no segment.
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double fps) override;
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double fps) override;
    // True when a cue of the segment animates, moves, fades, sweeps or
    // switches karaoke, or is a banner or scroll.
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition position) override;
    // Draws into a 32-bit target (E_INVALIDARG for any other depth, a
    // missing buffer or a size beyond the rasterizer's limit). S_OK when
    // something was painted, S_FALSE when nothing was, E_FAIL when drawing
    // failed (nothing thrown escapes).
    HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t timeRt, double fps, RECT* drawn) override;
    // Fails: the stream draws in the target's own coordinates.
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition position, SIZE* maximumSize, SIZE* canvasSize,
                                                 POINT* canvasTopLeft) override;

    // --- ISubtitleStreamInfo ----------------------------------------------

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* out) override;
    int STDMETHODCALLTYPE CountStreams() override;
    HRESULT STDMETHODCALLTYPE DescribeStreamSource(int index, LPWSTR* text, LCID* language) override;
    int STDMETHODCALLTYPE GetActiveStream() override;
    HRESULT STDMETHODCALLTYPE SetActiveStream(int index) override;
    HRESULT STDMETHODCALLTYPE ReloadFromFile() override;
    HRESULT STDMETHODCALLTYPE DescribeStream(int index, LPWSTR* name, LCID* language) override;
    bool STDMETHODCALLTYPE GetFlagOption() override;
    HRESULT STDMETHODCALLTYPE SetFlagOption(bool value) override;

private:
    // Holds the stream's lock for a scope.
    class CHold {
    public:
        explicit CHold(CStyledTextStream& stream) : m_lock(stream.m_lock) { m_lock.Enter(); }
        ~CHold() { m_lock.Leave(); }
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;

    private:
        CCriticalSectionLock& m_lock;
    };

    HRESULT DrawFrameUnguarded(const PictureBuffer& target, int64_t timeRt, double fps, RECT& painted);
    // Lays out one entry of the frame and places it; false when it has
    // nothing to paint in the target.
    bool PlanEntry(const PictureBuffer& target, int32_t segment, const ActiveEntryKey& key, int32_t timeMs,
                   double fps, EntryPlan& plan);
    // Paints the planned entries in order; the lines that need new shapes
    // are prepared on the preparation pool when there are enough of them,
    // and each entry is painted as soon as its lines are ready. Returns the
    // painted area.
    RECT PaintEntries(const PictureBuffer& target, const std::vector<EntryPlan>& plans);
    // The shadow, border and fill passes of one planned entry.
    RECT PaintEntry(const PictureBuffer& target, const EntryPlan& plan);
    void PruneLayoutCache(int32_t timeMs, double fps);
    HRESULT DescribeText(int index, const std::wstring& text, LPWSTR* out, LCID* language);

    CCriticalSectionLock m_lock;      // guards what follows; after the owner lock
    CSharedTextDCUser m_sharedTextDC; // keeps g_sharedTextDC alive
    CEntryLayoutBuilder m_builder;    // parse state, target size and video rectangle
    CItemShapeCache m_shapeCache;     // used by the items of m_layouts, so it outlives them
    std::unordered_map<int, std::unique_ptr<CEntryLayout>> m_layouts;
    CPlacedRectList m_placements;
    CLinePreparationPool m_preparation; // under the stream's lock; its workers touch only the items
    bool m_sharedPreparation = true;
    bool m_shareShapes = true;
    bool m_flagOption = false;
    int32_t m_activeStream = 0;
};

// The document time, in ms, of a time in 100-ns units: truncated toward zero
// and saturated to the int32 range.
int32_t MillisecondsFromTime(int64_t timeRt);

} // namespace sl
