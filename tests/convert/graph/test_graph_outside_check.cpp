// Graph conversions that change colour family or chroma siting against
// swscale on the same natural image (tests/fixtures/convert/graph/, made
// once by make_swscale_expected.sh; see the README there). The converters
// are built directly, so pairs that also have a direct kernel still run
// through the graph. Tolerances, per pair, on the largest difference and on
// the mean absolute difference:
// - RGB to Nv12: luma 1 (both round the same BT.601 sums); chroma 2, mean
//   0.3 (swscale's bicubic downsampling against the graph's 2:1 filters);
// - BT.709 UYVY to BT.601 YUY2: 2, mean 0.3 (swscale's matrix against the
//   graph's fixed-point one at 4:4:4 between two chroma resamplings);
// - 4:2:0 to RGB: 3, mean 0.6 (different chroma interpolation).
// Seen when these were made: 1/1 (mean 0.15), 1/1 (0.16), 2 (0.43).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/graph/route_search.h"
#include "tests/support/test_paths.h"

namespace {

using sl::ImageDesc;
using sl::PixelFormat;

constexpr int kW = 64, kH = 48;

std::vector<uint8_t> Fixture(const std::wstring& name)
{
    std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"convert\\" + name));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A tightly packed image over bytes: planes one after the other.
ImageDesc Packed(std::vector<uint8_t>& bytes, PixelFormat format)
{
    const sl::PixelFormatInfo& info = sl::GetPixelFormatInfo(format);
    ImageDesc desc;
    desc.format = format;
    desc.width = kW;
    desc.height = kH;
    desc.plane0 = bytes.data();
    desc.pitch0 = kW * info.bytesPerUnit;
    int cw = sl::ShiftRoundingUp(kW, info.chromaShiftX) * info.chromaBytesPerSample;
    int ch = sl::ShiftRoundingUp(kH, info.chromaShiftY);
    if (info.extraPlanes >= 1) {
        desc.plane1 = desc.plane0 + desc.pitch0 * kH;
        desc.pitch1 = cw;
    }
    if (info.extraPlanes >= 2) {
        desc.plane2 = desc.plane1 + cw * ch;
        desc.pitch2 = cw;
    }
    return desc;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Over bytes [begin, end), every step-th byte from offset.
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t begin, size_t end,
                   size_t step = 1, size_t offset = 0)
{
    Difference d;
    size_t n = 0;
    for (size_t i = begin + offset; i < end && i < a.size() && i < b.size(); i += step, ++n) {
        int diff = std::abs(int(a[i]) - int(b[i]));
        d.largest = std::max(d.largest, diff);
        d.mean += diff;
    }
    d.mean = n ? d.mean / n : 0;
    return d;
}

std::vector<uint8_t> Convert(const std::wstring& input, PixelFormat from, PixelFormat to, size_t outBytes)
{
    std::vector<uint8_t> in = Fixture(input);
    std::vector<uint8_t> out(outBytes);
    ImageDesc src = Packed(in, from), dst = Packed(out, to);
    auto converter = sl::CreatePixelConverter(dst, src);
    EXPECT_TRUE(converter->ConvertAll(dst, src));
    return out;
}

TEST(GraphOutsideCheck, RgbToNv12MatchesSwscale)
{
    std::vector<uint8_t> expected = Fixture(L"graph\\natural_to_nv12.expected");
    std::vector<uint8_t> out = Convert(L"natural.rgb32", PixelFormat::Rgb32, PixelFormat::Nv12, expected.size());
    Difference luma = Compare(out, expected, 0, kW * kH);
    Difference chroma = Compare(out, expected, kW * kH, out.size());
    EXPECT_LE(luma.largest, 1);
    EXPECT_LE(chroma.largest, 2);
    EXPECT_LE(chroma.mean, 0.3);
    printf("Rgb32->Nv12 vs swscale: luma %d, chroma %d (mean %.3f)\n", luma.largest, chroma.largest, chroma.mean);
}

TEST(GraphOutsideCheck, Bt709UyvyToBt601Yuy2MatchesSwscale)
{
    std::vector<uint8_t> expected = Fixture(L"graph\\bt709_uyvy_to_yuy2.expected");
    std::vector<uint8_t> out =
        Convert(L"graph\\natural_bt709.uyvy", PixelFormat::UyvyFamily8, PixelFormat::Yuy2, expected.size());
    Difference luma = Compare(out, expected, 0, out.size(), 2, 0);
    Difference chroma = Compare(out, expected, 0, out.size(), 2, 1);
    EXPECT_LE(luma.largest, 2);
    EXPECT_LE(luma.mean, 0.3);
    EXPECT_LE(chroma.largest, 2);
    EXPECT_LE(chroma.mean, 0.3);
    printf("UyvyFamily8->Yuy2 vs swscale: luma %d (mean %.3f), chroma %d (mean %.3f)\n", luma.largest, luma.mean,
           chroma.largest, chroma.mean);
}

TEST(GraphOutsideCheck, Yuv420PToRgb32MatchesSwscale)
{
    std::vector<uint8_t> expected = Fixture(L"graph\\yuv420p_to_rgb32.expected");
    std::vector<uint8_t> out =
        Convert(L"natural_to_yuv420p.expected", PixelFormat::Yuv420P, PixelFormat::Rgb32, expected.size());
    Difference worst;
    for (size_t c = 0; c < 3; ++c) {
        Difference d = Compare(out, expected, 0, out.size(), 4, c);
        worst.largest = std::max(worst.largest, d.largest);
        worst.mean = std::max(worst.mean, d.mean);
    }
    EXPECT_LE(worst.largest, 3);
    EXPECT_LE(worst.mean, 0.6);
    printf("Yuv420P->Rgb32 vs swscale: %d (mean %.3f)\n", worst.largest, worst.mean);
}

} // namespace
