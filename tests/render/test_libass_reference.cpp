// Outside check against libass: each script of fixtures/libass_reference
// (one feature each) is drawn at the time listed in references.txt and its
// coverage mask is compared with the mask that Debian's libass drew for it
// (make_references.sh made them once). Renderers differ in hinting, blur
// kernels and rounding, so the comparison is by position and extent: the
// bounding box of the covered pixels must agree within a few pixels on
// every side, and the covered pixels must mostly coincide (intersection
// over union above a threshold).
//
// Thresholds. Both sides outline the same Liberation Sans glyphs (Arial
// maps to it here and under fontconfig) and antialias over about one pixel;
// a 50 %-coverage mask of 32-80 pixel text then differs only in a few edge
// pixels: measured overlaps are 0.96-1.00 and boxes agree to the pixel for
// every plain feature. The default, 2 pixels and 0.90, leaves room for
// rounding and still fails on any real fault (a wrong size, a missing
// border or shadow, a shifted line or a different wrap all give overlaps
// below 0.6 and box differences of many pixels). Scripts where the two
// renderers follow different rules get their own figures below, with the
// reason. A second test checks the colours at a few sampled pixels of each
// frame, which the masks cannot see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/render/test_styled_text_stream_support.h"

namespace {

using sltest::CStreamHolder;
using sltest::CTestPicture;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kCoverageThreshold = 128; // the same 50 % as make_references.sh

struct Mask {
    std::vector<uint8_t> bits; // one byte per pixel, 0 or 1
    bool Valid() const { return bits.size() == size_t(kWidth) * kHeight; }
    bool At(int x, int y) const { return bits[size_t(y) * kWidth + x] != 0; }
};

Mask ReadPbm(const std::wstring& path)
{
    const std::string bytes = sltest::ReadFileBytes(path);
    Mask mask;
    const std::string header = "P4\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
    const size_t rowBytes = (kWidth + 7) / 8;
    if (bytes.compare(0, header.size(), header) != 0 || bytes.size() != header.size() + rowBytes * kHeight)
        return mask;
    mask.bits.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            mask.bits[size_t(y) * kWidth + x] =
                (uint8_t(bytes[header.size() + y * rowBytes + (x >> 3)]) >> (7 - (x & 7))) & 1;
    return mask;
}

Mask MaskOf(const CTestPicture& picture)
{
    Mask mask;
    mask.bits.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            mask.bits[size_t(y) * kWidth + x] = sltest::Opacity(picture.At(x, y)) >= kCoverageThreshold;
    return mask;
}

RECT BoxOf(const Mask& mask)
{
    RECT box = {kWidth, kHeight, 0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (mask.At(x, y)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.right <= box.left ? RECT{} : box;
}

double Overlap(const Mask& a, const Mask& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.bits.size(); ++i) {
        both += a.bits[i] && b.bits[i];
        either += a.bits[i] || b.bits[i];
    }
    return either ? double(both) / double(either) : 1.0;
}

int LargestSideDifference(const RECT& a, const RECT& b)
{
    return std::max({std::abs(a.left - b.left), std::abs(a.top - b.top), std::abs(a.right - b.right),
                     std::abs(a.bottom - b.bottom)});
}

struct Expectation {
    const char* name;
    int boxTolerance;  // pixels, largest side difference
    double minOverlap; // intersection over union of the masks
};

// Scripts whose figures differ from the default, and why.
const Expectation kExceptions[] = {
    // Tilted text: the same projection, but thin strokes seen at an angle
    // round differently in the two rasterizers (measured 0.865).
    {"05_rotate_xy", 2, 0.80},
    // Our sweep runs over the inked width of the syllable's overlay; libass
    // sweeps over the advance, which includes the syllable's trailing blank,
    // so at half time its edge stands a few pixels further right (measured
    // 0.830). A rule of our karaoke, kept deliberately.
    {"08_karaoke", 2, 0.78},
};

Expectation ExpectationFor(const std::string& name)
{
    for (const Expectation& e : kExceptions)
        if (name == e.name)
            return e;
    return {nullptr, 2, 0.90};
}

struct Reference {
    std::string name;
    int ms;
};

std::vector<Reference> ReadReferenceList()
{
    std::istringstream in(sltest::ReadFileBytes(sltest::FixturePath(L"libass_reference\\references.txt")));
    std::vector<Reference> list;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Reference r;
        if (fields >> r.name >> r.ms)
            list.push_back(r);
    }
    return list;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Colour samples of libass's frames over mid grey (make_colour_samples.py):
// pixels inside a patch of one colour, a few for each of the largest
// colour groups of each frame (fill, border, shadow).
struct ColourSample {
    std::string name;
    int x, y;
    int rgb[3];
};

std::vector<ColourSample> ReadColourSamples()
{
    std::istringstream in(sltest::ReadFileBytes(sltest::FixturePath(L"libass_reference\\colour_samples.txt")));
    std::vector<ColourSample> list;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        ColourSample c;
        if (fields >> c.name >> c.x >> c.y >> c.rgb[0] >> c.rgb[1] >> c.rgb[2])
            list.push_back(c);
    }
    return list;
}

std::unique_ptr<CStreamHolder> LoadReferenceScript(const std::string& name)
{
    auto stream = std::make_unique<CStreamHolder>();
    if (!sl::LoadFile(**stream, sltest::FixturePath(L"libass_reference\\scripts\\" + Widen(name) + L".ass"),
                      DEFAULT_CHARSET, L""))
        return nullptr;
    return stream;
}

TEST(LibassReference, EveryScriptMatchesByPositionAndExtent)
{
    const std::vector<Reference> list = ReadReferenceList();
    ASSERT_GE(list.size(), 15u);
    for (const Reference& reference : list) {
        SCOPED_TRACE(reference.name);
        const Mask expected =
            ReadPbm(sltest::FixturePath(L"libass_reference\\" + Widen(reference.name) + L".pbm"));
        ASSERT_TRUE(expected.Valid());

        const auto stream = LoadReferenceScript(reference.name);
        ASSERT_TRUE(stream);
        CTestPicture picture(kWidth, kHeight);
        ASSERT_EQ(sltest::DrawAt(**stream, picture, reference.ms), S_OK);
        const Mask actual = MaskOf(picture);

        const RECT want = BoxOf(expected);
        const RECT got = BoxOf(actual);
        const int boxDifference = LargestSideDifference(want, got);
        const double overlap = Overlap(expected, actual);
        std::printf("libass %-18s box libass (%ld,%ld)-(%ld,%ld) ours (%ld,%ld)-(%ld,%ld) largest side "
                    "difference %d px, overlap %.3f\n",
                    reference.name.c_str(), want.left, want.top, want.right, want.bottom, got.left, got.top,
                    got.right, got.bottom, boxDifference, overlap);
        const Expectation e = ExpectationFor(reference.name);
        EXPECT_LE(boxDifference, e.boxTolerance);
        EXPECT_GE(overlap, e.minOverlap);
    }
}

// The masks above say where; this says in which colour. Our frame is put
// over the same mid grey as libass's, and each libass sample must find its
// colour at its pixel or one next to it (the boxes may differ by a pixel).
// Fill, border and shadow colours are far apart in these scripts, so a
// colour taken from the wrong style field fails by far more than the
// tolerance, which covers the two renderers' blur kernels and rounding.
TEST(LibassReference, ColoursAtSamplesOfEveryScript)
{
    constexpr int kGrey = 0x80;
    constexpr int kTolerance = 24;
    const std::vector<Reference> references = ReadReferenceList();
    const std::vector<ColourSample> samples = ReadColourSamples();
    ASSERT_GE(samples.size(), references.size() * 2);
    for (const Reference& reference : references) {
        SCOPED_TRACE(reference.name);
        const auto stream = LoadReferenceScript(reference.name);
        ASSERT_TRUE(stream);
        CTestPicture picture(kWidth, kHeight);
        ASSERT_EQ(sltest::DrawAt(**stream, picture, reference.ms), S_OK);
        // Premultiplied colour plus the grey let through by the transparency.
        auto overGrey = [&](int x, int y, int channel) {
            const uint32_t pixel = picture.At(x, y);
            const int transparency = int(pixel >> 24);
            const int colour = int(pixel >> (16 - 8 * channel)) & 0xFF; // R, G, B
            return std::min(255, colour + (kGrey * transparency + 127) / 255);
        };
        int checked = 0;
        for (const ColourSample& sample : samples) {
            if (sample.name != reference.name)
                continue;
            ++checked;
            int best = 256;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = std::clamp(sample.x + dx, 0, kWidth - 1);
                    const int y = std::clamp(sample.y + dy, 0, kHeight - 1);
                    int worst = 0;
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(overGrey(x, y, c) - sample.rgb[c]));
                    best = std::min(best, worst);
                }
            }
            EXPECT_LE(best, kTolerance) << "at (" << sample.x << ", " << sample.y << ") libass has "
                                        << sample.rgb[0] << " " << sample.rgb[1] << " " << sample.rgb[2];
        }
        EXPECT_GE(checked, 2) << "too few samples";
    }
}

} // namespace
