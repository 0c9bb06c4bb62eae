// The SSE2 twins of the gaussian row and column passes and of the box pass
// give the plain passes' bytes: every size from the kernel's up, both planes of the 2-byte overlay pixels, row
// strides with padding and odd offsets, destinations full of junk compared
// whole (the other plane and the padding must stay as they were).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster/overlay_blur.h"
#include "tests/render/test_glyph_rasterizer_support.h"
#include "tests/support/test_seed.h"

namespace {

struct BlurCase {
    int32_t width;
    int32_t height;
    int32_t padding; // bytes after each row
    int32_t plane;   // 0 fill, 1 widened
    int32_t offset;  // bytes before the first row
};

enum class Pass { Rows, Columns, Box };

std::vector<uint8_t> Blurred(const std::vector<uint8_t>& source, const std::vector<uint8_t>& junk,
                             const BlurCase& c, const sl::CBlurKernel& kernel, uint8_t flags, Pass pass)
{
    std::vector<uint8_t> in = source;
    std::vector<uint8_t> out = junk;
    const int32_t stride = c.width * 2 + c.padding;
    const sl::OverlayPlane src = {in.data() + c.offset + c.plane, c.width, c.height, 2, stride};
    const sl::OverlayPlane dst = {out.data() + c.offset + c.plane, c.width, c.height, 2, stride};
    sltest::CSimdFlagsScope scope(flags);
    if (pass == Pass::Rows)
        sl::GaussianBlurRows(src, dst, kernel);
    else if (pass == Pass::Columns)
        sl::GaussianBlurColumns(src, dst, kernel);
    else
        sl::BoxBlurPass(src, dst); // src is the copy read, dst the plane written
    EXPECT_EQ(in, source); // the source is only read
    return out;
}

// Random plane bytes (many 0 and 255, as coverage has) through both paths.
void ExpectTwinsAgree(const BlurCase& shape, const sl::CBlurKernel& kernel, Pass pass, std::mt19937& random)
{
    const size_t bytes = size_t(shape.offset) + size_t(shape.width * 2 + shape.padding) * shape.height;
    std::vector<uint8_t> source(bytes), junk(bytes);
    for (uint8_t& b : source)
        b = uint8_t(random() % 3 == 0 ? 0 : random() % 3 == 0 ? 255 : random());
    for (uint8_t& b : junk)
        b = uint8_t(random());
    const std::vector<uint8_t> plain = Blurred(source, junk, shape, kernel, 0, pass);
    const std::vector<uint8_t> sse2 = Blurred(source, junk, shape, kernel, sl::kSimdSse2, pass);
    ASSERT_EQ(sse2, plain);
}

const double kSigmas[] = {0.5, 0.8, 1.0, 1.5, 2.0, 3.3, 6.0, 12.0};

TEST(OverlayBlurSimd, Sse2RowPassGivesThePlainBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (double sigma : kSigmas) {
        const sl::CBlurKernel kernel(sigma);
        for (int32_t width = kernel.Width(); width <= kernel.Width() + 40; ++width) {
            for (const BlurCase& shape : {BlurCase{width, 1, 0, 0, 0}, BlurCase{width, 3, 6, 1, 1},
                                          BlurCase{width, 2, 1, 0, 3}, BlurCase{width, 2, 0, 1, 0}}) {
                SCOPED_TRACE("sigma " + std::to_string(sigma) + " width " + std::to_string(width) + " plane " +
                             std::to_string(shape.plane) + " seed " + std::to_string(seed));
                ExpectTwinsAgree(shape, kernel, Pass::Rows, random);
            }
        }
    }
}

TEST(OverlayBlurSimd, Sse2ColumnPassGivesThePlainBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (double sigma : kSigmas) {
        const sl::CBlurKernel kernel(sigma);
        for (int32_t height = kernel.Width(); height <= kernel.Width() + 12; ++height) {
            for (int32_t width = 1; width <= 19; ++width) {
                for (const BlurCase& shape : {BlurCase{width, height, 0, 0, 0}, BlurCase{width, height, 5, 1, 1},
                                              BlurCase{width, height, 0, 1, 2}}) {
                    SCOPED_TRACE("sigma " + std::to_string(sigma) + " " + std::to_string(width) + "x" +
                                 std::to_string(height) + " plane " + std::to_string(shape.plane) + " seed " +
                                 std::to_string(seed));
                    ExpectTwinsAgree(shape, kernel, Pass::Columns, random);
                }
            }
        }
    }
}

TEST(OverlayBlurSimd, Sse2BoxPassGivesThePlainBytes)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    const sl::CBlurKernel unused(1.0);
    for (int32_t height = 3; height <= 6; ++height) {
        for (int32_t width = 3; width <= 45; ++width) {
            for (const BlurCase& shape : {BlurCase{width, height, 0, 0, 0}, BlurCase{width, height, 0, 1, 0},
                                          BlurCase{width, height, 3, 1, 1}, BlurCase{width, height, 2, 0, 5}}) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " plane " +
                             std::to_string(shape.plane) + " seed " + std::to_string(seed));
                ExpectTwinsAgree(shape, unused, Pass::Box, random);
            }
        }
    }
}

} // namespace
