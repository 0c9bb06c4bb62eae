// csri_render at 1920x1080 in 32 bits: the first frame of a cue (layout built),
// the same cue again (layout cached: painting only), an animated cue (laid
// out every frame), and the other frame layouts drawn through a picture.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "hosts/csri_api.h"

namespace {

// Two cues that follow each other: a static one from 0 to 600 seconds and a moving, turning one
// from 600 to 1200. The render times below depend on this split, so changing the cue times means
// changing them too.
const char kScript[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
    "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,2,"
    "2,60,60,60,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:10:00.00,Default,,0,0,0,,Two dialogue lines with a border\\Nand a "
    "shadow, as most subtitles are\n"
    "Dialogue: 0,0:10:00.00,0:20:00.00,Default,,0,0,0,,{\\move(200,300,1700,300)\\t(\\frz20)}Moving "
    "and turning\n";

// Opens the script from memory as a new instance on each call; the caller has to close it with
// csri_close.
csri_inst* Open()
{
    return csri_open_mem(csri_renderer_default(), kScript, std::strlen(kScript), nullptr);
}

} // namespace

SL_BENCHMARK(CsriRender)
{
    const int width = 1920, height = 1080;
    std::vector<unsigned char> frame32(size_t(width) * height * 4, 0x30);
    // Packed 32-bit pixels need only the first plane, with a stride of 1920 * 4 = 7680 bytes.
    csri_frame frame = {CSRI_F_BGR_, {frame32.data()}, {width * 4}};
    csri_fmt format = {CSRI_F_BGR_, unsigned(width), unsigned(height)};

    // Opening and closing inside the timed body gives each run a fresh instance, so no layout from
    // an earlier run can be reused.
    slbench::Report("first frame of a cue (layout built)", slbench::MedianMs(10, [&] {
                        csri_inst* instance = Open();
                        csri_request_fmt(instance, &format);
                        csri_render(instance, &frame, 1.0);
                        csri_close(instance);
                    }),
                    "ms (includes open)");

    // This instance stays open for all the measurements that follow, so that a layout can be kept
    // from one frame to the next.
    csri_inst* instance = Open();
    csri_request_fmt(instance, &format);
    int step = 0;
    slbench::Report("static cue, layout cached", slbench::MedianMs(50, [&] {
                        // The time advances by 0.04 seconds and wraps after 100 steps, so it stays
                        // between 1.0 and 4.96, inside the static cue.
                        csri_render(instance, &frame, 1.0 + 0.04 * (step++ % 100));
                    }),
                    "ms per frame");
    // Starts again at 600.0, the first moment of the second cue. With 250 steps the time reaches
    // 609.96 at most.
    step = 0;
    slbench::Report("animated cue (\\move, \\t)", slbench::MedianMs(50, [&] {
                        csri_render(instance, &frame, 600.0 + 0.04 * (step++ % 250));
                    }),
                    "ms per frame");

    struct Layout {
        uint32_t code;
        const char* name;
    } layouts[] = {{CSRI_F_BGR, "24-bit"}, {CSRI_F_YUY2, "YUY2"}, {CSRI_F_YV12, "YV12"}};
    // Sized for the largest need: four bytes per pixel in y cover the three of 24-bit, and u and v
    // are larger than the quarter-size planes of YV12. The value 0x80 is neutral chroma.
    std::vector<unsigned char> y(size_t(width) * height * 4, 0x40), u(size_t(width) * height, 0x80),
        v(size_t(width) * height, 0x80);
    for (const Layout& layout : layouts) {
        format.pixfmt = layout.code;
        // The format has to be requested again for each layout, before a frame with that pixel
        // code is rendered.
        csri_request_fmt(instance, &format);
        // The first stride is 5760 bytes for 24-bit, 3840 for YUY2 and 1920 for YV12; the two
        // chroma strides of 960 matter for the planar layout.
        csri_frame other = {layout.code, {y.data(), u.data(), v.data()},
                            {layout.code == CSRI_F_BGR ? width * 3
                             : layout.code == CSRI_F_YUY2 ? width * 2
                                                          : width,
                             width / 2, width / 2}};
        step = 0;
        slbench::Report(std::string("static cue into ") + layout.name, slbench::MedianMs(30, [&] {
                            csri_render(instance, &other, 1.0 + 0.04 * (step++ % 100));
                        }),
                        "ms per frame");
    }
    csri_close(instance);
}
