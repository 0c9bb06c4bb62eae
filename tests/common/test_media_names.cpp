/*
 * Checks the helpers that turn media GUIDs and reference times into text, and those that read a
 * file's version and cut a path down to its folder. GUID names and times run through tables of
 * input and expected text, with FourccGuid building GUIDs from a bare code. The version checks use
 * files of the running system, so they test the form of the result and not an exact number.
 */
#include "common/media_names.h"

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include "common/module_file_info.h"

namespace {

using namespace sl;

// The code goes into the first field over the fixed tail shared by FOURCC media subtypes.
// MAKEFOURCC puts the first character in the lowest byte, so XVID becomes 0x44495658.
constexpr GUID FourccGuid(DWORD fourcc)
{
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

TEST(MediaNames, NamesGuidsFromThePlatformListOrByTheirForm)
{
    const GUID unlisted = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    // A listed name wins, then the FOURCC form, then the plain GUID text. An unprintable byte
    // among letters shows as a dot, while 0x55 is written as a hex number.
    struct Case {
        GUID guid;
        const wchar_t* name;
    } cases[] = {
        {GUID_NULL, L"GUID_NULL"},
        {MEDIASUBTYPE_YUY2, L"MEDIASUBTYPE_YUY2"},
        {MEDIATYPE_Video, L"MEDIATYPE_Video"},
        {FORMAT_VideoInfo2, L"FORMAT_VideoInfo2"},
        {FourccGuid(MAKEFOURCC('X', 'V', 'I', 'D')), L"XVID"},
        {FourccGuid(MAKEFOURCC('H', '2', '6', 0x01)), L"H26."},
        {FourccGuid(0x55), L"0x00000055"}, // a wave-format tag, MP3
        {unlisted, L"{12345678-9ABC-DEF0-0123-456789ABCDEF}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMediaGuidName(c.guid), c.name) << c.name;
    EXPECT_STREQ(FindKnownGuidName(unlisted), kUnknownGuidName);
    EXPECT_STREQ(FindKnownGuidName(FourccGuid(0x55)), kUnknownFourccGuidName);
    EXPECT_EQ(GuidToText(GUID_NULL), L"{00000000-0000-0000-0000-000000000000}");
}

TEST(MediaNames, SubtypeShortNames)
{
    EXPECT_EQ(GetSubtypeShortName(MEDIASUBTYPE_YUY2), L"YUY2");
    EXPECT_EQ(GetSubtypeShortName(MEDIASUBTYPE_RGB32), L"RGB32");
    EXPECT_EQ(GetSubtypeShortName(MEDIASUBTYPE_NV12), L"NV12");
    EXPECT_EQ(GetSubtypeShortName(FourccGuid(MAKEFOURCC('I', '4', '2', '0'))), L"I420");
    EXPECT_EQ(RemoveSubtypePrefix(L"MediaSubtype_RGB565"), L"RGB565");
    EXPECT_EQ(RemoveSubtypePrefix(L"mediasubtype_dvsd"), L"dvsd");
    EXPECT_EQ(RemoveSubtypePrefix(L"MEDIATYPE_Video"), L"MEDIATYPE_Video");
    // Without the underscore the prefix is incomplete, so the text stays whole.
    EXPECT_EQ(RemoveSubtypePrefix(L"MEDIASUBTYPE"), L"MEDIASUBTYPE");
}

TEST(MediaNames, ReferenceTimes)
{
    // Times count 100-nanosecond units: 36610010000 is 3661.001 seconds, or 01:01:01.001.
    // INT64_MIN has no positive counterpart in 64 bits, so its sign cannot be dropped by plain
    // negation.
    struct Case {
        int64_t time;
        const wchar_t* text;
    } cases[] = {
        {36610010000LL, L"01:01:01.001"},
        {0, L"00:00:00.000"},
        {9999, L"00:00:00.000"},                // truncated to milliseconds
        {100LL * 3600 * 10000000, L"100:00:00.000"}, // hours are not taken modulo 24
        {-36610010000LL, L"-01:01:01.001"},
        {INT64_MIN, L"-256204778:48:05.477"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatReferenceTime(c.time), c.text) << c.time;
}

TEST(ModuleFileInfo, FileVersionsAndFolders)
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring kernel = std::wstring(system) + L"\\kernel32.dll";
    uint64_t version = GetFileVersion64(kernel);
    EXPECT_NE(version, 0u);
    // The version packs four 16-bit parts, so shifting by 48 leaves the major one.
    EXPECT_GE(version >> 48, 5u) << "major version in the top word";

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(GetFileVersion64(self), 0u) << "no version resource";
    EXPECT_EQ(GetFileVersion64(L"Z:\\no\\such\\file.dll"), 0u);

    std::wstring path = L"C:\\videos\\movie.srt";
    EXPECT_TRUE(StripFileNameFromPath(path));
    EXPECT_EQ(path, L"C:\\videos");
    EXPECT_TRUE(StripFileNameFromPath(path));
    EXPECT_EQ(path, L"C:\\");
    // The drive root has nothing left to cut: the call returns false and keeps the trailing
    // backslash.
    EXPECT_FALSE(StripFileNameFromPath(path));
    EXPECT_EQ(path, L"C:\\");
}

} // namespace
