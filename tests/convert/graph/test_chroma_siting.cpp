// Chroma moved between sitings by the scale operations, against swscale's
// results for the same planes: the 2:1 and 1:2 special stages (MPEG-2 4:2:0)
// and the general resampler (chroma centred between luma samples).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/graph/chroma_scale_stages.h"
#include "tests/convert/graph/test_resample_harness.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_paths.h"

namespace {

using namespace sl;
using sltest::CStageHarness;

constexpr int kW = 32, kH = 16;

std::vector<uint8_t> Fixture(const char* name)
{
    std::string bytes = sltest::ReadFileBytes(
        sltest::FixturePath(L"resample_swscale/" + std::wstring(name, name + std::strlen(name))));
    EXPECT_FALSE(bytes.empty()) << name;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct Planes {
    int chromaW, chromaH;
};

// Chroma plane p (1 Cb, 2 Cr) of an image of kW x kH with chroma planes
// of chromaW x chromaH.
std::vector<uint8_t> Chroma(const std::vector<uint8_t>& image, Planes shape, int p)
{
    size_t chroma = static_cast<size_t>(shape.chromaW) * shape.chromaH;
    size_t start = static_cast<size_t>(kW) * kH + (p - 1) * chroma;
    if (image.size() < start + chroma)
        return {};
    return std::vector<uint8_t>(image.begin() + start, image.begin() + start + chroma);
}

TEST(ChromaSiting, ScaledChromaMatchesSwscale)
{
    struct Case {
        const char* name;
        const char* input;
        Planes from;
        const char* expected;
        Planes to;
        float hOffset, hStep, vOffset, vStep;
        int tolerance;
    };
    // Offsets from where chroma sample 0 sits: MPEG-2 4:2:0 chroma is
    // co-sited with luma column 0 and centred between rows 0 and 1;
    // centred 4:2:2 chroma lies between its two luma columns.
    const Case cases[] = {
        {"4:4:4 to MPEG-2 4:2:0", "smooth_444p.yuv", {32, 16}, "smooth_to_420p_mpeg2.yuv", {16, 8},
         0.5f, 2.0f, 1.0f, 2.0f, 2},
        {"MPEG-2 4:2:0 to 4:4:4", "smooth_to_420p_mpeg2.yuv", {16, 8}, "420p_mpeg2_to_444p.yuv", {32, 16},
         0.5f, 0.5f, 0.25f, 0.5f, 1},
        {"4:4:4 to centred 4:2:2", "smooth_444p.yuv", {32, 16}, "smooth_to_422p_centred.yuv", {16, 16},
         1.0f, 2.0f, 0.5f, 1.0f, 2},
        {"centred 4:2:2 to 4:4:4", "smooth_to_422p_centred.yuv", {16, 16}, "422p_centred_to_444p.yuv", {32, 16},
         0.25f, 0.5f, 0.5f, 1.0f, 2},
    };
    for (sl::CpuFeatureFlags word : {GetCpuFeatures(), sl::CpuFeatureFlags(0)}) {
        sltest::CForcedCpuFeatures forced(word);
        for (const Case& c : cases) {
            std::vector<uint8_t> input = Fixture(c.input), expected = Fixture(c.expected);
            for (int p : {1, 2}) {
                CStageHarness h;
                h.AddPlane(c.from.chromaW, c.from.chromaH, MakePixelCode(kLayoutBytes, 1, kFamilyYcc601),
                           c.from.chromaW, Chroma(input, c.from, p));
                AddScale(h.builder, c.hOffset, c.hStep, c.to.chromaW, c.vOffset, c.vStep, c.to.chromaH);
                ASSERT_EQ(h.Width(), c.to.chromaW) << c.name;
                ASSERT_EQ(h.Height(), c.to.chromaH) << c.name;
                std::vector<uint8_t> actual = h.Pull(), want = Chroma(expected, c.to, p);
                ASSERT_EQ(actual.size(), want.size()) << c.name;
                int worst = 0;
                for (size_t i = 0; i < actual.size(); ++i)
                    worst = std::max(worst, std::abs(actual[i] - want[i]));
                EXPECT_LE(worst, c.tolerance) << c.name << " plane " << p << " features " << word;
            }
        }
    }
}

} // namespace
