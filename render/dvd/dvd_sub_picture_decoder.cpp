/*
 * Turns one sub-picture unit into a cropped 32-bit image. Decode runs its steps in a fixed order:
 * the control chain gives the display area, colours and field offsets, the buffers are sized to
 * that area, the two fields are painted line by turns into m_image, and the visible box is copied
 * to m_workImage. The steps share their results through members: m_area tells where the image lies
 * and how long its rows are, and m_current points into one of the buffers or is null.
 * ParseControlSequence also works alone, without buffers, for callers that need only the timing.
 */
#include "render/dvd/dvd_sub_picture_decoder.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

enum SubPictureCommand : uint8_t {
    kForcedStartDisplay = 0x00,
    kStartDisplay = 0x01,
    kStopDisplay = 0x02,
    kSetColor = 0x03,
    kSetContrast = 0x04,
    kSetDisplayArea = 0x05,
    kSetFieldOffsets = 0x06,
};

// Argument bytes of each command; the others end the block.
int32_t CommandArgumentBytes(uint8_t command)
{
    switch (command) {
    case kForcedStartDisplay:
    case kStartDisplay:
    case kStopDisplay:
        return 0;
    case kSetColor:
    case kSetContrast:
        return 2;
    case kSetDisplayArea:
        return 6;
    case kSetFieldOffsets:
        return 4;
    // Covers the end-of-block byte and unknown commands alike: the length of an unknown command
    // cannot be told, so nothing after it in the block could be read.
    default:
        return -1;
    }
}

uint32_t ReadWord(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Control blocks followed per unit; each must lie further on than the last,
// so a unit of 65535 bytes holds fewer than this anyway.
constexpr int kMaxControlBlocks = 65536 / 4;

} // namespace

CDvdSubPictureDecoder::~CDvdSubPictureDecoder() = default;

bool CDvdSubPictureDecoder::IsValidControlOffset(int32_t size, int32_t controlOffset)
{
    // The four bytes at the offset are the first block's delay and link, and the lower bound keeps
    // the blocks clear of the unit's two header words.
    return controlOffset >= 4 && size >= 8 && controlOffset <= size - 4;
}

// Walks the blocks front to back, a later command overriding an earlier one of its kind. The
// caller presets stopDelayMs, which only a stop command writes, while forced is cleared here.
void CDvdSubPictureDecoder::ParseControlSequence(const uint8_t* packet, int32_t size, int32_t controlOffset)
{
    forced = false;
    if (!packet || !IsValidControlOffset(size, controlOffset))
        return;
    m_controlOffset = controlOffset;
    uint32_t colorWord = 0;
    uint32_t contrastWord = 0;
    int32_t block = controlOffset;
    for (int blocks = 0; blocks < kMaxControlBlocks && block <= size - 4; ++blocks) {
        const int32_t delay = static_cast<int32_t>(ReadWord(packet + block));
        const int32_t next = static_cast<int32_t>(ReadWord(packet + block + 2));
        // A link outside the control area ends the parse before this block's commands are carried
        // out.
        if (next > size || next < controlOffset)
            return;
        int32_t at = block + 4;
        bool endOfBlock = false;
        while (!endOfBlock && at < size) {
            const uint8_t command = packet[at];
            const int32_t argumentBytes = CommandArgumentBytes(command);
            // Leaves at on the byte that stopped the block, which is compared with next below.
            // Arguments that would pass the end of the unit stop the block too.
            if (argumentBytes < 0 || at + 1 + argumentBytes > size)
                break;
            const uint8_t* arguments = packet + at + 1;
            switch (command) {
            case kForcedStartDisplay:
                forced = true;
                break;
            case kStartDisplay:
                forced = false;
                break;
            // A delay of 88 gives 88 * 1024 / 90 = 1001 ms. Delays are not added up over the
            // blocks.
            case kStopDisplay:
                // The delay counts 1024 ticks of the 90 kHz clock.
                stopDelayMs = int64_t(delay) * 1024 / 90;
                break;
            case kSetColor:
                colorWord = ReadWord(arguments);
                break;
            case kSetContrast:
                contrastWord = ReadWord(arguments);
                break;
            case kSetDisplayArea:
                // Four 12-bit edges are packed into six bytes; right and bottom are inclusive in
                // the unit and exclusive in m_area. The bytes 00 02 CF give left 0 and right 0x2CF
                // + 1 = 720.
                m_area.left = static_cast<LONG>(arguments[0] << 4 | arguments[1] >> 4);
                m_area.right = static_cast<LONG>(((arguments[1] & 0xF) << 8 | arguments[2]) + 1);
                m_area.top = static_cast<LONG>(arguments[3] << 4 | arguments[4] >> 4);
                m_area.bottom = static_cast<LONG>(((arguments[4] & 0xF) << 8 | arguments[5]) + 1);
                break;
            case kSetFieldOffsets:
                m_topFieldOffset = static_cast<uint16_t>(ReadWord(arguments));
                m_bottomFieldOffset = static_cast<uint16_t>(ReadWord(arguments + 2));
                break;
            default:
                endOfBlock = true;
                break;
            }
            at += 1 + argumentBytes;
        }
        // The last block links to itself; a link back ends the chain too.
        if (at > next || next <= block)
            break;
        // The block offset only ever grows, so the walk cannot loop.
        block = next;
    }
    // The nibbles run from code 0 (background) in the low bits to code 3
    // (emphasis 2) in the high bits.
    for (int i = 0; i < 4; ++i)
        m_colorBytes[i] = static_cast<uint8_t>(((contrastWord >> (4 * i)) & 0xF) << 4 | ((colorWord >> (4 * i)) & 0xF));
}

