// The two passes of the gaussian blur over spans of one row, as the whole
// plane blur runs them: the row pass from the plane into a scratch plane of
// one byte per pixel, the column pass from there back into the plane. The
// plain forms are the reference; the SSE2 twins give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/raster/overlay_blur.h"
#include "render/raster/overlay_blur_reach.h"

namespace sl {

// Row pass over pixels span of one row of count pixels: src (step bytes
// between pixels) to dst, which receives the span's outputs one byte each
// (dst[0] is pixel span.begin), as GaussianBlurRows computes them (the
// window wrapped around the row). Needs 0 <= span.begin <= span.end <= count
// and kernel.Width() <= count.
using BlurRowSpanFunction = void (*)(const uint8_t* src, int32_t step, uint8_t* dst, int32_t count, PixelSpan span,
                                     const CBlurKernel& kernel);
// Column pass of output row y over pixels span: pixel x of scratch row q is
// scratch[rowStarts[q] + x] (rows rows, wrapped as GaussianBlurColumns wraps
// them; every row of the window must hold the span's pixels); dst is row y
// of the plane (width pixels step bytes apart), of which only the span's
// pixels are written. Needs kernel.Width() <= rows.
using BlurColumnSpanFunction = void (*)(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t width, int32_t rows,
                                        int32_t y, uint8_t* dst, int32_t step, PixelSpan span, const CBlurKernel& kernel);

void BlurRowSpanToBytes(const uint8_t* src, int32_t step, uint8_t* dst, int32_t count, PixelSpan span,
                        const CBlurKernel& kernel);
void BlurColumnSpanFromBytes(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t width, int32_t rows,
                             int32_t y, uint8_t* dst, int32_t step, PixelSpan span, const CBlurKernel& kernel);
// One output of the column pass, as BlurColumnSpanFromBytes computes it, for
// a kernel whose 255 * sum fits 32 bits.
uint8_t BlurScratchColumnSample32(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t rows, int32_t y,
                                  int32_t x, const CBlurKernel& kernel);

// The twins: eight outputs per step where no load leaves the row, the rest
// as the plain forms compute them. For step 2 and kernels CanBlurSse2
// accepts.
bool CanBlurSse2(const CBlurKernel& kernel);
void BlurRowSpanToBytesSse2(const uint8_t* src, int32_t step, uint8_t* dst, int32_t count, PixelSpan span,
                            const CBlurKernel& kernel);
void BlurColumnSpanFromBytesSse2(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t width,
                                 int32_t rows, int32_t y, uint8_t* dst, int32_t step, PixelSpan span, const CBlurKernel& kernel);

// The three rows of a box pass's copy that one output row reads, each
// pointing at its pixel first (pixel x at (x - first) * step from there).
struct BoxCopyRows {
    const uint8_t* above;
    const uint8_t* centre;
    const uint8_t* below;
    int32_t first;
};

// One row of the box pass over pixels span (within 1 .. width - 2, and
// first < span.begin, the copy rows holding pixels first .. span.end): out
// points at pixel 0 of the plane's row of width pixels step bytes apart,
// each pixel as BoxBlurPixel computes it.
using BoxBlurRowSpanFunction = void (*)(const BoxCopyRows& copy, uint8_t* out, int32_t step, int32_t width,
                                        PixelSpan span);
void BoxBlurRowSpan(const BoxCopyRows& copy, uint8_t* out, int32_t step, int32_t width, PixelSpan span);
// The twin, for step 2: eight pixels per step where the read-modify-write of
// the interleaved row stays inside the row; the copy rows' loads read up to
// a byte past pixel span.end, which must be readable.
void BoxBlurRowSpanSse2(const BoxCopyRows& copy, uint8_t* out, int32_t step, int32_t width, PixelSpan span);

} // namespace sl
