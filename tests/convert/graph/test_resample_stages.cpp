// The scaling stages: which stage each request gets, the special 2:1, 4:1,
// 1:2 and 1:4 stages' rows, and the general stages against a direct
// convolution in which samples beyond the edges repeat the edge sample.
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/conversion_error.h"
#include "convert/graph/chroma_scale_stages.h"
#include "convert/graph/resample_stages.h"
#include "convert/graph/resampler_factories.h"
#include "convert/graph/resampler_filter_output.h"
#include "convert/graph/resampler_tables.h"
#include "convert/kernels/chroma_line_filters.h"
#include "tests/convert/graph/test_resample_harness.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CStageHarness;

// Builds scaling stages on the harness's builder and checks which stage each request gets and what
// rows it gives. The special stages are compared with direct calls of the line filters they use,
// the general ones with Reference, which works out each output on its own from its position and
// the filter's weights. Stages are reached either through AddHorizontalScale and AddVerticalScale,
// which choose the stage, or by constructing a general stage directly to pick its kernel.
// Comparisons with computed rows run with the machine's features and with none, so the kernels of
// both paths must agree with the same reference.
constexpr PixelCode kBytePlane = MakePixelCode(kLayoutBytes, 1, kFamilyYcc601);
constexpr PixelCode kPixelPlane = MakePixelCode(kLayoutPixel32, 1, kFamilyRgb);
constexpr PixelCode kFloatPlane = MakePixelCode(kLayoutFloat, 1, kFamilyYcc601);

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Floats 0..1 as bytes.
std::vector<uint8_t> RandomFloats(size_t n, std::mt19937& random)
{
    // The quotient takes 1000 evenly spaced values and reaches both 0 and 1 exactly. The result is
    // 4 * n bytes long, as the harness takes planes as bytes.
    std::vector<uint8_t> bytes(n * 4);
    for (size_t i = 0; i < n; ++i) {
        float f = static_cast<float>(random() % 1000) / 999.0f;
        std::memcpy(bytes.data() + 4 * i, &f, 4);
    }
    return bytes;
}

// How a scale request was served: no node added, a node of some other class than the two general
// stages, or one of those two.
enum class Made { Nothing, Special, General };

Made WhatWasMade(CStageHarness& h, size_t nodesBefore)
{
    // Has to come first: with no node added, the top of the stack is still the source plane, which
    // the casts below would report as Special.
    if (h.builder.NodeCount() == nodesBefore)
        return Made::Nothing;
    IPixelNode* node = h.builder.Peek(0).node;
    if (dynamic_cast<CHorizontalResampleStage*>(node) || dynamic_cast<CVerticalResampleStage*>(node))
        return Made::General;
    return Made::Special;
}

