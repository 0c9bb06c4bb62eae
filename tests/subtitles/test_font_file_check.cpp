// The structure check of embedded fonts: the real fixture font and a
// collection made of it pass; every kind of directory damage is refused,
// and a script carrying a damaged font still loads its cues without
// installing that font.
#include "subtitles/scripts/font_file_check.h"

#include "subtitles/document_loader.h"
#include "subtitles/scripts/embedded_fonts.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FixtureFont()
{
    const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"scripts/embedded_font.ttf"));
    return Bytes(bytes.begin(), bytes.end());
}

void PutBig32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t GetBig32(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

size_t TableCount(const Bytes& font) { return size_t(font[4]) << 8 | font[5]; }

// The font as the only face of a collection: a 16-byte header in front,
// every table offset moved by it.
Bytes AsCollection(const Bytes& font)
{
    const uint8_t header[16] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
    Bytes out(std::begin(header), std::end(header));
    out.resize(sizeof(header) + font.size());
    std::copy(font.begin(), font.end(), out.begin() + sizeof(header));
    for (size_t i = 0; i < TableCount(font); ++i)
        PutBig32(out, 16 + 12 + i * 16 + 8, GetBig32(font, 12 + i * 16 + 8) + 16);
    return out;
}

TEST(FontFileCheck, RealFontAndCollectionPass)
{
    const Bytes font = FixtureFont();
    ASSERT_GT(TableCount(font), 0u);
    EXPECT_TRUE(sl::IsPlausibleFontFile(font.data(), font.size()));
    const Bytes collection = AsCollection(font);
    EXPECT_TRUE(sl::IsPlausibleFontFile(collection.data(), collection.size()));
}

TEST(FontFileCheck, DamagedDirectoriesAreRefused)
{
    const Bytes font = FixtureFont();
    const size_t last = TableCount(font) - 1;
    struct Case {
        const char* what;
        void (*damage)(Bytes& bytes, size_t last);
    };
    const Case cases[] = {
        {"first table offset past the end", [](Bytes& b, size_t) { PutBig32(b, 12 + 8, uint32_t(b.size()) + 1); }},
        {"last table length past the end", [](Bytes& b, size_t l) { PutBig32(b, 12 + l * 16 + 12, 0x7FFFFFF0u); }},
        {"offset + length wrapping 32 bits",
         [](Bytes& b, size_t) { PutBig32(b, 12 + 8, 0xFFFFFF00u); PutBig32(b, 12 + 12, 0x200u); }},
        {"no tables", [](Bytes& b, size_t) { b[4] = b[5] = 0; }},
        {"table count far beyond any font", [](Bytes& b, size_t) { b[4] = b[5] = 0xFF; }},
        {"unknown version", [](Bytes& b, size_t) { PutBig32(b, 0, 0x00020000u); }},
        {"unprintable tag", [](Bytes& b, size_t) { b[12] = 0x01; }},
        {"directory cut short", [](Bytes& b, size_t l) { b.resize(12 + l * 16 + 8); }},
        // Damage inside a table (once seen to hang the font engine).
        {"a byte of the last table changed", [](Bytes& b, size_t l) { b[GetBig32(b, 12 + l * 16 + 8)] ^= 0x5A; }},
        {"a recorded checksum changed", [](Bytes& b, size_t) { b[12 + 4] ^= 0x01; }},
        {"header cut short", [](Bytes& b, size_t) { b.resize(11); }},
    };
    for (const Case& c : cases) {
        Bytes damaged = font;
        c.damage(damaged, last);
        EXPECT_FALSE(sl::IsPlausibleFontFile(damaged.data(), damaged.size())) << c.what;
    }
    EXPECT_FALSE(sl::IsPlausibleFontFile(nullptr, 100));
}

TEST(FontFileCheck, DamagedCollectionsAreRefused)
{
    const Bytes collection = AsCollection(FixtureFont());
    Bytes faceOffsetPastEnd = collection;
    PutBig32(faceOffsetPastEnd, 12, uint32_t(collection.size()));
    Bytes tooManyFaces = collection;
    PutBig32(tooManyFaces, 8, 0x40000000u);
    Bytes noFaces = collection;
    PutBig32(noFaces, 8, 0);
    Bytes tableOfFacePastEnd = collection;
    PutBig32(tableOfFacePastEnd, 16 + 12 + 8, uint32_t(collection.size()));
    for (const Bytes* damaged : {&faceOffsetPastEnd, &tooManyFaces, &noFaces, &tableOfFacePastEnd})
        EXPECT_FALSE(sl::IsPlausibleFontFile(damaged->data(), damaged->size()));
}

// The scripts of tests/fixtures/fuzz/fonts: one directory field of the
// embedded font changed (make_font_regressions.py), or bytes inside its
// glyph data or hinting program (found by the fuzz driver). Each once kept
// the font engine reading past the block or hanging; now the font is
// refused and the cues load.
TEST(FontFileCheck, ScriptsWithDamagedFontsLoadWithoutTheFont)
{
    for (const wchar_t* name :
         {L"fuzz/fonts/font_table_offset_past_end.ass", L"fuzz/fonts/font_table_length_past_end.ass",
          L"fuzz/fonts/font_table_count_huge.ass", L"fuzz/fonts/font_glyph_data_damaged.ass",
          L"fuzz/fonts/font_hinting_program_damaged.ass"}) {
        sl::CSubtitleDocument document;
        EXPECT_TRUE(sl::LoadFile(document, sltest::FixturePath(name), sl::kDefaultCharset, L"")) << name;
        EXPECT_GT(document.GetCueCount(), 0) << name;
        EXPECT_EQ(sl::GetEmbeddedFontCount(), 0u) << name;
    }
}

} // namespace
