// Memory pictures at 1920 x 1080: BlendTo per layout (the packed 4:2:2 rows
// plain, MMX and SSE2), for a picture blended over every pixel and for a
// typical subtitle band, and the conversion UnlockBuffer does once per
// drawing.
#include "bench/bench_harness.h"
#include "platform/simd_flags.h"
#include "pictures/memory_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRepeats = 15;

// Indexed by the numeric buffer type, like the sizes in BytesPerPixel; the two tables and the loop
// over nine types must be changed together.
const char* const kTypeNames[] = {"Argb32", "Rgb24", "Rgb565", "Rgb555",     "Yuy2",
                                  "Yv12",   "I420",  "Ayuv32", "StraightArgb"};

int BytesPerPixel(int type)
{
    // For the planar types 5 and 6 the size is that of the luma plane alone; Frame adds the
    // chroma.
    static const int sizes[] = {4, 3, 2, 2, 2, 1, 1, 4, 4};
    return sizes[type];
}

// Picture-convention pixels. Dense: every pixel partly transparent, so
// every one is blended. Band: two text-like lines near the bottom (opaque
// glyph cores, soft edges, gaps), the rest transparent.
std::vector<uint32_t> MakePixels(bool dense)
{
    // The fixed seed gives the same pixels on every run, so figures can be compared between runs.
    std::mt19937 g(1234);
    // The top byte is transparency, not opacity: 0xFF is fully transparent, which is why the
    // pixels skipped below need no further write.
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u);
    for (int y = 0; y < kHeight; ++y) {
        const bool inBand = (y >= 900 && y < 960) || (y >= 980 && y < 1040);
        for (int x = 0; x < kWidth; ++x) {
            uint32_t a;
            if (dense) {
                // The range is 0x20 to 0xDF, so no pixel is fully opaque or fully transparent and
                // none can take a shortcut for those cases.
                a = 0x20 + g() % 0xC0;
            } else {
                if (!inBand || x < 360 || x >= 1560)
                    continue;
                // The pattern changes every 3 columns and every 5 rows. At x 360, y 900 it is (120
                // + 180) % 7 = 6, a transparent gap; of the seven values three are opaque, two
                // half transparent and two gaps.
                const uint32_t k = (x / 3 + y / 5) % 7;
                a = k < 3 ? 0x00 : (k < 5 ? 0x80 : 0xFF);
            }
            // The colours are scaled by opacity, so they are already premultiplied: a = 0x80
            // leaves an opacity of 127 and colour bytes of 114, 101 and 63.
            const uint32_t opacity = 255 - a;
            pixels[static_cast<size_t>(y) * kWidth + x] =
                (a << 24) | ((opacity * 9 / 10) << 16) | ((opacity * 8 / 10) << 8) | (opacity / 2);
        }
    }
    return pixels;
}

// A target frame with tightly packed rows. The buffer points into the frame's own bytes, so a
// copied Frame would still refer to the original's memory.
struct Frame {
    explicit Frame(int type)
    {
        const size_t luma = static_cast<size_t>(kWidth) * BytesPerPixel(type) * kHeight;
        const bool planar = type == 5 || type == 6;
        // The two chroma planes together take half the luma size: 2,073,600 + 1,036,800 bytes at
        // this resolution, which is 12 bits per pixel.
        bytes.assign(luma + (planar ? luma / 2 : 0), 0x60);
        buffer.type = type;
        buffer.width = kWidth;
        buffer.height = kHeight;
        buffer.bitsPerPixel = planar ? 12 : BytesPerPixel(type) * 8;
        buffer.pitch = kWidth * BytesPerPixel(type);
        buffer.bits = bytes.data();
    }
    std::vector<uint8_t> bytes;
    sl::PictureBuffer buffer;
};