TEST(ChromaScaleStages, EachRequestGetsItsStage)
{
    struct Case {
        const char* name;
        bool horizontal;
        PixelCode code;
        int size;
        // offset is the centre of output 0 in input samples, where sample k is centred at k + 0.5,
        // and step is the distance between outputs. At 2:1 an offset of 0.5 sits on sample 0 and
        // 1.0 lies midway between samples 0 and 1.
        float offset, step;
        int outSize;
        Made made;
    };
    // The special stages differ by direction: horizontally the 2:1 case starts on sample 0 (offset
    // 0.5), vertically it is centred between two rows (offset 1.0), and each direction sends the
    // other's placement to the general stage. Sizes decide as well: a vertical 4:1 of 10 rows is
    // special and of 9 rows is not. Float planes get a general stage even at a special ratio.
    const Case cases[] = {
        {"neutral", true, kBytePlane, 8, 0.5f, 1.0f, 8, Made::Nothing},
        {"shift", true, kBytePlane, 8, 0.75f, 1.0f, 8, Made::General},
        {"2:1", true, kBytePlane, 7, 0.5f, 2.0f, 4, Made::Special},
        {"4:1", true, kBytePlane, 9, 0.5f, 4.0f, 3, Made::Special},
        {"1:2 odd width", true, kBytePlane, 5, 0.5f, 0.5f, 10, Made::Special},
        {"1:2 to an odd width", true, kBytePlane, 5, 0.5f, 0.5f, 9, Made::General},
        {"1:4", true, kBytePlane, 3, 0.5f, 0.25f, 12, Made::Special},
        {"2:1 centred", true, kBytePlane, 8, 1.0f, 2.0f, 4, Made::General},
        {"2:1 floats", true, kFloatPlane, 8, 0.5f, 2.0f, 4, Made::General},
        {"3:2", true, kPixelPlane, 9, 0.75f, 1.5f, 6, Made::General},
        {"vertical neutral", false, kBytePlane, 6, 0.5f, 1.0f, 6, Made::Nothing},
        {"vertical 2:1", false, kBytePlane, 7, 1.0f, 2.0f, 4, Made::Special},
        {"vertical 4:1", false, kBytePlane, 10, 2.0f, 4.0f, 3, Made::Special},
        {"vertical 4:1 of 4k + 1 rows", false, kBytePlane, 9, 2.0f, 4.0f, 3, Made::General},
        {"vertical 1:2", false, kBytePlane, 5, 0.25f, 0.5f, 10, Made::Special},
        {"vertical 1:4", false, kBytePlane, 3, 0.125f, 0.25f, 12, Made::Special},
        {"vertical 2:1 co-sited", false, kBytePlane, 8, 0.5f, 2.0f, 4, Made::General},
        {"vertical 1:2 floats", false, kFloatPlane, 5, 0.25f, 0.5f, 10, Made::General},
        {"vertical 1:2 uneven", false, kBytePlane, 5, 0.25f, 0.5f, 9, Made::General},
    };
    // A fixed seed is enough, since the sample values are not compared here, only the kind of
    // stage and the sizes.
    std::mt19937 random(1);
    for (const Case& c : cases) {
        CStageHarness h;
        int bytes = LayoutOf(c.code) == kLayoutBytes ? 1 : 4;
        // The direction that is not scaled is 3 samples long and must still be 3 afterwards.
        int w = c.horizontal ? c.size : 3, height = c.horizontal ? 3 : c.size;
        h.AddPlane(w, height, c.code, static_cast<size_t>(w) * bytes,
                   RandomBytes(static_cast<size_t>(w) * height * bytes, random));
        // Taken after the source plane is listed, so that any further node belongs to the scale
        // request.
        size_t before = h.builder.NodeCount();
        if (c.horizontal)
            AddHorizontalScale(h.builder, c.offset, c.step, c.outSize, 0);
        else
            AddVerticalScale(h.builder, c.offset, c.step, c.outSize, 0);
        EXPECT_EQ(WhatWasMade(h, before), c.made) << c.name;
        EXPECT_EQ(c.horizontal ? h.Width() : h.Height(), c.outSize) << c.name;
        EXPECT_EQ(c.horizontal ? h.Height() : h.Width(), 3) << c.name;
        EXPECT_EQ(h.Code(), c.code) << c.name;
        // Pulling shows that the chosen stage can deliver all its rows. Where nothing was made,
        // this reads the source plane itself.
        EXPECT_EQ(h.Pull().size(), static_cast<size_t>(h.Width()) * h.Height() * bytes) << c.name;
    }
}

// The integer-SSE twins leave the MMX state in use; the stages end it, as a
// stage after them may compute with the x87 unit, which shares its registers.
TEST(ChromaScaleStages, StagesWithMmxTwinsLeaveTheFloatUnitUsable)
{
    struct Case {
        bool horizontal;
        float offset, step;
        int outSize;
    };
    // The output width of 15 is an enlargement to an odd width, which goes to the general stage,
    // so that stage's clean-up is covered beside the special ones.
    for (Case c : {Case{true, 0.5f, 0.5f, 16}, Case{true, 0.5f, 0.25f, 32}, Case{true, 0.5f, 0.5f, 15},
                   Case{false, 0.25f, 0.5f, 16}, Case{false, 0.125f, 0.25f, 32}}) {
        CStageHarness h;
        h.AddPlane(8, 8, kBytePlane, 8, std::vector<uint8_t>(64, 50));
        if (c.horizontal)
            AddHorizontalScale(h.builder, c.offset, c.step, c.outSize, 0);
        else
            AddVerticalScale(h.builder, c.offset, c.step, c.outSize, 0);
        // The rows are dropped; what counts is the state in which the kernels leave the
        // floating-point unit.
        h.Pull();
        // volatile keeps the compiler from working out the product itself. An x87 load with MMX
        // registers still in use would give NaN and fail the comparison.
        volatile float x = 1.5f;
        EXPECT_EQ(x * 2.0f, 3.0f) << c.outSize;
    }
}

