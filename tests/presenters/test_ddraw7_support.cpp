/*
 * Draws a solid block as a subtitle picture and reads single pixels back from a surface, which
 * lets tests compare what went in with what was composed.
 */
#include "tests/presenters/test_ddraw7_support.h"

#include "tests/support/test_ddraw7_device.h"

namespace ddraw7test {

HRESULT STDMETHODCALLTYPE CBlockProvider::DrawFrame(sl::PictureBuffer* target, int64_t, double,
                                                    RECT* drawnArea)
{
    // Clipped at the target's right and bottom only; left and top must not be negative.
    for (LONG y = m_block.top; y < m_block.bottom && y < target->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(target->bits + ptrdiff_t(y) * target->pitch);
        for (LONG x = m_block.left; x < m_block.right && x < target->width; ++x)
            row[x] = m_colour;
    }
    *drawnArea = m_block;
    return S_OK;
}

uint32_t PixelAt(IDirectDrawSurface7* surface, int x, int y)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = sltest::ReadSurfacePixels7(surface, &width, &height);
    if (pixels.empty() || x < 0 || y < 0 || x >= width || y >= height)
        return 0xDEADBEEF;
    // Dropping the top byte keeps real pixels distinct from 0xDEADBEEF.
    return pixels[size_t(y) * width + x] & 0xFFFFFF;
}

} // namespace ddraw7test
