/*
 * Computes what the colour pass looks up instead of doing the arithmetic per pixel. ManageColour
 * converts a single colour: it decodes to linear light, goes through XYZ to the display's
 * primaries and encodes again. It derives its matrices anew on each call, a cost that
 * BuildColourLattice pays once per lattice point while it stores the results as half floats. The
 * dither matrix is independent of the options. Matrices act on column vectors, so the transform
 * applied last stands leftmost in a product.
 */
#include "presenters/d3d9/colour_management.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sl {

namespace {

struct Chromaticity {
    double x, y;
};

// kPrimarySets is indexed by the integer value of VideoPrimaries, so its rows must stay in the
// order of that enum.
struct PrimarySet {
    Chromaticity red, green, blue;
};

// BT.709; SMPTE 170M (SMPTE-C); EBU Tech. 3213 (BT.470 system B/G). All
// with the D65 white (0.3127, 0.3290).
constexpr PrimarySet kPrimarySets[] = {
    {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}},
    {{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}},
    {{0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}},
};
constexpr Chromaticity kD65 = {0.3127, 0.3290};

// The frame sizes that standard-definition 480-line and 576-line video
// come in (full and cropped rasters, half-width and half-height forms).
constexpr SIZE k480LineSizes[] = {{720, 480}, {720, 486}, {704, 480}, {640, 480},
                                  {544, 480}, {480, 480}, {352, 480}, {352, 240}};
constexpr SIZE k576LineSizes[] = {{720, 576}, {704, 576}, {544, 576}, {480, 576},
                                  {352, 576}, {352, 288}};

constexpr double kDefaultGamma = 2.4;

// The Bradford chromatic adaptation from D65 to D50, the white of the
// profile connection space.
constexpr double kBradfordD65ToD50[3][3] = {{1.0478112, 0.0228866, -0.0501270},
                                            {0.0295424, 0.9904844, -0.0170491},
                                            {-0.0092345, 0.0150436, 0.7521316}};

using Matrix = double[3][3];

// Both sides must match exactly; a size one pixel off is not found.
bool InTable(SIZE video, const SIZE* table, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (table[i].cx == video.cx && table[i].cy == video.cy)
            return true;
    }
    return false;
}

// Adjugate over determinant. The cyclic indices bring the alternating signs of the cofactors with
// them, so none are written out. m must be invertible, and out must be another array, because m is
// still read while out is written.
void Invert(const Matrix m, Matrix out)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
}

// out must not be a or b, whose entries are still needed after the first ones are written;
// ManageColour therefore multiplies into a temporary and copies back.
void Multiply(const Matrix a, const Matrix b, Matrix out)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }
}

// RGB to XYZ for a primary set: the columns are the primaries' XYZ, scaled
// so that RGB (1, 1, 1) is the white.
void RgbToXyz(const PrimarySet& set, Matrix out)
{
    const Chromaticity p[3] = {set.red, set.green, set.blue};
    Matrix m;
    // Each column is a primary's XYZ at Y = 1. The BT.709 red (0.640, 0.330) gives about (1.939,
    // 1, 0.091).
    for (int i = 0; i < 3; ++i) {
        m[0][i] = p[i].x / p[i].y;
        m[1][i] = 1;
        m[2][i] = (1 - p[i].x - p[i].y) / p[i].y;
    }
    const double white[3] = {kD65.x / kD65.y, 1, (1 - kD65.x - kD65.y) / kD65.y};
    Matrix inverse;
    Invert(m, inverse);
    for (int i = 0; i < 3; ++i) {
        // The inverse applied to the white tells how much of each primary makes up that white;
        // scaling the columns by it makes each row add up to the white's X, Y or Z.
        const double scale =
            inverse[i][0] * white[0] + inverse[i][1] * white[1] + inverse[i][2] * white[2];
        for (int r = 0; r < 3; ++r)
            out[r][i] = m[r][i] * scale;
    }
}

// 220 gives 2.2; 0 and negative values give the default.
double Gamma(int hundredths) { return hundredths > 0 ? hundredths / 100.0 : kDefaultGamma; }

} // namespace

VideoPrimaries PrimariesForVideoSize(SIZE video)
{
    if (InTable(video, k480LineSizes, std::size(k480LineSizes)))
        return VideoPrimaries::SmpteC;
    if (InTable(video, k576LineSizes, std::size(k576LineSizes)))
        return VideoPrimaries::Ebu;
    return VideoPrimaries::Bt709;
}

