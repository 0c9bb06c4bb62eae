#include "common/language_table.h"

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace sl;

bool IsLowerCode(const char* code)
{
    return strlen(code) == 3 && code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z' &&
           code[2] >= 'a' && code[2] <= 'z';
}

TEST(LanguageTable, IsTheWholeIso6392List)
{
    EXPECT_GE(g_languageTableSize, 480u);
    std::set<std::string> first, second;
    size_t differing = 0;
    for (size_t i = 0; i < g_languageTableSize; ++i) {
        const LanguageRow& row = g_languageTable[i];
        EXPECT_TRUE(IsLowerCode(row.firstCode)) << row.firstCode;
        EXPECT_TRUE(IsLowerCode(row.secondCode)) << row.secondCode;
        EXPECT_GT(strlen(row.name), 1u) << row.firstCode;
        EXPECT_TRUE(first.insert(row.firstCode).second) << "duplicate " << row.firstCode;
        EXPECT_TRUE(second.insert(row.secondCode).second) << "duplicate " << row.secondCode;
        if (i > 0) {
            EXPECT_LT(strcmp(g_languageTable[i - 1].firstCode, row.firstCode), 0) << row.firstCode;
        }
        differing += strcmp(row.firstCode, row.secondCode) != 0;
    }
    // ISO 639-2 has exactly twenty languages whose B and T codes differ.
    EXPECT_EQ(differing, 20u);
}

TEST(LanguageTable, LooksUpBothCodeColumnsInAnyCase)
{
    struct Case {
        const char* code;
        LCID byFirst, bySecond;
    } cases[] = {
        {"eng", 0x0409, 0x0409}, {"ENG", 0x0409, 0x0409}, {"eNg", 0x0409, 0x0409},
        {"ger", 0x0407, 0}, {"deu", 0, 0x0407}, {"DEU", 0, 0x0407},
        {"fre", 0x040C, 0}, {"fra", 0, 0x040C}, {"chi", 0x0804, 0}, {"zho", 0, 0x0804},
        {"jpn", 0x0411, 0x0411}, {"cze", 0x0405, 0}, {"ces", 0, 0x0405},
        {"english", 0x0409, 0x0409}, // the first three characters count
        {"und", 0, 0},               // in the table, without a locale
        {"xyz", 0, 0}, {"", 0, 0}, {"e", 0, 0}, {"en", 0, 0}, {"EN", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupLanguageIdByCodeA(c.code), c.byFirst) << c.code;
        EXPECT_EQ(LookupLanguageIdByCodeB(c.code), c.bySecond) << c.code;
    }
    // A view that ends early: only its own characters are read.
    const char text[] = "engl";
    EXPECT_EQ(LookupLanguageIdByCodeA(std::string_view(text, 2)), 0u);
}

TEST(LanguageTable, NamesLanguagesByTheFirstCode)
{
    struct Case {
        const char* code;
        const wchar_t* name;
    } cases[] = {
        {"eng", L"English"},
        {"GER", L"German"},
        {"spa", L"Spanish"},            // "Spanish; Castilian" cut at the ';'
        {"nob", L"Bokm\u00e5l, Norwegian"},
        {"gre", L"Greek, Modern (1453-)"},
        {"und", L"Undetermined"},
        {"deu", L"Unknown"},            // a second code only
        {"qaa", L"Unknown"},
        {"e", L"Unknown"},
        {"", L"Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLanguageName(c.code), c.name) << c.code;
}

// Each LCID is the locale the system itself gives that language: its
// three-letter ISO name is the row's terminology code.
TEST(LanguageTable, LocaleIdsAgreeWithTheSystemsLocaleData)
{
    // Windows names these locales by a narrower code than the row's.
    const std::set<std::string> narrower = {"nor" /* nob */, "que" /* quz */};
    for (size_t i = 0; i < g_languageTableSize; ++i) {
        const LanguageRow& row = g_languageTable[i];
        if (row.lcid == 0 || narrower.count(row.firstCode))
            continue;
        wchar_t iso[16] = {};
        ASSERT_GT(GetLocaleInfoW(row.lcid, LOCALE_SISO639LANGNAME2, iso, 16), 0) << row.firstCode;
        std::wstring expected(row.secondCode, row.secondCode + 3);
        EXPECT_EQ(std::wstring(iso), expected) << row.firstCode << " lcid " << std::hex << row.lcid;
    }
}

} // namespace
