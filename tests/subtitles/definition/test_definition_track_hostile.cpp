// Hostile tracks: random markup, broken bytes and absurd times through
// loading and block building end in false or an error, never a crash or a
// hang.
#include "subtitles/definition/definition_text_track.h"

#include "tests/subtitles/definition/definition_test_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_seed.h"

namespace {

using namespace sl;

// Asks before the start, at it, inside, at the excluded end 2.0 and far beyond. The result is
// ignored because either answer is acceptable; what counts is that the call returns.
void QueryAll(CDefinitionTextTrack& track)
{
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, 1e30f}) {
        std::vector<std::unique_ptr<CDefinitionTextBlock>> blocks;
        track.GetActiveBlocks(blocks, t);
    }
}

TEST(DefinitionTrackHostile, RandomMarkupNeverCrashes)
{
    std::mt19937 rng(sltest::TestSeed());
    // The pieces are placed inside a quoted string of the document, so backslashes and quotes are
    // escaped twice: once for C++ and once for that string. Unbalanced brackets and braces are
    // left to chance.
    const std::wstring pieces[] = {L"[", L"]", L"{", L"}", L",", L";", L"\\\\n", L"\\\\h", L"\\\\", L" ",
                                   L"a", L"s", L"{font.size: 3;}", L"{fill {width: 1;};}",
                                   L"{time {start: 0; stop: 1; loop: 3; mode: \\\"alternate\\\";};}", L"@ {",
                                   L"{@: \\\"[s]\\\";}"};
    deftest::WithWatchdog("random markup", [&] {
        for (int round = 0; round < 500; ++round) {
            std::wstring text;
            // Zero to 29 pieces, so an empty text is covered too.
            for (int i = static_cast<int>(rng() % 30); i > 0; --i)
                text += pieces[rng() % std::size(pieces)];
            CDefinitionTextTrack track;
            // Style s has a text that names s again, so rounds that use it also cover a style
            // referring to itself.
            CStringCharReader reader(L"style#s {font.size: 30; @: \"[s]\";}; subtitle {time {start: 0; stop: 2;};"
                                     L" @: \"" + text + L"\";};");
            try {
                track.Load(reader);
            } catch (const CDefinitionError&) {
                // An error while loading is an accepted end for a round; an exception of another
                // type is not caught here.
                continue;
            }
            // Building blocks must leave the track's tree as it was. If queries added nodes, the
            // tree would grow with each block shown.
            const size_t nodes = track.NodeCount();
            QueryAll(track);
            ASSERT_EQ(track.NodeCount(), nodes) << testing::PrintToString(text);
        }
    });
}

TEST(DefinitionTrackHostile, BrokenBytesAndAbsurdTimes)
{
    // The first text holds a five-byte form, an overlong form and an encoded surrogate, none of
    // them valid UTF-8. The 500-digit numbers exceed the range of float and of double, and the
    // last case nests 20000 blocks deep.
    const std::string cases[] = {
        "\xEF\xBB\xBF" "subtitle {time {start: 0; stop: 1;}; @ {\xF8\x88\x80\x80\x80 \xC0\xAF \xED\xA0\x80};};",
        "\xEF\xBB\xBF" "subtitle {time {start: 0; stop: " + std::string(500, '9') + ";}; @ {x};};",
        "\xEF\xBB\xBF" "subtitle {time {start: " + std::string(500, '9') + "; stop: +1;}; @ {x};};"
        "subtitle {time {start: +1; stop: +1;}; @ {y};};",
        "\xEF\xBB\xBF" "subtitle {time {scale: 0x" + std::string(300, 'f') + "; start: 1; stop: 2;}; @ {x};};",
        "\xEF\xBB\xBF" "subtitle {time {start: 0; stop: 1;}; frame {resolution {cx: 0x0;};}; @ {x};};",
        "\xFF\xFE" "s\0u\0",
        "\xEF\xBB\xBF" + std::string(20000, '{'),
    };
    for (const std::string& bytes : cases) {
        deftest::WithWatchdog("broken track", [&] {
            CDefinitionTextTrack track;
            CBufferCharReader reader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int32_t>(bytes.size()));
            try {
                track.Load(reader);
            } catch (const CDefinitionError&) {
                // Leaves the lambda only, so the loop goes on to the next case.
                return;
            }
            for (const DefinitionTrackSegment& segment : track.Segments()) {
                // Whatever times were accepted, a segment has to be finite and of positive length,
                // the same rule InsertEntry is held to for direct inserts.
                EXPECT_TRUE(std::isfinite(segment.start) && std::isfinite(segment.end));
                EXPECT_LT(segment.start, segment.end);
            }
            QueryAll(track);
        });
    }
}

} // namespace