// The buffers grow but do not shrink, and old pixels are not cleared here. Growing can move the
// storage, so Decode sets m_current to null first. The work buffer has room for the whole area
// plus a border, the largest result Crop can make.
bool CDvdSubPictureDecoder::AllocateBuffers(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxAreaSide || height > kMaxAreaSide)
        return false;
    const size_t pixels = size_t(width) * size_t(height);
    const size_t bordered = size_t(width + 2) * size_t(height + 2);
    try {
        if (m_image.size() < pixels)
            m_image.resize(pixels);
        if (m_workImage.size() < bordered)
            m_workImage.resize(bordered);
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        return false;
    }
    m_bufferWidth = width;
    m_bufferHeight = height;
    return true;
}

void CDvdSubPictureDecoder::FreeBuffers()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(m_image);
    std::vector<uint32_t>().swap(m_workImage);
    m_bufferWidth = 0;
    m_bufferHeight = 0;
    m_current = nullptr;
}

// The area and field offsets are reset before the parse, so a unit lacking those commands cannot
// inherit them from the unit before.
bool CDvdSubPictureDecoder::Decode(const uint8_t* packet, int32_t size, int32_t controlOffset,
                                   bool customColorsOn, uint32_t transparencyMask, const uint32_t* palette,
                                   const uint32_t* customColors)
{
    m_current = nullptr;
    m_area = {};
    m_topFieldOffset = 0;
    m_bottomFieldOffset = 0;
    m_customColorsOn = customColorsOn;
    m_transparencyMask = transparencyMask;
    m_palette = palette;
    m_customColors = customColors;
    ParseControlSequence(packet, size, controlOffset);
    const int64_t width = int64_t(m_area.right) - m_area.left;
    const int64_t height = int64_t(m_area.bottom) - m_area.top;
    // The colour source chosen by the flag must be present, as PaintRun reads it unchecked.
    if (!IsValidControlOffset(size, controlOffset) || width <= 0 || height <= 0 || width > kMaxAreaSide ||
        height > kMaxAreaSide || (!customColorsOn && !palette) || (customColorsOn && !customColors)) {
        m_area = {};
        return true;
    }
    if (!AllocateBuffers(static_cast<int32_t>(width), static_cast<int32_t>(height)))
        return false;
    // Pixels a short field leaves unpainted must not show the last unit.
    std::fill(m_image.begin(), m_image.begin() + static_cast<ptrdiff_t>(width * height), 0u);
    m_current = m_image.data();
    DecodeFields(packet);
    Crop();
    return true;
}

// Small values need more nibbles: one is enough from 4 up, two from 0x10, three from 0x40, and
// anything less takes four. Nibble 7 alone is a run of 1 in code 3; nibbles 1 and 4 make 0x14, a
// run of 5 in code 0.
int CDvdSubPictureDecoder::ReadCode(const uint8_t* packet, FieldCursor& field, uint32_t& code)
{
    auto nibble = [&](uint32_t& out) {
        if (field.offset >= field.end)
            return false;
        const uint8_t byte = packet[field.offset];
        // The byte offset moves on only after the low nibble. Both fields share this flag, which
        // works because each line starts on a whole byte.
        if (m_highNibbleNext) {
            out = byte >> 4;
        } else {
            out = byte & 0xF;
            ++field.offset;
        }
        m_highNibbleNext = !m_highNibbleNext;
        return true;
    };
    uint32_t n = 0;
    if (!nibble(code))
        return 0;
    int nibbles = 1;
    for (uint32_t limit : {0x4u, 0x10u, 0x40u}) {
        if (code >= limit)
            break;
        if (!nibble(n))
            return 0;
        code = code << 4 | n;
        ++nibbles;
    }
    return nibbles;
}

