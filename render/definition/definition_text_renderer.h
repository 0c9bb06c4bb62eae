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

namespace sl {

// Where a block was placed: its rectangle (1/64 pixel, including the border
// allowance) and its layer.
struct BlockPlacement {
    RECT rect = {};
    float layer = 0.0f;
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
    void PlaceWithoutOverlap(RECT& box, const std::wstring& key, float layer, bool vertical, float verticalAlign,
                             float horizontalAlign, int32_t b1, int32_t b2);

    HDC DeviceContext() const { return m_dc; }
    CFontObjectCache& Fonts() { return m_fonts; }
    CGlyphShapeCache& Glyphs() { return m_glyphs; }
    std::map<std::wstring, BlockPlacement>& Placements() { return m_placements; }

private:
    explicit CDefinitionTextRenderer(HDC dc);

    HDC m_dc;
    CFontObjectCache m_fonts;
    CGlyphShapeCache m_glyphs;
    std::map<std::wstring, BlockPlacement> m_placements;
    SIZE m_lastTarget = {};
    RECT m_lastVideo = {};
};

} // namespace sl