TEST(ChromaScaleStages, NeutralScaleAddsNoNode)
{
    CStageHarness h;
    h.AddPlane(4, 4, kBytePlane, 4, std::vector<uint8_t>(16, 7));
    AddScale(h.builder, 0.5f, 1.0f, 4, 0.5f, 1.0f, 4);
    // The one node is the source plane, so a neutral request in both directions costs nothing when
    // rows are pulled.
    EXPECT_EQ(h.builder.NodeCount(), 1u);
}

// The special stages' rows come from the line filters with the input rows
// their cases name, edge rows repeated.
TEST(ChromaScaleStages, SpecialStagesFilterTheRowsTheirCasesName)
{
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    // Odd sizes, so that the 2:1 and 4:1 cases run over the last row and have to repeat it.
    const int w = 13, h = 11;
    std::vector<uint8_t> plane = RandomBytes(static_cast<size_t>(w) * h, random);
    // Row r of the plane, with r clamped to 0..10: row(-1) is row 0 and row(12) is row 10. The
    // expectations below can therefore name rows outside the plane.
    auto row = [&](int r) { return plane.data() + static_cast<ptrdiff_t>(std::clamp(r, 0, h - 1)) * w; };
    for (sl::CpuFeatureFlags word : {GetCpuFeatures(), sl::CpuFeatureFlags(0)}) {
        sltest::CForcedCpuFeatures forced(word);
        struct Case {
            const char* name;
            float offset, step;
            int outHeight;
            std::function<void(uint8_t*, int)> expect;
        };
        const Case cases[] = {
            {"2:1", 1.0f, 2.0f, 6,
             [&](uint8_t* out, int r) {
                 // Output r is centred between rows 2r and 2r + 1, with one more row on either
                 // side. Output 0 reads rows 0, 0, 1, 2 and output 5 reads rows 9, 10, 10, 10.
                 const uint8_t* rows[4] = {row(2 * r - 1), row(2 * r), row(2 * r + 1), row(2 * r + 2)};
                 FilterRows4Tap(out, rows, w);
             }},
            {"4:1", 2.0f, 4.0f, 3,
             [&](uint8_t* out, int r) {
                 const uint8_t* rows[8];
                 // The eight rows lie evenly around the centre at 4r + 2. Output 0 takes rows -2
                 // to 5, the first two repeating row 0; output 2 takes rows 6 to 13, the last
                 // three repeating row 10.
                 for (int i = 0; i < 8; ++i)
                     rows[i] = row(4 * r - 2 + i);
                 FilterRows8Tap(out, rows, w);
             }},
            {"1:2", 0.25f, 0.5f, 22,
             [&](uint8_t* out, int r) {
                 // The shift rounds down, so output 0 gives rows -1 and 0, both clamped to row 0.
                 // Outputs 1 and 2 both lie between rows 0 and 1, a quarter and three quarters of
                 // the way; the last argument tells them apart, 0 for odd r and 0x80 for even r.
                 const uint8_t* rows[2] = {row((r - 1) >> 1), row(((r - 1) >> 1) + 1)};
                 BlendRowsQuarter(out, rows, w, static_cast<uint8_t>(~r << 7));
             }},
            {"1:4", 0.125f, 0.25f, 44,
             [&](uint8_t* out, int r) {
                 // Four outputs share each pair of rows. Outputs 2 to 5 lie 1/8, 3/8, 5/8 and 7/8
                 // of the way from row 0 to row 1 and pass 0, 0x40, 0x80 and 0xC0. Output 0 has r
                 // - 2 = -2, which gives row 0 twice and 0x80.
                 const uint8_t* rows[2] = {row((r - 2) >> 2), row(((r - 2) >> 2) + 1)};
                 BlendRowsEighths(out, rows, w, static_cast<uint8_t>((r - 2) << 6));
             }},
        };
        for (const Case& c : cases) {
            // A fresh harness for each case, so every stage reads the source plane and not the
            // previous case's result.
            CStageHarness harness;
            harness.AddPlane(w, h, kBytePlane, w, plane);
            AddVerticalScale(harness.builder, c.offset, c.step, c.outHeight, 0);
            std::vector<uint8_t> actual = harness.Pull();
            std::vector<uint8_t> expected(static_cast<size_t>(w) * c.outHeight);
            for (int r = 0; r < c.outHeight; ++r)
                c.expect(expected.data() + static_cast<size_t>(r) * w, r);
            EXPECT_EQ(actual, expected) << c.name << " seed " << seed << " features " << word;
        }
        // Horizontally: 2:1 and 1:2 of each row.
        CStageHarness down, up;
        // A width of 13 gives 7 samples at 2:1, the last one starting on the final input sample,
        // and 26 at 1:2.
        down.AddPlane(w, h, kBytePlane, w, plane);
        AddHorizontalScale(down.builder, 0.5f, 2.0f, (w + 1) / 2, 0);
        up.AddPlane(w, h, kBytePlane, w, plane);
        AddHorizontalScale(up.builder, 0.5f, 0.5f, 2 * w, 0);
        std::vector<uint8_t> downRows = down.Pull(), upRows = up.Pull();
        for (int r = 0; r < h; ++r) {
            std::vector<uint8_t> d((w + 1) / 2), u(2 * w);
            // The filter is given the input width here, while UpsampleRow2x below is given the
            // output width.
            DownsampleRow2x(d.data(), row(r), w);
            UpsampleRow2x(u.data(), row(r), 2 * w);
            EXPECT_TRUE(std::equal(d.begin(), d.end(), downRows.begin() + r * d.size())) << "row " << r;
            EXPECT_TRUE(std::equal(u.begin(), u.end(), upRows.begin() + r * u.size())) << "row " << r;
        }
    }
}