void ManageColour(const ColourManagementOptions& options, const float in[3], float out[3])
{
    // Without management the input is copied as it is, neither clipped nor passed through pow, so
    // the lattice becomes the identity.
    if (!options.manage) {
        std::copy(in, in + 3, out);
        return;
    }
    // The enum may carry an integer outside the table, so it is held to a valid row.
    const int index = std::clamp(int(options.primaries), 0, int(std::size(kPrimarySets)) - 1);
    const DisplayProfile& profile = options.display;
    Matrix toXyz, fromXyz;
    RgbToXyz(kPrimarySets[index], toXyz);
    // The profile's colorants add up to a D50 white while toXyz yields D65. Without the adaptation
    // the two whites would differ and neutral colours would come out tinted.
    if (profile.valid) {
        Matrix adapted;
        Multiply(kBradfordD65ToD50, toXyz, adapted);
        std::copy(&adapted[0][0], &adapted[0][0] + 9, &toXyz[0][0]);
        Invert(profile.colorants, fromXyz);
    } else {
        Matrix displayToXyz;
        RgbToXyz(kPrimarySets[int(VideoPrimaries::Bt709)], displayToXyz);
        Invert(displayToXyz, fromXyz);
    }
    const double decode = Gamma(options.videoGamma);
    double linear[3], xyz[3];
    // Clipping comes before pow, which gives NaN for a negative base with a fractional exponent.
    for (int c = 0; c < 3; ++c)
        linear[c] = std::pow(std::clamp(double(in[c]), 0.0, 1.0), decode);
    for (int r = 0; r < 3; ++r)
        xyz[r] = toXyz[r][0] * linear[0] + toXyz[r][1] * linear[1] + toXyz[r][2] * linear[2];
    for (int r = 0; r < 3; ++r) {
        const double display =
            fromXyz[r][0] * xyz[0] + fromXyz[r][1] * xyz[1] + fromXyz[r][2] * xyz[2];
        // An explicit display gamma wins over the profile; next comes the profile's own value for
        // this channel, already an exponent and not hundredths; last the default. So displayGamma
        // 220 gives 2.2 on all channels even with a valid profile.
        const double gamma = options.displayGamma <= 0 && profile.valid && profile.gamma[r] > 0
                                 ? profile.gamma[r]
                                 : Gamma(options.displayGamma);
        out[r] = float(std::pow(std::clamp(display, 0.0, 1.0), 1 / gamma));
    }
}

std::vector<uint16_t> BuildColourLattice(const ColourManagementOptions& options)
{
    constexpr int n = kLatticeSteps;
    std::vector<uint16_t> texels(size_t(n) * n * n * 4);
    const uint16_t one = HalfFromFloat(1);
    size_t at = 0;
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                // Dividing by n - 1 = 63 puts the first and last steps exactly on 0 and 1, which
                // the shader's coordinate scaling relies on.
                const float in[3] = {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1)};
                float out[3];
                ManageColour(options, in, out);
                for (float channel : out)
                    texels[at++] = HalfFromFloat(channel);
                texels[at++] = one;
            }
        }
    }
    return texels;
}

std::vector<float> BuildDitherMatrix()
{
    std::vector<float> matrix(size_t(kDitherSize) * kDitherSize);
    for (int y = 0; y < kDitherSize; ++y) {
        for (int x = 0; x < kDitherSize; ++x) {
            // The Bayer index: the bits of x ^ y and y interleaved, the
            // lowest coordinate bits the highest of the index.
            unsigned rank = 0;
            // Five rounds for a side of 32 give ranks 0 to 1023. At x = 1, y = 0 the first round
            // yields 2 and the other four shift it to 512, so horizontal neighbours lie half the
            // range apart.
            for (int bit = 0; (1 << bit) < kDitherSize; ++bit) {
                rank = (rank << 2) | (((unsigned(x ^ y) >> bit) & 1) << 1) |
                       ((unsigned(y) >> bit) & 1);
            }
            // The added half centres the values on zero: rank 0 becomes about -0.4995 and rank
            // 1023 about +0.4995, so the dither does not shift the mean brightness.
            matrix[size_t(y) * kDitherSize + x] =
                (float(rank) + 0.5f) / float(kDitherSize * kDitherSize) - 0.5f;
        }
    }
    return matrix;
}

uint16_t HalfFromFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    if (magnitude > 0x7F800000)
        return uint16_t(sign | 0x7E00); // not a number
    // 0x477FF000 is 65520, halfway between the largest half, 65504, and the next step; from there
    // on rounding would give infinity. Infinity itself is clamped here too.
    if (magnitude >= 0x477FF000)
        return uint16_t(sign | 0x7BFF); // past the largest half: clamped
    if (magnitude < 0x38800000) {
        // Below the smallest normal half: a subnormal, rounded.
        const float scaled = std::fabs(value) * 16777216.0f; // 2^24
        // A subnormal half counts units of 2^-24. Rounding up to 1024 gives the bits 0x0400, which
        // are just the smallest normal half, so no extra case is needed.
        return uint16_t(sign | uint32_t(std::nearbyint(scaled)));
    }
    // 112 is the difference of the exponent biases, 127 - 15: for 1.0 the field 127 becomes 15 and
    // the half 0x3C00.
    const uint32_t exponent = ((magnitude >> 23) - 112) << 10;
    const uint32_t mantissa = magnitude & 0x7FFFFF;
    uint32_t half = exponent | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    // Above half of the last place rounds up, and an exact tie does so only when the half is odd.
    // A carry out of the mantissa runs into the exponent, which is the correct next value.
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half;
    return uint16_t(sign | half);
}

} // namespace sl
