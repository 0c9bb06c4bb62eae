// The direct colour kernels on 1920x1080 frames, one thread: each pair with
// its plain and SIMD paths, against memcpy of the destination's size as the
// floor.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "convert/kernels/packed_yuv_kernels.h"
#include "convert/kernels/palette_kernels.h"
#include "convert/kernels/planar_yuv_frames.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/rgb_to_yuv_rows.h"
#include "convert/kernels/to_planar_yuv_frame.h"
#include "convert/kernels/yuv_to_rgb_rows.h"
#include "platform/aligned_memory.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"

namespace {

using namespace sl;

constexpr int kWidth = 1920, kHeight = 1080, kRepeats = 15;

// A 16-aligned frame of bytes with a deterministic, image-like pattern.
class CFrame {
public:
    // The allocation has 64 bytes more than Bytes() reports. In the pattern, the shifted term
    // changes every 2048 bytes, so the data does not simply repeat every 256 bytes. Filling it
    // also brings the pages into memory before any timing.
    explicit CFrame(size_t bytes)
        : m_bytes(bytes), m_data(static_cast<uint8_t*>(AlignedMalloc(bytes + 64, 64)))
    {
        for (size_t i = 0; i < bytes; ++i)
            m_data[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
    }
    ~CFrame() { AlignedFree(m_data); }
    // The destructor frees m_data, so two frames sharing one pointer would free it twice.
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;
    uint8_t* Data() const { return m_data; }
    size_t Bytes() const { return m_bytes; }

private:
    size_t m_bytes;
    uint8_t* m_data;
};

// The median time of body with the given feature word active.
double TimeWith(CpuFeatureFlags word, const std::function<void()>& body)
{
    // The word is global state; it is kept here so that the caller's setting returns after the
    // measurement.
    CpuFeatureFlags saved = GetCpuFeatures();
    SetCpuFeatures(word);
    // Has to follow SetCpuFeatures, because the copy routines are chosen from the word that is
    // active at this call. The restore below repeats both calls in the same order for the same
    // reason.
    InitCopyFunctions();
    double ms = slbench::MedianMs(kRepeats, body);
    SetCpuFeatures(saved);
    InitCopyFunctions();
    return ms;
}

// Uses two frames of its own, freed on return, so the floor depends only on the destination size
// and leaves the frames of the measured pair untouched.
double MemcpyFloor(const std::string& label, size_t dstBytes)
{
    CFrame src(dstBytes), dst(dstBytes);
    double ms = slbench::MedianMs(kRepeats, [&] { memcpy(dst.Data(), src.Data(), dstBytes); });
    slbench::Report(label + " memcpy floor", ms, "ms");
    return ms;
}

// Reports a pair under the plain word and under the detected one.
void ReportPaths(const std::string& label, size_t dstBytes, const std::function<void()>& body)
{
    // The floor is measured once, ahead of both paths. A final ratio of 2 means that the
    // conversion takes twice as long as merely copying its output.
    double floor = MemcpyFloor(label, dstBytes);
    double plain = TimeWith(0, body);
    slbench::Report(label + " plain", plain, "ms");
    double simd = TimeWith(g_cpuFeaturesDetected, body);
    slbench::Report(label + " simd", simd, "ms");
    slbench::Report(label + " simd / memcpy", simd / floor, "x");
}

// Lays a 4:2:0 view over the frame without owning it. The first chroma plane starts at 2073600 and
// the second at 2592000, and the data ends at 3110400, so the frame needs at least kWidth *
// kHeight * 3 / 2 bytes and must outlive the view.
PlanarImage Planar420(const CFrame& frame)
{
    uint8_t* y = frame.Data();
    uint8_t* cb = y + kWidth * kHeight;
    uint8_t* cr = cb + kWidth / 2 * (kHeight / 2);
    return {{y, cb, cr}, {kWidth, kWidth / 2, kWidth / 2}};
}

} // namespace

SL_BENCHMARK(ColourKernelsYuvToRgb)
{
    // The frames are shared between the pairs below: rgb is the destination of three of them,
    // while yuy2 is first a source and then the destination of the last pair.
    CFrame yuv(kWidth * kHeight * 3 / 2), yuy2(kWidth * kHeight * 2), rgb(kWidth * kHeight * 4);
    PlanarImage i420 = Planar420(yuv);
    ReportPaths("I420 to RGB32", rgb.Bytes(), [&] {
        ConvertPlanarYuvFrame(rgb.Data(), kWidth * 4, YuvFrameTarget::Rgb32, i420, kYuv420PLayout, kWidth,
                              kHeight);
    });
    CFrame full(kWidth * kHeight * 3);
    uint8_t* f = full.Data();
    // All three planes have the full width and height, so there is no chroma to enlarge on the way
    // to RGB.
    PlanarImage yuv444 = {{f, f + kWidth * kHeight, f + 2 * kWidth * kHeight}, {kWidth, kWidth, kWidth}};
    ReportPaths("Yuv444P to RGB32 (no chroma filters)", rgb.Bytes(), [&] {
        ConvertPlanarYuvFrame(rgb.Data(), kWidth * 4, YuvFrameTarget::Rgb32, yuv444, kYuv444PLayout, kWidth,
                              kHeight);
    });
    ReportPaths("YUY2 to RGB32", rgb.Bytes(), [&] {
        ConvertYuy2ToRgb32(rgb.Data(), kWidth * 4, yuy2.Data(), kWidth * 2, kWidth, kHeight);
    });
    ReportPaths("YV12 to YUY2", yuy2.Bytes(), [&] {
        ConvertPlanarYuvFrame(yuy2.Data(), kWidth * 2, YuvFrameTarget::Yuy2, i420, kYuv420PLayout, kWidth,
                              kHeight);
    });
}

SL_BENCHMARK(ColourKernelsToYuv)
{
    // Pairs further down read what earlier ones wrote: YUY2 to Yuv420P takes its input from the
    // yuy2 frame that the first pair filled.
    CFrame rgb(kWidth * kHeight * 4), yuy2(kWidth * kHeight * 2), yuv(kWidth * kHeight * 3 / 2);
    CFrame yuv444(kWidth * kHeight * 3);
    // RGB32 to YUY2 has no direct kernel: it runs row by row through a
    // PackedYuv32 row, as BlitImage's intermediate route does.
    std::vector<uint8_t> row(kWidth * 4);
    ReportPaths("RGB32 to YUY2", yuy2.Bytes(), [&] {
        // The same 7680-byte row is overwritten for each line, so no full intermediate frame is
        // needed. Both pitches of the second call can be 0 because it converts a single row and
        // never steps to a next one.
        for (int r = 0; r < kHeight; ++r) {
            Rgb32RowToPackedYuv32(row.data(), rgb.Data() + r * kWidth * 4, kWidth);
            ConvertPackedYuv32ToYuy2(yuy2.Data() + r * kWidth * 2, 0, row.data(), 0, kWidth, 1);
        }
    });
    // One view serves as the destination of all three pairs below.
    PlanarImage i420 = Planar420(yuv);
    ReportPaths("RGB32 to Yuv420P", yuv.Bytes(), [&] {
        ConvertToPlanarYuvFrame(i420, kYuv420PLayout, rgb.Data(), kWidth * 4, YuvFrameSource::Rgb32, kWidth,
                                kHeight);
    });
    ReportPaths("YUY2 to Yuv420P", yuv.Bytes(), [&] {
        ConvertToPlanarYuvFrame(i420, kYuv420PLayout, yuy2.Data(), kWidth * 2, YuvFrameSource::Yuy2, kWidth,
                                kHeight);
    });
    uint8_t* p = yuv444.Data();
    PlanarImage full = {{p, p + kWidth * kHeight, p + 2 * kWidth * kHeight}, {kWidth, kWidth, kWidth}};
    ReportPaths("Yuv444P to Yuv420P", yuv.Bytes(),
                [&] { ConvertPlanarToPlanar(i420, kYuv420PLayout, full, kYuv444PLayout, kWidth, kHeight); });
}

SL_BENCHMARK(ColourKernelsRgb)
{
    CFrame rgb24(kWidth * kHeight * 3), rgb32(kWidth * kHeight * 4), rgb16(kWidth * kHeight * 2);
    // The byte counts are per pixel and give the pitches: 3 and 4 make rows of 5760 and 7680
    // bytes. They must match the frames named in the same entry.
    struct Pair {
        const char* name;
        FrameKernel plain, mmx;
        const CFrame& src;
        CFrame& dst;
        int srcBytes, dstBytes;
    };
    // The order links the data: the first pair fills rgb32, which the other two read, and the last
    // writes back into rgb24.
    const Pair pairs[] = {
        {"RGB24 to RGB32", ConvertRgb24ToRgb32, ConvertRgb24ToRgb32Mmx, rgb24, rgb32, 3, 4},
        {"RGB32 to RGB565", ConvertRgb32ToRgb565, ConvertRgb32ToRgb565Mmx, rgb32, rgb16, 4, 2},
        {"RGB32 to RGB24", ConvertRgb32ToRgb24, ConvertRgb32ToRgb24Mmx, rgb32, rgb24, 4, 3},
    };
    // The kernels are called through their pointers, so the active feature word does not choose
    // between them and ReportPaths is not needed.
    for (const Pair& p : pairs) {
        double floor = MemcpyFloor(p.name, p.dst.Bytes());
        double plain = slbench::MedianMs(kRepeats, [&] {
            p.plain(p.dst.Data(), kWidth * p.dstBytes, p.src.Data(), kWidth * p.srcBytes, kWidth, kHeight);
        });
        slbench::Report(std::string(p.name) + " plain", plain, "ms");
        // Nothing else keeps the MMX kernel from running on a processor without MMX, as it is
        // called directly.
        if (g_cpuFeaturesDetected & kCpuMmx) {
            double mmx = slbench::MedianMs(kRepeats, [&] {
                p.mmx(p.dst.Data(), kWidth * p.dstBytes, p.src.Data(), kWidth * p.srcBytes, kWidth, kHeight);
            });
            slbench::Report(std::string(p.name) + " mmx", mmx, "ms");
            slbench::Report(std::string(p.name) + " mmx / memcpy", mmx / floor, "x");
        }
    }
    // The RGB frames only lend their memory here: at two bytes per pixel, the source uses the
    // first half of rgb32 and the result fills rgb16 exactly.
    ReportPaths("UYVY to YUY2", rgb16.Bytes(),
                [&] { SwapUyvyYuy2(rgb16.Data(), kWidth * 2, rgb32.Data(), kWidth * 2, kWidth, kHeight); });
    std::vector<uint32_t> palette(256);
    // A grey ramp: entry 128 becomes 0x808080, with the top byte zero.
    for (int i = 0; i < 256; ++i)
        palette[i] = 0x010101u * i;
    // The bytes of rgb24 serve as indices, one per pixel. Any byte value is valid because the
    // palette has 256 entries. The kernel lookup is inside the timed body, once per frame.
    ReportPaths("Pal8 to RGB32", rgb32.Bytes(), [&] {
        GetPaletteKernel(8, 4)(rgb32.Data(), kWidth * 4, rgb24.Data(), kWidth, kWidth, kHeight,
                               palette.data());
    });
    // Two pixels share a byte, so a source row is 960 bytes and only the first 16 palette entries
    // can be reached.
    ReportPaths("Pal4 to RGB32", rgb32.Bytes(), [&] {
        GetPaletteKernel(4, 4)(rgb32.Data(), kWidth * 4, rgb24.Data(), kWidth / 2, kWidth, kHeight,
                               palette.data());
    });
}
