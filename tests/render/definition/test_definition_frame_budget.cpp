// The stream builds its blocks within the frame budget: a hostile block is
// cut to what fits, and the blocks of real files are the unbounded ones.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/definition_frame_budget.h"
#include "render/definition/definition_text_stream.h"
#include "tests/render/definition/definition_stream_hold.h"
#include "tests/render/definition/fragment_test_support.h"
#include "tests/support/test_paths.h"

namespace {

using sl::DefinitionFrameBudget;

using CStreamHold = sltest::CDefinitionStreamHold;

// Builds the long inputs below, and a count of zero gives an empty string.
std::wstring Repeat(const std::wstring& piece, size_t count)
{
    std::wstring out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Texts of the blocks active at t, one string per block.
std::vector<std::wstring> BlockTexts(sl::CDefinitionTextTrack& track, float t, bool kept)
{
    std::vector<std::wstring> texts;
    // The lambda is generic because the two calls below fill vectors of different pointer types:
    // shared pointers to const blocks from the kept path, unique pointers from the fresh one.
    auto collect = [&](const auto& blocks) {
        for (const auto& block : blocks) {
            std::wstring text;
            // The bar after each run makes the run boundaries part of the compared text, so "ab"
            // as one run ("ab|") differs from "a" and "b" as two ("a|b|").
            for (const sl::StyledChar& run : block->Runs())
                text += run.text + L"|";
            texts.push_back(text);
        }
    };
    // With kept the blocks come through the track's cache, otherwise they are built for this call.
    // Both paths must yield the same strings.
    if (kept) {
        std::vector<std::shared_ptr<const sl::CDefinitionTextBlock>> blocks;
        track.GetCachedActiveBlocks(blocks, t);
        collect(blocks);
    } else {
        std::vector<std::unique_ptr<sl::CDefinitionTextBlock>> blocks;
        track.GetActiveBlocks(blocks, t);
        collect(blocks);
    }
    return texts;
}

TEST(DefinitionFrameBudget, HostileBlocksAreCutToTheBudget)
{
    // Style m changes the font size between 0.5 and 1.5 s, so the block is in the middle of an
    // animation at the 1 s used below.
    const std::wstring moving = L"style#big {font.size: 40;}; style#m {font.size: 60; time {start: 0.5; stop: 1.5;};};"
                                L"subtitle {time {start: 0; stop: 4;}; @ {[m]{moving} ";
    // Each text strains the budget differently: many styled runs, many short words, one word of
    // 30000 characters with no place to break, and thousands of style brackets with hardly any
    // text between them.
    const std::wstring texts[] = {
        moving + Repeat(L"[big]{big} t ", 6000) + L"};};",
        moving + Repeat(L"ab ", 8000) + L"};};",
        moving + std::wstring(30000, L'x') + L"};};",
        moving + Repeat(L"[big]", 8000) + L" end};};",
    };
    for (const std::wstring& text : texts) {
        CStreamHold stream;
        sl::CStringCharReader reader(text);
        ASSERT_TRUE(stream->LoadFromReader(reader, L""));
        std::vector<std::shared_ptr<const sl::CDefinitionTextBlock>> blocks;
        ASSERT_TRUE(stream->Track()->GetCachedActiveBlocks(blocks, 1.0f));
        ASSERT_EQ(blocks.size(), 1u);
        size_t characters = 0;
        for (const sl::StyledChar& run : blocks[0]->Runs())
            characters += run.text.size();
        EXPECT_LE(blocks[0]->Runs().size(), DefinitionFrameBudget::kMaxBlockRuns);
        EXPECT_LE(characters, DefinitionFrameBudget::kMaxBlockCharacters);
        // An empty block would meet both upper limits, so the cut must also leave some text.
        EXPECT_GT(characters, 0u);
        sltest::TestPicture picture(384, 288, sl::kClearPicturePixel);
        picture.buffer.videoRect = {0, 0, 384, 288};
        RECT drawn;
        // Frame times count 100 ns units, so 10000000 is the same 1 s at which the blocks were
        // fetched above.
        EXPECT_EQ(stream->DrawFrame(&picture.buffer, 10000000, 25.0, &drawn), S_OK);
    }
}

TEST(DefinitionFrameBudget, TheCountsGrowWithTheTargetArea)
{
    // The scale is the target's area relative to 640x360, and not below 1. 1280x720 has four times
    // that area and 1920x1080 nine times, while 384x288 and the empty or negative sizes get the
    // base counts.
    struct Case {
        int32_t width, height;
        double scale;
    } cases[] = {{0, 0, 1}, {-5, 100, 1}, {384, 288, 1}, {640, 360, 1}, {1280, 720, 4}, {1920, 1080, 9}};
    for (const Case& c : cases) {
        const sl::MarkupBudget budget = DefinitionFrameBudget::MarkupFor(c.width, c.height);
        EXPECT_EQ(budget.runs, size_t(DefinitionFrameBudget::kMaxBlockRuns * c.scale)) << c.width;
        EXPECT_EQ(budget.characters, size_t(DefinitionFrameBudget::kMaxBlockCharacters * c.scale)) << c.width;
        EXPECT_EQ(budget.bracketItems, size_t(DefinitionFrameBudget::kMaxBlockBracketItems * c.scale)) << c.width;
    }
    // A draw on a larger target builds its blocks within the larger counts.
    CStreamHold stream;
    // The text has to hold more runs than nine times the base count. Otherwise the larger draw
    // would not be cut and the exact run count expected below would not come out.
    sl::CStringCharReader reader(L"subtitle {time {start: 0; stop: 4;}; @ {" + Repeat(L"ab ", 20000) + L"};};");
    ASSERT_TRUE(stream->LoadFromReader(reader, L""));
    // One stream draws the small target first and the large one second. If the blocks built for
    // the small target were served again, the second round would find too few runs.
    for (const Case& c : {cases[2], cases[5]}) {
        sltest::TestPicture picture(c.width, c.height, sl::kClearPicturePixel);
        picture.buffer.videoRect = {0, 0, c.width, c.height};
        RECT drawn;
        EXPECT_EQ(stream->DrawFrame(&picture.buffer, 10000000, 25.0, &drawn), S_OK);
        std::vector<std::shared_ptr<const sl::CDefinitionTextBlock>> blocks;
        // This call names no target, so the run count it returns shows the budget that the draw
        // just before it put in force.
        ASSERT_TRUE(stream->Track()->GetCachedActiveBlocks(blocks, 1.0f));
        // The trailing space of the last word kept is trimmed.
        EXPECT_EQ(blocks.at(0)->Runs().size(), size_t(DefinitionFrameBudget::kMaxBlockRuns * c.scale) - 1)
            << c.width;
    }
}

TEST(DefinitionFrameBudget, BlocksOfRealFilesAreWhole)
{
    const wchar_t* files[] = {
        L"definition\\sample.ssf",
        L"definition\\karaoke.ssf",
        L"definition\\renders\\features.ssf",
        L"fuzz\\definition_render\\many_static_blocks.ssf",
        L"fuzz\\definition_render\\arabic_vertical_kerning.ssf",
    };
    for (const wchar_t* file : files) {
        const std::string name(file, file + wcslen(file));
        CStreamHold stream;
        ASSERT_TRUE(stream->OpenFile(sltest::FixturePath(file), L"")) << name;
        // The reference is a bare track loaded from the file's bytes, with no stream around it to
        // set a budget.
        sl::CDefinitionTextTrack unbounded;
        const std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(file));
        sl::CBufferCharReader reader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int32_t>(bytes.size()));
        unbounded.Load(reader);
        for (const sl::DefinitionTrackSegment& segment : unbounded.Segments()) {
            // The middle of a segment keeps the sample away from its edges, where rounding of the
            // float time could pick a neighbouring segment.
            const float t = segment.start + (segment.end - segment.start) / 2;
            EXPECT_EQ(BlockTexts(*stream->Track(), t, true), BlockTexts(unbounded, t, false)) << name << " at " << t;
        }
    }
}

} // namespace
