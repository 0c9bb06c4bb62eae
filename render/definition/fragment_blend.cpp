// BlendCells of CFragmentRasterizer and the plain row kernel.
#include "render/definition/fragment_blend.h"

#include <algorithm>

#include "platform/simd_flags.h"
#include "render/definition/fragment_rasterizer.h"

namespace sl {

void BlendFragmentRow(const uint8_t* cells, int32_t plane, uint8_t* pixels, int32_t count, uint32_t color)
{
    const uint32_t opacity = color >> 24;
    for (int32_t i = 0; i < count; ++i, cells += 4, pixels += 4) {
        // A cell of 64 means full coverage: 64 * 255 >> 6 is 255, and 32 at opacity 128 gives 64.
        // Cells must not exceed 64, or a could pass 255 and the unsigned keep would wrap.
        const uint32_t a = (uint32_t(cells[plane]) * opacity) >> 6;
        if (a == 0)
            continue;
        const uint32_t keep = 255 - a;
        for (int k = 0; k < 3; ++k)
            pixels[k] = static_cast<uint8_t>((pixels[k] * keep + ((color >> (8 * k)) & 0xFF) * a) >> 8);
        // The fourth byte gets no colour term and only shrinks: it falls to 0 under full coverage,
        // so it holds how much of the background still shows.
        pixels[3] = static_cast<uint8_t>((pixels[3] * keep) >> 8);
    }
}

FragmentBlendRowKernel CurrentFragmentBlendRowKernel()
{
    return (g_simdFlags & kSimdSse2) != 0 ? BlendFragmentRowSse2 : BlendFragmentRow;
}

RECT CFragmentRasterizer::BlendCells(const PictureBuffer& target, int32_t x, int32_t y, uint32_t color,
                                     int32_t plane, const RECT& clip) const
{
    const RECT nothing = {0, 0, 0, 0};
    // A cell has four bytes, and plane picks one of the first three as the coverage to paint.
    if (m_cells.empty() || (color >> 24) == 0 || plane < 0 || plane > 2 || !target.bits || target.width <= 0 ||
        target.height <= 0 || target.pitch < int64_t(target.width) * 4)
        return nothing;
    const int64_t clipLeft = std::max<int64_t>(clip.left, 0);
    const int64_t clipTop = std::max<int64_t>(clip.top, 0);
    const int64_t clipRight = std::min<int64_t>(clip.right, target.width);
    const int64_t clipBottom = std::min<int64_t>(clip.bottom, target.height);
    // x counts 64ths of a pixel and the origin eighths; adding 4 rounds to the nearest pixel. With
    // x = 100 and origin 0: 100 >> 3 is 12, and (12 + 4) >> 3 is pixel 2.
    const int64_t px = ((int64_t(x) >> 3) + m_blendOriginX + 4) >> 3;
    const int64_t py = ((int64_t(y) >> 3) + m_blendOriginY + 4) >> 3;
    const int64_t left = std::max(px, clipLeft);
    const int64_t top = std::max(py, clipTop);
    const int64_t right = std::min(px + m_cellWidth, clipRight);
    const int64_t bottom = std::min(py + m_cellHeight, clipBottom);
    if (left >= right || top >= bottom)
        return nothing;
    const FragmentBlendRowKernel kernel = CurrentFragmentBlendRowKernel();
    const int32_t count = static_cast<int32_t>(right - left);
    for (int64_t row = top; row < bottom; ++row) {
        // Cells are indexed from the unclipped origin, so clipped text starts part way into its
        // row: with px = -3 and left = 0, three cells or 12 bytes are skipped.
        const uint8_t* cells = m_cells.data() + static_cast<size_t>(((row - py) * m_cellWidth + (left - px)) * 4);
        uint8_t* pixels = target.bits + static_cast<ptrdiff_t>(row) * target.pitch + static_cast<ptrdiff_t>(left) * 4;
        kernel(cells, plane, pixels, count, color);
    }
    // The clipped area that was walked, right and bottom exclusive; it may include pixels whose
    // coverage was zero.
    return {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

} // namespace sl