// What a general stage must give for output j: the edge sample where every
// tap lies at or beyond an edge, else the table's weights over the samples
// under the taps, those beyond the edges repeating the edge sample.
struct Reference {
    // Decides which of the two tables Output reads: integer weights for bytes and 32-bit pixels,
    // float weights for both float layouts.
    ResampleSamples samples;
    int taps;
    CIntegerCoefficientTable integers;
    CFloatCoefficientTable floats;

    // taps comes from the kernel and must equal the stage's own count, or positions computed from
    // the stage's start would not fit these weights. Both tables are built whatever the sample
    // type.
    Reference(ResampleSamples s, const CFilterKernel& kernel) : samples(s), taps(kernel.GetTaps())
    {
        BuildCoefficientTable(integers, kernel);
        BuildFloatCoefficientTable(floats, kernel);
    }

    // sampleAt(k) is the address of input sample k (0 .. size - 1).
    template <typename SampleAt>
    void Output(uint8_t* out, int64_t position, int size, SampleAt sampleAt) const
    {
        // The upper part of the 16.16 position is the first tap's sample, rounded down, so it may
        // be negative. The fraction selects the weights further down.
        int64_t first = position >> 16;
        int bytes = BytesPerResampleSample(samples);
        // Edge copies keep the whole sample, a 32-bit pixel's fourth byte too.
        auto copyEdge = [&](int k) { std::memcpy(out, sampleAt(k), bytes); };
        // The same limits as the before and after runs. With 4 taps on 5 samples, a first tap of
        // -3 or less copies sample 0 and one of 4 or more copies sample 4.
        if (first + taps - 1 <= 0)
            return copyEdge(0);
        if (first >= size - 1)
            return copyEdge(size - 1);
        // Taps beyond an edge repeat the edge sample: with first = -1 and 4 taps on a long enough
        // row, the samples read are 0, 0, 1 and 2.
        auto tapAt = [&](int i) { return sampleAt(static_cast<int>(std::clamp<int64_t>(first + i, 0, size - 1))); };
        int phase = PhaseOf(position);
        // The weighted sum itself comes from the library's FilterOutput. What is worked out
        // independently here is the position, the phase and the treatment of the edges.
        switch (samples) {
        case ResampleSamples::Bytes:
            return FilterOutput<ResampleSamples::Bytes>::Filter(out, integers.Phase(phase), taps, tapAt);
        case ResampleSamples::Pixels32:
            return FilterOutput<ResampleSamples::Pixels32>::Filter(out, integers.Phase(phase), taps, tapAt);
        case ResampleSamples::Floats:
            return FilterOutput<ResampleSamples::Floats>::Filter(out, floats.Phase(phase), taps, tapAt);
        case ResampleSamples::Floats4:
            return FilterOutput<ResampleSamples::Floats4>::Filter(out, floats.Phase(phase), taps, tapAt);
        }
    }
};

