// Track render settings: the defaults that reach a new overlay filter, the
// conversion of the track style to and from the style record, and the
// bounded ANSI face-name field.
#include "filters/render_settings.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(RenderSettings, DefaultsGiveTheDefaultTrackStyle)
{
    sl::RenderSettings settings;
    EXPECT_EQ(settings.renderAhead, 1);
    EXPECT_EQ(settings.speedNumerator, 1000);
    EXPECT_EQ(settings.speedDenominator, 1000);
    EXPECT_EQ(settings.doublingMode, 2);
    EXPECT_EQ(settings.doublingThresholdWidth * settings.doublingThresholdHeight, 384 * 288);
    EXPECT_EQ(settings.verticalPercent, 90);

    sl::StyleRecord record = sl::ToStyleRecord(settings.style);
    EXPECT_EQ(record.faceName, L"Tahoma");
    EXPECT_EQ(record.borderWidthX, 2);
    EXPECT_EQ(record.borderWidthY, 2);
    EXPECT_EQ(record.shadowDepthX, 2);
    EXPECT_EQ(record.shadowDepthY, 2);
    EXPECT_EQ(record.colors[1], 0x00FFFFu);
    EXPECT_EQ(record.alphas[3], 0x80);
    EXPECT_EQ(record.charset, 1);
    EXPECT_EQ(record.weight, 700);
    EXPECT_EQ(record.alignment, 2);
    EXPECT_EQ(record.margins.bottom, 20);
}

TEST(RenderSettings, StyleRoundTripsThroughTheStyleRecord)
{
    sl::StyleRecord record;
    record.margins = {1, 2, 3, 4};
    record.alignment = 7;
    record.borderStyle = 1;
    record.borderWidthX = record.borderWidthY = 1.5;
    record.shadowDepthX = record.shadowDepthY = 0.25;
    for (int i = 0; i < 4; ++i) {
        record.colors[i] = 0x102030u * static_cast<uint32_t>(i + 1);
        record.alphas[i] = static_cast<uint8_t>(i * 40);
    }
    record.charset = 128;
    record.faceName = L"Liberation Sans";
    record.fontSize = 33.5;
    record.scaleX = 120;
    record.scaleY = 80;
    record.weight = 400;
    record.italic = record.underline = record.strikeOut = true;
    record.blurPasses = 3;
    record.letterSpacing = 1.25;
    record.angleZ = 10;
    record.angleX = 20;
    record.angleY = 30;
    record.placementReference = 1;
    // Fields the track style does not carry come back as the defaults.
    record.gaussianBlur = 4;
    record.shearX = 0.5;

    sl::StyleRecord back = sl::ToStyleRecord(sl::FromStyleRecord(record));
    sl::StyleRecord expected = record;
    sl::StyleRecord defaults;
    expected.gaussianBlur = defaults.gaussianBlur;
    expected.shearX = defaults.shearX;
    EXPECT_TRUE(back.Equals(expected));

    // Different widths per axis: the x one stands for both.
    record.borderWidthY = 9;
    EXPECT_EQ(sl::ToStyleRecord(sl::FromStyleRecord(record)).borderWidthY, 1.5);
    // A pass count beyond the byte saturates.
    record.blurPasses = 1000;
    EXPECT_EQ(sl::FromStyleRecord(record).blurPasses, 255);
}

TEST(RenderSettings, FaceFieldIsCutOnCharacterBoundaries)
{
    struct Case {
        const char* what;
        std::wstring face;
        unsigned codePage;
        std::wstring expected;
    } cases[] = {
        {"fits", L"Tahoma", 1252, L"Tahoma"},
        {"single-byte cut at 31", std::wstring(40, L'a'), 1252, std::wstring(31, L'a')},
        // Sixteen katakana take 32 bytes in code page 932: fifteen fit.
        {"double-byte never split", std::wstring(16, L'\x30A2'), 932, std::wstring(15, L'\x30A2')},
        {"mixed widths", L"a" + std::wstring(16, L'\x30A2'), 932, L"a" + std::wstring(15, L'\x30A2')},
        {"empty", L"", 1252, L""},
    };
    for (const Case& c : cases) {
        char field[sl::kRenderStyleFaceBytes];
        std::memset(field, 'Z', sizeof(field));
        sl::CopyFaceToField(c.face, c.codePage, field);
        size_t length = strnlen(field, sizeof(field));
        ASSERT_LT(length, sizeof(field)) << c.what << ": terminated";
        for (size_t i = length; i < sizeof(field); ++i)
            EXPECT_EQ(field[i], 0) << c.what;
        EXPECT_EQ(sl::FaceFromField(field, c.codePage), c.expected) << c.what;
    }

    // A field that arrives full, without a terminator, reads as its 32 bytes.
    char full[sl::kRenderStyleFaceBytes];
    std::memset(full, 'b', sizeof(full));
    EXPECT_EQ(sl::FaceFromField(full, 1252), std::wstring(32, L'b'));
    sl::RenderStyle style;
    std::memcpy(style.faceName, full, sizeof(full));
    EXPECT_EQ(sl::ToStyleRecord(style).faceName, std::wstring(32, L'b'));
}

} // namespace
