// Full-frame plane copies through each copy primitive, against memcpy of the
// same bytes in the same run; and the 32-bit fill, plain against SSE2.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_harness.h"
#include "platform/aligned_memory.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"
#include "platform/fill_primitives.h"
#include "platform/simd_flags.h"

namespace {

using namespace sl;

constexpr int kWidth = 1920, kHeight = 1080, kRepeats = 25;

struct Path {
    const char* name;
    CpuFeatureFlags word; // the word that makes InitCopyFunctions choose it
};

// One frame of rowBytes x kHeight; pitch rowBytes (rows back to back, one
// copy) or rowBytes + 3 (rows one by one, unaligned after the first).
void BenchFrame(const char* label, size_t rowBytes, ptrdiff_t pitch)
{
    size_t span = static_cast<size_t>(pitch) * kHeight + 64;
    auto* src = static_cast<uint8_t*>(AlignedMalloc(span, 64));
    auto* dst = static_cast<uint8_t*>(AlignedMalloc(span, 64));
    for (size_t i = 0; i < span; ++i)
        src[i] = static_cast<uint8_t>(i * 31);
    memset(dst, 0, span);

    double memcpyMs = slbench::MedianMs(kRepeats, [&] {
        if (pitch == static_cast<ptrdiff_t>(rowBytes)) {
            memcpy(dst, src, rowBytes * kHeight);
        } else {
            for (int y = 0; y < kHeight; ++y)
                memcpy(dst + y * pitch, src + y * pitch, rowBytes);
        }
    });
    slbench::Report(std::string(label) + " memcpy", memcpyMs, "ms");

    const CpuFeatureFlags all = g_cpuFeaturesDetected;
    const Path paths[] = {
        {"CopyBytesSse2", all},
        {"CopyBytesSse", all & ~kCpuSse2},
        {"CopyBytesPlain", all & ~(kCpuSse2 | kCpuSse | kCpuIntegerSse)},
        {"CopyBytesAligned8", 0},
    };
    CpuFeatureFlags saved = GetCpuFeatures();
    for (const Path& path : paths) {
        SetCpuFeatures(path.word);
        InitCopyFunctions();
        double ms = slbench::MedianMs(kRepeats, [&] { CopyImageRect(dst, pitch, src, pitch, rowBytes, kHeight); });
        std::string name = std::string(label) + " " + path.name;
        slbench::Report(name + " ms", ms, "ms");
        slbench::Report(name + " / memcpy", ms / memcpyMs, "x");
    }
    SetCpuFeatures(saved);
    InitCopyFunctions();
    AlignedFree(src);
    AlignedFree(dst);
}

} // namespace

SL_BENCHMARK(CopyImageRectFullFrame)
{
    // 1.5 bytes per pixel is a 4:2:0 frame (its planes add up to 2880 bytes a
    // row); 4 bytes per pixel is RGB32.
    BenchFrame("1920x1080x1.5 contiguous", kWidth * 3 / 2, kWidth * 3 / 2);
    BenchFrame("1920x1080x4 contiguous", kWidth * 4, kWidth * 4);
    BenchFrame("1920x1080x1.5 odd pitch", kWidth * 3 / 2, kWidth * 3 / 2 + 3);
    BenchFrame("1920x1080x4 odd pitch", kWidth * 4, kWidth * 4 + 3);
}

SL_BENCHMARK(FillDwordsFullFrame)
{
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    auto* frame = static_cast<uint8_t*>(AlignedMalloc(bytes + 16, 16));
    uint8_t saved = g_simdFlags;
    for (size_t offset : {0u, 4u}) {
        std::string where = offset ? "unaligned" : "aligned";
        g_simdFlags = 0;
        double plain = slbench::MedianMs(kRepeats, [&] { FillDwords(frame + offset, 0xFF000000u, bytes); });
        slbench::Report("1920x1080x4 " + where + " plain", plain, "ms");
        if (saved & kSimdSse2) {
            g_simdFlags = kSimdSse2;
            double sse2 = slbench::MedianMs(kRepeats, [&] { FillDwords(frame + offset, 0xFF000000u, bytes); });
            slbench::Report("1920x1080x4 " + where + " sse2", sse2, "ms");
            slbench::Report("1920x1080x4 " + where + " sse2 / plain", sse2 / plain, "x");
        }
    }
    g_simdFlags = saved;
    AlignedFree(frame);
}