void CDvdSubPictureDecoder::DecodeFields(const uint8_t* packet)
{
    // Each field ends where the next piece of the unit begins, and no later
    // than the control blocks: both offsets are untrusted.
    const int32_t top = m_topFieldOffset;
    const int32_t bottom = m_bottomFieldOffset;
    FieldCursor fields[2] = {
        {top, std::min<int32_t>(bottom > top ? bottom : m_controlOffset, m_controlOffset)},
        {bottom, m_controlOffset},
    };
    for (FieldCursor& field : fields) {
        // Offsets below 4 would point into the unit's header, so such a field counts as empty.
        if (field.offset < 4)
            field.offset = field.end;
    }
    int32_t fieldIndex = 0;
    int32_t line = m_area.top;
    int32_t column = m_area.left;
    const int32_t right = m_area.right;
    m_highNibbleNext = true;
    while (line < m_area.bottom) {
        FieldCursor& field = fields[fieldIndex];
        if (field.offset >= field.end)
            break;
        uint32_t code = 0;
        bool lineEnds = false;
        const int nibbles = ReadCode(packet, field, code);
        if (nibbles == 0)
            break;
        if (nibbles == 4 && code < 0x100) {
            // A four-nibble code below 0x100 fills the rest of the line.
            lineEnds = true;
        } else {
            const int32_t run = static_cast<int32_t>(code >> 2);
            PaintRun(column, line, run, code & 3);
            column = run < right - column ? column + run : right;
            lineEnds = column >= right;
        }
        if (lineEnds) {
            // Only the fill code gets here with column short of right. Its low two bits still name
            // the colour: 0x0002 paints the rest of the line in code 2.
            if (column < right)
                PaintRun(column, line, right - column, code & 3);
            // An unread low nibble at the end of a line is padding. Without this skip the other
            // field's next line would start in the middle of a byte.
            if (!m_highNibbleNext) {
                m_highNibbleNext = true;
                ++field.offset;
            }
            column = m_area.left;
            ++line;
            fieldIndex ^= 1;
        }
    }
    // Cuts off the lines the data did not reach, including one broken off half way.
    m_area.bottom = std::min<LONG>(m_area.bottom, line);
}

// DecodeFields passes runs unclipped, so the part beyond the right edge is dropped here.
void CDvdSubPictureDecoder::PaintRun(int32_t x, int32_t y, int32_t count, uint32_t code)
{
    if (count <= 0 || y < m_area.top || y >= m_area.bottom)
        return;
    const int32_t left = std::max<int32_t>(x, m_area.left);
    const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t(x) + count, m_area.right));
    if (right <= left)
        return;
    uint32_t color;
    if (m_customColorsOn) {
        color = m_customColors[code & 3];
    } else {
        const uint8_t b = m_colorBytes[code & 3];
        // The factor 0x11 spreads the 4-bit contrast over 8 bits: 15 becomes 255 and 8 becomes
        // 136. The palette's top byte is masked off, so opacity comes from the contrast alone.
        color = uint32_t(b >> 4) * 0x11u << 24 | (m_palette[b & 0xF] & 0x00FFFFFFu);
    }
    const int32_t width = m_area.right - m_area.left;
    uint32_t* row = m_image.data() + static_cast<ptrdiff_t>(y - m_area.top) * width;
    std::fill(row + (left - m_area.left), row + (right - m_area.left), color);
}

// Finds the smallest box around the pixels with any opacity and copies it inside a transparent
// border. DrawScaled clamps its samples to the image, so the border is what lets the edges fade
// out.
void CDvdSubPictureDecoder::Crop()
{
    const int32_t width = m_area.right - m_area.left;
    const int32_t height = m_area.bottom - m_area.top;
    int32_t minX = width, minY = height, maxX = -1, maxY = -1;
    for (int32_t row = 0; row < height; ++row) {
        const uint32_t* pixels = m_image.data() + static_cast<ptrdiff_t>(row) * width;
        for (int32_t column = 0; column < width; ++column) {
            if (pixels[column] >> 24) {
                minX = std::min(minX, column);
                maxX = std::max(maxX, column);
                minY = std::min(minY, row);
                maxY = row;
            }
        }
    }
    if (maxX < 0) {
        // Nothing visible: nothing to show.
        m_current = nullptr;
        m_area = {};
        return;
    }
    const int32_t boxWidth = maxX - minX + 1;
    const int32_t boxHeight = maxY - minY + 1;
    const int32_t workWidth = boxWidth + 2;
    // The buffer may still hold an earlier image; clearing the part in use also makes the border.
    std::fill(m_workImage.begin(), m_workImage.begin() + static_cast<ptrdiff_t>(workWidth) * (boxHeight + 2), 0u);
    for (int32_t row = 0; row < boxHeight; ++row) {
        const uint32_t* from = m_image.data() + static_cast<ptrdiff_t>(minY + row) * width + minX;
        std::memcpy(m_workImage.data() + static_cast<ptrdiff_t>(row + 1) * workWidth + 1, from,
                    size_t(boxWidth) * 4);
    }
    const LONG left = m_area.left, top = m_area.top;
    // Grows the box by the border on each side. With left 100, minX 10 and maxX 19 the area runs
    // from 109 to 121, ten pixels and two of border. An edge can become -1.
    m_area = {left + minX - 1, top + minY - 1, left + maxX + 2, top + maxY + 2};
    m_current = m_workImage.data();
}

} // namespace sl
