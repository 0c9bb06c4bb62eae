// The line resamplers: what each loop computes, and the SSE2 forms against
// the plain loops on random rows that end where an inaccessible page begins.
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "convert/graph/resampler_kernels.h"
#include "convert/graph/resampler_loops.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CGuardedBuffer;

// Runs the line resamplers on small synthetic rows and checks the outputs, first against values
// worked out by hand and then, for the SIMD forms, against the plain loops on random bytes. The
// hand-worked tests go through RunHorizontal or RunVertical, which build the input, call the
// resampler and return raw output bytes for ExpectEveryOutput to judge. Positions and steps are
// fixed point with 16 fraction bits, so 0x8000 is half a sample. The comparison tests size their
// guarded rows to the last sample a run may touch; their draws come from one seeded generator, so
// adding or reordering a draw changes the data of later cases.
struct KernelCase {
    const char* name;
    std::function<std::unique_ptr<CFilterKernel>()> make;
};

const std::vector<KernelCase>& Kernels()
{
    static const std::vector<KernelCase> kernels = {
        {"linear", [] { return std::make_unique<CLinearFilter>(1.0); }},
        {"linear shrinking by 2", [] { return std::make_unique<CLinearFilter>(0.5); }},
        {"cubic 0", [] { return std::make_unique<CCubicFilter>(1.0, 0.0); }},
        {"cubic -1", [] { return std::make_unique<CCubicFilter>(1.0, -1.0); }},
        {"cubic shrinking by 3", [] { return std::make_unique<CCubicFilter>(1.0 / 3.0, -0.5); }},
        {"lanczos", [] { return std::make_unique<CLanczosFilter>(1.0); }},
        {"lanczos shrinking by 1.5", [] { return std::make_unique<CLanczosFilter>(1.0 / 1.5); }},
    };
    return kernels;
}

const ResampleSamples kAllSamples[] = {ResampleSamples::Bytes, ResampleSamples::Pixels32, ResampleSamples::Floats,
                                       ResampleSamples::Floats4};

// A sample of the kind holding value v in every channel (byte 3 of a 32-bit
// pixel holds junk, which the resamplers must not pass on).
void PutSample(uint8_t* p, ResampleSamples samples, int v)
{
    switch (samples) {
    case ResampleSamples::Bytes:
        p[0] = static_cast<uint8_t>(v);
        break;
    case ResampleSamples::Pixels32:
        p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
        p[3] = 0x5A;
        break;
    case ResampleSamples::Floats:
    case ResampleSamples::Floats4:
        for (int c = 0; c < BytesPerResampleSample(samples) / 4; ++c) {
            float f = static_cast<float>(v);
            std::memcpy(p + 4 * c, &f, 4);
        }
        break;
    }
}

// Channel c of a sample as a number.
double GetChannel(const uint8_t* p, ResampleSamples samples, int c)
{
    if (samples == ResampleSamples::Bytes || samples == ResampleSamples::Pixels32)
        return p[c];
    float f;
    std::memcpy(&f, p + 4 * c, 4);
    return f;
}

// Byte 3 of a 32-bit pixel is not counted, as it is not filtered; ExpectEveryOutput checks it
// separately for zero.
int FilteredChannels(ResampleSamples samples)
{
    switch (samples) {
    case ResampleSamples::Bytes:
    case ResampleSamples::Floats:
        return 1;
    case ResampleSamples::Pixels32:
        return 3;
    case ResampleSamples::Floats4:
        return 4;
    }
    return 1;
}

// Runs count outputs of a horizontal resampler over a row of n samples
// from values and returns the outputs' bytes.
std::vector<uint8_t> RunHorizontal(const CHorizontalResampler& r, ResampleSamples samples,
                                   const std::vector<int>& values, int count, int64_t position, int32_t step)
{
    int bytes = BytesPerResampleSample(samples);
    // The row holds exactly the given values, so callers must supply at least (last position >>
    // 16) + taps of them or the resampler reads past the end.
    std::vector<uint8_t> in(values.size() * bytes);
    for (size_t i = 0; i < values.size(); ++i)
        PutSample(in.data() + i * bytes, samples, values[i]);
    std::vector<uint8_t> out(static_cast<size_t>(count) * bytes, 0xEE);
    r.ResampleRun(out.data(), in.data(), count, position, step);
    return out;
}

