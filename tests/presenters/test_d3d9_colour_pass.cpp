/*
 * Checks the colour conversion in two stages: the CPU functions against known values, then the
 * drawn pass against a formula built from those same functions. The drawing tests run once for
 * each entry of a case table. Their fixture makes a window and a presenter and sets the video
 * size, surfaces, position and colour options before a frame is shown. A ramp frame is then
 * painted at its own size, and the back buffer is compared with the CPU lattice interpolated and
 * dithered. The reset test goes through the same steps twice, with a new device in between.
 */
#include "presenters/d3d9/colour_management.h"
#include "presenters/presenter_settings.h"
#include "presenters/shader_compiler.h"
#include "tests/presenters/pass_test_presenter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using presentertest::CPassTestPresenter;
using sl::ColourManagementOptions;
using sl::VideoPrimaries;

TEST(ColourManagement, VideoSizesChooseTheirPrimaries)
{
    struct Case {
        SIZE video;
        VideoPrimaries primaries;
    };
    // The last two entries guard the edges of the choice: 720x400 has the width of the SMPTE-C and
    // EBU sizes but still gets BT.709, and so does an unknown size of 0x0.
    const Case cases[] = {
        {{720, 480}, VideoPrimaries::SmpteC}, {{704, 480}, VideoPrimaries::SmpteC},
        {{352, 240}, VideoPrimaries::SmpteC}, {{720, 576}, VideoPrimaries::Ebu},
        {{352, 288}, VideoPrimaries::Ebu},    {{1280, 720}, VideoPrimaries::Bt709},
        {{1920, 1080}, VideoPrimaries::Bt709}, {{720, 400}, VideoPrimaries::Bt709},
        {{0, 0}, VideoPrimaries::Bt709},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::PrimariesForVideoSize(c.video), c.primaries)
            << c.video.cx << "x" << c.video.cy;
}

TEST(ColourManagement, HalfFloats)
{
    struct Case {
        float value;
        uint16_t half;
    };
    // The edges of the format: 65504 is the largest finite half, and 1e6 is clamped to it instead
    // of becoming infinity. 5.96e-8 is 2^-24, the smallest subnormal, so its bits are just 1. A
    // third becomes 0x3555: exponent 13 and mantissa 341, which is (1 + 341/1024) / 4 = 0.33325.
    const Case cases[] = {
        {0.0f, 0x0000},     {1.0f, 0x3C00},       {0.5f, 0x3800},     {-2.0f, 0xC000},
        {65504.0f, 0x7BFF}, {1e6f, 0x7BFF},       {5.9604645e-8f, 0x0001},
        {1.0f / 3, 0x3555}, {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::HalfFromFloat(c.value), c.half) << c.value;
}

TEST(ColourManagement, TheDitherHoldsEveryRankOnceAroundZero)
{
    const std::vector<float> dither = sl::BuildDitherMatrix();
    ASSERT_EQ(dither.size(), size_t(sl::kDitherSize * sl::kDitherSize));
    // A set drops duplicates, so equal sizes prove that no threshold occurs twice.
    const std::set<float> distinct(dither.begin(), dither.end());
    EXPECT_EQ(distinct.size(), dither.size());
    double sum = 0;
    for (float v : dither) {
        // The bounds are strict so that a colour lying exactly on an 8-bit level stays there:
        // level + v + 0.5, rounded down, is the level again for each v between -0.5 and 0.5.
        EXPECT_GT(v, -0.5f);
        EXPECT_LT(v, 0.5f);
        sum += v;
    }
    // A sum of zero means the dither does not brighten or darken the picture on average.
    EXPECT_NEAR(sum, 0, 1e-3);
    // Neighbours are far apart in rank (an ordered dither, not a ramp).
    EXPECT_GT(std::fabs(dither[0] - dither[1]), 0.25f);
}

TEST(ColourManagement, GreysAndBt709VideoStayAsTheyAre)
{
    struct Case {
        const char* what;
        ColourManagementOptions options;
    };
    // Two ways to get the identity: management switched off, where the SMPTE-C primaries must be
    // ignored, and BT.709 video, which needs no change of primaries.
    const Case cases[] = {
        {"off", {false, VideoPrimaries::SmpteC, 0, 0}},
        {"BT.709", {true, VideoPrimaries::Bt709, 0, 0}},
    };
    for (const Case& c : cases) {
        for (float v : {0.0f, 0.2f, 0.5f, 1.0f}) {
            // The channels differ, so a swap or a mix between them would show: 0.2 gives (0.2,
            // 0.8, 0.04).
            const float in[3] = {v, 1 - v, v * v};
            float out[3];
            sl::ManageColour(c.options, in, out);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[i], in[i], 1e-5) << c.what << " " << v;
        }
    }
    // Any primaries keep the white point: greys stay grey.
    for (VideoPrimaries p : {VideoPrimaries::SmpteC, VideoPrimaries::Ebu}) {
        const float grey[3] = {0.4f, 0.4f, 0.4f};
        float out[3];
        sl::ManageColour({true, p, 0, 0}, grey, out);
        for (float channel : out)
            EXPECT_NEAR(channel, 0.4f, 1e-5);
    }
}