struct GeneralCase {
    PixelCode code;
    ResampleSamples samples;
    // Size of one whole sample, all channels together: 16 for four floats.
    int bytes;
};
const GeneralCase kGeneralCases[] = {
    {kBytePlane, ResampleSamples::Bytes, 1},
    {kPixelPlane, ResampleSamples::Pixels32, 4},
    {kFloatPlane, ResampleSamples::Floats, 4},
    {MakePixelCode(kLayoutRgbaFloat, 1, kFamilyRgb), ResampleSamples::Floats4, 16},
};

std::vector<uint8_t> RandomPlane(const GeneralCase& c, size_t samples, std::mt19937& random)
{
    // A sample holds bytes / 4 floats, one or four. Random bit patterns would include NaN and huge
    // values, which cannot be compared within a tolerance, so float planes are filled with values
    // from 0 to 1.
    if (c.samples == ResampleSamples::Floats || c.samples == ResampleSamples::Floats4)
        return RandomFloats(samples * (c.bytes / 4), random);
    return RandomBytes(samples * c.bytes, random);
}

// The reference's own choice of kernel; any key other than linear and Lanczos gives the cubic
// filter.
std::unique_ptr<CFilterKernel> KernelFor(uint32_t key, double scale)
{
    switch (key) {
    case kKernelLinear:
        return std::make_unique<CLinearFilter>(scale);
    case kKernelLanczos:
        return std::make_unique<CLanczosFilter>(scale);
    default:
        return std::make_unique<CCubicFilter>(scale, 0.0);
    }
}

