/*
 * Checks the resizers from the kernel weights up to the drawn picture. The first tests compare the
 * weight functions with known values and need no device. The others paint a frame of fine detail
 * through a presenter at each size and setting of a table, and compare the back buffer with the
 * CPU reference, allowing a small difference. The same table is run on a device reported as too
 * old for the shaders, where bilinear is expected, and across a device reset.
 */
#include "presenters/d3d9/resize_kernels.h"
#include "presenters/shader_compiler.h"
#include "tests/presenters/pass_test_presenter.h"
#include "tests/presenters/resize_reference.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using presentertest::CPassTestPresenter;
using presentertest::RgbPicture;
using sl::ResizeKernel;

TEST(ResizeKernels, SettingsChooseTheirKernels)
{
    struct Case {
        int setting;
        ResizeKernel kernel;
        double parameter;
    };
    // Settings below 1 mean no interpolation, and those above 5 give the same kernel as 3. The
    // parameter is the cubic's B: 0 for Catmull-Rom, 1/3 for Mitchell-Netravali and 1 for the
    // B-spline. The other kernels leave it at 0.
    const Case cases[] = {
        {-1, ResizeKernel::Point, 0},    {0, ResizeKernel::Point, 0},
        {1, ResizeKernel::Bilinear, 0},  {2, ResizeKernel::Lanczos, 0},
        {3, ResizeKernel::Cubic, 0},     {4, ResizeKernel::Cubic, 1.0 / 3},
        {5, ResizeKernel::Cubic, 1},     {6, ResizeKernel::Cubic, 0},
        {100, ResizeKernel::Cubic, 0},
    };
    for (const Case& c : cases) {
        const sl::ResizerChoice choice = sl::ResizerForSetting(c.setting);
        EXPECT_EQ(choice.kernel, c.kernel) << "setting " << c.setting;
        EXPECT_DOUBLE_EQ(choice.parameter, c.parameter) << "setting " << c.setting;
    }
}

TEST(ResizeKernels, KnownWeights)
{
    struct Case {
        const char* what;
        double value;
        double expected;
    };
    const double third = 1.0 / 3;
    // The weights are computed while the table is built. The negative arguments, -1 and -2.5,
    // check that a kernel is symmetric around 0.
    const Case cases[] = {
        // Catmull-Rom halfway between two pixels: -1/16, 9/16, 9/16, -1/16.
        {"Catmull-Rom at 0.5", sl::CubicWeight(0.5, 0), 9.0 / 16},
        {"Catmull-Rom at 1.5", sl::CubicWeight(1.5, 0), -1.0 / 16},
        {"Catmull-Rom at 0", sl::CubicWeight(0, 0), 1},
        {"Catmull-Rom at 1", sl::CubicWeight(1, 0), 0},
        // Mitchell-Netravali: 8/9 at 0 and 1/18 at 1.
        {"Mitchell at 0", sl::CubicWeight(0, third), 8.0 / 9},
        {"Mitchell at 1", sl::CubicWeight(-1, third), 1.0 / 18},
        // The B-spline: 2/3 at 0, 1/6 at 1, 1/48 at 1.5.
        {"B-spline at 0", sl::CubicWeight(0, 1), 2.0 / 3},
        {"B-spline at 1", sl::CubicWeight(1, 1), 1.0 / 6},
        {"B-spline at 1.5", sl::CubicWeight(1.5, 1), 1.0 / 48},
        {"cubic at 2", sl::CubicWeight(2, third), 0},
        {"Lanczos at 0", sl::LanczosWeight(0), 1},
        {"Lanczos at 1", sl::LanczosWeight(1), 0},
        {"Lanczos at 2.5", sl::LanczosWeight(-2.5), 0.0246},
        {"Lanczos at 3", sl::LanczosWeight(3), 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, c.expected, 5e-4) << c.what;
}

TEST(ResizeKernels, CubicWeightsOfTheFourTapsSumToOne)
{
    // The taps lie 1 + f, f, 1 - f and 2 - f away from the sample. At f = 0.5 with B = 0 they
    // weigh -1/16, 9/16, 9/16 and -1/16, which make 1. With that sum a flat area keeps its
    // brightness without dividing by the weights.
    for (double b : {0.0, 1.0 / 3, 1.0}) {
        // 0.0625 is exact in binary, so the loop makes 16 steps without drift and stops before 1.
        for (double f = 0; f < 1; f += 0.0625) {
            const double sum = sl::CubicWeight(1 + f, b) + sl::CubicWeight(f, b) +
                               sl::CubicWeight(1 - f, b) + sl::CubicWeight(2 - f, b);
            EXPECT_NEAR(sum, 1, 1e-12) << "B " << b << " f " << f;
        }
    }
}

// A frame of fine detail in every channel: neighbouring pixels differ a
// lot, so each kernel gives a picture of its own.
RgbPicture DetailedFrame(int width, int height)
{
    RgbPicture picture{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                // Unsigned arithmetic wraps by definition, so the pattern is the same on each run
                // and platform. The term with c gives the channels different patterns.
                const uint32_t mixed = (uint32_t(x) * 73 + uint32_t(y) * 151 + uint32_t(c) * 29) *
                                       2654435761u;
                // Takes the top byte of the product, which depends on all the lower bits. At y = 0
                // the lowest channel starts 0, 29, 59.
                pixel |= ((mixed >> 24) & 0xFF) << (8 * c);
            }
            picture.pixels[size_t(y) * width + x] = pixel;
        }
    }
    return picture;
}

