// The text-file loader reads a file once for both of its formats; what each
// format keeps of the path still works: a definition file is reread from
// its path when it is written, and a styled-text file takes the styles of
// the companion file beside it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/subtitle_file_loaders.h"
#include "subtitles/document_loader.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr uint32_t kBackground = 0xFF404040u;
constexpr int64_t kSecondRt = 10000000;

struct WatchedText : sl::CTextSubtitleFileLoader {
    WatchedText() : sl::CTextSubtitleFileLoader(L"", 0.0f, DEFAULT_CHARSET) { SetSharedPreparation(false); }
    using sl::CWatchedSubtitleFile::HasContent;
};

struct Frame {
    Frame() : pixels(size_t(kWidth) * kHeight, kBackground)
    {
        buffer.type = sl::PictureBufferArgb32;
        buffer.width = kWidth;
        buffer.height = kHeight;
        buffer.bitsPerPixel = 32;
        buffer.pitch = kWidth * 4;
        buffer.bits = reinterpret_cast<uint8_t*>(pixels.data());
    }
    // Picture rows [first, end) hold a drawn pixel. The frame is a host's
    // RGB frame: its rows lie bottom-up in memory.
    bool TouchedIn(int first, int end) const
    {
        return std::any_of(pixels.begin() + size_t(kHeight - end) * kWidth,
                           pixels.begin() + size_t(kHeight - first) * kWidth,
                           [](uint32_t p) { return p != kBackground; });
    }
    bool Touched() const { return TouchedIn(0, kHeight); }
    std::vector<uint32_t> pixels;
    sl::PictureBuffer buffer;
};

// Draws until done(drawn, frame) holds or about three seconds pass.
template <class Done>
bool DrawUntil(sl::CWatchedSubtitleFile& file, int64_t timeRt, Done done)
{
    for (int attempt = 0; attempt < 60; ++attempt) {
        Frame frame;
        const bool drawn = file.RenderToFrame(&frame.buffer, timeRt);
        if (done(drawn, frame))
            return true;
        Sleep(50);
    }
    return false;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(TextFileLoaderReadOnce, DefinitionFileIsRereadFromItsPath)
{
    sltest::CScratchFolder folder;
    const std::string sample = sltest::ReadFileBytes(sltest::FixturePath(L"definition\\sample.ssf"));
    ASSERT_FALSE(sample.empty());
    const std::wstring path = folder.Write(L"sample.ssf", sample);
    WatchedText file;
    ASSERT_TRUE(file.LoadFile(path, DEFAULT_CHARSET));
    EXPECT_EQ(file.GetWatchedPath(), path);
    Frame shown;
    ASSERT_TRUE(file.RenderToFrame(&shown.buffer, 15 * kSecondRt / 10));
    ASSERT_TRUE(shown.Touched());
    // The worker takes up the path at its first one-second check.
    Sleep(1300);

    // Every entry moves past 10 s: the reread content shows nothing at 1.5 s.
    std::string moved = Replace(sample, "start: 00:00:01.000; stop: 00:00:04.000;", "start: 10s; stop: 14s;");
    moved = Replace(moved, "start: +0.5; stop: +2;", "start: 11s; stop: 12s;");
    moved = Replace(moved, "start: 2s; stop: 3500ms;", "start: 12s; stop: 13s;");
    ASSERT_NE(moved, sample);
    folder.Write(L"sample.ssf", moved);
    EXPECT_TRUE(DrawUntil(file, 105 * kSecondRt / 10, [](bool, const Frame& f) { return f.Touched(); }));
    Frame early;
    file.RenderToFrame(&early.buffer, 15 * kSecondRt / 10);
    EXPECT_FALSE(early.Touched());
}

TEST(TextFileLoaderReadOnce, CompanionFileStylesTheCues)
{
    sltest::CScratchFolder folder;
    const std::string subRip = "1\r\n00:00:01,000 --> 00:00:03,000\r\nPlaced by its style\r\n\r\n";
    const std::wstring path = folder.Write(L"movie.srt", subRip);
    struct Case {
        const char* name;
        const char* companion; // null: none
        bool top;              // drawn in the top half, else in the bottom half
    } cases[] = {
        {"no companion: bottom centre", nullptr, false},
        {"companion aligns to the top",
         "[V4+ Styles]\nStyle: Default,Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,"
         "100,100,0,0,1,2,0,8,20,20,10,0\n",
         true},
        {"a companion that is no script changes nothing", "\x01\x02 garbage\n", false},
    };
    const std::wstring companion = path + sl::kCompanionStyleSuffix;
    for (const Case& c : cases) {
        DeleteFileW(companion.c_str());
        if (c.companion)
            folder.Write(L"movie.srt" + std::wstring(sl::kCompanionStyleSuffix), c.companion);
        WatchedText file;
        ASSERT_TRUE(file.LoadFile(path, DEFAULT_CHARSET)) << c.name;
        Frame frame;
        ASSERT_TRUE(file.RenderToFrame(&frame.buffer, 2 * kSecondRt)) << c.name;
        EXPECT_EQ(frame.TouchedIn(0, kHeight / 2), c.top) << c.name;
        EXPECT_EQ(frame.TouchedIn(kHeight / 2, kHeight), !c.top) << c.name;
    }
}

TEST(TextFileLoaderReadOnce, WhatCannotBeReadLoadsNothing)
{
    sltest::CScratchFolder folder;
    const std::wstring held = folder.Write(L"held.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nHeld\r\n\r\n");
    // A writer that shares nothing: neither one read nor the formats' own
    // opens get at the file.
    HANDLE exclusive = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    const std::wstring paths[] = {folder.File(L"missing.srt"), folder.Path(), held};
    for (const std::wstring& path : paths) {
        WatchedText file;
        EXPECT_FALSE(file.LoadFile(path, DEFAULT_CHARSET));
        EXPECT_FALSE(file.HasContent());
        EXPECT_EQ(file.GetWatchedPath(), L"");
    }
    CloseHandle(exclusive);
}

} // namespace