TEST(ColourManagement, SmpteCGreenIsConvertedToBt709)
{
    // SMPTE-C's green in BT.709 is (0.0502, 0.9658, -0.0044) in linear
    // light (from the primaries' matrices); the blue below zero is clipped,
    // then each is encoded with 1 / 2.4.
    const float green[3] = {0, 1, 0};
    float out[3];
    sl::ManageColour({true, VideoPrimaries::SmpteC, 0, 0}, green, out);
    EXPECT_NEAR(out[0], 0.28745f, 1e-4);
    EXPECT_NEAR(out[1], 0.98560f, 1e-4);
    // Exact equality holds here because the negative blue is clipped to zero before it is encoded.
    EXPECT_EQ(out[2], 0.0f);
    // Gammas: the video's decodes, the display's encodes.
    const float half[3] = {0.5f, 0.5f, 0.5f};
    // The gammas are given in hundredths, so 220 and 240 mean 2.2 and 2.4. The expected value is
    // 0.5^(2.2 / 2.4), about 0.5297. BT.709 primaries keep the matrix out of the result.
    sl::ManageColour({true, VideoPrimaries::Bt709, 220, 240}, half, out);
    EXPECT_NEAR(out[0], std::pow(std::pow(0.5, 2.2), 1 / 2.4), 1e-5);
}

TEST(ColourManagement, TheLatticeHoldsTheConvertedColours)
{
    const ColourManagementOptions options{true, VideoPrimaries::Ebu, 0, 0};
    const std::vector<uint16_t> lattice = sl::BuildColourLattice(options);
    constexpr int n = sl::kLatticeSteps;
    ASSERT_EQ(lattice.size(), size_t(n) * n * n * 4);
    // Lattice coordinates in the order red, green, blue: both ends of the grey axis, pure green
    // where clipping may occur, and a point inside where the three coordinates differ, so that
    // mixed-up axes are noticed.
    const int points[][3] = {{0, 0, 0}, {63, 63, 63}, {0, 63, 0}, {10, 40, 20}};
    for (const auto& p : points) {
        const float in[3] = {p[0] / 63.0f, p[1] / 63.0f, p[2] / 63.0f};
        float out[3];
        sl::ManageColour(options, in, out);
        // Red varies fastest and blue slowest, with four halves per point. For (10, 40, 20) the
        // point is (20 * 64 + 40) * 64 + 10 = 84490, and its first half is at 337960.
        const size_t at = ((size_t(p[2]) * n + p[1]) * n + p[0]) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(lattice[at + c], sl::HalfFromFloat(out[c]));
        // The fourth channel is 1.0 as a half float.
        EXPECT_EQ(lattice[at + 3], 0x3C00);
    }
}

// One video and its colour options. The size also decides the primaries, through
// PrimariesForVideoSize, so it isn't just the size of the frame.
struct ColourCase {
    const char* what;
    SIZE video;
    bool manage;
    bool halfFloat;
};

// The texture unit interpolates the half floats with fewer bits than the
// reference; a level off at a rounding edge, one more with the dither.
constexpr int kLevelsOff = 2;

// Undoes HalfFromFloat for finite values. 0x3800 has exponent 14 and mantissa 0, which gives 2^-1
// = 0.5. Exponent 0 marks zero and the subnormals, which have no implied leading 1 and count in
// steps of 2^-24.
float FloatFromHalf(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const float mantissa = float(half & 0x3FF);
    const float magnitude = exponent == 0 ? mantissa * std::ldexp(1.0f, -24)
                                          : (1 + mantissa / 1024) * std::ldexp(1.0f, exponent - 15);
    return (half & 0x8000) ? -magnitude : magnitude;
}

