// The colour-matrix stages: their arithmetic at the points that matter,
// saturation of out-of-gamut colours, the stages' wiring on the builder's
// stack, and swscale's results for the same images within one code value.
#include <algorithm>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/conversion_error.h"
#include "convert/graph/float_samples.h"
#include "convert/graph/matrix_stages.h"
#include "tests/convert/graph/test_resample_harness.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_seed.h"

namespace {

using namespace sl;
using sltest::CStageHarness;

// Sends colours and small images through the conversions between RGB and the two YCbCr families,
// numbered 7 (BT.601) and 8 (BT.709), and checks the codes that come out. Single colours go
// straight to the arithmetic functions. Whole images are loaded by Fixture, pushed on the
// harness's builder, replaced there by the stage under test and read back with Pull. The stored
// YCbCr images serve twice, as expected output of the RGB stages and as input for the way back.
// Those two tests run once without processor features and once with the machine's own, as the
// features decide which kernels run.
constexpr int kW = 32, kH = 16, kPixels = kW * kH;
constexpr PixelCode kRgb32 = MakePixelCode(kLayoutPixel32, 1, kFamilyRgb);

// A file of the wrong size fails the check but is then cut or padded with zeros to size, so
// callers can still index whole planes without leaving the vector. The name is widened character
// by character, which suits plain ASCII names.
std::vector<uint8_t> Fixture(const char* name, size_t size)
{
    std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"resample_swscale/" + std::wstring(name, name + std::strlen(name))));
    EXPECT_EQ(bytes.size(), size) << name;
    bytes.resize(size);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Plane p (0 Y, 1 Cb, 2 Cr) of a 4:4:4 image of kW x kH.
std::vector<uint8_t> PlaneOf(const std::vector<uint8_t>& yuv, int p)
{
    // Planes follow each other without padding, 512 bytes each, so Cr (p = 2) is bytes 1024 to
    // 1535.
    return std::vector<uint8_t>(yuv.begin() + p * kPixels, yuv.begin() + (p + 1) * kPixels);
}

// Compares the first count bytes of every group of stride bytes; 4 and 3 take three colour bytes
// of each 32-bit pixel and skip the fourth. Only groups present in both vectors are visited, so
// the caller has to pass equal sizes, and empty input gives 0.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int stride = 1, int count = 1)
{
    int worst = 0;
    for (size_t i = 0; i + count <= a.size() && i + count <= b.size(); i += stride)
        for (int c = 0; c < count; ++c)
            worst = std::max(worst, std::abs(a[i + c] - b[i + c]));
    return worst;
}

// Pushes the three planes of a 4:4:4 image in the stack convention: Cr, Y, Cb.
void PushPlanes(CStageHarness& h, const std::vector<uint8_t>& yuv, int family)
{
    PixelCode code = MakePixelCode(kLayoutBytes, 1, family);
    // Cb goes last and so ends on top: Peek(0) is Cb, Peek(1) is Y and Peek(2) is Cr.
    for (int p : {2, 0, 1})
        h.AddPlane(kW, kH, code, kW, PlaneOf(yuv, p));
}

TEST(MatrixStages, BlackWhiteAndGreyLandOnTheLimitedRangeCodes)
{
    // With all three channels equal, the results do not depend on the channels' order in memory.
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    for (int family : {7, 8}) {
        YccBytes k = Rgb32ToYcc(family, black), w = Rgb32ToYcc(family, white);
        EXPECT_EQ(k.y, 16);
        EXPECT_EQ(k.cb, 128);
        EXPECT_EQ(k.cr, 128);
        EXPECT_EQ(w.y, 235);
        EXPECT_EQ(w.cb, 128);
        EXPECT_EQ(w.cr, 128);
        EXPECT_EQ(YccToRgb32(family, 16, 128, 128), 0xFF000000u);
        EXPECT_EQ(YccToRgb32(family, 235, 128, 128), 0xFFFFFFFFu);
        // Grey keeps its luma in the other family.
        for (int y = 0; y < 256; ++y) {
            YccBytes g = ChangeYccFamily(family, y, 128, 128);
            ASSERT_EQ(g.y, y) << family;
            ASSERT_EQ(g.cb, 128) << family;
            ASSERT_EQ(g.cr, 128) << family;
        }
    }
}