// The largest difference over the three colour bytes; the top byte is ignored. 0x102030 against
// 0x0F2535 differs by 1, 5 and 5, so the result is 5.
int ChannelDifference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF)));
    return worst;
}

struct Difference {
    int levels = 0; // the largest channel difference
    int x = 0, y = 0;
};

// The largest difference between the drawn back buffer (row width
// drawnWidth) and expected, over expected's area at the top left.
Difference WorstDifference(const std::vector<uint32_t>& drawn, int drawnWidth,
                           const RgbPicture& expected)
{
    Difference worst;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // The two pictures have rows of different lengths. With a 320 wide back buffer and a
            // 120 wide expectation, pixel (5, 2) is at 645 in one and at 245 in the other.
            const int off = ChannelDifference(drawn[size_t(y) * drawnWidth + x],
                                              expected.pixels[size_t(y) * expected.width + x]);
            // Strictly greater, so the position reported is the first one with the largest
            // difference.
            if (off > worst.levels)
                worst = {off, x, y};
        }
    }
    return worst;
}

// One run of the drawing tests. The destination must leave more than two pixels free to the right
// and below in the 320x240 window, because a test reads a black pixel there.
struct ResizeCase {
    const char* what;
    int setting;
    SIZE video;
    SIZE destination;
};

// The GPU samples in single precision and rounds the intermediate picture to
// 8 bits as the reference does; a level off at a rounding edge, once more
// after the second pass.
constexpr int kLevelsOff = 2;

