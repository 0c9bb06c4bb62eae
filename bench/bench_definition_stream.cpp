// The definition-language stream at 1920x1080: ms per frame of 5, 10, 11 and
// 20 static blocks on screen (the layout cache holds 10 results, so from 11
// on every block is laid out anew every frame) and of an animated block,
// the layout cache's hit rate, and fragments per block before and after
// equal styles merge; and a fresh stream's load and first frame.
#include <windows.h>

#include <string>

#include "bench/bench_harness.h"
#include "bench/bench_target_picture.h"
#include "render/definition/definition_text_stream.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 10;
constexpr int64_t kFrameTime = 400000; // 25 frames a second, 100 ns

// count blocks of 40 characters each, two layers, spread over the screen,
// over [0, 10) s; animated: each also spins.
std::wstring MakeScript(int count, bool animated)
{
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        const std::wstring markup =
            animated ? L"[{placement.angle.z: 360; time {start: 0; stop: 10;};}]" : L"";
        text +=
            L"subtitle#b" + std::to_wstring(i) + L" {time {start: 0; stop: 10;}; layer: " +
            std::to_wstring(i % 2) +
            L"; frame {resolution {cx: 1920; cy: 1080;};}; style {font {size: 40;}; placement {align {v: \"" +
            (i % 2 ? L"top" : L"bottom") + L"\";};};}; @ {" + markup + L"{Block " + std::to_wstring(i) +
            L": sphinx of black quartz, judge my vow}};};\n";
    }
    return text;
}

struct Stream {
    Stream() : object(new sl::CDefinitionTextStream(nullptr)) { object->NonDelegatingAddRef(); }
    ~Stream() { object->NonDelegatingRelease(); }
    sl::CDefinitionTextStream* object;
};

// Median ms per frame over kFrames consecutive frames (after one warm-up
// frame), and the layout cache's hit rate over them.
void RunScript(const char* label, int count, bool animated)
{
    Stream stream;
    sl::CStringCharReader reader(MakeScript(count, animated));
    if (!stream.object->LoadFromReader(reader, L"bench")) {
        slbench::Report(std::string(label) + ": load failed", 0, "");
        return;
    }
    slbench::TargetPicture target(kWidth, kHeight);
    target.buffer.videoRect = {0, 0, kWidth, kHeight};
    int64_t time = 10000000;
    RECT drawn;
    const double ms = slbench::MedianMs(kFrames, [&] {
        stream.object->DrawFrame(&target.buffer, time, 25.0, &drawn);
        time += kFrameTime;
    });
    const sl::CLayoutResultCache& cache = stream.object->Renderer()->Layouts();
    const double hits = double(cache.Hits()), total = hits + double(cache.Misses());
    slbench::Report(std::string(label) + " ms/frame", ms, "ms");
    slbench::Report(std::string(label) + " layout cache hit rate", total > 0 ? 100 * hits / total : 0, "%");
}

} // namespace

SL_BENCHMARK(DefinitionStreamFrames1080p)
{
    RunScript("5 static blocks", 5, false);
    RunScript("10 static blocks", 10, false);
    RunScript("11 static blocks", 11, false);
    RunScript("20 static blocks", 20, false);
    RunScript("1 animated block", 1, true);
    RunScript("5 animated blocks", 5, true);
}

// What opening a file costs before its first picture: a fresh stream (its
// own renderer, device context, fonts and glyph outlines) loads 5 blocks,
// draws one frame and is released.
SL_BENCHMARK(DefinitionStreamFreshLoadAndFirstFrame)
{
    const std::wstring script = MakeScript(5, false);
    slbench::TargetPicture target(kWidth, kHeight);
    target.buffer.videoRect = {0, 0, kWidth, kHeight};
    bool loaded = true;
    const double ms = slbench::MedianMs(20, [&] {
        Stream stream;
        sl::CStringCharReader reader(script);
        loaded = stream.object->LoadFromReader(reader, L"bench") && loaded;
        RECT drawn;
        stream.object->DrawFrame(&target.buffer, 10000000, 25.0, &drawn);
    });
    slbench::Report(loaded ? "5 static blocks, fresh stream: load, first frame, release" : "fresh stream: load failed",
                    ms, "ms");
}

SL_BENCHMARK(DefinitionStreamFragmentMerge)
{
    Stream stream;
    sl::CStringCharReader reader(MakeScript(1, false));
    if (!stream.object->LoadFromReader(reader, L"bench"))
        return;
    std::vector<std::unique_ptr<sl::CDefinitionTextBlock>> blocks;
    stream.object->Track()->GetActiveBlocks(blocks, 1.0f);
    if (blocks.empty())
        return;
    size_t characters = 0;
    for (const sl::StyledChar& run : blocks[0]->Runs())
        characters += run.text.size();
    const sl::CTextLayoutResult* result =
        stream.object->Renderer()->LayOut(*blocks[0], SIZE{kWidth, kHeight}, RECT{0, 0, kWidth, kHeight});
    slbench::Report("fragments before merging", double(characters), "per block");
    slbench::Report("fragments after merging", result ? double(result->fragments.size()) : 0, "per block");
    // A cached result costs only its blend passes.
    slbench::TargetPicture target(kWidth, kHeight);
    if (result)
        slbench::Report("BlendInto of a cached 40-character block",
                        slbench::MedianMs(20, [&] { result->BlendInto(target.buffer); }), "ms");
}
