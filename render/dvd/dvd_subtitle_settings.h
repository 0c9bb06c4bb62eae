// DvdSubtitleSettings: the display settings of one DVD subtitle source
// (from an index file or a stream header): frame size, origin and
// placement, scaling, the 16-colour palette and the custom colours, with
// the sub-picture decoder that holds the decoded unit.
#pragma once

#include "pictures/picture_buffer.h"
#include "render/dvd/dvd_sub_picture_decoder.h"

#include <windows.h>

#include <cstdint>

namespace sl {

enum DvdAlignment : int32_t {
    DvdAlignStart = 0,  // left or top
    DvdAlignCentre = 1,
    DvdAlignEnd = 2,    // right or bottom
};

struct DvdSubtitleSettings {
    int32_t frameWidth = 720; // the video frame the coordinates refer to
    int32_t frameHeight = 480;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t positionX = 0; // where the image goes: the origin, or the forced placement
    int32_t positionY = 0;
    int32_t scaleX = 100; // percent
    int32_t scaleY = 100;
    int32_t alpha = 100;    // percent; read and kept
    int32_t smoothing = 0;  // 0 off, 1 on, 2 old; read and kept
    int32_t fadeInMs = 50;  // read and kept
    int32_t fadeOutMs = 50; // read and kept
    int32_t alignmentOn = 0;
    int32_t horizontalAlignment = DvdAlignStart;
    int32_t verticalAlignment = DvdAlignStart;
    int32_t timeOffsetMs = 0;
    bool forcedOnly = false;
    bool customColorsOn = false;
    uint32_t transparencyMask = 0; // bit i: custom colour i is transparent
    uint32_t palette[16] = {};     // 0x00RRGGBB
    uint32_t customColors[4] = {}; // 0xAARRGGBB
    CDvdSubPictureDecoder decoder;

    // Every field back to its default; the decode cache is reset.
    void SetDefaults();

    // The custom colours are colors with alpha 0 where mask has the bit and
    // 0xFF where not; the mask keeps its low 4 bits; the cache is reset.
    void ApplyCustomColors(const uint32_t colors[4], uint32_t mask);

    // Where the decoded image goes, in frame coordinates.
    RECT GetPlacementRect() const;

    // enable: centred at (x%, y%) of the frame; disabled: back at the origin.
    void SetForcedPlacement(bool enable, int32_t xPercent, int32_t yPercent);

    // Draws the decoded image scaled from the frame to the target (32-bit);
    // *drawn gets the rectangle clipped to the target. Returns true when
    // nothing was drawn (the providers answer S_FALSE), false when something
    // was (S_OK).
    bool DrawDecodedImage(RECT* drawn, const PictureBuffer& target);
};

} // namespace sl
