/*
 * Builds ICC display profiles in memory, byte by byte, and feeds them to the profile parser. Small
 * helpers append big-endian numbers, make one tag each, and Profile joins the tags behind a header
 * and tag table. The tests then check the gamma and colorants that come out, patch or cut the
 * bytes to check refusals, and finally run colours through ManageColour with a parsed profile.
 * Several tests patch fixed byte positions, so they depend on the layout and tag order made here.
 */
#include "presenters/d3d9/colour_management.h"
#include "presenters/d3d9/display_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// BT.709's colorants adapted to D50 (Bradford), as an sRGB display profile
// stores them: columns red, green, blue.
constexpr double kBt709AtD50[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                                      {0.2225045, 0.7168786, 0.0606169},
                                      {0.0139322, 0.0971045, 0.7141733}};

// Overwrites four bytes that must already exist, highest byte first as ICC files store them.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, v);
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Signed 16.16 fixed point: 1.0 becomes 0x00010000 and 2.4 becomes 157286. Going through int32_t
// keeps negative values in two's complement.
void AppendFixed(std::vector<uint8_t>& out, double v)
{
    AppendU32(out, uint32_t(int32_t(std::lround(v * 65536))));
}

// Packs four characters, first one highest. The text needs at least four, which is why "XYZ "
// carries a trailing space.
uint32_t Sig(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// One column of the matrix is one colorant. The tag is 20 bytes: type, four reserved bytes and
// three fixed-point numbers.
std::vector<uint8_t> XyzTag(const double (&m)[3][3], int column)
{
    std::vector<uint8_t> tag;
    AppendU32(tag, Sig("XYZ "));
    AppendU32(tag, 0);
    for (int r = 0; r < 3; ++r)
        AppendFixed(tag, m[r][column]);
    return tag;
}

// A count of 1 turns the single entry into a gamma in 8.8 fixed point: 2.2 * 256 rounds to 563,
// which reads back as 2.19921875.
std::vector<uint8_t> GammaCurve(double gamma)
{
    std::vector<uint8_t> tag;
    AppendU32(tag, Sig("curv"));
    AppendU32(tag, 0);
    AppendU32(tag, 1);
    AppendU16(tag, uint16_t(std::lround(gamma * 256)));
    return tag;
}

// Entries run from 0 to 0xFFFF over evenly spaced inputs; an empty table means the identity curve.
std::vector<uint8_t> TableCurve(const std::vector<uint16_t>& entries)
{
    std::vector<uint8_t> tag;
    AppendU32(tag, Sig("curv"));
    AppendU32(tag, 0);
    AppendU32(tag, uint32_t(entries.size()));
    for (uint16_t e : entries)
        AppendU16(tag, e);
    return tag;
}

// The number of parameters is not matched to the function, so a test can build a curve that lacks
// some.
std::vector<uint8_t> ParametricCurve(uint16_t function, const std::vector<double>& parameters)
{
    std::vector<uint8_t> tag;
    AppendU32(tag, Sig("para"));
    AppendU32(tag, 0);
    AppendU16(tag, function);
    AppendU16(tag, 0);
    for (double p : parameters)
        AppendFixed(tag, p);
    return tag;
}

struct Tag {
    const char* signature;
    std::vector<uint8_t> data;
};

// A profile: the header (size, 'acsp'), the tag table, the tags' data.
std::vector<uint8_t> Profile(const std::vector<Tag>& tags)
{
    // The 128-byte header is followed by the tag count at 128 and 12-byte entries from 132, each
    // holding signature, offset and size.
    std::vector<uint8_t> out(128, 0);
    PutU32(out, 36, Sig("acsp"));
    AppendU32(out, uint32_t(tags.size()));
    const size_t table = out.size();
    // Room for the whole table is made first, so that data offsets are final when the loop fills
    // in the entries. Tags follow one another without padding.
    out.resize(table + 12 * tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        const size_t offset = out.size();
        out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
        PutU32(out, table + 12 * i, Sig(tags[i].signature));
        PutU32(out, table + 12 * i + 4, uint32_t(offset));
        PutU32(out, table + 12 * i + 8, uint32_t(tags[i].data.size()));
    }
    // Written last, once the total length is known.
    PutU32(out, 0, uint32_t(out.size()));
    return out;
}

// The order matters to the tests below: rXYZ comes first, the colorants take indices 0 to 2, and
// bTRC is last.
std::vector<Tag> MatrixTags(const std::vector<uint8_t>& curve)
{
    return {{"rXYZ", XyzTag(kBt709AtD50, 0)}, {"gXYZ", XyzTag(kBt709AtD50, 1)},
            {"bXYZ", XyzTag(kBt709AtD50, 2)}, {"rTRC", curve},
            {"gTRC", curve},                   {"bTRC", curve}};
}

TEST(DisplayProfile, CurvesGiveTheirEffectiveGamma)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> curve;
        double gamma;
    };
    // The effective gamma is log(curve(0.5)) / log(0.5). The table's middle entry is about 0.25,
    // which gives 2.0, and the sRGB curve gives about 2.224.
    const Case cases[] = {
        {"one gamma", GammaCurve(2.2), 2.19921875}, // 563 / 256
        {"identity", TableCurve({}), 1.0},
        {"table", TableCurve({0, 0x4000, 0xFFFF}), 2.0},
        {"parametric 0", ParametricCurve(0, {2.4}), 2.4},
        // The sRGB curve: ((0.5 + 0.055) / 1.055)^2.4 at half input.
        {"parametric 3 (sRGB)", ParametricCurve(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}),
         std::log(std::pow(0.555 / 1.055, 2.4)) / std::log(0.5)},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Profile(MatrixTags(c.curve));
        sl::DisplayProfile profile;
        ASSERT_TRUE(sl::ParseDisplayProfile(bytes.data(), bytes.size(), &profile)) << c.what;
        EXPECT_TRUE(profile.valid);
        for (double g : profile.gamma)
            EXPECT_NEAR(g, c.gamma, 2e-3) << c.what;
        for (int r = 0; r < 3; ++r) {
            // One step of 16.16 fixed point is about 1.5e-5, so the tolerance allows for rounding
            // only.
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(profile.colorants[r][col], kBt709AtD50[r][col], 2e-5) << c.what;
        }
    }
}