std::vector<uint8_t> RunVertical(const CVerticalResampler& r, ResampleSamples samples, const std::vector<int>& values,
                                 int width, int64_t position)
{
    int bytes = BytesPerResampleSample(samples);
    // One row per entry of values, in tap order. Each row repeats a single value, so that an
    // output depends on the phase weights alone and is the same at each x.
    std::vector<std::vector<uint8_t>> rows(values.size(), std::vector<uint8_t>(static_cast<size_t>(width) * bytes));
    std::vector<const uint8_t*> pointers;
    for (size_t i = 0; i < values.size(); ++i) {
        for (int x = 0; x < width; ++x)
            PutSample(rows[i].data() + x * bytes, samples, values[i]);
        pointers.push_back(rows[i].data());
    }
    std::vector<uint8_t> out(static_cast<size_t>(width) * bytes, 0xEE);
    r.ResampleRow(out.data(), pointers.data(), width, position);
    return out;
}

void ExpectEveryOutput(const std::vector<uint8_t>& out, ResampleSamples samples, double value, const char* what)
{
    int bytes = BytesPerResampleSample(samples);
    for (size_t j = 0; j < out.size() / bytes; ++j) {
        for (int c = 0; c < FilteredChannels(samples); ++c)
            ASSERT_NEAR(GetChannel(out.data() + j * bytes, samples, c), value, 1e-4) << what << " output " << j;
        if (samples == ResampleSamples::Pixels32) {
            // The input byte was 0x5A and the output buffer was filled with 0xEE, so zero shows
            // that the resampler wrote the byte itself rather than copied or skipped it.
            ASSERT_EQ(out[j * bytes + 3], 0) << what << " output " << j;
        }
    }
}

TEST(ResamplerLoops, ConstantInputStaysConstantAtEveryPhase)
{
    for (const KernelCase& k : Kernels()) {
        auto kernel = k.make();
        for (ResampleSamples samples : kAllSamples) {
            auto horizontal = CreateHorizontalTableResampler(samples, *kernel);
            auto vertical = CreateVerticalTableResampler(samples, *kernel);
            int taps = horizontal->GetTaps();
            ASSERT_EQ(vertical->GetTaps(), taps);
            // Rounded integer weights may miss 16384 by up to half the tap count. For 12 taps that
            // is 6, and 255 * 6 / 16384 is about 0.09, too little to move an output that is
            // rounded to nearest.
            for (int value : {0, 1, 128, 254, 255}) {
                std::vector<int> row(static_cast<size_t>(taps) + 40, value);
                // 40 outputs a third of a sample apart cross many phases.
                ExpectEveryOutput(RunHorizontal(*horizontal, samples, row, 40, 0x1234, 0x5555), samples, value, k.name);
                // The phase is the top 8 bits of the fraction, hence the shift by 8: phase 37
                // becomes position 0x2500.
                for (int phase = 0; phase < 256; phase += 37)
                    ExpectEveryOutput(RunVertical(*vertical, samples, std::vector<int>(taps, value), 5, phase << 8),
                                      samples, value, k.name);
            }
        }
    }
}

TEST(ResamplerLoops, IntegerLoopsSaturateOvershootInsteadOfWrapping)
{
    // Keys' cubic with a = -1 overshoots by 0.047 of a step at phase 1/4.
    CCubicFilter kernel(1.0, -1.0);
    struct Case {
        std::vector<int> taps;
        int expected;
    };
    for (ResampleSamples samples : {ResampleSamples::Bytes, ResampleSamples::Pixels32}) {
        auto horizontal = CreateHorizontalTableResampler(samples, kernel);
        auto vertical = CreateVerticalTableResampler(samples, kernel);
        // At phase 1/4 the four weights are -0.140625, 0.890625, 0.296875 and -0.046875. The first
        // row gives 255 * -0.046875 = -11.95 and must stop at 0, where wrapping would give 244;
        // the second gives 255 * 1.046875 = 266.95 and must stop at 255, not wrap to 11.
        for (const Case& c : {Case{{0, 0, 0, 255}, 0}, Case{{255, 255, 255, 0}, 255}}) {
            ExpectEveryOutput(RunHorizontal(*horizontal, samples, c.taps, 1, 0x4000, 0x10000), samples, c.expected,
                              "horizontal");
            ExpectEveryOutput(RunVertical(*vertical, samples, c.taps, 3, 0x4000), samples, c.expected, "vertical");
        }
    }
}

