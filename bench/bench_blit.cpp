// The conversion library's frame paths at 1920x1080: same-layout copies of
// every layout through BlitImage and the front ends, against memcpy of the
// same bytes in the same run (the physical floor); planar 4:2:0 to YUY2 on
// each path; the 2x upscaler per subtype and its row interpolation per path.
#include <windows.h>

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "convert/blit_front_ends.h"
#include "convert/blit_image.h"
#include "convert/upscale_2x.h"
#include "convert/yv12_to_yuy2.h"
#include "platform/aligned_memory.h"
#include "platform/simd_flags.h"

namespace {

using namespace sl;

// kRepeats serves only the upscaler timings; the comparisons with memcpy use the round counts
// inside ReportAgainstMemcpy.
constexpr int kWidth = 1920, kHeight = 1080, kRepeats = 15;

// A 64-byte aligned buffer filled with a pattern.
struct Buffer {
    // Owned by this struct: allocated in the constructor and freed in the destructor.
    uint8_t* data;
    // The requested byte count, without the 64 spare bytes that the allocation adds behind it.
    size_t size;
    explicit Buffer(size_t bytes) : data(static_cast<uint8_t*>(AlignedMalloc(bytes + 64, 64))), size(bytes)
    {
        // Writing each byte also makes the system back the pages with memory before timing starts,
        // so that page faults do not land in the first measured run. The value wraps at 256: byte
        // 0 is 7, byte 8 is 255 and byte 9 is 30.
        for (size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    ~Buffer() { AlignedFree(data); }
    // A copy would hold the same pointer and free the block twice. This also makes Frame, which
    // contains a Buffer, impossible to copy.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

// One frame of a layout with every plane in one buffer, rows back to back
// (padding 0) or padded by a few bytes.
struct Frame {
    // The plane pointers point into buffer and are valid only as long as this frame lives.
    ImageDesc desc;
    size_t bytes = 0;
    Buffer buffer;

    // Fills in the pitch and row count of the three planes and returns the bytes they take
    // together. With two extra planes, chroma shifts of 1, one byte per sample and no padding, the
    // pitches are 1920, 960 and 960, the rows 1080, 540 and 540, and the total is 3110400.
    static size_t Plan(PixelFormat format, int padding, int32_t pitches[3], int32_t rows[3])
    {
        const PixelFormatInfo& info = GetPixelFormatInfo(format);
        // Block formats store several pixels in one unit, so the width is rounded up to whole
        // blocks: a block width of 2 gives (1920 + 1) / 2 = 960 units. Otherwise a unit is one
        // pixel.
        int units = info.blockFlag ? (kWidth + info.blockWidth - 1) / info.blockWidth : kWidth;
        pitches[0] = units * info.bytesPerUnit + padding;
        rows[0] = kHeight;
        int chromaRowBytes = ShiftRoundingUp(kWidth, info.chromaShiftX) * info.chromaBytesPerSample;
        size_t total = static_cast<size_t>(pitches[0]) * rows[0];
        for (int p = 1; p <= 2; ++p) {
            // A plane the format does not have gets pitch 0 and no rows; the constructor turns
            // that pitch into a null plane pointer.
            pitches[p] = p <= info.extraPlanes ? chromaRowBytes + padding : 0;
            rows[p] = p <= info.extraPlanes ? ShiftRoundingUp(kHeight, info.chromaShiftY) : 0;
            total += static_cast<size_t>(pitches[p]) * rows[p];
        }
        return total;
    }

    // The buffer has to be sized in the initialiser list, before the body has any pitches, so Plan
    // runs twice: once through Size and once in the body. Both calls must get the same arguments,
    // or the planes would not fit the allocation.
    Frame(PixelFormat format, int padding) : buffer(Size(format, padding))
    {
        int32_t pitches[3], rows[3];
        bytes = Plan(format, padding, pitches, rows);
        desc.format = format;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.plane0 = buffer.data;
        desc.pitch0 = pitches[0];
        // Each plane starts where the one before it ends, at 1920 * 1080 = 2073600 for an unpadded
        // plane of one byte per pixel. The offset of plane 2 builds on plane 1, which Plan
        // supports by filling the extra planes in order.
        desc.plane1 = pitches[1] ? desc.plane0 + static_cast<size_t>(pitches[0]) * rows[0] : nullptr;
        desc.pitch1 = pitches[1];
        desc.plane2 = pitches[2] ? desc.plane1 + static_cast<size_t>(pitches[1]) * rows[1] : nullptr;
        desc.pitch2 = pitches[2];
    }

    static size_t Size(PixelFormat format, int padding)
    {
        int32_t pitches[3], rows[3];
        return Plan(format, padding, pitches, rows);
    }
};

// The machine is shared: memcpy and the measured path run in alternating
// rounds and the median of the per-round ratios is reported, so that load
// that comes and goes hits both sides alike.
void ReportAgainstMemcpy(const std::string& label, const std::function<void()>& floor,
                         const std::function<void()>& body)
{
    // An odd number of rounds makes element kRounds / 2 = 4 the exact middle of the nine sorted
    // values.
    constexpr int kRounds = 9, kRunsPerRound = 3;
    std::vector<double> ratios, times;
    for (int round = 0; round < kRounds; ++round) {
        double floorMs = slbench::MedianMs(kRunsPerRound, floor);
        double ms = slbench::MedianMs(kRunsPerRound, body);
        ratios.push_back(ms / floorMs);
        times.push_back(ms);
    }
    // The two lists are sorted separately, so the reported time and the reported ratio can come
    // from different rounds; dividing one by the other need not give a measured memcpy time.
    std::sort(ratios.begin(), ratios.end());
    std::sort(times.begin(), times.end());
    slbench::Report(label + " ms", times[kRounds / 2], "ms");
    slbench::Report(label + " / memcpy", ratios[kRounds / 2], "x");
}

// Indexed by the numeric value of PixelFormat without a range check: the order must follow the
// enum, and a new format needs an entry here before the loop below reaches it.
const char* kFormatNames[] = {"None",    "Pal1",    "Pal2",           "Pal4",           "Pal8",      "Rgb555",
                              "Rgb565",  "Rgb24",   "Rgb32",          "Grey8",          "Uyvy",      "Yuy2",
                              "PackedYuv32", "Yuv444P", "Yuv422P",    "Yuv420P",        "Yuv411P",   "Yuv410P",
                              "Yuv422PCentred", "Yuv420PCentred", "Yuv422P16", "V210", "UyvyFamily8", "Nv12"};

} // namespace

SL_BENCHMARK(BlitImageSameLayoutFullFrame)
{
    // Starts at 1 because entry 0 is None, which has no pixels to copy.
    for (uint32_t f = 1; f < kPixelFormatCount; ++f) {
        for (int padding : {0, 32}) {
            PixelFormat format = static_cast<PixelFormat>(f);
            Frame src(format, padding), dst(format, padding);
            std::string label = std::string(kFormatNames[f]) + (padding ? " padded" : " contiguous") + " BlitImage";
            // The floor copies the row padding as well: a padded Rgb32 frame counts as (7680 + 32)
            // * 1080 = 8328960 bytes.
            ReportAgainstMemcpy(label, [&] { memcpy(dst.buffer.data, src.buffer.data, src.bytes); },
                                [&] { BlitImage(dst.desc, src.desc); });
        }
    }
}

SL_BENCHMARK(FrontEndCopiesFullFrame)
{
    Frame yuvSrc(PixelFormat::Yuv420P, 0), yuvDst(PixelFormat::Yuv420P, 0);
    Frame yuy2Src(PixelFormat::Yuy2, 0), yuy2Dst(PixelFormat::Yuy2, 0);
    Frame rgbSrc(PixelFormat::Rgb32, 0), rgbDst(PixelFormat::Rgb32, 0);
    // The frames are held by reference, and the run lambdas capture by reference too, so the cases
    // must not outlive the frames declared above.
    struct Case {
        const char* name;
        Frame& src;
        Frame& dst;
        std::function<void()> run;
    };
    const ImageDesc& y = yuvSrc.desc;
    const ImageDesc& oy = yuvDst.desc;
    // CopyPlanar420Image is given the luma pitch only. The frames are therefore unpadded, where
    // the chroma pitch is exactly half of it (960 of 1920); with 32 bytes of padding it would be
    // 992 against 1952.
    Case cases[] = {
        {"CopyPlanar420Image", yuvSrc, yuvDst,
         [&] { CopyPlanar420Image(kWidth, kHeight, oy.plane0, oy.plane1, oy.plane2, oy.pitch0, y.plane0, y.plane1, y.plane2, y.pitch0); }},
        {"CopyYuy2Image", yuy2Src, yuy2Dst,
         [&] { CopyYuy2Image(kWidth, kHeight, yuy2Dst.desc.plane0, yuy2Dst.desc.pitch0, yuy2Src.desc.plane0, yuy2Src.desc.pitch0); }},
        {"CopyRgbImage 32", rgbSrc, rgbDst,
         [&] { CopyRgbImage(kWidth, kHeight, rgbDst.desc.plane0, rgbDst.desc.pitch0, PixelFormat::Rgb32, rgbSrc.desc.plane0, rgbSrc.desc.pitch0); }},
    };
    for (Case& c : cases) {
        ReportAgainstMemcpy(c.name, [&] { memcpy(c.dst.buffer.data, c.src.buffer.data, c.src.bytes); }, c.run);
    }
}

SL_BENCHMARK(Planar420ToYuy2FullFrame)
{
    Frame src(PixelFormat::Yuv420P, 0), dst(PixelFormat::Yuy2, 0);
    const ImageDesc& s = src.desc;
    // One chroma pitch stands for both chroma planes, which holds because Plan gives planes 1 and
    // 2 the same pitch.
    Yv12ToYuy2Frame frame{s.plane0, s.plane1, s.plane2, s.pitch0, s.pitch1, dst.desc.plane0, dst.desc.pitch0, kWidth, kHeight};
    // The floor: writing the YUY2 frame's bytes.
    auto floor = [&] { memcpy(dst.buffer.data, src.buffer.data, dst.bytes); };
    ReportAgainstMemcpy("ConvertYv12ToYuy2", floor, [&] { ConvertYv12ToYuy2(frame); });
    // This path is called directly and not through a dispatcher, so the flag has to be tested
    // here; the instructions would fault on a processor without SSE2.
    if (g_simdFlags & kSimdSse2)
        ReportAgainstMemcpy("ConvertYv12ToYuy2Sse2", floor, [&] { ConvertYv12ToYuy2Sse2(frame); });
    // Timed only if the table has an entry for this pair; otherwise no line is reported for it.
    if (GetBlitterTable().Find(PixelFormat::Yuv420P, PixelFormat::Yuy2))
        ReportAgainstMemcpy("BlitImage Yuv420P->Yuy2", floor, [&] { BlitImage(dst.desc, src.desc); });
}

SL_BENCHMARK(UpscaleImage2xPal)
{
    constexpr int w = 720, h = 576;
    struct Case {
        const char* name;
        GUID subtype;
        int bytesPerPixel;
    };
    const Case cases[] = {{"YV12 plane", MEDIASUBTYPE_YV12, 1}, {"YUY2", MEDIASUBTYPE_YUY2, 2},
                          {"RGB555", MEDIASUBTYPE_RGB555, 2},   {"RGB565", MEDIASUBTYPE_RGB565, 2},
                          {"RGB24", MEDIASUBTYPE_RGB24, 3},     {"RGB32", MEDIASUBTYPE_RGB32, 4}};
    for (const Case& c : cases) {
        Buffer src(static_cast<size_t>(w) * h * c.bytesPerPixel);
        // Twice the width and twice the height take four times the source bytes: 6635520 for
        // RGB32, with a destination pitch of 2 * 720 * 4 = 5760.
        Buffer dst(static_cast<size_t>(4) * w * h * c.bytesPerPixel);
        int dstPitch = 2 * w * c.bytesPerPixel;
        double ms = slbench::MedianMs(kRepeats, [&] {
            UpscaleImage2x(src.data, c.subtype, dst.data, dstPitch, w * c.bytesPerPixel, w, h);
        });
        slbench::Report(std::string(c.name) + " 720x576 -> 1440x1152", ms, "ms");
    }
    Buffer plane(static_cast<size_t>(1440) * 1152);
    uint8_t saved = g_simdFlags;
    for (uint8_t flags : {uint8_t(kSimdSse2 | kSimdMmx), uint8_t(kSimdMmx), uint8_t(0)}) {
        // Masking with the saved flags keeps a path from being forced on where it was not enabled
        // before. Two rounds can then time the same path, which is why the label prints the masked
        // value.
        g_simdFlags = flags & saved;
        double ms = slbench::MedianMs(kRepeats, [&] { InterpolateOddRows8(plane.data, 1152, 1440, 1440); });
        slbench::Report("InterpolateOddRows8 1440x1152 flags " + std::to_string(g_simdFlags), ms, "ms");
    }
    // The flags are global, so benchmarks that run later would otherwise stay on the plain path of
    // the last round.
    g_simdFlags = saved;
}