TEST(MatrixStages, FamilyChangeSaturatesOutOfGamutColours)
{
    // Stored as their low 8 bits, the first would turn white-ish into near
    // black (271 -> 15) and the others wrap the same way.
    struct Case {
        int toFamily, y, cb, cr;
        YccBytes expected;
    };
    // Both ends are driven. All zeros going to family 8 raise luma to 41 while both chroma values
    // stop at 0; all 255 lower it to 214 while they stop at 255. The last row stays inside the
    // range and checks the arithmetic without saturation.
    const Case cases[] = {
        {8, 235, 16, 16, {255, 1, 5}},  {8, 16, 240, 240, {0, 255, 251}}, {8, 0, 0, 0, {41, 0, 0}},
        {8, 255, 255, 255, {214, 255, 255}}, {7, 255, 255, 255, {255, 240, 244}}, {7, 0, 0, 0, {0, 15, 11}},
        {7, 235, 16, 16, {202, 30, 26}},
    };
    for (const Case& c : cases) {
        YccBytes v = ChangeYccFamily(c.toFamily, c.y, c.cb, c.cr);
        EXPECT_EQ(v.y, c.expected.y) << c.toFamily << " " << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(v.cb, c.expected.cb) << c.toFamily << " " << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(v.cr, c.expected.cr) << c.toFamily << " " << c.y << " " << c.cb << " " << c.cr;
    }
}

TEST(MatrixStages, RgbToYccStagesMatchSwscale)
{
    std::vector<uint8_t> rgb = Fixture("colours.bgra", 4 * kPixels);
    struct Case {
        void (*add)(CConversionGraphBuilder&);
        int family;
        const char* expected;
    };
    // GetCpuFeatures is read here once, before anything is forced, so the second pass gets the
    // machine's own features.
    for (sl::CpuFeatureFlags word : {sl::CpuFeatureFlags(0), GetCpuFeatures()}) {
        for (Case c : {Case{AddRgb32ToFamily7Stage, 7, "rgb_to_bt601_444p.yuv"},
                       Case{AddRgb32ToFamily8Stage, 8, "rgb_to_bt709_444p.yuv"}}) {
            // Lives through both building and pulling, so the stage sees the same features
            // whichever of the two steps picks its kernel.
            sltest::CForcedCpuFeatures forced(word);
            std::vector<uint8_t> expected = Fixture(c.expected, 3 * kPixels);
            CStageHarness h;
            h.AddPlane(kW, kH, kRgb32, 4 * kW, rgb);
            c.add(h.builder);
            // The single RGB entry has become three planes. With fewer, Pull(2) below would look
            // beyond the stack, so the test stops here.
            ASSERT_EQ(h.builder.Depth(), 3u);
            EXPECT_EQ(h.Code(), MakePixelCode(kLayoutBytes, 1, c.family));
            // Stack from the top: Cb, Y, Cr.
            EXPECT_LE(MaxDifference(h.Pull(1), PlaneOf(expected, 0)), 1) << c.expected << " Y";
            EXPECT_LE(MaxDifference(h.Pull(0), PlaneOf(expected, 1)), 1) << c.expected << " Cb";
            EXPECT_LE(MaxDifference(h.Pull(2), PlaneOf(expected, 2)), 1) << c.expected << " Cr";
        }
    }
}

