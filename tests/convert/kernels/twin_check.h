// Runs a kernel and its SIMD twin on the same random image and compares the
// whole destination buffers, junk between and after the rows included: at
// every width 1..67, with the rows placed at each of the 8 byte alignments,
// and once with both images ending where an inaccessible page begins, so any
// read or write past the rows faults.
#pragma once

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/aligned_memory.h"
#include "tests/support/forced_cpu_features.h"

namespace sltest {

// One image pair handed to the kernels under test.
struct TwinImages {
    uint8_t* dst;
    ptrdiff_t dstPitch;
    const uint8_t* src;
    ptrdiff_t srcPitch;
    int width;
};

struct TwinShape {
    std::function<size_t(int width)> srcRowBytes;
    std::function<size_t(int width)> dstRowBytes;
    int srcRows = 3;
    int dstRows = 3;
};

using TwinRun = std::function<void(const TwinImages&)>;

namespace detail {

inline size_t Span(size_t rowBytes, int rows, ptrdiff_t pitch)
{
    return static_cast<size_t>(pitch) * (rows - 1) + rowBytes;
}

} // namespace detail

inline void ExpectTwinsAgree(const std::string& name, const TwinShape& shape, const TwinRun& plain,
                             const TwinRun& twin, uint32_t seed)
{
    for (int width = 1; width <= 67; ++width) {
        size_t srcRow = shape.srcRowBytes(width), dstRow = shape.dstRowBytes(width);
        for (int placement = 0; placement <= 8; ++placement) {
            // Placements 0..7 start the rows at that offset from a 16-byte
            // boundary, with padded pitches and 16 junk bytes after the
            // destination; placement 8 puts both images against a guard page.
            bool guarded = placement == 8;
            ptrdiff_t srcPitch = static_cast<ptrdiff_t>(srcRow) + (guarded ? 0 : placement % 5);
            ptrdiff_t dstPitch = static_cast<ptrdiff_t>(dstRow) + (guarded ? 0 : (placement * 3) % 7);
            size_t srcSpan = detail::Span(srcRow, shape.srcRows, srcPitch);
            size_t dstSpan = detail::Span(dstRow, shape.dstRows, dstPitch) + (guarded ? 0 : 16);
            size_t lead = guarded ? 0 : placement;

            std::vector<uint8_t> results[2];
            for (int pass = 0; pass < 2; ++pass) {
                CGuardedBuffer srcGuard(srcSpan), dstGuard(dstSpan);
                auto* srcBlock = static_cast<uint8_t*>(sl::AlignedMalloc(lead + srcSpan, 16));
                auto* dstBlock = static_cast<uint8_t*>(sl::AlignedMalloc(lead + dstSpan, 16));
                uint8_t* src = guarded ? srcGuard.Data() : srcBlock + lead;
                uint8_t* dst = guarded ? dstGuard.Data() : dstBlock + lead;
                // Both passes see the same source and the same junk.
                std::mt19937 random(seed ^ static_cast<uint32_t>(width * 131 + placement));
                for (size_t i = 0; i < srcSpan; ++i)
                    src[i] = static_cast<uint8_t>(random());
                for (size_t i = 0; i < dstSpan; ++i)
                    dst[i] = static_cast<uint8_t>(random());
                (pass == 0 ? plain : twin)(TwinImages{dst, dstPitch, src, srcPitch, width});
                results[pass].assign(dst, dst + dstSpan);
                sl::AlignedFree(srcBlock);
                sl::AlignedFree(dstBlock);
            }
            ASSERT_EQ(results[0], results[1]) << name << ": width " << width << " placement " << placement;
        }
    }
}

// Row bytes of width pixels of bytesPerPixel bytes.
inline std::function<size_t(int)> PixelBytes(int bytesPerPixel)
{
    return [bytesPerPixel](int width) { return static_cast<size_t>(width) * bytesPerPixel; };
}

} // namespace sltest
