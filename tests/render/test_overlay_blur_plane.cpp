// The whole-plane gaussian blur (only the rows and pixels the kernel reaches,
// eight outputs per SSE2 step, the division as a multiply) against the
// former row-then-column code, kept here as the reference: plain and SSE2,
// every sigma class the renderer meets, sizes from the kernel's up, odd
// widths, padded and unaligned rows, both planes, empty, full, dense and
// sparse coverage (pixels at the edges, where the windows wrap). The box
// passes likewise against the former whole-buffer passes. Whole buffers are
// compared: the other plane and the padding stay as they were.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/overlay_blur.h"
#include "render/raster/overlay_blur_reach.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

namespace {

// The former blur, as it stood before the passes learned to skip what stays
// 0: every pixel of every row, then every pixel of every column, each output
// the wrapped window's sum divided by the kernel sum.
template <class Acc>
uint8_t ReferenceSample(const uint8_t* src, int32_t count, int32_t step, int32_t p, const sl::CBlurKernel& kernel)
{
    const int32_t* weights = kernel.Weights().data();
    const int32_t width = kernel.Width();
    const int32_t h = width / 2;
    Acc acc = 0;
    for (int32_t j = 0; j < width; ++j) {
        int32_t q = p + j - h;
        if (q < 0)
            q += count;
        else if (q >= count)
            q -= count;
        acc += static_cast<Acc>(src[q * step]) * weights[j];
    }
    const Acc value = acc / static_cast<Acc>(kernel.Sum());
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

void ReferenceLine(const uint8_t* src, uint8_t* dst, int32_t count, int32_t srcStep, int32_t dstStep,
                   const sl::CBlurKernel& kernel)
{
    const bool narrow = kernel.Sum() <= INT32_MAX / 255;
    for (int32_t p = 0; p < count; ++p)
        dst[p * dstStep] = narrow ? ReferenceSample<int32_t>(src, count, srcStep, p, kernel)
                                  : ReferenceSample<int64_t>(src, count, srcStep, p, kernel);
}

// Rows into a scratch of the same layout, then columns back.
void ReferenceBlurPlane(const sl::OverlayPlane& plane, const sl::CBlurKernel& kernel)
{
    std::vector<uint8_t> scratch(size_t(plane.rowStride) * plane.height);
    for (int32_t y = 0; y < plane.height; ++y)
        ReferenceLine(plane.bytes + y * plane.rowStride, scratch.data() + y * plane.rowStride, plane.width,
                      plane.pixelStep, plane.pixelStep, kernel);
    for (int32_t x = 0; x < plane.width; ++x)
        ReferenceLine(scratch.data() + x * plane.pixelStep, plane.bytes + x * plane.pixelStep, plane.height,
                      plane.rowStride, plane.rowStride, kernel);
}

// The former box blur: per pass a copy of the whole buffer, then every
// interior pixel from its 3 x 3 neighbours.
void ReferenceBoxBlur(std::vector<uint8_t>& buffer, const sl::OverlayPlane& plane, int32_t passes)
{
    const int32_t s = plane.pixelStep;
    const int32_t r = plane.rowStride;
    std::vector<uint8_t> copy(buffer.size());
    const uint8_t* copyPlane = copy.data() + (plane.bytes - buffer.data());
    for (int32_t pass = 0; pass < passes; ++pass) {
        copy = buffer;
        for (int32_t y = 1; y < plane.height - 1; ++y) {
            const uint8_t* c = copyPlane + y * r + s;
            uint8_t* out = plane.bytes + y * r + s;
            for (int32_t x = 1; x < plane.width - 1; ++x, c += s, out += s) {
                const int32_t v = 4 * c[0] + 2 * (c[-s] + c[s] + c[-r] + c[r]) + c[-r - s] + c[-r + s] + c[r - s] +
                                  c[r + s];
                *out = static_cast<uint8_t>(v >> 4);
            }
        }
    }
}

enum class Coverage { Empty, Full, Dense, Blobs, EdgePixels, Band };

struct PlaneCase {
    int32_t width;
    int32_t height;
    int32_t padding; // bytes after each row
    int32_t plane;   // 0 fill, 1 widened
    int32_t offset;  // bytes before the first row
    Coverage coverage;
};

std::string Describe(const PlaneCase& c, double sigma, uint32_t seed)
{
    return "sigma " + std::to_string(sigma) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
           " padding " + std::to_string(c.padding) + " plane " + std::to_string(c.plane) + " offset " +
           std::to_string(c.offset) + " coverage " + std::to_string(int(c.coverage)) + " seed " +
           std::to_string(seed);
}

// A buffer of junk whose plane holds the case's coverage.
std::vector<uint8_t> MakeBuffer(const PlaneCase& c, std::mt19937& random)
{
    const int32_t stride = c.width * 2 + c.padding;
    std::vector<uint8_t> bytes(size_t(c.offset) + size_t(stride) * c.height);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    const auto at = [&](int32_t x, int32_t y) -> uint8_t& { return bytes[c.offset + c.plane + y * stride + x * 2]; };
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            uint8_t value = 0;
            if (c.coverage == Coverage::Full)
                value = 255;
            else if (c.coverage == Coverage::Dense)
                value = uint8_t(random() % 3 == 0 ? 0 : random() % 3 == 0 ? 255 : random());
            else if (c.coverage == Coverage::Band) // a slanted stroke, as rotated text draws
                value = std::abs(x * c.height - y * c.width - c.width * c.height / 3) < 2 * c.height ? 200 : 0;
            at(x, y) = value;
        }
    }
    if (c.coverage == Coverage::Blobs) {
        for (int32_t n = 0; n < 3; ++n) {
            const int32_t x0 = int32_t(random() % c.width), y0 = int32_t(random() % c.height);
            const int32_t x1 = std::min(c.width, x0 + 1 + int32_t(random() % 5));
            const int32_t y1 = std::min(c.height, y0 + 1 + int32_t(random() % 4));
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    at(x, y) = uint8_t(1 + random() % 255);
        }
    } else if (c.coverage == Coverage::EdgePixels) {
        const int32_t w = c.width - 1, h = c.height - 1;
        for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}, {w / 2, 1}, {1, h / 2}, {w - 1, h / 2}})
            at(x, y) = uint8_t(1 + random() % 255);
    }
    return bytes;
}