TEST(ResamplerLoops, FloatLoopsNeitherRoundNorClamp)
{
    CLinearFilter kernel(1.0);
    for (ResampleSamples samples : {ResampleSamples::Floats, ResampleSamples::Floats4}) {
        auto horizontal = CreateHorizontalTableResampler(samples, kernel);
        // Half way between 1 and 4 is 2.5, which rounding would spoil. A quarter of the way from
        // -300 to 500 is 0.75 * -300 + 0.25 * 500 = -100, which a clamp to the byte range would
        // turn into 0.
        ExpectEveryOutput(RunHorizontal(*horizontal, samples, {1, 4}, 1, 0x8000, 0), samples, 2.5, "half way");
        ExpectEveryOutput(RunHorizontal(*horizontal, samples, {-300, 500}, 1, 0x4000, 0), samples, -100.0,
                          "out of range");
        auto vertical = CreateVerticalTableResampler(samples, kernel);
        ExpectEveryOutput(RunVertical(*vertical, samples, {1000, 2000}, 3, 0xC000), samples, 1750.0, "vertical");
    }
}

TEST(ResamplerLoops, TwoTapAndNearestForms)
{
    struct Case {
        int a, b;
        int64_t position;
        int twoTap;
    };
    // Weights come in 256ths and the result is rounded: 200 to 10 at 0x0100 is (200 * 255 + 10) /
    // 256 = 199.26, giving 199, and 10 to 21 at half way is 15.5, giving 16. At 0xFF00 the second
    // sample has weight 255/256, so 0 to 255 gives 254, not 255.
    const Case cases[] = {
        {10, 20, 0x0000, 10}, {10, 20, 0x8000, 15}, {10, 21, 0x8000, 16}, {200, 10, 0x0100, 199},
        {0, 255, 0xFF00, 254}, {255, 0, 0xFF00, 1},  {7, 7, 0x5500, 7},    {100, 101, 0x7F00, 100},
    };
    for (ResampleSamples samples : {ResampleSamples::Bytes, ResampleSamples::Pixels32}) {
        auto hTwo = CreateHorizontalTwoTapResampler(samples);
        auto vTwo = CreateVerticalTwoTapResampler(samples);
        auto hNear = CreateHorizontalNearestResampler(samples);
        auto vNear = CreateVerticalNearestResampler(samples);
        EXPECT_EQ(hTwo->GetTaps(), 2);
        EXPECT_EQ(hNear->GetTaps(), 1);
        for (const Case& c : cases) {
            ExpectEveryOutput(RunHorizontal(*hTwo, samples, {c.a, c.b}, 1, c.position, 0), samples, c.twoTap, "h");
            ExpectEveryOutput(RunVertical(*vTwo, samples, {c.a, c.b}, 4, c.position), samples, c.twoTap, "v");
            // The nearest form takes the sample under the position.
            ExpectEveryOutput(RunHorizontal(*hNear, samples, {c.a, c.b}, 1, c.position + 0x10000, 0), samples, c.b,
                              "nearest");
            // A single row is passed, so the fraction must not make the resampler look at a second
            // pointer, even at 0xFF00.
            ExpectEveryOutput(RunVertical(*vNear, samples, {c.a}, 4, c.position), samples, c.a, "nearest rows");
        }
    }
    EXPECT_EQ(CreateHorizontalTwoTapResampler(ResampleSamples::Floats), nullptr);
    EXPECT_EQ(CreateVerticalNearestResampler(ResampleSamples::Floats4), nullptr);
}

// Random bytes in a buffer that ends at an inaccessible page.
struct GuardedRandom {
    CGuardedBuffer buffer;
    // The size must be exactly what the loops may read, as spare bytes at the end would let an
    // overread pass unnoticed.
    GuardedRandom(size_t size, std::mt19937& random) : buffer(size)
    {
        for (size_t i = 0; i < size; ++i)
            buffer.Data()[i] = static_cast<uint8_t>(random());
    }
};

TEST(ResamplerLoops, Exact2xMatchesTwoTapInterpolationWithoutReadingFurther)
{
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    auto twoTap = CreateHorizontalTwoTapResampler(ResampleSamples::Bytes);
    // Both bits must be set, so the masked value is compared with the whole mask; testing for
    // non-zero would accept a processor with just one of them.
    bool haveSse = (GetCpuFeatures() & (kCpuMmx | kCpuIntegerSse)) == (kCpuMmx | kCpuIntegerSse);
    for (bool sse : {false, true}) {
        if (sse && !haveSse)
            continue;
        auto exact = CreateHorizontalExact2xResampler(sse);
        for (int count = 1; count <= 70; ++count) {
            // One start falls on a sample and the other half way between two, so runs begin with a
            // copied output as well as with an averaged one.
            for (int64_t start : {0x30000, 0x38000}) {
                int64_t last = start + static_cast<int64_t>(count - 1) * 0x8000;
                // The last output reads the sample under it and the next one. With start 0x38000
                // and count 2 the last position is 0x40000, so samples 0 to 5 exist and reading
                // sample 6 touches the inaccessible page.
                size_t samples = static_cast<size_t>(last >> 16) + 2;
                GuardedRandom in(samples, random);
                std::vector<uint8_t> expected(count), actual(count + 8, 0xEE);
                twoTap->ResampleRun(expected.data(), in.buffer.Data(), count, start, 0x8000);
                exact->ResampleRun(actual.data(), in.buffer.Data(), count, start, 0x8000);
                // MMX registers overlap the x87 ones, so the state is released before other code
                // can do floating point.
                EndSimd();
                ASSERT_EQ(std::vector<uint8_t>(actual.begin(), actual.begin() + count), expected)
                    << "seed " << seed << " count " << count << " start " << start << " sse " << sse;
                for (int i = count; i < count + 8; ++i)
                    ASSERT_EQ(actual[i], 0xEE) << "wrote past the run, count " << count;
            }
        }
    }
}