// Sets up a presenter for the case's video and puts it at the top left of the window, resized to
// the destination. TearDown also runs after a skip or a failed assertion, so it checks what was
// made.
class D3D9Resizers : public testing::TestWithParam<ResizeCase> {
protected:
    void SetUp() override
    {
        const ResizeCase& c = GetParam();
        window = CreateWindowExW(0, L"STATIC", L"d3d9 resizer test", WS_POPUP, 0, 0, 320, 240,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        HRESULT hr = E_FAIL;
        presenter = new CPassTestPresenter(window, &hr, &error);
        // Taken before the result is checked, so the release in TearDown is balanced after a
        // failed construction too.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no Direct3D 9 device here: " << std::string(error.begin(), error.end());
        if (!sl::GetD3DX9Module())
            GTEST_SKIP() << "no D3DX9 library here";
        presenter->SetNativeVideoSize(c.video.cx, c.video.cy);
        ASSERT_EQ(presenter->AllocSurfaces(), S_OK);
        // The reference describes the texture path, so a presenter that draws in another way could
        // not be compared.
        ASSERT_TRUE(presenter->TexturePathUsed());
        presenter->SetPosition({0, 0, 320, 240}, {0, 0, c.destination.cx, c.destination.cy});
        presenter->SetResizer(c.setting);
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

TEST_P(D3D9Resizers, MatchTheirKernelOnTheCpu)
{
    const ResizeCase& c = GetParam();
    const RgbPicture frame = DetailedFrame(c.video.cx, c.video.cy);
    ASSERT_EQ(presenter->ShowPixels(frame.width, frame.height, frame.pixels), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    const sl::ResizerChoice choice = sl::ResizerForSetting(c.setting);
    // Bilinear can be drawn without a shader pass, so no route is required of it.
    if (choice.kernel != ResizeKernel::Bilinear) {
        // Here the HLSL does not compile and the assembled passes draw.
        EXPECT_NE(presenter->ResizerRoute(), sl::CD3D9Resizer::Route::None);
    }
    int width = 0;
    const std::vector<uint32_t> drawn = presenter->ReadBackBuffer(&width);
    ASSERT_FALSE(drawn.empty());
    const RgbPicture expected =
        presentertest::ResizeReference(frame, c.destination.cx, c.destination.cy, choice);
    // The position is kept so that a failure can print both colours at the worst pixel.
    const Difference worst = WorstDifference(drawn, width, expected);
    EXPECT_LE(worst.levels, kLevelsOff)
        << "at " << worst.x << "," << worst.y << ": drawn " << std::hex
        << (drawn[size_t(worst.y) * width + worst.x] & 0xFFFFFF) << ", expected "
        << expected.pixels[size_t(worst.y) * expected.width + worst.x];
    // Outside the destination the back buffer stays black.
    EXPECT_EQ(drawn[size_t(c.destination.cy + 2) * width + c.destination.cx + 2] & 0xFFFFFF, 0u);
    // No pass leaves its shader set.
    IDirect3DPixelShader9* left = nullptr;
    // GetPixelShader adds a reference to a shader it returns, hence the release below when one was
    // left set.
    ASSERT_EQ(presenter->Device()->GetPixelShader(&left), D3D_OK);
    EXPECT_EQ(left, nullptr);
    if (left)
        left->Release();
}

// A device whose pixel shaders are below 2.0 cannot run the shader
// resizers: they fall back to bilinear.
TEST_P(D3D9Resizers, FallBackToBilinearBelowPixelShaders2)
{
    const ResizeCase& c = GetParam();
    // Set before the first frame is painted, so the choice of resizer already sees version 1.4.
    presenter->SetPixelShaderVersion(D3DPS_VERSION(1, 4));
    const RgbPicture frame = DetailedFrame(c.video.cx, c.video.cy);
    ASSERT_EQ(presenter->ShowPixels(frame.width, frame.height, frame.pixels), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    EXPECT_EQ(presenter->ResizerRoute(), sl::CD3D9Resizer::Route::None);
    int width = 0;
    const std::vector<uint32_t> drawn = presenter->ReadBackBuffer(&width);
    ASSERT_FALSE(drawn.empty());
    // The reference is bilinear whatever the case's setting. The detailed frame makes the kernels
    // differ visibly, so a cubic or Lanczos picture would not pass for it.
    const RgbPicture expected = presentertest::ResizeReference(
        frame, c.destination.cx, c.destination.cy, {ResizeKernel::Bilinear, 0});
    EXPECT_LE(WorstDifference(drawn, width, expected).levels, kLevelsOff);
}

// A reset makes the device, and with it every pass resource, again: the
// resizer passes are built anew on the new device and draw as before.
TEST_P(D3D9Resizers, DrawTheSameAfterADeviceReset)
{
    const ResizeCase& c = GetParam();
    const RgbPicture frame = DetailedFrame(c.video.cx, c.video.cy);
    ASSERT_EQ(presenter->ShowPixels(frame.width, frame.height, frame.pixels), S_OK);
    // This paint gives the old device its passes. Without it the reset would have none to replace.
    ASSERT_EQ(presenter->Paint(false), S_OK);
    ASSERT_TRUE(presenter->ResetDevice());
    presenter->SetResizer(c.setting); // the reset took the settings' resizer again
    // The frame is written again because the reset made the surfaces anew.
    ASSERT_EQ(presenter->ShowPixels(frame.width, frame.height, frame.pixels), S_OK);
    ASSERT_EQ(presenter->Paint(false), S_OK);
    int width = 0;
    const std::vector<uint32_t> drawn = presenter->ReadBackBuffer(&width);
    ASSERT_FALSE(drawn.empty());
    const RgbPicture expected = presentertest::ResizeReference(
        frame, c.destination.cx, c.destination.cy, sl::ResizerForSetting(c.setting));
    EXPECT_LE(WorstDifference(drawn, width, expected).levels, kLevelsOff);
}

// The usual pairs enlarge by 2.5 and shrink to 0.625 of the size. The case with setting 9 scales
// by about 2.08 across and 2.22 down, so exchanged axes would show there.
const ResizeCase kResizeCases[] = {
    {"LanczosUp", 2, {48, 36}, {120, 90}},
    {"LanczosDown", 2, {160, 120}, {100, 75}},
    {"CatmullRomUp", 3, {48, 36}, {120, 90}},
    {"CatmullRomDown", 3, {160, 120}, {100, 75}},
    {"MitchellUp", 4, {48, 36}, {120, 90}},
    {"MitchellDown", 4, {160, 120}, {100, 75}},
    {"BSplineUp", 5, {48, 36}, {120, 90}},
    {"BSplineDown", 5, {160, 120}, {100, 75}},
    {"AboveFiveIsCatmullRom", 9, {48, 36}, {100, 80}},
    {"BilinearUp", 1, {48, 36}, {120, 90}},
    {"BilinearDown", 1, {160, 120}, {100, 75}},
};

// The names label the generated tests, so they must differ and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, D3D9Resizers, testing::ValuesIn(kResizeCases),
                         [](const testing::TestParamInfo<ResizeCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