TEST(DisplayProfile, WhatIsNotAMatrixProfileIsRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Tag> noBlueCurve = MatrixTags(GammaCurve(2.2));
    noBlueCurve.pop_back();
    std::vector<uint8_t> pastTheEnd = Profile(MatrixTags(GammaCurve(2.2)));
    // Four bytes remain after this offset, but the tag's size is still 20.
    PutU32(pastTheEnd, 132 + 4, uint32_t(pastTheEnd.size() - 4)); // rXYZ's offset
    std::vector<uint8_t> hugeOffset = Profile(MatrixTags(GammaCurve(2.2)));
    // In 32 bits, 0xFFFFFFF0 + 20 wraps to 4, so a bounds check that adds offset and size that way
    // would pass.
    PutU32(hugeOffset, 132 + 4, 0xFFFFFFF0u);
    std::vector<uint8_t> manyTags = Profile(MatrixTags(GammaCurve(2.2)));
    // In 32 bits, 0x40000000 entries of 12 bytes multiply to 0, which would look like a table that
    // fits.
    PutU32(manyTags, 128, 0x40000000u);
    std::vector<uint8_t> notAProfile = Profile(MatrixTags(GammaCurve(2.2)));
    PutU32(notAProfile, 36, Sig("xxxx"));
    std::vector<uint8_t> longTable = TableCurve({0, 0x8000, 0xFFFF});
    PutU32(longTable, 8, 1000); // more entries than the tag holds
    const double zero[3][3] = {};
    std::vector<Tag> singular = MatrixTags(GammaCurve(2.2));
    for (int c = 0; c < 3; ++c)
        singular[size_t(c)].data = XyzTag(zero, c);
    // The flat curve is 0 at half input, where the logarithm gives no finite gamma. Function 3
    // takes five parameters, as in the sRGB case above, and gets one here.
    const Case cases[] = {
        {"no blue curve", Profile(noBlueCurve)},
        {"a tag past the end", pastTheEnd},
        {"a tag offset that wraps", hugeOffset},
        {"more tags than bytes", manyTags},
        {"no profile signature", notAProfile},
        {"a curve longer than its tag", Profile(MatrixTags(longTable))},
        {"an unknown parametric function", Profile(MatrixTags(ParametricCurve(9, {2.2})))},
        {"a parametric curve missing parameters", Profile(MatrixTags(ParametricCurve(3, {2.4})))},
        {"a flat curve", Profile(MatrixTags(TableCurve({0, 0})))},
        {"colorants that cannot be inverted", Profile(singular)},
        {"only a header", std::vector<uint8_t>(128, 0)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        sl::DisplayProfile profile;
        // Set beforehand to show that a refusal clears the flag.
        profile.valid = true;
        EXPECT_FALSE(sl::ParseDisplayProfile(c.bytes.data(), c.bytes.size(), &profile)) << c.what;
        EXPECT_FALSE(profile.valid) << c.what;
    }
}

TEST(DisplayProfile, EveryTruncationIsReadSafely)
{
    const std::vector<uint8_t> whole = Profile(MatrixTags(GammaCurve(2.2)));
    // Stops one byte short of the whole profile. Even that cut must fail, because it takes the
    // last byte of the blue curve.
    for (size_t size = 0; size < whole.size(); ++size) {
        // A copy of exactly size bytes, so that reading past it is caught by
        // tools that watch the heap.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(size));
        sl::DisplayProfile profile;
        EXPECT_FALSE(sl::ParseDisplayProfile(cut.data(), cut.size(), &profile)) << size;
    }
}

// Converts the same colours once with a parsed BT.709 profile of gamma 2.4 and once with no
// profile, and expects the same result within 2e-3.
TEST(DisplayProfile, ABt709DisplayProfileMatchesTheBuiltInBt709)
{
    const std::vector<uint8_t> bytes = Profile(MatrixTags(ParametricCurve(0, {2.4})));
    sl::ColourManagementOptions withProfile{true, sl::VideoPrimaries::SmpteC, 0, 0};
    ASSERT_TRUE(sl::ParseDisplayProfile(bytes.data(), bytes.size(), &withProfile.display));
    const sl::ColourManagementOptions builtIn{true, sl::VideoPrimaries::SmpteC, 0, 0};
    for (float v : {0.1f, 0.5f, 0.9f}) {
        const float in[3] = {v, 1 - v, 0.5f};
        float a[3], b[3];
        sl::ManageColour(withProfile, in, a);
        sl::ManageColour(builtIn, in, b);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[c], b[c], 2e-3) << v;
    }
    // The profile's curve is used for the display unless a gamma is given.
    const std::vector<uint8_t> gamma22 = Profile(MatrixTags(GammaCurve(2.2)));
    sl::ColourManagementOptions bt709{true, sl::VideoPrimaries::Bt709, 0, 0};
    ASSERT_TRUE(sl::ParseDisplayProfile(gamma22.data(), gamma22.size(), &bt709.display));
    const float half[3] = {0.5f, 0.5f, 0.5f};
    float out[3];
    sl::ManageColour(bt709, half, out);
    // Half is decoded with gamma 2.4 and encoded with the profile's 2.19921875, giving about
    // 0.469.
    EXPECT_NEAR(out[0], std::pow(std::pow(0.5, 2.4), 1 / 2.19921875), 2e-3);
    // Given in hundredths, so 240 is 2.4. It overrides the profile's curve, decoding and encoding
    // cancel, and 0.5 comes back.
    bt709.displayGamma = 240;
    sl::ManageColour(bt709, half, out);
    EXPECT_NEAR(out[0], 0.5, 2e-3);
}

} // namespace
