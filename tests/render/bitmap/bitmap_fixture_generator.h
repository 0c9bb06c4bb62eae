// The bitmap subtitle fixtures of the outside-decoder comparison, made
// from known images with the test tree's writers: a PGS .sup (1920 x 1080),
// DVB PES packets (720 x 576) and a DVD .idx/.sub pair (720 x 576), with
// the cues listed in tests/fixtures/bitmap/README.md. The fixture test
// checks that the committed files are these bytes, or writes them when
// SUBLAYER_WRITE_BITMAP_FIXTURES is set (tests/fixtures/bitmap/
// record_ffmpeg.sh does that before asking ffmpeg for the expected values).
#pragma once

#include "tests/render/bitmap/dvb_segment_writer.h"
#include "tests/render/bitmap/pgs_segment_writer.h"
#include "tests/render/dvd/dvd_file_set_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sl::test {

// A text-like image: bars of the colours 1 and 2 with index 3 as their
// half-covered edge, on index 0.
inline std::vector<uint8_t> Glyphs(int32_t width, int32_t height, int seed)
{
    std::vector<uint8_t> image(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 2; y < height - 2; ++y) {
        for (int32_t x = 2; x < width - 2; ++x) {
            const int column = (x + seed * 7) % 24;
            const int row = (y + seed) % 18;
            uint8_t code = 0;
            if (column < 14 && row < 14)
                code = (column < 2 || row < 2 || column >= 12 || row >= 12) ? 3 : ((x / 24 + seed) % 2 ? 1 : 2);
            image[static_cast<size_t>(y) * width + x] = code;
        }
    }
    return image;
}

