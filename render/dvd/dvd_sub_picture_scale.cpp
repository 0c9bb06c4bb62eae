// Painting a decoded sub-picture scaled into a picture: four bilinear
// samples per target pixel, averaged, in 16.16 fixed point.
#include "render/dvd/dvd_sub_picture_decoder.h"

#include <algorithm>

namespace sl {

namespace {

// The four bilinear samples of one target pixel, summed: premultiplied
// channels and opacity, each weighted by 256 per sample.
struct SampleSums {
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

class CSourceImage {
public:
    CSourceImage(const uint32_t* pixels, int32_t width, int32_t height)
        : m_pixels(pixels), m_width(width), m_height(height)
    {
    }

    // Adds the bilinear sample at (u, v) in 16.16 source pixels. The weights
    // are the products of the two fractions (8 bits each, the product taken
    // back to 8 bits: 256 per sample) times each pixel's opacity, so the
    // channels come out premultiplied by opacity exactly once. Four samples
    // sum to at most 4 x 256 x 255 x 255: 32 bits, no 64-bit arithmetic per
    // pixel.
    void Add(int64_t u, int64_t v, SampleSums& sums) const
    {
        const int32_t c0 = std::clamp<int32_t>(static_cast<int32_t>(u >> 16), 0, m_width - 1);
        const int32_t r0 = std::clamp<int32_t>(static_cast<int32_t>(v >> 16), 0, m_height - 1);
        const int32_t c1 = std::min(c0 + 1, m_width - 1);
        const int32_t r1 = std::min(r0 + 1, m_height - 1);
        const uint32_t fx = static_cast<uint32_t>(u >> 8) & 0xFF;
        const uint32_t fy = static_cast<uint32_t>(v >> 8) & 0xFF;
        const uint32_t wx[2] = {256 - fx, fx};
        const uint32_t wy[2] = {256 - fy, fy};
        const uint32_t* rows[2] = {m_pixels + static_cast<ptrdiff_t>(r0) * m_width,
                                   m_pixels + static_cast<ptrdiff_t>(r1) * m_width};
        const int32_t columns[2] = {c0, c1};
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const uint32_t pixel = rows[j][columns[i]];
                const uint32_t weight = ((wx[i] * wy[j] + 128) >> 8) * (pixel >> 24);
                sums.r += weight * ((pixel >> 16) & 0xFF);
                sums.g += weight * ((pixel >> 8) & 0xFF);
                sums.b += weight * (pixel & 0xFF);
                sums.a += weight;
            }
        }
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
            SampleSums sums;
            source.Add(u, v, sums);
            source.Add(u + halfX, v, sums);
            source.Add(u, v + halfY, sums);
            source.Add(u + halfX, v + halfY, sums);
            // The average of the four samples, rounded: opaque white stays 255.
            constexpr uint32_t kAlphaScale = 4 * 256;
            constexpr uint32_t kChannelScale = 4 * 256 * 255;
            const uint32_t a = Cap255((sums.a + kAlphaScale / 2) / kAlphaScale);
            const uint32_t r = Cap255((sums.r + kChannelScale / 2) / kChannelScale);
            const uint32_t g = Cap255((sums.g + kChannelScale / 2) / kChannelScale);
            const uint32_t b = Cap255((sums.b + kChannelScale / 2) / kChannelScale);
            row[x] = (255 - a) << 24 | r << 16 | g << 8 | b;
        }
    }
}

} // namespace sl
