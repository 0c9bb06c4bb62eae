// Painting a decoded sub-picture scaled into a picture: four bilinear
// samples per target pixel, averaged, in 16.16 fixed point.
#include "render/dvd/dvd_sub_picture_decoder.h"

#include <algorithm>

namespace sl {

namespace {

// One bilinear sample: premultiplied channels (0..255) and the opacity.
struct Sample {
    uint32_t r, g, b, a;
};

class CSourceImage {
public:
    CSourceImage(const uint32_t* pixels, int32_t width, int32_t height)
        : m_pixels(pixels), m_width(width), m_height(height)
    {
    }

    // The sample at (u, v) in 16.16 source pixels. Weights are the products
    // of the two fractions (sum 1.0 = 0x10000) times each pixel's opacity,
    // so the channels come out premultiplied by opacity exactly once.
    Sample At(int64_t u, int64_t v) const
    {
        const int32_t c0 = std::clamp<int32_t>(static_cast<int32_t>(u >> 16), 0, m_width - 1);
        const int32_t r0 = std::clamp<int32_t>(static_cast<int32_t>(v >> 16), 0, m_height - 1);
        const int32_t c1 = std::min(c0 + 1, m_width - 1);
        const int32_t r1 = std::min(r0 + 1, m_height - 1);
        const uint64_t fx = static_cast<uint64_t>(u) & 0xFFFF;
        const uint64_t fy = static_cast<uint64_t>(v) & 0xFFFF;
        const uint64_t wx[2] = {0x10000 - fx, fx};
        const uint64_t wy[2] = {0x10000 - fy, fy};
        const int32_t columns[2] = {c0, c1};
        const int32_t rows[2] = {r0, r1};
        uint64_t sumR = 0, sumG = 0, sumB = 0, sumA = 0;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const uint32_t pixel = m_pixels[static_cast<ptrdiff_t>(rows[j]) * m_width + columns[i]];
                const uint64_t weight = ((wx[i] * wy[j]) >> 16) * (pixel >> 24);
                sumR += weight * ((pixel >> 16) & 0xFF);
                sumG += weight * ((pixel >> 8) & 0xFF);
                sumB += weight * (pixel & 0xFF);
                sumA += weight;
            }
        }
        // Rounded, so that opaque white stays 255 after the fractions'
        // truncation.
        constexpr uint64_t kChannelScale = uint64_t(255) << 16;
        auto channel = [](uint64_t sum) { return static_cast<uint32_t>((sum + kChannelScale / 2) / kChannelScale); };
        return {channel(sumR), channel(sumG), channel(sumB), static_cast<uint32_t>((sumA + 0x8000) >> 16)};
    }

private:
    const uint32_t* m_pixels;
    int32_t m_width;
    int32_t m_height;
};

uint32_t Cap255(uint32_t value) { return value > 255 ? 255 : value; }

} // namespace

void CDvdSubPictureDecoder::DrawScaled(const RECT& destination, const PictureBuffer& target) const
{
    const int32_t sourceWidth = m_area.right - m_area.left;
    const int32_t sourceHeight = m_area.bottom - m_area.top;
    if (!m_current || sourceWidth <= 0 || sourceHeight <= 0 || !target.bits || target.bitsPerPixel != 32)
        return;
    const int64_t width = int64_t(destination.right) - destination.left;
    const int64_t height = int64_t(destination.bottom) - destination.top;
    if (width <= 0 || height <= 0)
        return;
    const int64_t left = std::max<int64_t>(destination.left, 0);
    const int64_t top = std::max<int64_t>(destination.top, 0);
    const int64_t right = std::min<int64_t>(destination.right, target.width);
    const int64_t bottom = std::min<int64_t>(destination.bottom, target.height);
    if (right <= left || bottom <= top)
        return;
    const int64_t stepX = (int64_t(sourceWidth) << 16) / width;
    const int64_t stepY = (int64_t(sourceHeight) << 16) / height;
    const int64_t halfX = stepX >> 1;
    const int64_t halfY = stepY >> 1;
    const int64_t advanceX = stepX & ~int64_t(1);
    const int64_t advanceY = stepY & ~int64_t(1);
    const CSourceImage source(m_current, sourceWidth, sourceHeight);
    int64_t v = advanceY * (top - destination.top);
    const int64_t uStart = advanceX * (left - destination.left);
    for (int64_t y = top; y < bottom; ++y, v += advanceY) {
        uint32_t* row = reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.pitch);
        int64_t u = uStart;
        for (int64_t x = left; x < right; ++x, u += advanceX) {
            const Sample s[4] = {source.At(u, v), source.At(u + halfX, v), source.At(u, v + halfY),
                                 source.At(u + halfX, v + halfY)};
            const uint32_t a = Cap255((s[0].a + s[1].a + s[2].a + s[3].a) >> 2);
            const uint32_t r = Cap255((s[0].r + s[1].r + s[2].r + s[3].r) >> 2);
            const uint32_t g = Cap255((s[0].g + s[1].g + s[2].g + s[3].g) >> 2);
            const uint32_t b = Cap255((s[0].b + s[1].b + s[2].b + s[3].b) >> 2);
            row[x] = (255 - a) << 24 | r << 16 | g << 8 | b;
        }
    }
}

} // namespace sl
