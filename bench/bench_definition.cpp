// The definition language: parse throughput of a generated 5 MB file, the
// parse and load of a small file (where the built-in definitions weigh
// most), loading a 10,000-entry track (segment index included), and blocks
// built per second with animated markup.
#include "bench/bench_harness.h"

#include "subtitles/definition/definition_text_track.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sl;

// Entries that overlap their neighbours, each with a style reference and an
// animated inline style, as a karaoke-heavy file has them.
std::wstring MakeDefinitionFile(int entries)
{
    std::wstring text = L"style#s1 {font {face: \"Arial\"; size: 32; color: yellow;}; shadow {depth: 3;};};\n"
                        L"style#s2 {font {italic: \"true\";}; background {size: 3; color: red;};};\n";
    for (int i = 0; i < entries; ++i) {
        wchar_t line[512];
        swprintf(line, 512,
                 L"subtitle\n{\n    time {start: %d.%03d; stop: +3.5;};\n    style: s1;\n    layer: %d;\n"
                 L"    @ {Entry number %d [s2]{with style} and [{font.color {r: 0;}; time {start: 0; stop: 2;};}]"
                 L"{a colour fade} // comment\n        over two lines};\n};\n",
                 i, (i * 37) % 1000, i % 3, i);
        text += line;
    }
    return text;
}

SL_BENCHMARK(DefinitionParse5MB)
{
    std::wstring text;
    int entries = 0;
    while (text.size() < 5u * 1024 * 1024) {
        entries += 1000;
        text = MakeDefinitionFile(entries);
    }
    // The text is ASCII: one byte per character in a UTF-8 file.
    const double megabytes = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    double ms = slbench::MedianMs(3, [&] {
        CPropTreeParser parser;
        CStringCharReader reader(text);
        parser.ParseStream(reader);
    });
    slbench::Report("Parse, file size", megabytes, "MB");
    slbench::Report("Parse, entries", entries, "");
    slbench::Report("Parse throughput", megabytes / (ms / 1000.0), "MB/s");
}

SL_BENCHMARK(DefinitionSmallFile)
{
    // A few entries, as a short real file or a fuzz input has them.
    const std::wstring text = MakeDefinitionFile(5);
    constexpr int kRounds = 200;
    double parseMs = slbench::MedianMs(3, [&] {
        for (int i = 0; i < kRounds; ++i) {
            CPropTreeParser parser;
            CStringCharReader reader(text);
            parser.ParseStream(reader);
        }
    });
    double loadMs = slbench::MedianMs(3, [&] {
        for (int i = 0; i < kRounds; ++i) {
            CDefinitionTextTrack track;
            CStringCharReader reader(text);
            track.Load(reader);
        }
    });
    slbench::Report("Parse a 5-entry file", parseMs * 1000.0 / kRounds, "us");
    slbench::Report("Load a 5-entry track", loadMs * 1000.0 / kRounds, "us");
}

SL_BENCHMARK(DefinitionTrack10000Entries)
{
    constexpr int kEntries = 10000;
    const std::wstring text = MakeDefinitionFile(kEntries);
    CDefinitionTextTrack track;
    double loadMs = slbench::MedianMs(3, [&] {
        CStringCharReader reader(text);
        track.Load(reader);
    });
    slbench::Report("Load 10000 entries", loadMs, "ms");
    slbench::Report("segments", static_cast<double>(track.SegmentCount()), "");

    int blocks = 0;
    int queries = 0;
    double buildMs = slbench::MedianMs(3, [&] {
        blocks = 0;
        queries = 0;
        for (float t = 0.0f; t < 1000.0f; t += 0.25f) {
            std::vector<std::unique_ptr<CDefinitionTextBlock>> out;
            track.GetActiveBlocks(out, t);
            blocks += static_cast<int>(out.size());
            ++queries;
        }
    });
    slbench::Report("Blocks built", blocks / (buildMs / 1000.0), "blocks/s");
    slbench::Report("Active-block queries", queries / (buildMs / 1000.0), "queries/s");
}

} // namespace
