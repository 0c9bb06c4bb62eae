// DVB pixel-data sub-blocks (EN 300 743 clause 7.2.5.2): the 2-, 4- and
// 8-bit code strings, the map tables and the end-of-line code of one field.
#include "common/bitstream_reader.h"
#include "render/bitmap/bitmap_object.h"

#include <cstring>

namespace sl {

namespace {

enum DvbDataType : uint32_t {
    kTwoBitString = 0x10,
    kFourBitString = 0x11,
    kEightBitString = 0x12,
    kTwoToFourMap = 0x20,
    kTwoToEightMap = 0x21,
    kFourToEightMap = 0x22,
    kEndOfObjectLine = 0xF0,
};

// One run handed from a code-string decoder to the painter.
struct DvbRun {
    int32_t length;
    uint32_t code;
};

// Paints the runs of the code strings along the lines of one field. A run
// past the right edge is cut there and the string is read on to its end
// code, so that the data that follows is still read in step.
class CDvbLinePainter {
public:
    CDvbLinePainter(const PictureBuffer& target, const DvbPaintArea& area, const uint32_t* palette)
        : m_target(target), m_area(area), m_palette(palette), m_column(area.left), m_line(area.top)
    {
    }

    void Run(int32_t length, uint32_t paletteIndex)
    {
        if (length <= 0 || m_column >= m_area.right)
            return;
        if (m_line < m_area.bottom)
            PaintBitmapRun(m_target, m_line, m_column, length, m_palette[paletteIndex & 0xFF], m_area.left,
                           m_area.right);
        m_column = length < m_area.right - m_column ? m_column + length : m_area.right;
    }

    void EndLine()
    {
        m_column = m_area.left;
        // The other field's lines lie between this field's.
        if (m_line < m_area.bottom)
            m_line += 2;
    }

private:
    const PictureBuffer& m_target;
    const DvbPaintArea& m_area;
    const uint32_t* m_palette;
    int32_t m_column;
    int32_t m_line;
};

// Each decoder reads one code string up to its end code, the end of the
// data or a run past the edge; map translates a code to a palette index.
void ReadTwoBitString(CBitstreamReader& bits, CDvbLinePainter& painter, const uint8_t* map)
{
    auto run = [&](int32_t length, uint32_t code) { painter.Run(length, map ? map[code & 3] : code); };
    while (!bits.IsExhausted()) {
        const uint32_t code = static_cast<uint32_t>(bits.ReadBits(2));
        if (bits.IsExhausted())
            return;
        if (code != 0) {
            run(1, code);
        } else if (bits.ReadBits(1) == 1) {
            const int32_t length = static_cast<int32_t>(bits.ReadBits(3)) + 3;
            run(length, static_cast<uint32_t>(bits.ReadBits(2)));
        } else if (bits.ReadBits(1) == 1) {
            run(1, 0);
        } else {
            switch (bits.ReadBits(2)) {
            case 0:
                return;
            case 1:
                run(2, 0);
                break;
            case 2: {
                const int32_t length = static_cast<int32_t>(bits.ReadBits(4)) + 12;
                run(length, static_cast<uint32_t>(bits.ReadBits(2)));
                break;
            }
            default: {
                const int32_t length = static_cast<int32_t>(bits.ReadBits(8)) + 29;
                run(length, static_cast<uint32_t>(bits.ReadBits(2)));
                break;
            }
            }
        }
        if (bits.IsExhausted())
            return;
    }
}

void ReadFourBitString(CBitstreamReader& bits, CDvbLinePainter& painter, const uint8_t* map)
{
    auto run = [&](int32_t length, uint32_t code) { painter.Run(length, map ? map[code & 15] : code); };
    while (!bits.IsExhausted()) {
        const uint32_t code = static_cast<uint32_t>(bits.ReadBits(4));
        if (bits.IsExhausted())
            return;
        if (code != 0) {
            run(1, code);
        } else if (bits.ReadBits(1) == 0) {
            const int32_t n = static_cast<int32_t>(bits.ReadBits(3));
            if (n == 0)
                return;
            run(n + 2, 0);
        } else if (bits.ReadBits(1) == 0) {
            const int32_t length = static_cast<int32_t>(bits.ReadBits(2)) + 4;
            run(length, static_cast<uint32_t>(bits.ReadBits(4)));
        } else {
            switch (bits.ReadBits(2)) {
            case 0:
                run(1, 0);
                break;
            case 1:
                run(2, 0);
                break;
            case 2: {
                const int32_t length = static_cast<int32_t>(bits.ReadBits(4)) + 9;
                run(length, static_cast<uint32_t>(bits.ReadBits(4)));
                break;
            }
            default: {
                const int32_t length = static_cast<int32_t>(bits.ReadBits(8)) + 25;
                run(length, static_cast<uint32_t>(bits.ReadBits(4)));
                break;
            }
            }
        }
        if (bits.IsExhausted())
            return;
    }
}

void ReadEightBitString(CBitstreamReader& bits, CDvbLinePainter& painter)
{
    while (!bits.IsExhausted()) {
        const uint32_t code = static_cast<uint32_t>(bits.ReadBits(8));
        if (bits.IsExhausted())
            return;
        if (code != 0) {
            painter.Run(1, code);
        } else {
            const bool coloured = bits.ReadBits(1) == 1;
            const int32_t n = static_cast<int32_t>(bits.ReadBits(7));
            if (!coloured && n == 0)
                return;
            painter.Run(n, coloured ? static_cast<uint32_t>(bits.ReadBits(8)) : 0);
        }
        if (bits.IsExhausted())
            return;
    }
}

void ReadMap(CBitstreamReader& bits, uint8_t* map, int32_t entries, int bitsPerEntry)
{
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t value = static_cast<uint8_t>(bits.ReadBits(bitsPerEntry));
        if (bits.IsExhausted())
            return;
        map[i] = value;
    }
}

} // namespace