TEST(ResampleStages, GeneralStagesEqualADirectConvolutionWithRepeatedEdges)
{
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (sl::CpuFeatureFlags word : {GetCpuFeatures(), sl::CpuFeatureFlags(0)}) {
        sltest::CForcedCpuFeatures forced(word);
        for (int trial = 0; trial < 300; ++trial) {
            // The three divisions of trial step through 4 sample types, 3 kernels and 2
            // directions, 24 combinations, so 300 trials meet each of them at least 12 times.
            // Sizes, steps and offsets are random.
            const GeneralCase& c = kGeneralCases[trial % 4];
            uint32_t key = std::array<uint32_t, 3>{kKernelCubic, kKernelLinear, kKernelLanczos}[(trial / 4) % 3];
            bool horizontal = (trial / 12) % 2 == 0;
            int size = 1 + random() % 30;
            // 0.7 has no exact 16.16 form and becomes 45875 / 65536, so positions must be built
            // from the truncated step, as fixedStep does, and not from the float.
            float step = std::array<float, 7>{0.25f, 0.5f, 0.7f, 1.0f, 1.5f, 2.0f, 3.0f}[random() % 7];
            // Multiples of 1/16 from -1 to 2.9375, exact in fixed point. The inner cast makes the
            // value signed before 16 is taken off; in unsigned arithmetic it would wrap.
            float offset = static_cast<float>(static_cast<int>(random() % 64) - 16) / 16.0f;
            int outSize = 1 + random() % 40;
            int other = 2;
            int w = horizontal ? size : other, h = horizontal ? other : size;
            std::vector<uint8_t> plane = RandomPlane(c, static_cast<size_t>(w) * h, random);
            CStageHarness harness;
            harness.AddPlane(w, h, c.code, static_cast<size_t>(w) * c.bytes, plane);
            ResampleRequest request{outSize, offset, step, key, 0.0f, 0};
            NodeOutput top = harness.builder.Peek(0);
            int64_t start;
            int taps;
            int32_t fixedStep = ToFixed16(step);
            if (horizontal) {
                // Constructed directly, the stage accepts a kernel key and is made even for a
                // neutral request, to which AddHorizontalScale adds no node. List takes ownership
                // and returns the plain pointer; ReplaceInputs then puts the stage in the source's
                // place on the stack.
                auto* stage = harness.builder.List(std::make_unique<CHorizontalResampleStage>(top, request));
                harness.builder.ReplaceInputs(stage, 1, 1);
                // Positions().start belongs to the first output after the before run, so that
                // run's steps are taken off again to reach output 0.
                start = stage->Positions().start - static_cast<int64_t>(fixedStep) * stage->Positions().before;
                taps = stage->Taps();
            } else {
                auto* stage = harness.builder.List(std::make_unique<CVerticalResampleStage>(top, request));
                harness.builder.ReplaceInputs(stage, 1, 1);
                // A vertical stage without a resampler copies rows instead of filtering, which the
                // reference does not model.
                ASSERT_TRUE(stage->Filters());
                start = stage->Positions().start - static_cast<int64_t>(fixedStep) * stage->Positions().before;
                taps = stage->Taps();
            }
            auto kernel = KernelFor(key, KernelScaleOf(request));
            // Exact 2x enlargement of bytes runs the two-tap filter, which at
            // its two phases weighs as the smooth cubic does.
            if (taps == 2 && key == kKernelCubic)
                kernel = std::make_unique<CLinearFilter>(1.0);
            Reference reference(c.samples, *kernel);
            // The first tap of output 0 sits taps / 2 - 1/2 samples before its centre.
            ASSERT_EQ(start, ToFixed16(offset) - reference.taps * 0x8000 + 0x8000);
            std::vector<uint8_t> actual = harness.Pull();
            int outW = horizontal ? outSize : w, outH = horizontal ? h : outSize;
            std::vector<uint8_t> expected(static_cast<size_t>(outW) * outH * c.bytes);
            for (int y = 0; y < outH; ++y) {
                for (int x = 0; x < outW; ++x) {
                    uint8_t* out = expected.data() + (static_cast<size_t>(y) * outW + x) * c.bytes;
                    if (horizontal) {
                        // x steps along the row while y fixes the row, so k runs over the w
                        // samples of row y.
                        reference.Output(out, start + static_cast<int64_t>(x) * fixedStep, w, [&](int k) {
                            return plane.data() + (static_cast<size_t>(y) * w + k) * c.bytes;
                        });
                    } else {
                        // Here the position follows y, and k picks the row while the column x
                        // stays fixed, so consecutive taps lie w samples apart.
                        reference.Output(out, start + static_cast<int64_t>(y) * fixedStep, h, [&](int k) {
                            return plane.data() + (static_cast<size_t>(k) * w + x) * c.bytes;
                        });
                    }
                }
            }
            // The loop below indexes both vectors by the size of the first, so unequal sizes must
            // stop the trial.
            ASSERT_EQ(actual.size(), expected.size());
            // Floats are summed in the x87 unit's extended precision wherever
            // the compiler keeps them in registers, so their last bits vary.
            bool floats = c.samples == ResampleSamples::Floats || c.samples == ResampleSamples::Floats4;
            for (size_t i = 0; i < actual.size(); i += floats ? 4 : 1) {
                double a = actual[i], e = expected[i];
                if (floats) {
                    float fa, fe;
                    std::memcpy(&fa, &actual[i], 4);
                    std::memcpy(&fe, &expected[i], 4);
                    a = fa;
                    e = fe;
                }
                // Bytes and 32-bit pixels are summed in integers and must match exactly, hence the
                // tolerance of 0.
                ASSERT_NEAR(a, e, floats ? 1e-5 : 0.0)
                    << "byte " << i << ", seed " << seed << " trial " << trial << " features " << word
                    << (horizontal ? " horizontal" : " vertical") << " size " << size << " step " << step
                    << " offset " << offset << " out " << outSize;
            }
        }
    }
}

TEST(ResampleStages, EdgeCasesOfTheRuns)
{
    // One sample enlarged to eight: every output is that sample.
    for (const GeneralCase& c : kGeneralCases) {
        std::mt19937 random(7);
        std::vector<uint8_t> sample = RandomPlane(c, 1, random);
        CStageHarness h;
        h.AddPlane(1, 1, c.code, c.bytes, sample);
        // The output centres lie 1/8 apart within the only sample. Running both directions gives
        // 64 outputs, the vertical stage reading the rows of the horizontal one.
        AddHorizontalScale(h.builder, 0.0625f, 0.125f, 8, 0);
        AddVerticalScale(h.builder, 0.0625f, 0.125f, 8, 0);
        std::vector<uint8_t> rows = h.Pull();
        // Filtered 32-bit pixels get a fourth byte of 0, copies keep it.
        int compared = c.samples == ResampleSamples::Pixels32 ? 3 : c.bytes;
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::equal(sample.begin(), sample.begin() + compared, rows.begin() + i * c.bytes))
                << "output " << i;
    }
    // Shrinking by 3 with 12 taps on a row of 5: only the bothEdges run.
    CStageHarness h;
    h.AddPlane(5, 1, kBytePlane, 5, {10, 20, 30, 40, 50});
    // Output 0 is centred at 1.5 and its 12 taps begin at 1.5 - 6 + 0.5 = -4, reaching sample 7.
    // Output 1 covers -1 to 10. Both overlap the two ends of samples 0 to 4.
    ResampleRequest request{2, 1.5f, 3.0f, kKernelCubic, 0.0f, 0};
    NodeOutput top = h.builder.Peek(0);
    auto* stage = h.builder.List(std::make_unique<CHorizontalResampleStage>(top, request));
    h.builder.ReplaceInputs(stage, 1, 1);
    EXPECT_EQ(stage->Taps(), 12);
    EXPECT_EQ(stage->Positions().bothEdges, 2);
    EXPECT_EQ(stage->Positions().inside + stage->Positions().leftPartial + stage->Positions().rightPartial, 0);
    std::vector<uint8_t> out = h.Pull();
    ASSERT_EQ(out.size(), 2u);
    // The input rises from left to right, so the order of the outputs shows that they were not
    // swapped or taken from one position.
    EXPECT_LT(out[0], out[1]);
}

