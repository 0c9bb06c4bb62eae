// Painting a decoded sub-picture scaled into a picture: per target pixel
// the average of four bilinear samples, at (u, v), (u + hx, v), (u, v + hy)
// and (u + hx, v + hy) in 16.16 source pixels, where (hx, hy) is half a
// target pixel's step.
//
// The samples are separable: each source row is filtered across once per
// target column (the two horizontal samples, two taps each) and kept while
// the target rows that need it are made, then four such rows are combined
// down. Weights are 8-bit fractions times each pixel's opacity, so colours
// come out premultiplied by opacity exactly once; every sum fits 32 bits.
#include "render/dvd/dvd_sub_picture_decoder.h"

#include <algorithm>
#include <vector>

namespace sl {

namespace {

// One bilinear sample position on one axis: the two source pixels and
// their 8-bit weights (summing to 256).
struct Tap {
    int32_t index0, index1;
    uint32_t weight0, weight1;
};

// The taps of the two samples (position and position + half) for every
// target position from first, stepping by advance.
std::vector<Tap> MakeTaps(int64_t first, int64_t advance, int64_t half, int64_t count, int32_t size)
{
    std::vector<Tap> taps(static_cast<size_t>(count) * 2);
    int64_t at = first;
    for (int64_t i = 0; i < count; ++i, at += advance) {
        for (int k = 0; k < 2; ++k) {
            const int64_t position = at + (k ? half : 0);
            const int32_t index = std::clamp<int32_t>(static_cast<int32_t>(position >> 16), 0, size - 1);
            const uint32_t fraction = static_cast<uint32_t>(position >> 8) & 0xFF;
            taps[static_cast<size_t>(i) * 2 + k] = {index, std::min(index + 1, size - 1), 256 - fraction, fraction};
        }
    }
    return taps;
}

// One source row filtered across: per target column, the opacity-weighted
// channels (taken down 8 bits, rounded) and the opacity weight.
struct FilteredPixel {
    uint32_t r, g, b, a;
};

void FilterRow(const uint32_t* source, const std::vector<Tap>& columns, FilteredPixel* out)
{
    const size_t count = columns.size() / 2;
    for (size_t x = 0; x < count; ++x) {
        uint32_t r = 0, g = 0, b = 0, a = 0;
        for (int k = 0; k < 2; ++k) {
            const Tap& tap = columns[x * 2 + k];
            const uint32_t p0 = source[tap.index0];
            const uint32_t p1 = source[tap.index1];
            const uint32_t w0 = tap.weight0 * (p0 >> 24);
            const uint32_t w1 = tap.weight1 * (p1 >> 24);
            r += w0 * ((p0 >> 16) & 0xFF) + w1 * ((p1 >> 16) & 0xFF);
            g += w0 * ((p0 >> 8) & 0xFF) + w1 * ((p1 >> 8) & 0xFF);
            b += w0 * (p0 & 0xFF) + w1 * (p1 & 0xFF);
            a += w0 + w1;
        }
        out[x] = {(r + 128) >> 8, (g + 128) >> 8, (b + 128) >> 8, a};
    }
}

// The filtered rows in use: at most four source rows serve one target row.
class CFilteredRows {
public:
    CFilteredRows(const uint32_t* pixels, int32_t width, const std::vector<Tap>& columns)
        : m_pixels(pixels), m_width(width), m_columns(columns), m_count(columns.size() / 2)
    {
        for (Slot& slot : m_slots)
            slot.pixels.resize(m_count);
    }

    // The filtered source row; rows not in wanted may be replaced.
    const FilteredPixel* Row(int32_t row, const int32_t (&wanted)[4])
    {
        for (Slot& slot : m_slots) {
            if (slot.row == row)
                return slot.pixels.data();
        }
        for (Slot& slot : m_slots) {
            if (std::find(std::begin(wanted), std::end(wanted), slot.row) == std::end(wanted)) {
                slot.row = row;
                FilterRow(m_pixels + static_cast<ptrdiff_t>(row) * m_width, m_columns, slot.pixels.data());
                return slot.pixels.data();
            }
        }
        return m_slots[0].pixels.data(); // not reached: four slots, four wanted rows
    }

private:
    struct Slot {
        int32_t row = -1;
        std::vector<FilteredPixel> pixels;
    };
    const uint32_t* m_pixels;
    int32_t m_width;
    const std::vector<Tap>& m_columns;
    size_t m_count;
    Slot m_slots[4];
};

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
    // Steps in 16.16; a start clipped off the target moves the source by
    // the step with its lowest bit cleared per clipped pixel.
    const int64_t stepX = (int64_t(sourceWidth) << 16) / width;
    const int64_t stepY = (int64_t(sourceHeight) << 16) / height;
    const int64_t advanceX = stepX & ~int64_t(1);
    const int64_t advanceY = stepY & ~int64_t(1);
    const std::vector<Tap> columns =
        MakeTaps(advanceX * (left - destination.left), advanceX, stepX >> 1, right - left, sourceWidth);
    const std::vector<Tap> rows =
        MakeTaps(advanceY * (top - destination.top), advanceY, stepY >> 1, bottom - top, sourceHeight);
    CFilteredRows filtered(m_current, sourceWidth, columns);
    // Weights total 512 per axis (two samples of 256); the filtered channels
    // were taken down 8 bits. Sums stay below 512 x 512 x 255.
    constexpr uint32_t kAlphaScale = 512 * 512;
    constexpr uint32_t kChannelScale = 512 * 512 / 256 * 255;
    for (int64_t y = top; y < bottom; ++y) {
        const Tap* tap = &rows[static_cast<size_t>(y - top) * 2];
        const int32_t wanted[4] = {tap[0].index0, tap[0].index1, tap[1].index0, tap[1].index1};
        const FilteredPixel* lines[4];
        for (int i = 0; i < 4; ++i)
            lines[i] = filtered.Row(wanted[i], wanted);
        const uint32_t weights[4] = {tap[0].weight0, tap[0].weight1, tap[1].weight0, tap[1].weight1};
        uint32_t* out = reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.pitch);
        for (int64_t x = 0; x < right - left; ++x) {
            uint32_t r = 0, g = 0, b = 0, a = 0;
            for (int i = 0; i < 4; ++i) {
                const FilteredPixel& p = lines[i][x];
                r += weights[i] * p.r;
                g += weights[i] * p.g;
                b += weights[i] * p.b;
                a += weights[i] * p.a;
            }
            // Rounded averages: opaque white stays 255.
            const uint32_t alpha = std::min<uint32_t>((a + kAlphaScale / 2) / kAlphaScale, 255);
            const uint32_t red = std::min<uint32_t>((r + kChannelScale / 2) / kChannelScale, 255);
            const uint32_t green = std::min<uint32_t>((g + kChannelScale / 2) / kChannelScale, 255);
            const uint32_t blue = std::min<uint32_t>((b + kChannelScale / 2) / kChannelScale, 255);
            out[left + x] = (255 - alpha) << 24 | red << 16 | green << 8 | blue;
        }
    }
}

} // namespace sl
