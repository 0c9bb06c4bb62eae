// The colour arithmetic of the colour-management pass: which primaries a
// video of a given size was made with, the conversion of video colours to
// the display's, the lookup lattice the pass samples, and its dither.
#pragma once

#include "presenters/d3d9/display_profile.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace sl {

// The primaries a video's colours refer to; the values are the shader's
// definitions.
enum class VideoPrimaries : int { Bt709 = 0, SmpteC = 1, Ebu = 2 };

// Standard-definition sizes: 480-line (NTSC-class) video uses the SMPTE-C
// primaries, 576-line (PAL-class) video the EBU ones, anything else BT.709.
VideoPrimaries PrimariesForVideoSize(SIZE video);

// What the lattice maps: colour management on (primaries and transfer) or
// off (the identity, so that the pass only converts and dithers).
struct ColourManagementOptions {
    bool manage = false;
    VideoPrimaries primaries = VideoPrimaries::Bt709;
    // The video's and the display's gamma in hundredths; 0 is BT.1886's 2.4
    // for the video and, for the display, its profile's curves or else 2.4
    // too (so that without a profile only the primaries change).
    int videoGamma = 0;
    int displayGamma = 0;
    // The display's colorants and curves; without a valid profile the
    // display is taken to be BT.709.
    DisplayProfile display;

    bool operator==(const ColourManagementOptions&) const = default;
};

// The display colour (0..1 each) for a video colour (0..1 each): decoded
// with the video's gamma, taken from the video's primaries to the display's
// (the profile's colorants, whose white is D50: adapted by the Bradford
// transform; else BT.709's, D65 white both), clipped, encoded with the
// display's gamma.
void ManageColour(const ColourManagementOptions& options, const float in[3], float out[3]);

// Lattice steps per axis of the lookup volume.
constexpr int kLatticeSteps = 64;

// The lookup volume: kLatticeSteps^3 texels of four half floats (R, G, B,
// A = 1) in D3DFMT_A16B16G16R16F order, blue slowest, red fastest; texel
// (r, g, b) holds ManageColour of (r, g, b) / (kLatticeSteps - 1).
std::vector<uint16_t> BuildColourLattice(const ColourManagementOptions& options);

// The side of the square dither matrix.
constexpr int kDitherSize = 32;

// An ordered (Bayer) dither of kDitherSize^2 values, each in (-0.5, 0.5)
// and every one different, row by row.
std::vector<float> BuildDitherMatrix();

// IEEE half-precision bits for value (round to nearest even, clamped to the
// largest finite half).
uint16_t HalfFromFloat(float value);

} // namespace sl