TEST(ResampleStages, WideRowsKeepTheirPositionsExact)
{
    // 40000 x 65536 overflows 32 bits; the last outputs must still come
    // from the end of the row.
    const int w = 40000;
    std::vector<uint8_t> row(w);
    // A slow ramp that gains one code about every 143 samples, so neighbours differ by at most 1
    // and an output far from its place shows. It wraps from 255 to 0 at sample 36572, which none
    // of the outputs checked below comes near.
    for (int i = 0; i < w; ++i)
        row[i] = static_cast<uint8_t>(i * 7 / 1000);
    CStageHarness h;
    h.AddPlane(w, 1, kBytePlane, w, row);
    AddHorizontalScale(h.builder, 0.25f, 0.5f, 2 * w, 0);
    // An offset of 0.25 is the centred 1:2 enlargement, which horizontally has no special stage.
    // NodeCount was 1, the source, before the request.
    ASSERT_EQ(WhatWasMade(h, 1), Made::General);
    std::vector<uint8_t> out = h.Pull();
    ASSERT_EQ(out.size(), static_cast<size_t>(2 * w));
    // Its centre is 39999.75, or 2621423616 in 16.16, beyond a signed 32-bit integer. Samples
    // 39998 and 39999 hold the same code, so the result must match exactly.
    EXPECT_EQ(out[2 * w - 1], row[w - 1]);
    // Outputs 2k and 2k + 1 both lie within input sample k, hence i / 2. The odd stride visits
    // both kinds.
    for (int i = 0; i < 2 * w; i += 997)
        EXPECT_NEAR(out[i], row[std::min(i / 2, w - 1)], 1) << "output " << i;
}

TEST(ResampleStages, RequestsWithoutAResamplerAreRefusedOrCopied)
{
    auto makeHorizontal = [](CStageHarness& h, PixelCode code, uint32_t key) {
        NodeOutput top = h.builder.Peek(0);
        // A plain 1:2 enlargement of 3 samples to 6, so the layout or the kernel key is left as
        // the reason to refuse.
        ResampleRequest request{6, 0.5f, 0.5f, key, 0.0f, 0};
        h.builder.List(std::make_unique<CHorizontalResampleStage>(top, request));
    };
    {
        // RGB24 samples have no resampler, nor does an unknown kernel.
        CStageHarness h;
        h.AddPlane(3, 2, MakePixelCode(kLayoutRgb24, 1, kFamilyRgb), 9, std::vector<uint8_t>(18));
        EXPECT_THROW(makeHorizontal(h, 0, kKernelCubic), CConversionError);
        EXPECT_THROW(AddVerticalScale(h.builder, 0.25f, 0.5f, 4, 0), CConversionError);
        CStageHarness k;
        k.AddPlane(3, 2, kBytePlane, 3, std::vector<uint8_t>(6));
        EXPECT_THROW(makeHorizontal(k, 0, 999), CConversionError);
    }
    {
        // Unusable steps and sizes.
        CStageHarness h;
        h.AddPlane(3, 2, kBytePlane, 3, std::vector<uint8_t>(6));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Besides zero, negative and NaN, this holds 1e-6, which is less than 1/65536 and would
        // become a step of 0 in 16.16, and steps too large to use.
        for (float step : {0.0f, -1.0f, 1e-6f, nan, 5000.0f, 1e30f})
            EXPECT_THROW(AddHorizontalScale(h.builder, 0.25f, step, 4, 0), CConversionError) << step;
        for (float offset : {nan, 1e9f, -1e9f})
            EXPECT_THROW(AddVerticalScale(h.builder, offset, 0.5f, 4, 0), CConversionError) << offset;
        EXPECT_THROW(AddVerticalScale(h.builder, 0.25f, 0.5f, 0, 0), CConversionError);
        EXPECT_THROW(AddHorizontalScale(h.builder, 0.25f, 0.5f, kMaxResampleSamples + 1, 0), CConversionError);
        // All the refusals above must leave the stack as it was, with the source plane as its only
        // entry.
        EXPECT_EQ(h.builder.Depth(), 1u);
    }
    {
        // A vertical request no resampler serves copies the nearest rows.
        CStageHarness h;
        h.AddPlane(2, 3, kBytePlane, 2, {1, 2, 3, 4, 5, 6});
        NodeOutput top = h.builder.Peek(0);
        ResampleRequest request{6, 0.25f, 0.5f, 999, 0.0f, 0};
        auto* stage = h.builder.List(std::make_unique<CVerticalResampleStage>(top, request));
        h.builder.ReplaceInputs(stage, 1, 1);
        EXPECT_FALSE(stage->Filters());
        // The output centres are 0.25, 0.75, 1.25 and so on, and each output takes the row its
        // centre falls in, so each of the three rows appears twice.
        EXPECT_EQ(h.Pull(), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6}));
    }
}

