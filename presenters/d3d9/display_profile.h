// The display's colour profile as the colour-management pass uses it: the
// colorants and tone curves of a matrix/TRC ICC profile (the kind display
// profiles are), read from the file Windows names for the screen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sl {

struct DisplayProfile {
    bool valid = false; // false: the display is taken to be BT.709
    // The red, green and blue colorants' XYZ as columns, relative to the
    // profile connection space's D50 white, as profiles store them.
    double colorants[3][3] = {};
    // Each channel's tone curve as one effective gamma (the exponent that
    // gives the curve's value at half input).
    double gamma[3] = {};

    bool operator==(const DisplayProfile&) const = default;
};

// The largest profile file read (display profiles are a few kilobytes;
// ones with large lookup tables stay well below this).
constexpr size_t kMaximumProfileBytes = 4 * 1024 * 1024;

// Reads a matrix/TRC profile from size bytes of data into *profile. False
// (and *profile invalid) for anything else: a profile without the six tags,
// a tag or field outside the data, a curve without an effective gamma.
bool ParseDisplayProfile(const uint8_t* data, size_t size, DisplayProfile* profile);

// The profile of the primary screen (GetICMProfileW on its device
// context), parsed; false when there is none or it cannot be read.
bool ReadDisplayProfile(DisplayProfile* profile);

} // namespace sl
