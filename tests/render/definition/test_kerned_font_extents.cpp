// The extents a font keeps are the ones GDI measures, character by
// character and font by font, whatever order they are asked in.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/font_object_cache.h"
#include "render/definition/kerned_font.h"

namespace {

using namespace sl;

SIZE Measured(HDC dc, uint32_t ch)
{
    wchar_t units[2];
    const int length = static_cast<int>(EncodeUtf16(ch, units));
    SIZE extent = {};
    if (!GetTextExtentPoint32W(dc, units, length, &extent))
        extent = {};
    return extent;
}

TEST(KernedFontExtents, KeptExtentsAreWhatGdiMeasures)
{
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // Asked out of order and again: repeats, space, a break, Arabic, a pair
    // above the basic plane, a lone surrogate and a code point past Unicode.
    const std::vector<uint32_t> characters = {L'W', L'a', L' ', L'W', L'\n', 0x627,  0x1F600, L'a',
                                              L'i', 0xD800, 0x110000, L'i', L'W', 0x627, L' ', 0x1F600};
    const size_t distinct = 9;
    for (const wchar_t* face : {L"Arial", L"Courier New"}) {
        const LOGFONTW lf = DescribeDefinitionFont(face, 64.0f * 20, 400, false, false, false);
        const HFONT handle = CreateFontIndirectW(&lf);
        ASSERT_NE(handle, nullptr);
        CKernedFont font(handle, MakeFontKey(lf), dc);
        const HGDIOBJ previous = SelectObject(dc, font.Handle());
        for (uint32_t ch : characters) {
            const SIZE kept = font.Extent(dc, ch), measured = Measured(dc, ch);
            EXPECT_EQ(kept.cx, measured.cx) << ch;
            EXPECT_EQ(kept.cy, measured.cy) << ch;
        }
        EXPECT_EQ(font.MeasuredCharacterCount(), distinct);
        EXPECT_GT(font.Extent(dc, L'W').cx, 0);
        SelectObject(dc, previous);
    }
    DeleteDC(dc);
}

} // namespace