TEST(ResamplerFactories, EveryLayoutTheGraphScalesFindsAnEntryOnEveryProcessor)
{
    for (uint32_t layout : {kLayoutBytes, kLayoutPixel32, kLayoutFloat, kLayoutRgbaFloat}) {
        for (uint32_t key : {kKernelCubic, kKernelLinear, kKernelLanczos}) {
            for (double scale : {1.0, 0.5, 0.25}) {
                // No features, MMX alone, and MMX with the SSE levels. For each of them the lookup
                // must find an entry that asks for nothing beyond the set given.
                for (CpuFeatureFlags features : {CpuFeatureFlags(0), CpuFeatureFlags(kCpuMmx),
                                                 CpuFeatureFlags(kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2)}) {
                    const auto* h = FindHorizontalResamplerFactory(layout, scale, key, features);
                    const auto* v = FindVerticalResamplerFactory(layout, scale, key, features);
                    // Asserted, not merely expected, because both pointers are dereferenced below.
                    ASSERT_NE(h, nullptr) << layout << " " << key << " " << scale << " " << features;
                    ASSERT_NE(v, nullptr) << layout << " " << key << " " << scale << " " << features;
                    EXPECT_EQ(h->requiredFeatures & ~features, 0u);
                    EXPECT_EQ(v->requiredFeatures & ~features, 0u);
                    // An entry must also be able to build its resampler for the very scale it was
                    // found for.
                    EXPECT_NE(h->create(scale, 0.0f), nullptr);
                    EXPECT_NE(v->create(scale, 0.0f), nullptr);
                }
            }
        }
        // The fixed cubic serves only stages that do not shrink.
        EXPECT_NE(FindVerticalResamplerFactory(layout, 1.0, kKernelFixedCubic, 0), nullptr);
        // A scale below 1 means shrinking, so at 0.5 the lookup must come back empty.
        EXPECT_EQ(FindVerticalResamplerFactory(layout, 0.5, kKernelFixedCubic, 0), nullptr);
    }
    // The exact 2x entry applies only to its offset and step, when enlarging.
    EXPECT_NE(FindExactHorizontalResamplerFactory(0x8000, 0x8000, kLayoutBytes, 1.0, kKernelCubic, 0), nullptr);
    // Both fixed-point values are 0.5 in the matching request; a step one unit larger, 0x8001,
    // already rules the entry out. The next two lines change only the layout and only the scale.
    EXPECT_EQ(FindExactHorizontalResamplerFactory(0x8000, 0x8001, kLayoutBytes, 1.0, kKernelCubic, 0), nullptr);
    EXPECT_EQ(FindExactHorizontalResamplerFactory(0x8000, 0x8000, kLayoutFloat, 1.0, kKernelCubic, 0), nullptr);
    EXPECT_EQ(FindExactHorizontalResamplerFactory(0x8000, 0x8000, kLayoutBytes, 0.5, kKernelCubic, 0), nullptr);
}

} // namespace