TEST(ResamplerLoops, Sse2FormsGiveThePlainLoopsBytes)
{
    if ((GetCpuFeatures() & kCpuSse2) == 0)
        GTEST_SKIP() << "no SSE2 on this processor";
    uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (const KernelCase& k : Kernels()) {
        auto kernel = k.make();
        for (ResampleSamples samples : {ResampleSamples::Bytes, ResampleSamples::Pixels32}) {
            int bytes = BytesPerResampleSample(samples);
            auto plainV = CreateVerticalTableResampler(samples, *kernel);
            auto simdV = CreateVerticalPairedResamplerSse2(samples, *kernel);
            ASSERT_NE(simdV, nullptr);
            int taps = plainV->GetTaps();
            for (int width = 1; width <= 67; ++width) {
                std::vector<std::unique_ptr<GuardedRandom>> rows;
                std::vector<const uint8_t*> pointers;
                for (int i = 0; i < taps; ++i) {
                    rows.push_back(std::make_unique<GuardedRandom>(static_cast<size_t>(width) * bytes, random));
                    pointers.push_back(rows.back()->buffer.Data());
                }
                // The whole part may reach 255 although just taps rows are passed, so a vertical
                // resampler must take the phase from the fraction and leave the row pointers
                // alone.
                int64_t position = static_cast<int64_t>(random() & 0xffffff);
                // The 16 extra bytes start as 0xEE in both buffers, so a write by one loop past
                // the row makes the full comparison fail.
                size_t outBytes = static_cast<size_t>(width) * bytes + 16;
                std::vector<uint8_t> expected(outBytes, 0xEE), actual(outBytes, 0xEE);
                plainV->ResampleRow(expected.data(), pointers.data(), width, position);
                simdV->ResampleRow(actual.data(), pointers.data(), width, position);
                ASSERT_EQ(actual, expected) << k.name << " vertical, seed " << seed << " width " << width;
            }
        }
        for (ResampleSamples samples : {ResampleSamples::Bytes, ResampleSamples::Pixels32}) {
            int bytes = BytesPerResampleSample(samples);
            auto plainH = CreateHorizontalTableResampler(samples, *kernel);
            auto simdH = CreateHorizontalPairedResamplerSse2(samples, *kernel);
            ASSERT_NE(simdH, nullptr);
            int taps = plainH->GetTaps();
            for (int count = 1; count <= 67; ++count) {
                int64_t start = random() & 0x3ffff;
                // Steps run from 0x4000 to 0x33fff, a quarter of a sample to just under 3.25, so
                // inputs are both reused and skipped.
                int32_t step = static_cast<int32_t>(0x4000 + random() % 0x30000);
                int64_t last = start + static_cast<int64_t>(count - 1) * step;
                // The last output reads taps samples from its whole position on: start 0x2ffff,
                // count 1 and 4 taps need 2 + 4 = 6 samples, and the row ends right there.
                size_t inputs = static_cast<size_t>(last >> 16) + taps;
                GuardedRandom in(inputs * bytes, random);
                std::vector<uint8_t> expected(count * bytes + 16, 0xEE), actual(count * bytes + 16, 0xEE);
                plainH->ResampleRun(expected.data(), in.buffer.Data(), count, start, step);
                simdH->ResampleRun(actual.data(), in.buffer.Data(), count, start, step);
                ASSERT_EQ(actual, expected) << k.name << " horizontal, seed " << seed << " count " << count;
            }
        }
        // A float sample kind yields null here, so a caller needs another resampler for it.
        EXPECT_EQ(CreateHorizontalPairedResamplerSse2(ResampleSamples::Floats, *kernel), nullptr);
    }
}

} // namespace
