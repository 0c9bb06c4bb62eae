// CDefinitionTextRenderer: the per-stream renderer of definition-language
// blocks. It owns a memory device context of its own (so outlines are taken
// without touching any other renderer's DC), the bounded font and glyph
// outline caches, and the places of the blocks drawn recently, which keep
// blocks of one layer from overlapping.
//
// No lock of its own: it is used only under its stream object's owner lock.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/definition/font_object_cache.h"
#include "render/definition/layout_lines.h"
#include "render/definition/text_fragment.h"
#include "subtitles/definition/definition_text_block.h"

namespace sl {

// Where a block was placed: its rectangle (1/64 pixel, including the border
// allowance) and its layer.
struct BlockPlacement {
    RECT rect = {};
    float layer = 0.0f;
};

// The laid-out blocks by key: 10 results, first-stored order. A key whose
// result was deleted (its block is animated, or its reference rectangle or
// target changed) keeps its place without a result.
class CLayoutResultCache : public CKeyedObjectCache<CTextLayoutResult> {
public:
    static constexpr uint32_t kLimit = 10;
    CLayoutResultCache() : CKeyedObjectCache(kLimit) {}
};

class CDefinitionTextRenderer {
public:
    // A renderer with its device context (transparent background, white text,
    // one logical unit per pixel) and empty caches; null when the device
    // context cannot be created. Throws std::bad_alloc.
    static std::unique_ptr<CDefinitionTextRenderer> Create();
    virtual ~CDefinitionTextRenderer();
    CDefinitionTextRenderer(const CDefinitionTextRenderer&) = delete;
    CDefinitionTextRenderer& operator=(const CDefinitionTextRenderer&) = delete;

    // The block laid out for a target of target pixels showing the video in
    // video: fragments shaped, measured, wrapped, aligned, placed off the
    // blocks of its layer, merged by paint style and rasterized. The result
    // belongs to the layout cache (valid until the next LayOut); a block that
    // is not animated and is drawn again for the same reference rectangle and
    // target gets the cached result. Null for a block without runs, an empty
    // reference rectangle or a reference size that is not positive and
    // finite. Throws std::bad_alloc.
    CTextLayoutResult* LayOut(const CDefinitionTextBlock& block, SIZE target, const RECT& video);

    // Empties the placement map when the target size or the video rectangle
    // differs from the previous call's, and remembers both.
    void NoteFrameGeometry(SIZE target, const RECT& video);
    // Drops the placement of every block whose key is not in activeKeys.
    void SweepPlacements(const std::vector<std::wstring>& activeKeys);

    // Moves box (K units) off the blocks of the same layer placed before it:
    // the box grown by b1 at the left and top and by b2 at the right and
    // bottom is pushed edge to edge below (vertical: right of) each block it
    // meets when its alignment is before the centre, else above (left of);
    // then stored under key. A block placed again at its stored rectangle
    // keeps it unchanged.
    void PlaceWithoutOverlap(RECT& box, const std::wstring& key, float layer, bool vertical,
                             float verticalAlign, float horizontalAlign, int32_t b1, int32_t b2);

    HDC DeviceContext() const { return m_dc; }
    CFontObjectCache& Fonts() { return m_fonts; }
    CGlyphShapeCache& Glyphs() { return m_glyphs; }
    std::map<std::wstring, BlockPlacement>& Placements() { return m_placements; }
    CLayoutResultCache& Layouts() { return m_layouts; }

private:
    explicit CDefinitionTextRenderer(HDC dc);

    // Step by step of LayOut: the fragments of every run, shaped, measured
    // and outlined; their lines; their positions.
    std::vector<std::unique_ptr<CTextFragment>> MakeFragments(const CDefinitionTextBlock& block, float kx,
                                                              float ky, bool vertical);
    void AppendRunFragments(const StyledChar& run, const uint32_t* shaped, const uint32_t* characters,
                            size_t count, float kx, float ky, bool vertical,
                            std::vector<std::unique_ptr<CTextFragment>>& out);
    FragmentLines MakeLines(const CDefinitionTextBlock& block,
                            std::vector<std::unique_ptr<CTextFragment>> fragments, const RECT& layoutRect,
                            bool vertical);

    HDC m_dc;
    CFontObjectCache m_fonts;
    CGlyphShapeCache m_glyphs;
    std::map<std::wstring, BlockPlacement> m_placements;
    CLayoutResultCache m_layouts;
    SIZE m_lastTarget = {};
    RECT m_lastVideo = {};
};

} // namespace sl