void ExpectPlaneBlurMatchesReference(const PlaneCase& c, const sl::CBlurKernel& kernel, double sigma, uint32_t seed,
                                     std::mt19937& random)
{
    const std::vector<uint8_t> source = MakeBuffer(c, random);
    const int32_t stride = c.width * 2 + c.padding;
    std::vector<uint8_t> expected = source;
    ReferenceBlurPlane({expected.data() + c.offset + c.plane, c.width, c.height, 2, stride}, kernel);
    for (uint8_t flags : sltest::SimdSettings()) {
        std::vector<uint8_t> actual = source;
        {
            sltest::CSimdFlagsScope scope(flags);
            sl::GaussianBlurPlane({actual.data() + c.offset + c.plane, c.width, c.height, 2, stride}, kernel);
        }
        ASSERT_EQ(actual, expected) << Describe(c, sigma, seed) << " flags " << int(flags);
    }
}

const Coverage kCoverages[] = {Coverage::Empty, Coverage::Full,       Coverage::Dense,
                               Coverage::Blobs, Coverage::EdgePixels, Coverage::Band};

// Sigma 0.5 and 0.8 give the smallest kernels (3 and 3 wide, the second with
// heavier sides), 1.5 and 2 the 5 and 7 wide ones \blur uses most, 3.3 an odd
// pair count, 6 and 12 long windows.
const double kSigmas[] = {0.5, 0.8, 1.0, 1.5, 2.0, 3.3, 6.0, 12.0};

TEST(OverlayBlurPlane, SmallPlanesGiveTheFormerBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (double sigma : kSigmas) {
        const sl::CBlurKernel kernel(sigma);
        const int32_t k = kernel.Width();
        int32_t n = 0;
        for (int32_t width = k; width <= k + 21; ++width) {
            for (int32_t height : {k, k + 1, k + 2 * k + 3}) {
                for (Coverage coverage : kCoverages) {
                    ++n;
                    const PlaneCase c = {width, height, n % 3 == 0 ? 0 : (n % 7), n % 2, n % 5 == 0 ? 0 : 1 + n % 3,
                                         coverage};
                    ExpectPlaneBlurMatchesReference(c, kernel, sigma, seed, random);
                }
            }
        }
    }
}

// Overlays as the renderer makes them: wide, with margins round the coverage,
// so most rows and pixels are skipped.
TEST(OverlayBlurPlane, OverlaySizedPlanesGiveTheFormerBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (double sigma : {0.6, 2.0, 4.5, 30.0}) {
        const sl::CBlurKernel kernel(sigma);
        for (const auto& [width, height] : {std::pair{181, 67}, {96, 203}, {257, 100}}) {
            if (width < kernel.Width() || height < kernel.Width())
                continue;
            for (Coverage coverage : {Coverage::Blobs, Coverage::EdgePixels, Coverage::Band, Coverage::Dense}) {
                const PlaneCase c = {width, height, 0, int32_t(random() % 2), 0, coverage};
                ExpectPlaneBlurMatchesReference(c, kernel, sigma, seed, random);
            }
        }
    }
}