// Measures the scalar Fixed15 row, not the SSE2 row itself. The next test demands that the two
// agree byte for byte, and together they hold the SSE2 row within one code of Rgb32ToYcc.
TEST(MatrixStages, Sse2RgbToBt601StaysWithinOneOfThePlainForm)
{
    // Every colour on a grid of steps of 3 (0 and 255 included).
    int worst = 0;
    // Steps of 3 from 0 to 255 give 86 values per channel, 636056 colours in all, so the worst
    // difference is gathered and checked once at the end.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                const uint8_t px[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0};
                uint8_t y, cb, cr;
                Rgb32RowToFamily7Fixed15(&y, &cb, &cr, px, 0, 1);
                YccBytes plain = Rgb32ToYcc(7, px);
                worst = std::max({worst, std::abs(y - plain.y), std::abs(cb - plain.cb), std::abs(cr - plain.cr)});
            }
    EXPECT_LE(worst, 1);
    const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
    for (const uint8_t* px : {black, white}) {
        uint8_t y, cb, cr;
        Rgb32RowToFamily7Fixed15(&y, &cb, &cr, px, 0, 1);
        EXPECT_EQ(y, px[0] ? 235 : 16);
        EXPECT_EQ(cb, 128);
        EXPECT_EQ(cr, 128);
    }
}

TEST(MatrixStages, Sse2RgbToBt601GivesItsScalarArithmeticWithoutReadingPastTheRow)
{
    // The SSE2 row is called directly below, without any selection by features, and would hit an
    // illegal instruction on a processor that lacks SSE2.
    if ((GetCpuFeatures() & kCpuSse2) == 0)
        GTEST_SKIP() << "no SSE2 on this processor";
    std::mt19937 random(sltest::TestSeed());
    // These counts pass through every remainder that a loop over 4, 8, 16 or 32 pixels can leave,
    // and include rows shorter than one such block.
    for (int count = 1; count <= 67; ++count) {
        // Holds exactly the 4 * count bytes of the row, with no spare input for a wide load at its
        // end.
        sltest::CGuardedBuffer in(4 * static_cast<size_t>(count));
        for (int i = 0; i < 4 * count; ++i)
            in.Data()[i] = static_cast<uint8_t>(random());
        // Each plane has 8 spare bytes after its samples: for count 3 the planes begin at 0, 11
        // and 22 of 33 bytes. The whole vectors are compared, so a stray write into the 0xEE bytes
        // by only one of the two rows fails the test too.
        std::vector<uint8_t> expected(3 * (count + 8), 0xEE), actual(3 * (count + 8), 0xEE);
        uint8_t* e = expected.data();
        uint8_t* a = actual.data();
        Rgb32RowToFamily7Fixed15(e, e + count + 8, e + 2 * (count + 8), in.Data(), 0, count);
        Rgb32RowToFamily7Sse2(a, a + count + 8, a + 2 * (count + 8), in.Data(), count);
        ASSERT_EQ(actual, expected) << "count " << count;
    }
}

TEST(MatrixStages, YccToRgbStagesMatchSwscale)
{
    struct Case {
        void (*add)(CConversionGraphBuilder&);
        int family;
        // The stored result of the forward direction, so an error in the RGB to YCbCr stages
        // cannot enter this test.
        const char* input;
        const char* expected;
    };
    for (sl::CpuFeatureFlags word : {sl::CpuFeatureFlags(0), GetCpuFeatures()}) {
        sltest::CForcedCpuFeatures forced(word);
        // The BT.601 fixed-point row kernels keep fewer fraction bits.
        int tolerance = (word & kCpuMmx) ? 2 : 1;
        for (Case c : {Case{AddFamily7ToRgb32Stage, 7, "rgb_to_bt601_444p.yuv", "bt601_444p_to_rgb.bgra"},
                       Case{AddFamily8ToRgb32Stage, 8, "rgb_to_bt709_444p.yuv", "bt709_444p_to_rgb.bgra"}}) {
            CStageHarness h;
            PushPlanes(h, Fixture(c.input, 3 * kPixels), c.family);
            c.add(h.builder);
            ASSERT_EQ(h.builder.Depth(), 1u);
            EXPECT_EQ(h.Code(), kRgb32);
            std::vector<uint8_t> rgb = h.Pull();
            EXPECT_LE(MaxDifference(rgb, Fixture(c.expected, 4 * kPixels), 4, 3), c.family == 7 ? tolerance : 1)
                << c.expected << " features " << word;
            // volatile forces the multiplication to happen at run time. If it is done by the x87
            // unit while MMX registers are still marked in use, the load overflows the register
            // stack and gives NaN, which compares unequal to 3.
            volatile float x = 1.5f;
            EXPECT_EQ(x * 2.0f, 3.0f) << "the MMX state was left in use";
        }
    }
}

