// CDvdSubPictureDecoder: one DVD-Video sub-picture unit (a two-field,
// four-colour run-length image and its chain of display control blocks)
// decoded into a 32-bit image, cropped to its visible pixels with a
// one-pixel transparent border, and painted scaled into a picture.
//
// Unit layout (big-endian 16-bit words): bytes 0-1 the unit's size, bytes
// 2-3 the offset of the control blocks; the run-length data of both fields
// lies between byte 4 and that offset.
#pragma once

#include "pictures/picture_buffer.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace sl {

class CDvdSubPictureDecoder {
public:
    // The largest display area side decoded. The format's 12-bit fields allow
    // 4096, but no sub-picture exceeds a 1920 x 1080 frame and two 4096 x 4096
    // buffers (128 MiB) are too much to ask of a 32-bit host.
    static constexpr int32_t kMaxAreaSide = 2048;

    CDvdSubPictureDecoder() = default;
    virtual ~CDvdSubPictureDecoder();
    CDvdSubPictureDecoder(const CDvdSubPictureDecoder&) = delete;
    CDvdSubPictureDecoder& operator=(const CDvdSubPictureDecoder&) = delete;

    // True when the unit's control offset can be read: 4 <= offset <= size - 4.
    static bool IsValidControlOffset(int32_t size, int32_t controlOffset);

    // Parses the control chain, decodes both fields into the image (cleared
    // first) and crops it. palette: 16 colours 0x00RRGGBB; customColors: 4
    // colours 0xAARRGGBB used for codes 0..3 when customColorsOn; both are
    // borrowed until the next Decode. False only when the buffers cannot be
    // allocated; a unit without a usable area decodes to nothing.
    bool Decode(const uint8_t* packet, int32_t size, int32_t controlOffset, bool customColorsOn,
                uint32_t transparencyMask, const uint32_t* palette, const uint32_t* customColors);

    // Reads the control chain: forced flag, stop delay (when the unit has a
    // stop command; otherwise the preset value stays), colours, contrasts,
    // display area and field offsets. A malformed chain ends early.
    void ParseControlSequence(const uint8_t* packet, int32_t size, int32_t controlOffset);

    // Paints the current image scaled into destination (target pixels) of a
    // 32-bit target, in the picture convention, clipped to the target.
    void DrawScaled(const RECT& destination, const PictureBuffer& target) const;

    bool AllocateBuffers(int32_t width, int32_t height);
    void FreeBuffers();

    // The image on the video frame: after Decode, the cropped image's area
    // (empty when nothing is visible or the unit had no usable area).
    const RECT& DisplayArea() const { return m_area; }
    // The current image's pixels, rows of DisplayArea() width; null when
    // there is nothing to show.
    const uint32_t* CurrentImage() const { return m_current; }

    bool forced = false;
    int64_t stopDelayMs = 0;       // from the unit's start to its stop
    int64_t startMs = 0;           // kept for the providers
    int32_t cachedStream = -1;     // which unit the image holds; managed by the providers
    int32_t cachedEntry = -1;
    const void* cachedPacket = nullptr;

    void ResetCache()
    {
        cachedStream = -1;
        cachedEntry = -1;
        cachedPacket = nullptr;
    }

private:
    struct FieldCursor {
        int32_t offset; // next byte of this field's data
        int32_t end;    // first byte past it
    };

    void DecodeFields(const uint8_t* packet);
    // Reads one run code of up to four nibbles; returns how many were read,
    // 0 when the field ran out.
    int ReadCode(const uint8_t* packet, FieldCursor& field, uint32_t& code);
    void PaintRun(int32_t x, int32_t y, int32_t count, uint32_t code);
    void Crop();

    int32_t m_bufferWidth = 0;
    int32_t m_bufferHeight = 0;
    std::vector<uint32_t> m_image;     // 0xAARRGGBB, alpha = opacity
    std::vector<uint32_t> m_workImage; // the cropped image with its border
    uint16_t m_topFieldOffset = 0;
    uint16_t m_bottomFieldOffset = 0;
    int32_t m_controlOffset = 0;
    bool m_customColorsOn = false;
    bool m_highNibbleNext = true;
    uint32_t m_transparencyMask = 0;
    const uint32_t* m_palette = nullptr;
    const uint32_t* m_customColors = nullptr;
    RECT m_area = {};
    uint8_t m_colorBytes[4] = {}; // contrast << 4 | palette index, for codes 0..3
    const uint32_t* m_current = nullptr;
};

} // namespace sl