// The box passes computing only next to non-zero pixels against the former
// whole-buffer passes: 1 to 6 passes (the reach grows a pixel a pass, into
// the edges, which keep their values), sizes from 3 x 3, both planes.
TEST(OverlayBlurPlane, BoxPassesGiveTheFormerBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    int32_t n = 0;
    for (int32_t passes = 1; passes <= 6; ++passes) {
        for (int32_t height : {3, 4, 7, 12}) {
            for (int32_t width = 3; width <= 30; ++width) {
                for (Coverage coverage : kCoverages) {
                    ++n;
                    const PlaneCase c = {width, height, n % 3 == 0 ? 0 : (n % 5), n % 2, n % 4, coverage};
                    const std::vector<uint8_t> source = MakeBuffer(c, random);
                    const int32_t stride = c.width * 2 + c.padding;
                    std::vector<uint8_t> expected = source;
                    ReferenceBoxBlur(expected, {expected.data() + c.offset + c.plane, c.width, c.height, 2, stride},
                                     passes);
                    for (uint8_t flags : sltest::SimdSettings()) {
                        std::vector<uint8_t> actual = source;
                        {
                            sltest::CSimdFlagsScope scope(flags);
                            sl::BoxBlurPlane({actual.data() + c.offset + c.plane, c.width, c.height, 2, stride},
                                             passes);
                        }
                        ASSERT_EQ(actual, expected) << Describe(c, 0, seed) << " passes " << passes << " flags "
                                                    << int(flags);
                    }
                }
            }
        }
    }
    // A wide overlay with a small stroke, as \be draws it.
    for (int32_t passes : {1, 2, 10}) {
        const PlaneCase c = {203, 97, 0, 1, 0, Coverage::Band};
        const std::vector<uint8_t> source = MakeBuffer(c, random);
        std::vector<uint8_t> expected = source;
        ReferenceBoxBlur(expected, {expected.data() + 1, c.width, c.height, 2, c.width * 2}, passes);
        for (uint8_t flags : sltest::SimdSettings()) {
            std::vector<uint8_t> actual = source;
            sltest::CSimdFlagsScope scope(flags);
            sl::BoxBlurPlane({actual.data() + 1, c.width, c.height, 2, c.width * 2}, passes);
            ASSERT_EQ(actual, expected) << "passes " << passes << " flags " << int(flags) << " seed " << seed;
        }
    }
}

// The unchanged plain row and column passes against the reference too.
TEST(OverlayBlurPlane, PlainPassesGiveTheFormerBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (double sigma : kSigmas) {
        const sl::CBlurKernel kernel(sigma);
        const PlaneCase c = {kernel.Width() + 13, kernel.Width() + 4, 3, 1, 1, Coverage::Dense};
        const std::vector<uint8_t> source = MakeBuffer(c, random);
        const int32_t stride = c.width * 2 + c.padding;
        std::vector<uint8_t> expected = source;
        ReferenceBlurPlane({expected.data() + c.offset + c.plane, c.width, c.height, 2, stride}, kernel);
        std::vector<uint8_t> actual = source;
        std::vector<uint8_t> scratch = source;
        const sl::OverlayPlane plane = {actual.data() + c.offset + c.plane, c.width, c.height, 2, stride};
        const sl::OverlayPlane middle = {scratch.data() + c.offset + c.plane, c.width, c.height, 2, stride};
        sltest::CSimdFlagsScope scope(0);
        sl::GaussianBlurRows(plane, middle, kernel);
        sl::GaussianBlurColumns(middle, plane, kernel);
        ASSERT_EQ(actual, expected) << Describe(c, sigma, seed);
    }
}