// Owns one reference to its picture and releases it on destruction, so it must not be copied.
struct Picture {
    Picture(int type, const std::vector<uint32_t>& pixels, const RECT& drawn)
    {
        auto* allocator = new sl::CMemoryPictureAllocator(static_cast<sl::PictureBufferType>(type),
                                                          kWidth, kHeight);
        // The extra reference keeps the allocator alive through AllocatePicture and is given back
        // straight after.
        allocator->NonDelegatingAddRef();
        allocator->AllocatePicture(&p);
        allocator->NonDelegatingRelease();
        sl::PictureBuffer buffer;
        p->LockBuffer(&buffer);
        bits = buffer.bits;
        // The pixels go in as 32-bit values whatever the type; UnlockBuffer then converts them for
        // the layouts that need it. The pointer is kept so that MemoryPictureConvert can fill the
        // buffer again.
        std::memcpy(bits, pixels.data(), pixels.size() * 4);
        p->UnlockBuffer(&drawn);
        p->GetDirtyArea(&dirty);
    }
    ~Picture() { p->Release(); }
    sl::ISubtitlePicture* p = nullptr;
    uint8_t* bits = nullptr;
    RECT dirty = {};
};

void BenchBlend(const char* scenario, bool dense)
{
    const std::vector<uint32_t> pixels = MakePixels(dense);
    const RECT drawn = dense ? RECT{0, 0, kWidth, kHeight} : RECT{360, 900, 1560, 1040};
    // The SIMD flags are global to the process, so they are saved here and put back after the
    // loop; otherwise later benchmarks would run on the last path chosen.
    const uint8_t saved = sl::g_simdFlags;
    for (int type = 0; type < 9; ++type) {
        Picture picture(type, pixels, drawn);
        Frame frame(type);
        struct Path {
            const char* name;
            uint8_t flags;
        };
        const Path scalarOnly[] = {{"", 0}};
        const Path packed[] = {{" plain", 0}, {" MMX", sl::kSimdMmx}, {" SSE2", sl::kSimdSse2 | sl::kSimdMmx}};
        const bool hasSimd = type == sl::PictureBufferYuy2;
        const Path* paths = hasSimd ? packed : scalarOnly;
        const int count = hasSimd ? 3 : 1;
        for (int i = 0; i < count; ++i) {
            sl::g_simdFlags = paths[i].flags;
            const double ms = slbench::MedianMs(kRepeats, [&] {
                // The frame is not reset between runs, so each blend lands on the result of the
                // one before.
                picture.p->BlendTo(&picture.dirty, &picture.dirty, &frame.buffer);
            });
            slbench::Report(std::string(scenario) + " " + kTypeNames[type] + paths[i].name, ms, "ms");
        }
    }
    sl::g_simdFlags = saved;
}

SL_BENCHMARK(MemoryPictureBlendDense) { BenchBlend("BlendTo 1920x1080, every pixel blended,", true); }

SL_BENCHMARK(MemoryPictureBlendSubtitleBand)
{
    BenchBlend("BlendTo 1920x1080, two subtitle lines,", false);
}

SL_BENCHMARK(MemoryPictureConvert)
{
    const std::vector<uint32_t> pixels = MakePixels(true);
    const RECT whole = {0, 0, kWidth, kHeight};
    for (int type : {2, 3, 4, 5, 7}) {
        Picture picture(type, pixels, whole);
        std::vector<double> times;
        for (int i = 0; i < kRepeats; ++i) {
            // Refilled outside the timed part, so every conversion starts from the same input
            // whatever the last one left in the buffer. That is why this loop keeps its own times
            // instead of calling MedianMs.
            std::memcpy(picture.bits, pixels.data(), pixels.size() * 4);
            const double start = slbench::NowMs();
            picture.p->UnlockBuffer(&whole);
            times.push_back(slbench::NowMs() - start);
        }
        std::sort(times.begin(), times.end());
        slbench::Report(std::string("UnlockBuffer conversion 1920x1080 ") + kTypeNames[type],
                        times[times.size() / 2], "ms");
    }
}

} // namespace
