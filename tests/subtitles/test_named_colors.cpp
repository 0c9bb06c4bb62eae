// The named colour table: the CSS keywords, lower-case keys, lookups in any
// letter case, the respelled keywords.
#include "subtitles/named_colors.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// Checks the global colour table from two sides: the raw entries, which must be unique and plainly
// spelled, and Lookup, which accepts more names than there are keys.
TEST(NamedColors, TableHoldsOneLowerCaseEntryPerColour)
{
    InitNamedColorTable();
    const NamedColorMap& entries = g_namedColorTable.Entries();
    EXPECT_EQ(entries.size(), 138u);
    EXPECT_EQ(g_namedColorTable.Count(), kNamedColorCount);
    std::set<uint32_t> values;
    for (const auto& [name, rgb] : entries) {
        for (wchar_t c : name)
            EXPECT_TRUE(c >= L'a' && c <= L'z') << name;
        // A colour is 0xRRGGBB, so red is 0xFF0000 and the top byte must stay clear.
        EXPECT_LE(rgb, 0xFFFFFFu) << name;
        values.insert(rgb);
    }
    // No two keys may share a value. Aqua and cyan both look up as 0x00FFFF, so at most one of
    // them can be a key.
    EXPECT_EQ(values.size(), entries.size());
}

TEST(NamedColors, LookupTable)
{
    struct Case {
        const wchar_t* name;
        bool found;
        uint32_t rgb;
    };
    // Black is found with the value 0, so a zero colour does not mean a miss. Blanks are not
    // trimmed, as the entry with a leading space shows.
    const Case cases[] = {
        {L"red", true, 0xFF0000},
        {L"Red", true, 0xFF0000},
        {L"WHITE", true, 0xFFFFFF},
        {L"black", true, 0x000000},
        {L"navy", true, 0x000080},
        {L"teal", true, 0x008080},
        {L"orange", true, 0xFFA500},
        {L"lightgoldenrodyellow", true, 0xFAFAD2},
        {L"aliceblue", true, 0xF0F8FF},
        {L"yellowgreen", true, 0x9ACD32},
        {L"aqua", true, 0x00FFFF},
        {L"cyan", true, 0x00FFFF},
        {L"fuchsia", true, 0xFF00FF},
        {L"Magenta", true, 0xFF00FF},
        {L"gray", true, 0x808080},
        {L"grey", true, 0x808080},
        {L"DarkSlateGrey", true, 0x2F4F4F},
        {L"lightgrey", true, 0xD3D3D3},
        {L"", false, 0},
        {L"notacolour", false, 0},
        {L" red", false, 0},
        {L"red\u0130", false, 0},
        {L"lightgoldenrodyellowlightgoldenrodyellow", false, 0},
    };
    for (const Case& c : cases) {
        // This start value lies above 0xFFFFFF, so no colour can equal it. A failed lookup must
        // leave it untouched.
        uint32_t rgb = 0x12345678;
        EXPECT_EQ(g_namedColorTable.Lookup(c.name, rgb), c.found) << c.name;
        EXPECT_EQ(rgb, c.found ? c.rgb : 0x12345678u) << c.name;
    }
    // The map itself is exact: the respellings and other cases are not keys.
    EXPECT_EQ(g_namedColorTable.Entries().count(L"grey"), 0u);
    EXPECT_EQ(g_namedColorTable.Entries().count(L"Red"), 0u);
}

} // namespace