// The multiply and shift that replaces the division: for a divisor it calls
// exact, q * d and q * d + d - 1 give q for every q up to 255, and the
// result grows with acc, so every acc in between gives q as well.
TEST(OverlayBlurPlane, QuotientByMultiplyIsTheIntegerQuotient)
{
    // False when not called exact; a failed expectation when wrongly so.
    const auto expectExact = [](int32_t divisor) {
        const sl::BlurQuotient quotient = sl::MakeBlurQuotient(divisor);
        if (!quotient.exact)
            return false;
        const uint64_t d = uint64_t(divisor);
        for (uint64_t q = 0; q <= 255; ++q) {
            // Sums of 8-bit samples end at 255 * divisor.
            const uint64_t last = q == 255 ? q * d : q * d + d - 1;
            for (uint64_t acc : {q * d, last}) {
                const uint64_t got = (acc * quotient.multiplier) >> quotient.shift;
                if (got != q) {
                    ADD_FAILURE() << "divisor " << divisor << " acc " << acc << " gives " << got;
                    return true;
                }
            }
        }
        return true;
    };
    // Every divisor up to 2^18 (kernels of 16-bit weights have sums near
    // 2^16), then a sample up to the largest a 32-bit sum allows: with a
    // multiplier above 2^31, e < divisor <= 2^31 / 255 keeps all exact.
    for (int32_t divisor = 2; divisor <= (1 << 18); ++divisor)
        ASSERT_TRUE(expectExact(divisor)) << divisor;
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (int32_t n = 0; n < 2000; ++n) {
        const int32_t divisor = 2 + int32_t(random() % (INT32_MAX / 255 - 1));
        ASSERT_TRUE(expectExact(divisor)) << divisor << " seed " << seed;
    }
    ASSERT_TRUE(expectExact(INT32_MAX / 255));
    EXPECT_FALSE(sl::MakeBlurQuotient(1).exact);
    EXPECT_FALSE(sl::MakeBlurQuotient(0).exact);
    EXPECT_FALSE(sl::MakeBlurQuotient(INT32_MAX / 255 + 1).exact);
    for (double sigma = 0.3; sigma <= 100.0; sigma *= 1.07)
        EXPECT_TRUE(sl::CBlurKernel(sigma).Quotient().exact) << sigma;
}

// What the passes leave out: a plane whose only coverage is one pixel
// reaches h pixels and rows round it, and the column pass reads h more rows.
TEST(OverlayBlurPlane, ReachIsTheKernelsWindowRoundTheCoverage)
{
    const int32_t width = 40, height = 30, h = 2;
    std::vector<uint8_t> bytes(size_t(width) * height * 2, 0);
    bytes[(12 * width + 20) * 2 + 1] = 9; // plane 1 at (20, 12)
    bytes[(5 * width + 3) * 2] = 7;       // plane 0 only: not this plane
    const sl::BlurReach reach = sl::FindBlurReach({bytes.data() + 1, width, height, 2, width * 2}, h);
    for (int32_t y = 0; y < height; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(reach.rowPass[y].Empty(), y != 12);
        EXPECT_EQ(reach.columnPass[y].Empty(), y < 10 || y > 14);
        EXPECT_EQ(reach.scratchRead[y].Empty(), y < 8 || y > 16);
        for (const sl::PixelSpan& span : {reach.rowPass[y], reach.columnPass[y], reach.scratchRead[y]}) {
            if (!span.Empty()) {
                EXPECT_EQ(span.begin, 18);
                EXPECT_EQ(span.end, 23);
            }
        }
    }
    // Near an end the window wraps: the whole row.
    bytes[(12 * width + 1) * 2 + 1] = 9;
    const sl::BlurReach wrapped = sl::FindBlurReach({bytes.data() + 1, width, height, 2, width * 2}, h);
    EXPECT_EQ(wrapped.rowPass[12].begin, 0);
    EXPECT_EQ(wrapped.rowPass[12].end, width);
    // Near the top the rows wrap to the bottom.
    bytes[(0 * width + 20) * 2 + 1] = 9;
    const sl::BlurReach top = sl::FindBlurReach({bytes.data() + 1, width, height, 2, width * 2}, h);
    EXPECT_FALSE(top.columnPass[height - 1].Empty());
    EXPECT_FALSE(top.scratchRead[height - 4].Empty());
    EXPECT_TRUE(top.scratchRead[height - 5].Empty());
}

// The row scan that finds the coverage, SSE2 against plain: every width
// from 1, both planes, a few non-zero pixels anywhere (or none) among junk
// in the other plane.
TEST(OverlayBlurPlane, Sse2RowScanFindsThePlainSpan)
{
    if (!sltest::CpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (int32_t width = 1; width <= 70; ++width) {
        for (int32_t round = 0; round < 40; ++round) {
            const int32_t plane = round % 2;
            std::vector<uint8_t> row(size_t(width) * 2);
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (int32_t(i % 2) == plane) ? 0 : uint8_t(random());
            for (int32_t n = int32_t(random() % 4); n > 0; --n)
                row[(random() % width) * 2 + plane] = uint8_t(1 + random() % 255);
            const sl::PixelSpan plain = sl::NonZeroPixels(row.data() + plane, width, 2);
            const sl::PixelSpan sse2 = sl::NonZeroPixelsSse2(row.data() + plane, width);
            ASSERT_EQ(sse2.Empty(), plain.Empty()) << "width " << width << " seed " << seed;
            if (!plain.Empty()) {
                ASSERT_EQ(sse2.begin, plain.begin) << "width " << width << " seed " << seed;
                ASSERT_EQ(sse2.end, plain.end) << "width " << width << " seed " << seed;
            }
        }
    }
}

} // namespace
