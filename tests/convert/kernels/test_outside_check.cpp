// The kernels against Debian's libyuv on the same random and natural
// images (tests/fixtures/convert/, made once by make_libyuv_expected.c; see
// the README there). Tolerances, per pair:
// - 0 for the RGB repacks;
// - 1 from RGB to full-resolution YUV;
// - 2 from 4:4:4 YUV to RGB: libyuv's 6-bit factors put its blue up to 2
//   from the exact BT.601 value, where these kernels stay within 1 (see
//   YuvToRgb.BothPathsStayWithinOneOfBt601);
// - 2 where chroma is subsampled by filters of different siting (libyuv
//   averages 2x2 boxes, these filter 1-2-1 across and 1-3-3-1 down), and for
//   YUY2 to RGB (both interpolate across);
// - 3 from 4:2:0 to RGB: libyuv's bilinear chroma is centred between the
//   luma samples across, these kernels keep it co-sited with the even ones.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/kernels/packed_yuv_kernels.h"
#include "convert/kernels/planar_yuv_frames.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/rgb_to_yuv_rows.h"
#include "convert/kernels/to_planar_yuv_frame.h"
#include "convert/kernels/yuv_to_rgb_rows.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_paths.h"

namespace {

using namespace sl;

constexpr int kW = 64, kH = 48;

std::vector<uint8_t> Fixture(const std::wstring& name)
{
    std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"convert\\" + name));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The largest difference between two images, skipping the fourth byte of
// every pixel when bytesPerPixel is 4 (libyuv writes alpha 255 there).
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bytesPerPixel)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (bytesPerPixel == 4 && i % 4 == 3)
            continue;
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

PlanarImage PlanesOf(std::vector<uint8_t>& bytes, int hShift, int vShift)
{
    int cw = kW >> hShift, ch = kH >> vShift;
    uint8_t* y = bytes.data();
    return {{y, y + kW * kH, y + kW * kH + cw * ch}, {kW, cw, cw}};
}

TEST(OutsideCheck, RgbRepacksMatchLibyuvExactly)
{
    struct Case {
        const char* name;
        FrameKernel kernel;
        std::wstring input, expected;
        int srcBytes, dstBytes;
    };
    const Case cases[] = {
        {"RGB24 to RGB32", ConvertRgb24ToRgb32, L"random.rgb24", L"rgb24_to_rgb32.expected", 3, 4},
        {"RGB32 to RGB24", ConvertRgb32ToRgb24, L"random.rgb32", L"rgb32_to_rgb24.expected", 4, 3},
        {"RGB32 to RGB565", ConvertRgb32ToRgb565, L"random.rgb32", L"rgb32_to_rgb565.expected", 4, 2},
        {"RGB565 to RGB32", ConvertRgb565ToRgb32, L"random.rgb16", L"rgb565_to_rgb32.expected", 2, 4},
        {"RGB555 to RGB32", ConvertRgb555ToRgb32, L"random.rgb16", L"rgb555_to_rgb32.expected", 2, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> in = Fixture(c.input), expected = Fixture(c.expected);
        ASSERT_EQ(in.size(), size_t(kW * kH * c.srcBytes)) << c.name;
        std::vector<uint8_t> out(expected.size());
        c.kernel(out.data(), kW * c.dstBytes, in.data(), kW * c.srcBytes, kW, kH);
        EXPECT_EQ(LargestDifference(out, expected, c.dstBytes), 0) << c.name;
    }
}

TEST(OutsideCheck, YuvToRgbMatchesLibyuv)
{
    for (sl::CpuFeatureFlags word : {sl::CpuFeatureFlags(0), sl::g_cpuFeaturesDetected}) {
        sltest::CForcedCpuFeatures features(word);
        SCOPED_TRACE(word ? "detected features" : "plain paths");
        std::vector<uint8_t> yuv444 = Fixture(L"random.yuv444p"),
                             i420 = Fixture(L"natural_to_yuv420p.expected");
        std::vector<uint8_t> out(kW * kH * 4);
        // 4:4:4 on random samples: no chroma filtering on either side.
        ConvertPlanarYuvFrame(out.data(), kW * 4, YuvFrameTarget::Rgb32, PlanesOf(yuv444, 0, 0),
                              kYuv444PLayout, kW, kH);
        EXPECT_LE(LargestDifference(out, Fixture(L"yuv444p_to_rgb32.expected"), 4), 2) << "Yuv444P to RGB32";
        // 4:2:0 on a natural picture, against libyuv's bilinear chroma.
        ConvertPlanarYuvFrame(out.data(), kW * 4, YuvFrameTarget::Rgb32, PlanesOf(i420, 1, 1), kYuv420PLayout,
                              kW, kH);
        EXPECT_LE(LargestDifference(out, Fixture(L"yuv420p_to_rgb32.expected"), 4), 3) << "Yuv420P to RGB32";
        std::vector<uint8_t> yuy2 = Fixture(L"natural_to_yuy2.expected");
        ConvertYuy2ToRgb32(out.data(), kW * 4, yuy2.data(), kW * 2, kW, kH);
        EXPECT_LE(LargestDifference(out, Fixture(L"yuy2_to_rgb32.expected"), 4), 2) << "YUY2 to RGB32";
        std::vector<uint8_t> packed(kW * kH * 2);
        ConvertPlanarYuvFrame(packed.data(), kW * 2, YuvFrameTarget::Yuy2, PlanesOf(i420, 1, 1),
                              kYuv420PLayout, kW, kH);
        EXPECT_LE(LargestDifference(packed, Fixture(L"yuv420p_to_yuy2.expected"), 2), 2) << "Yuv420P to YUY2";
    }
}

TEST(OutsideCheck, RgbToYuvMatchesLibyuv)
{
    std::vector<uint8_t> random = Fixture(L"random.rgb32"), natural = Fixture(L"natural.rgb32");
    std::vector<uint8_t> planes(kW * kH * 3);
    ConvertToPlanarYuvFrame(PlanesOf(planes, 0, 0), kYuv444PLayout, random.data(), kW * 4,
                            YuvFrameSource::Rgb32, kW, kH);
    EXPECT_LE(LargestDifference(planes, Fixture(L"random_to_yuv444p.expected"), 1), 1) << "RGB32 to Yuv444P";

    std::vector<uint8_t> i420(kW * kH * 3 / 2);
    ConvertToPlanarYuvFrame(PlanesOf(i420, 1, 1), kYuv420PLayout, natural.data(), kW * 4,
                            YuvFrameSource::Rgb32, kW, kH);
    EXPECT_LE(LargestDifference(i420, Fixture(L"natural_to_yuv420p.expected"), 1), 2) << "RGB32 to Yuv420P";

    // RGB32 to YUY2 runs through a PackedYuv32 row.
    std::vector<uint8_t> yuy2(kW * kH * 2), row(kW * 4);
    for (int r = 0; r < kH; ++r) {
        Rgb32RowToPackedYuv32(row.data(), natural.data() + r * kW * 4, kW);
        ConvertPackedYuv32ToYuy2(yuy2.data() + r * kW * 2, 0, row.data(), 0, kW, 1);
    }
    EXPECT_LE(LargestDifference(yuy2, Fixture(L"natural_to_yuy2.expected"), 2), 2) << "RGB32 to YUY2";
}

} // namespace