TEST(MatrixStages, FamilyChangeMatchesSwscaleColourMatrix)
{
    std::vector<uint8_t> bt601 = Fixture("rgb_to_bt601_444p.yuv", 3 * kPixels);
    std::vector<uint8_t> expected = Fixture("bt601_to_bt709_444p.yuv", 3 * kPixels);
    // No features are forced in this test, so the stage runs as the machine selects it.
    CStageHarness h;
    PushPlanes(h, bt601, 7);
    AddFamily7To8Stage(h.builder);
    ASSERT_EQ(h.builder.Depth(), 3u);
    EXPECT_EQ(h.Code(), MakePixelCode(kLayoutBytes, 1, 8));
    EXPECT_LE(MaxDifference(h.Pull(1), PlaneOf(expected, 0)), 1) << "Y";
    EXPECT_LE(MaxDifference(h.Pull(0), PlaneOf(expected, 1)), 1) << "Cb";
    EXPECT_LE(MaxDifference(h.Pull(2), PlaneOf(expected, 2)), 1) << "Cr";
}

// Float planes of a 4:4:4 byte image, pushed Cr, Y, Cb.
void PushFloatPlanes(CStageHarness& h, const std::vector<uint8_t>& yuv, int family)
{
    PixelCode code = MakePixelCode(kLayoutFloat, 1, family);
    for (int p : {2, 0, 1}) {
        std::vector<uint8_t> plane(4 * kPixels);
        for (int i = 0; i < kPixels; ++i) {
            // Scales each byte by kByteScale; FloatsToBytes goes back through ToByte, so float and
            // byte results can be compared in codes. memcpy is needed because AddPlane takes its
            // samples as plain bytes.
            float f = yuv[p * kPixels + i] / kByteScale;
            std::memcpy(plane.data() + 4 * i, &f, 4);
        }
        h.AddPlane(kW, kH, code, 4 * kW, plane);
    }
}

// stride and channels count floats, not bytes. channels must not exceed stride, and the number of
// floats must be a multiple of stride, or the last group would be read past the end. The defaults
// convert every float.
std::vector<uint8_t> FloatsToBytes(const std::vector<uint8_t>& floats, int stride = 1, int channels = 1)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < floats.size() / 4; i += stride)
        for (int c = 0; c < channels; ++c) {
            float f;
            std::memcpy(&f, floats.data() + 4 * (i + c), 4);
            bytes.push_back(ToByte(f));
        }
    return bytes;
}