DvbCodeMaps DefaultDvbCodeMaps(int32_t depthBits)
{
    // EN 300 743 clause 10.4 (2 to 4 bit), 10.5 (2 to 8 bit) and 10.6 (4 to
    // 8 bit): the default map tables.
    DvbCodeMaps maps = {{0x0, 0x7, 0x8, 0xF}, {0x00, 0x77, 0x88, 0xFF}, {}, depthBits};
    for (int i = 0; i < 16; ++i)
        maps.fourToEight[i] = static_cast<uint8_t>(i * 0x11);
    return maps;
}

void CBitmapObject::DrawDvbPixelData(const uint8_t* data, int32_t length, const PictureBuffer& target,
                                     const DvbPaintArea& area, const DvbCodeMaps& defaultMaps) const
{
    // The reader covers just this field's bytes, so "length consumed" and
    // "data exhausted" are one condition and a lying length cannot loop.
    CBitstreamReader bits(data, length);
    CDvbLinePainter painter(target, area, m_palette);
    DvbCodeMaps maps = defaultMaps; // map tables sent in the data hold for this object
    while (true) {
        const uint32_t type = static_cast<uint32_t>(bits.ReadBits(8));
        if (bits.IsExhausted())
            return;
        switch (type) {
        case kTwoBitString: {
            const uint8_t* map = maps.regionDepthBits == 4 ? maps.twoToFour
                                 : maps.regionDepthBits == 8 ? maps.twoToEight
                                                             : nullptr;
            ReadTwoBitString(bits, painter, map);
            break;
        }
        case kFourBitString:
            ReadFourBitString(bits, painter, maps.regionDepthBits == 8 ? maps.fourToEight : nullptr);
            break;
        case kEightBitString:
            ReadEightBitString(bits, painter);
            break;
        case kTwoToFourMap:
            ReadMap(bits, maps.twoToFour, 4, 4);
            break;
        case kTwoToEightMap:
            ReadMap(bits, maps.twoToEight, 4, 8);
            break;
        case kFourToEightMap:
            ReadMap(bits, maps.fourToEight, 16, 8);
            break;
        case kEndOfObjectLine:
            painter.EndLine();
            break;
        default:
            break;
        }
        bits.AlignToByte();
    }
}

} // namespace sl
