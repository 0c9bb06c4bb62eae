#include "render/bitmap/bitmap_object.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// The luma weights (Kr, Kb) of ITU-R BT.601 (standard definition) and
// BT.709 (high definition); Kg = 1 - Kr - Kb.
struct LumaWeights {
    double kr;
    double kb;
};
constexpr LumaWeights kBt601 = {0.299, 0.114};
constexpr LumaWeights kBt709 = {0.2126, 0.0722};

// Rounded, not truncated: the level scaling lands white a hair below 255.
uint32_t ClampChannel(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 254.5)
        return 255;
    return static_cast<uint32_t>(value + 0.5);
}

} // namespace

uint32_t ConvertYcbcrToArgb(const YcbcrPaletteEntry& entry, bool hd)
{
    // Both formats send video levels (Y 16..235, chroma 16..240 around 128),
    // which are expanded to full range so that white text paints 255.
    const LumaWeights w = hd ? kBt709 : kBt601;
    const double kg = 1.0 - w.kr - w.kb;
    const double y = (entry.y - 16) * (255.0 / 219.0);
    const double cr = (entry.cr - 128) * (255.0 / 224.0);
    const double cb = (entry.cb - 128) * (255.0 / 224.0);
    const double rFactor = 2.0 * (1.0 - w.kr);
    const double bFactor = 2.0 * (1.0 - w.kb);
    const uint32_t r = ClampChannel(y + rFactor * cr);
    const uint32_t b = ClampChannel(y + bFactor * cb);
    const uint32_t g = ClampChannel(y - (w.kb * bFactor * cb) / kg - (w.kr * rFactor * cr) / kg);
    return uint32_t(entry.t) << 24 | r << 16 | g << 8 | b;
}

void PaintBitmapRun(const PictureBuffer& target, int32_t line, int32_t column, int32_t count, uint32_t color,
                    int32_t clipLeft, int32_t clipRight)
{
    if ((color >> 24) == 0 || line < 0 || line >= target.height)
        return;
    const int64_t left = std::max<int64_t>({column, clipLeft, 0});
    const int64_t right = std::min<int64_t>({int64_t(column) + count, clipRight, target.width});
    if (right <= left)
        return;
    CGlyphRasterizer::BlendSolidSpan(line, static_cast<int32_t>(left), target, static_cast<int32_t>(right - left),
                                     color);
}

CBitmapObject::CBitmapObject()
{
    // A colour the stream never defined paints nothing (a hole in a palette
    // must not show as a black box).
    std::fill(std::begin(m_palette), std::end(m_palette), 0u);
}

CBitmapObject::~CBitmapObject() = default;

void CBitmapObject::SetPalette(int32_t count, const YcbcrPaletteEntry* entries, bool hd)
{
    if (count <= 0 || !entries)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_palette[entries[i].id] = ConvertYcbcrToArgb(entries[i], hd);
    m_paletteCount = count;
}

void CBitmapObject::SetPaletteColors(const uint32_t* colors, int32_t count)
{
    count = colors ? std::clamp(count, 0, 256) : 0;
    std::copy(colors, colors + count, m_palette);
    std::fill(m_palette + count, std::end(m_palette), 0u);
    m_paletteCount = count;
}

void CBitmapObject::SetRleData(const uint8_t* data, int32_t length, int32_t capacity)
{
    m_rle.reset();
    m_rleCapacity = 0;
    m_rleFilled = 0;
    if (capacity <= 0)
        return;
    m_rle.reset(new uint8_t[static_cast<size_t>(capacity)]);
    m_rleCapacity = capacity;
    m_rleFilled = std::clamp(length, 0, capacity);
    if (data && m_rleFilled > 0)
        std::memcpy(m_rle.get(), data, static_cast<size_t>(m_rleFilled));
}

bool CBitmapObject::AppendRleData(const uint8_t* data, int32_t length)
{
    if (length <= 0 || !data)
        return true;
    if (!m_rle || length > m_rleCapacity - m_rleFilled)
        return false;
    std::memcpy(m_rle.get() + m_rleFilled, data, static_cast<size_t>(length));
    m_rleFilled += length;
    return true;
}

void CBitmapObject::DrawHdmvRuns(const PictureBuffer& target) const
{
    if (!m_rle)
        return;
    // Only the bytes received count: a lost last fragment leaves the rest of
    // the buffer unwritten.
    const uint8_t* data = m_rle.get();
    const int32_t size = m_rleFilled;
    const int32_t right = int32_t(x) + width;
    const int32_t bottom = int32_t(y) + height;
    int32_t column = x;
    int32_t line = y;
    int32_t at = 0;
    while (line < bottom && at < size) {
        uint32_t code = data[at++];
        int32_t length = 1;
        if (code == 0) {
            if (at >= size)
                break;
            const uint8_t flags = data[at++];
            length = flags & 0x3F;
            if (flags & 0x40) {
                if (at >= size)
                    break;
                length = (length << 8) | data[at++];
            }
            code = 0;
            if (flags & 0x80) {
                if (at >= size)
                    break;
                code = data[at++];
            }
            if (length == 0) {
                column = x;
                ++line;
                continue;
            }
        }
        if (code != kHdmvTransparentIndex)
            PaintBitmapRun(target, line, column, length, m_palette[code], x, right);
        if (column < right) // past the edge nothing more is painted on this line
            column += length;
    }
}

} // namespace sl
