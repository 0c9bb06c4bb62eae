// The text-file loader tries the definition language first: such files are
// drawn through its stream, and files of the styled-text formats (byte-order
// marks included) still reach their own readers.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/subtitle_file_loaders.h"
#include "tests/support/test_paths.h"

namespace {

struct WatchedText : sl::CTextSubtitleFileLoader {
    explicit WatchedText(const std::wstring& path) : sl::CTextSubtitleFileLoader(path, 0.0f, DEFAULT_CHARSET)
    {
    }
    using sl::CWatchedSubtitleFile::HasContent;
};

TEST(TextFileLoaderDefinition, DefinitionFilesLoadFirstOthersStillLoad)
{
    struct Case {
        const wchar_t* fixture;
    } cases[] = {
        {L"definition\\sample.ssf"},
        {L"definition\\sample_utf16le.ssf"},
        {L"format_matrix\\subrip.srt"},  // UTF-8 with a byte-order mark
        {L"scripts\\styled_v4plus.ass"}, // likewise
    };
    for (const Case& c : cases) {
        const std::wstring path = sltest::FixturePath(c.fixture);
        WatchedText file(path);
        EXPECT_TRUE(file.HasContent()) << std::string(path.begin(), path.end());
        EXPECT_EQ(file.GetWatchedPath(), path);
    }
}

TEST(TextFileLoaderDefinition, DefinitionFileIsDrawn)
{
    WatchedText file(sltest::FixturePath(L"definition\\sample.ssf"));
    ASSERT_TRUE(file.HasContent());
    std::vector<uint32_t> pixels(320 * 240, 0xFF404040u);
    sl::PictureBuffer frame;
    frame.type = sl::PictureBufferArgb32;
    frame.width = 320;
    frame.height = 240;
    frame.bitsPerPixel = 32;
    frame.pitch = 320 * 4;
    frame.bits = reinterpret_cast<uint8_t*>(pixels.data());
    // 1.5 s: the first entry of the sample file is on screen.
    EXPECT_TRUE(file.RenderToFrame(&frame, 15000000));
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFF404040u; }));
}

} // namespace