inline std::vector<uint8_t> Concatenate(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<uint8_t> PgsFixture()
{
    const std::vector<PgsPaletteEntry> palette = {
        {1, 235, 128, 128, 255}, {2, 144, 54, 34, 255}, {3, 125, 128, 128, 128}, {0, 16, 128, 128, 0}};
    std::vector<uint8_t> sup;
    auto add = [&](const CPgsWriter& w, uint32_t ms) {
        const std::vector<uint8_t> bytes = w.SupBytes(ms * 90);
        sup.insert(sup.end(), bytes.begin(), bytes.end());
    };
    CPgsWriter first;
    first.Composition(1920, 1080, 0, 0x80, 0, {{1, 300, 900}});
    first.Window(300, 900, 400, 60);
    first.Palette(0, palette);
    first.Object(1, Glyphs(400, 60, 0), 400, 60);
    first.End();
    add(first, 1000);
    CPgsWriter clear;
    clear.Composition(1920, 1080, 1, 0x00, 0, {});
    clear.Window(300, 900, 400, 60);
    clear.End();
    add(clear, 3000);
    CPgsWriter two;
    two.Composition(1920, 1080, 2, 0x80, 0, {{1, 660, 880}, {2, 700, 960}});
    two.Window(660, 880, 600, 160);
    two.Palette(0, palette);
    two.Object(1, Glyphs(600, 50, 1), 600, 50, 3000);
    two.Object(2, Glyphs(500, 50, 2), 500, 50);
    two.End();
    add(two, 3520);
    CPgsWriter clearTwo;
    clearTwo.Composition(1920, 1080, 3, 0x00, 0, {});
    clearTwo.Window(660, 880, 600, 160);
    clearTwo.End();
    add(clearTwo, 5520);
    return sup;
}

inline std::vector<uint8_t> DvbFixture()
{
    // White, yellow, half-transparent grey (video levels, BT.601): CLUT 1 for
    // the 8-bit region, CLUT 2 for the 4-bit ones. One family flag per
    // entry: ffmpeg files an entry flagged for several families under the
    // first only.
    auto clut = [](uint8_t family) {
        return std::vector<CDvbWriter::ClutEntry>{
            {1, family, 235, 128, 128, 0}, {2, family, 210, 146, 16, 0}, {3, family, 125, 128, 128, 0x80}};
    };
    std::vector<std::vector<uint8_t>> packets;
    CDvbWriter first;
    first.DataIdentifier();
    first.DisplayDefinition(720, 576);
    first.PageComposition(2, {{1, 120, 460}}, 10);
    // Regions wider than their objects: ffmpeg ends a code string at the
    // region's edge without reading its end code.
    first.RegionComposition(1, 488, 50, 3, 1, {{1, 0, 0}});
    first.ClutDefinition(1, clut(1));
    first.ObjectData(1, Glyphs(480, 50, 3), 480, 50, 8);
    first.EndOfDisplaySet();
    first.EndMarker();
    packets.push_back(PesPacket(first.bytes, 1000 * 90));
    CDvbWriter clear;
    clear.DataIdentifier();
    clear.PageComposition(0, {}, 10, 1);
    clear.EndOfDisplaySet();
    clear.EndMarker();
    packets.push_back(PesPacket(clear.bytes, 3000 * 90));
    CDvbWriter two;
    two.DataIdentifier();
    two.PageComposition(2, {{1, 100, 420}, {2, 140, 500}}, 10, 2);
    two.RegionComposition(1, 508, 40, 2, 2, {{1, 0, 0}});
    two.RegionComposition(2, 428, 40, 2, 2, {{2, 0, 0}});
    two.ClutDefinition(2, clut(2));
    two.ObjectData(1, Glyphs(500, 40, 4), 500, 40, 4);
    two.ObjectData(2, Glyphs(420, 40, 5), 420, 40, 4);
    two.EndOfDisplaySet();
    two.EndMarker();
    packets.push_back(PesPacket(two.bytes, 3520 * 90));
    CDvbWriter clearTwo = clear;
    packets.push_back(PesPacket(clearTwo.bytes, 5520 * 90));
    return Concatenate(packets);
}

inline void DvdFixture(std::string& index, std::vector<uint8_t>& sub)
{
    index = "# VobSub index file, v7 (do not modify this line!)\n"
                        "size: 720x576\norg: 0, 0\nscale: 100%, 100%\nalpha: 100%\nsmooth: OFF\n"
                        "fadein/out: 50, 50\nalign: OFF at LEFT TOP\ntime offset: 0\nforced subs: OFF\n"
                        "palette: 000000, f0f0f0, 202020, f0e040, 808080, 000000, 000000, 000000, 000000, 000000, "
                        "000000, 000000, 000000, 000000, 000000, 000000\n"
                        "custom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\n"
                        "langidx: 0\n\nid: en, index: 0\n";
    index.replace(0, index.find('\n'), "# DVD-subtitle index/pack index file, v7 (do not modify this line!)");
    sub.clear();
    const int32_t starts[2] = {1000, 3520};
    for (int cue = 0; cue < 2; ++cue) {
        DvdUnitSpec spec;
        spec.left = 110 + 40 * cue;
        spec.top = 470 - 30 * cue;
        spec.width = 460;
        spec.height = 48 + 10 * cue;
        spec.codes = Glyphs(spec.width, spec.height, cue);
        spec.colorWord = 0x4321;     // codes 1..3 use palette entries 2..4
        spec.contrastWord = 0x8FF0;  // code 0 transparent, code 3 half covered
        spec.stopDelayTicks = 176;   // 2002 ms
        char line[96];
        std::snprintf(line, sizeof line, "timestamp: 00:00:%02d:%03d, filepos: %09zx\n", starts[cue] / 1000,
                      starts[cue] % 1000, sub.size());
        index += line;
        const std::vector<uint8_t> packs = PackUnit(0, WriteDvdUnit(spec), starts[cue] * 90);
        sub.insert(sub.end(), packs.begin(), packs.end());
    }
}

// Full-screen content for the benchmarks: bars of three colours.
inline std::vector<uint8_t> FullScreenCodes(int32_t width, int32_t height)
{
    std::vector<uint8_t> codes(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            codes[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(1 + ((x / 40) + (y / 30)) % 3);
    return codes;
}

// One display set covering 1920 x 1080, as raw segments (one sample).
inline std::vector<uint8_t> PgsFullScreenFixture()
{
    CPgsWriter w;
    w.Composition(1920, 1080, 0, 0x80, 0, {{1, 0, 0}});
    w.Palette(0, {{1, 235, 128, 128, 255}, {2, 81, 90, 240, 255}, {3, 125, 128, 128, 128}});
    w.Object(1, FullScreenCodes(1920, 1080), 1920, 1080, 65000);
    w.End();
    return w.Bytes();
}

// A page of ten 1920 x 108 regions (8-bit codes), as one PES packet's
// segments: an object segment holds at most 64 KiB.
inline std::vector<uint8_t> DvbFullScreenFixture()
{
    CDvbWriter w;
    w.DataIdentifier();
    w.DisplayDefinition(1920, 1080);
    std::vector<CDvbWriter::PageRegion> regions;
    for (uint8_t r = 0; r < 10; ++r)
        regions.push_back({r, 0, r * 108});
    w.PageComposition(2, regions);
    w.ClutDefinition(1, {{1, 1, 235, 128, 128, 0}, {2, 1, 81, 90, 240, 0}, {3, 1, 125, 128, 128, 0x80}});
    for (uint8_t r = 0; r < 10; ++r) {
        w.RegionComposition(r, 1920, 108, 3, 1, {{r, 0, 0}});
        w.ObjectData(r, FullScreenCodes(1920, 108), 1920, 108, 8);
    }
    w.EndOfDisplaySet();
    w.EndMarker();
    return w.bytes;
}

// A 720 x 576 sub-picture unit.
inline std::vector<uint8_t> DvdFullScreenFixture()
{
    DvdUnitSpec spec;
    spec.width = 720;
    spec.height = 576;
    spec.codes = FullScreenCodes(720, 576);
    spec.contrastWord = 0xF8F0;
    return WriteDvdUnit(spec);
}

} // namespace sl::test