// What the pass computes for one colour: the lattice (64 steps, the colour
// mapped onto its ends) interpolated trilinearly. Between lattice points
// this is not ManageColour itself: near a clipped channel the encoding's
// slope is steep and the lattice only approximates it.
void LatticeColour(const std::vector<uint16_t>& lattice, const float in[3], float out[3])
{
    constexpr int n = sl::kLatticeSteps;
    int base[3];
    float frac[3];
    for (int c = 0; c < 3; ++c) {
        // Scales 0..1 to lattice coordinates 0..63, so 0.5 lands at 31.5, halfway between points
        // 31 and 32.
        const float at = std::clamp(in[c], 0.0f, 1.0f) * (n - 1);
        // The cap keeps the upper neighbour inside the lattice. An input of 1.0 gives 63, which
        // becomes base 62 with fraction 1, so the full weight falls on point 63 and point 64 is
        // not read.
        base[c] = std::min(int(at), n - 2);
        frac[c] = at - float(base[c]);
    }
    for (int ch = 0; ch < 3; ++ch) {
        float sum = 0;
        // The three bits of corner pick the lower or upper neighbour on each axis: corner 5 is the
        // upper one in red and blue and the lower one in green.
        for (int corner = 0; corner < 8; ++corner) {
            float weight = 1;
            size_t index = 0;
            // Runs from blue down to red so that the index comes out in the lattice's order, with
            // red fastest.
            for (int c = 2; c >= 0; --c) {
                const int step = (corner >> c) & 1;
                weight *= step ? frac[c] : 1 - frac[c];
                index = index * n + size_t(base[c] + step);
            }
            sum += weight * FloatFromHalf(lattice[index * 4 + ch]);
        }
        out[ch] = sum;
    }
}

