/*
 * Sets up and releases the memory DC that text is outlined in, and forgets block placements once
 * the frame geometry changes or their blocks are no longer active.
 */
#include "render/definition/definition_text_renderer.h"

#include <algorithm>

namespace sl {

std::unique_ptr<CDefinitionTextRenderer> CDefinitionTextRenderer::Create()
{
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    // A text path taken in opaque mode would also contain the background box, so glyph outlines
    // need the transparent mode.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetMapMode(dc, MM_TEXT);
    // Until the constructor completes, no destructor will release the DC, so a throw in here has
    // to delete it by hand.
    try {
        return std::unique_ptr<CDefinitionTextRenderer>(new CDefinitionTextRenderer(dc));
    } catch (...) {
        DeleteDC(dc);
        throw;
    }
}

CDefinitionTextRenderer::CDefinitionTextRenderer(HDC dc) : m_dc(dc) {}

CDefinitionTextRenderer::~CDefinitionTextRenderer()
{
    // No cached font stays selected between calls, so the DC goes first and
    // the caches then delete fonts that nothing uses.
    DeleteDC(m_dc);
}

void CDefinitionTextRenderer::NoteFrameGeometry(SIZE target, const RECT& video)
{
    if (target.cx != m_lastTarget.cx || target.cy != m_lastTarget.cy || !EqualRect(&video, &m_lastVideo))
        m_placements.clear();
    m_lastTarget = target;
    m_lastVideo = video;
}

void CDefinitionTextRenderer::SweepPlacements(const std::vector<std::wstring>& activeKeys)
{
    for (auto it = m_placements.begin(); it != m_placements.end();) {
        if (std::find(activeKeys.begin(), activeKeys.end(), it->first) == activeKeys.end())
            it = m_placements.erase(it);
        else
            ++it;
    }
}

} // namespace sl