TEST(MatrixStages, FloatFormsFollowTheBytesForms)
{
    std::vector<uint8_t> bt601 = Fixture("rgb_to_bt601_444p.yuv", 3 * kPixels);
    // The same sample values serve for both families. Which colours they stand for does not
    // matter, since the byte stage gets the same input and is the reference.
    for (int family : {7, 8}) {
        CStageHarness bytes, floats;
        PushPlanes(bytes, bt601, family);
        PushFloatPlanes(floats, bt601, family);
        (family == 7 ? AddFamily7To8Stage : AddFamily8To7Stage)(bytes.builder);
        (family == 7 ? AddFamily7To8Stage : AddFamily8To7Stage)(floats.builder);
        int to = family == 7 ? 8 : 7;
        EXPECT_EQ(floats.Code(), MakePixelCode(kLayoutFloat, 1, to));
        for (int n = 0; n < 3; ++n)
            EXPECT_LE(MaxDifference(FloatsToBytes(floats.Pull(n)), bytes.Pull(n)), 1) << family << " entry " << n;

        // RGBA floats against the byte stage's RGB.
        CStageHarness rgbBytes, rgbFloats;
        PushPlanes(rgbBytes, bt601, family);
        PushFloatPlanes(rgbFloats, bt601, family);
        // The byte stage is the reference here, so it runs without processor features: with MMX
        // its family 7 result may be off by 2, too coarse to hold the floats within 1 of it.
        sltest::CForcedCpuFeatures plain(0);
        (family == 7 ? AddFamily7ToRgb32Stage : AddFamily8ToRgb32Stage)(rgbBytes.builder);
        (family == 7 ? AddFamily7FloatToRgbaStage : AddFamily8FloatToRgbaStage)(rgbFloats.builder);
        EXPECT_EQ(rgbFloats.Code(), MakePixelCode(kLayoutRgbaFloat, 1, kFamilyRgb));
        std::vector<uint8_t> rgba = rgbFloats.Pull();
        std::vector<uint8_t> bgr = rgbBytes.Pull();
        for (int i = 0; i < kPixels; ++i) {
            float px[4];
            // The floats lie in the order R, G, B, A and the bytes in the order B, G, R, so c = 0
            // compares px[2] with the pixel's first byte.
            std::memcpy(px, rgba.data() + 16 * i, 16);
            ASSERT_EQ(px[3], 1.0f);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(ToByte(px[2 - c]), bgr[4 * i + c], 1) << "pixel " << i << " channel " << c;
        }
    }
}

TEST(MatrixStages, InputsTheStagesCannotReadAreRefused)
{
    {
        CStageHarness h;
        h.AddPlane(4, 2, MakePixelCode(kLayoutRgb24, 1, kFamilyRgb), 12, std::vector<uint8_t>(24));
        EXPECT_THROW(AddRgb32ToFamily7Stage(h.builder), CConversionError);
    }
    {
        // Chroma still subsampled.
        CStageHarness h;
        // Luma is 4 x 4 and both chroma planes are 2 x 2, pushed in the usual order with the right
        // code, so the sizes are the only reason to refuse.
        PixelCode code = MakePixelCode(kLayoutBytes, 1, 7);
        h.AddPlane(2, 2, code, 2, std::vector<uint8_t>(4, 128));
        h.AddPlane(4, 4, code, 4, std::vector<uint8_t>(16, 16));
        h.AddPlane(2, 2, code, 2, std::vector<uint8_t>(4, 128));
        EXPECT_THROW(AddFamily7ToRgb32Stage(h.builder), CConversionError);
        EXPECT_THROW(AddFamily7To8Stage(h.builder), CConversionError);
    }
    {
        // A plane wider than any row the stages allocate (never read here).
        CStageHarness h;
        // What matters is the declared width of 16777217. The 4 bytes supplied could not fill such
        // a row, so the refusal has to come while the graph is built.
        PixelCode code = MakePixelCode(kLayoutFloat, 1, 7);
        for (int p = 0; p < 3; ++p)
            h.AddPlane((1 << 24) + 1, 1, code, 4, std::vector<uint8_t>(4));
        EXPECT_THROW(AddFamily7FloatToRgbaStage(h.builder), CConversionError);
    }
    {
        // Too few planes on the stack.
        CStageHarness h;
        h.AddPlane(4, 4, MakePixelCode(kLayoutBytes, 1, 7), 4, std::vector<uint8_t>(16, 16));
        EXPECT_THROW(AddFamily8ToRgb32Stage(h.builder), CConversionError);
    }
}

} // namespace