// Makes a presenter that shows the case's video unscaled in an 800x600 window, large enough for
// the sizes in the table. A machine without the needed Direct3D support skips the test. TearDown
// runs after a skip or a failed assertion as well, hence its null checks.
class D3D9ColourPass : public testing::TestWithParam<ColourCase> {
protected:
    void SetUp() override
    {
        const ColourCase& c = GetParam();
        window = CreateWindowExW(0, L"STATIC", L"d3d9 colour pass test", WS_POPUP, 0, 0, 800,
                                 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        HRESULT hr = E_FAIL;
        presenter = new CPassTestPresenter(window, &hr, &error);
        // The reference is taken before hr is looked at, so that TearDown's release balances it
        // even when construction failed.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no Direct3D 9 device here: " << std::string(error.begin(), error.end());
        if (!sl::GetD3DX9Module())
            GTEST_SKIP() << "no D3DX9 library here";
        // The reference interpolates the lattice linearly, so the comparison needs a device that
        // can filter a float volume texture.
        if (!sl::g_floatVolumeTexturesFilterable.load())
            GTEST_SKIP() << "float volume textures cannot be filtered here";
        presenter->SetNativeVideoSize(c.video.cx, c.video.cy);
        ASSERT_EQ(presenter->AllocSurfaces(), S_OK);
        // The destination is as large as the video. Nothing is resized, and pixel (x, y) of the
        // back buffer belongs to pixel (x, y) of the frame.
        presenter->SetPosition({0, 0, 800, 600}, {0, 0, c.video.cx, c.video.cy});
        presenter->ManageColours(c.manage, c.halfFloat);
    }
    void TearDown() override
    {
        if (presenter)
            presenter->NonDelegatingRelease();
        if (window)
            DestroyWindow(window);
    }

    HWND window = nullptr;
    std::wstring error;
    CPassTestPresenter* presenter = nullptr;
};

// Smooth ramps in each channel, all of the range.
std::vector<uint32_t> RampFrame(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the last column reach 255, so both ends of the range
            // occur. Width and height must be above 1. Blue rises along the diagonal and ends at
            // 255 in the bottom right corner.
            const uint32_t r = uint32_t(x * 255 / (width - 1));
            const uint32_t g = uint32_t(y * 255 / (height - 1));
            const uint32_t b = uint32_t(((x + y) * 255 / (width + height - 2)));
            pixels[size_t(y) * width + x] = 0xFF000000 | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

struct Difference {
    int levels = 0; // the largest channel difference
    int x = 0, y = 0;
};

// How far the drawn back buffer (row width drawnWidth) is from the pass's
// formula for frame, a video of case c shown 1:1 at the top left.
Difference WorstDifference(const std::vector<uint32_t>& drawn, int drawnWidth,
                           const std::vector<uint32_t>& frame, const ColourCase& c)
{
    ColourManagementOptions options;
    options.manage = c.manage;
    // The expected primaries are derived from the size, as the case table intends, so a presenter
    // that picks others shows up as a colour difference.
    options.primaries = sl::PrimariesForVideoSize(c.video);
    if (c.manage)
        sl::ReadDisplayProfile(&options.display); // the one the presenter reads, if any
    const std::vector<uint16_t> lattice = sl::BuildColourLattice(options);
    const std::vector<float> dither = sl::BuildDitherMatrix();
    Difference worst;
    for (int y = 0; y < c.video.cy; ++y) {
        for (int x = 0; x < c.video.cx; ++x) {
            const uint32_t pixel = frame[size_t(y) * c.video.cx + x];
            const float in[3] = {float((pixel >> 16) & 0xFF) / 255, float((pixel >> 8) & 0xFF) / 255,
                                 float(pixel & 0xFF) / 255};
            float out[3];
            LatticeColour(lattice, in, out);
            // The dither matrix repeats over the picture from its top left pixel.
            const float d = dither[size_t(y % sl::kDitherSize) * sl::kDitherSize + x % sl::kDitherSize];
            const uint32_t got = drawn[size_t(y) * drawnWidth + x];
            for (int ch = 0; ch < 3; ++ch) {
                // The dither shifts the value before it is rounded to the nearest level. An output
                // of 0.5 is 127.5: with d = -0.25 it becomes 127, with d = 0.25 it becomes 128.
                const int expected =
                    std::clamp(int(std::floor(out[ch] * 255 + d + 0.5f)), 0, 255);
                // The shift is 16, 8 and 0 for red, green and blue, matching the order of out.
                const int off = std::abs(int((got >> (16 - 8 * ch)) & 0xFF) - expected);
                if (off > worst.levels)
                    worst = {off, x, y};
            }
        }
    }
    return worst;
}

TEST_P(D3D9ColourPass, MatchesItsFormulaWithTheDither)
{
    const ColourCase& c = GetParam();
    const std::vector<uint32_t> frame = RampFrame(c.video.cx, c.video.cy);
    ASSERT_EQ(presenter->ShowPixels(c.video.cx, c.video.cy, frame), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    // Here the HLSL does not compile and the assembled pass draws.
    ASSERT_NE(presenter->ColourPassRoute(), sl::CD3D9Resizer::Route::None);
    int width = 0;
    const std::vector<uint32_t> drawn = presenter->ReadBackBuffer(&width);
    // An empty result means the read failed, and WorstDifference would index past its end.
    ASSERT_FALSE(drawn.empty());
    const Difference worst = WorstDifference(drawn, width, frame, c);
    EXPECT_LE(worst.levels, kLevelsOff) << "at " << worst.x << "," << worst.y;
}

// The lattice, dither and shader live on the device: a reset makes them
// again on the new one.
TEST_P(D3D9ColourPass, DrawsTheSameAfterADeviceReset)
{
    const ColourCase& c = GetParam();
    const std::vector<uint32_t> frame = RampFrame(c.video.cx, c.video.cy);
    ASSERT_EQ(presenter->ShowPixels(c.video.cx, c.video.cy, frame), S_OK);
    // Painting once before the reset gives the old device its pass resources, so the second half
    // really tests that they are made again.
    ASSERT_EQ(presenter->Paint(false), S_OK);
    ASSERT_TRUE(presenter->ResetDevice());
    presenter->ManageColours(c.manage, c.halfFloat); // the reset took the settings' again
    ASSERT_EQ(presenter->ShowPixels(c.video.cx, c.video.cy, frame), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    ASSERT_NE(presenter->ColourPassRoute(), sl::CD3D9Resizer::Route::None);
    int width = 0;
    const std::vector<uint32_t> drawn = presenter->ReadBackBuffer(&width);
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(WorstDifference(drawn, width, frame, c).levels, kLevelsOff);
}

const ColourCase kColourCases[] = {
    {"SmpteCVideo", {720, 480}, true, false},
    {"EbuVideo", {720, 576}, true, false},
    {"Bt709Video", {640, 360}, true, false},
    {"OnlyDitheredWithoutManagement", {720, 480}, false, true},
};

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Videos, D3D9ColourPass, testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
