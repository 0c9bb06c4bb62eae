// Blur passes over one plane of a glyph overlay (2 bytes per pixel: fill
// coverage, widened coverage).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sl {

// The normal density exp(-x^2 / (2 sigma^2)) / (sigma sqrt(2 pi)); for
// sigma <= 0 it is 1 at x = 0 and 0 elsewhere.
double GaussianWeight(double sigma, double x);

// acc / divisor as (uint64_t(acc) * multiplier) >> shift, shift in 32..63.
// exact: the two agree for every 0 <= acc <= 255 * divisor (a blur's sums
// of 8-bit samples); false where no 32-bit multiplier is known to.
struct BlurQuotient {
    uint32_t multiplier = 0;
    int32_t shift = 32;
    bool exact = false;
};
BlurQuotient MakeBlurQuotient(int32_t divisor);

// Integer weights of a gaussian, width = trunc(3 sigma + 0.5) | 1 and at least
// 3. The centre weight is truncated, the side weights rounded, all scaled by
// kScale; a pass divides by their sum, so only their ratios matter.
class CBlurKernel {
public:
    // 2^16 keeps the outer weights of sigma 100 non-zero and 255 * sum below
    // 2^31 for every sigma whose side weights are not all zero.
    static constexpr double kScale = 65536.0;

    explicit CBlurKernel(double sigma); // throws std::bad_alloc

    const std::vector<int32_t>& Weights() const { return m_weights; }
    int32_t Width() const { return static_cast<int32_t>(m_weights.size()); }
    int32_t Sum() const { return m_sum; }
    // All side weights are 0: a pass would give back its input.
    bool IsIdentity() const;

    // The weights from the centre outwards (centre, first side, second
    // side, ...) taken two at a time as 32-bit words (the nearer weight in
    // the low 16 bits, an odd last one with 0): what the SIMD passes
    // multiply the mirrored tap sums with. Empty when a weight does not fit
    // 15 bits.
    const std::vector<int32_t>& MirroredPairWords() const { return m_mirroredPairWords; }
    // The division by Sum() as a multiply and shift.
    const BlurQuotient& Quotient() const { return m_quotient; }

private:
    std::vector<int32_t> m_weights;
    int32_t m_sum = 0;
    std::vector<int32_t> m_mirroredPairWords;
    BlurQuotient m_quotient;
};

// The kernel of sigma as CBlurKernel makes it under the calling thread's
// floating-point settings, shared with the callers before and after that ask
// for the same: an animated item builds its overlay again every frame with the
// same blur, and the kernel's arrays would be allocated each time. Throws
// std::bad_alloc.
std::shared_ptr<const CBlurKernel> SharedBlurKernel(double sigma);

struct OverlayRowExtent; // render/raster/overlay_row_extents.h

// One plane of an overlay: first byte of pixel (0, 0) and the strides.
struct OverlayPlane {
    uint8_t* bytes;
    int32_t width;      // pixels
    int32_t height;     // pixels
    int32_t pixelStep;  // bytes between pixels of a row (2)
    int32_t rowStride;  // bytes between rows
};

// Blurs every row of src into dst (same geometry): for each position p,
// acc = sum over j of src[p + j - h] * weights[j], the index wrapped once
// around the row; dst = clamp(acc / sum, 0, 255) (integer division).
// Needs kernel.Width() <= width. Takes GaussianBlurRowsSse2 when g_simdFlags
// has kSimdSse2 and CanBlurRowsSse2 holds.
void GaussianBlurRows(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel);

// One output sample of a line (count samples step bytes apart) as the row
// and column passes compute it, for a kernel whose 255 * sum fits 32 bits.
uint8_t BlurSample32(const uint8_t* src, int32_t count, int32_t step, int32_t p, const CBlurKernel& kernel);

// The SSE2 twin of the row pass (the same bytes): eight outputs per step
// where the window does not wrap and stays off the row's last pixel (so no
// load reaches past the row), the rest through BlurSample32. For 2-byte
// pixels and kernels CanBlurSse2 accepts (overlay_blur_spans.h).
bool CanBlurRowsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel);
void GaussianBlurRowsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel);
// The column pass's twin: eight columns per step (each tap is one row for
// all eight, so the wrap needs no care), the last column of a row (whose
// loads would reach past it) through BlurSample32. Same conditions.
void GaussianBlurColumnsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel);

// The same along the columns. Needs kernel.Width() <= height. Takes
// GaussianBlurColumnsSse2 as the row pass takes its twin.
void GaussianBlurColumns(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel);

// GaussianBlurRows then GaussianBlurColumns on plane in place, with the
// same bytes: only the rows and pixels the kernel reaches from non-zero
// pixels are computed (through a scratch of those), the rest of the plane
// is left as it is (0). Needs kernel.Width() <= width and height. Takes the
// SSE2 twins of the passes when g_simdFlags has kSimdSse2, the plane has
// 2-byte pixels and CanBlurSse2 holds. Throws std::bad_alloc.
void GaussianBlurPlane(const OverlayPlane& plane, const CBlurKernel& kernel);
// The same, with nonZeroRows[0, height) holding for each row columns that
// hold every non-zero pixel of the plane (an overlay's row extents of this
// plane, overlay_row_extents.h), so that the plane is not scanned for them.
// Extents wider than the coverage give the same bytes (what they add is
// computed, and is 0); null: the plane is scanned.
void GaussianBlurPlane(const OverlayPlane& plane, const CBlurKernel& kernel, const OverlayRowExtent* nonZeroRows);

// One box-blur pass: each interior pixel of plane becomes
// (4 centre + 2 (left + right + above + below) + the four diagonals) >> 4,
// read from copy (a copy of the same plane layout taken before the pass).
// Edge pixels keep their values. Needs width >= 3 and height >= 3. Takes
// BoxBlurPassSse2 when g_simdFlags has kSimdSse2 and both planes have 2-byte
// pixels.
void BoxBlurPass(const OverlayPlane& copy, const OverlayPlane& plane);

// The SSE2 twin (the same bytes): eight pixels per step where the loads and
// the read-modify-write of the interleaved row stay inside the row, the rest
// as the plain pass.
void BoxBlurPassSse2(const OverlayPlane& copy, const OverlayPlane& plane);
// One interior pixel of the box pass, as the plain pass computes it, from
// the pixel in the copy's row above, its own row and the row below (pixels
// step bytes apart).
uint8_t BoxBlurPixel(const uint8_t* above, const uint8_t* centre, const uint8_t* below, int32_t step);

// passes box-blur passes on plane in place, each as BoxBlurPass from a copy
// taken before it, with the same bytes: each pass computes only the pixels
// next to non-zero ones and copies only the pixels it reads. Does
// nothing for passes <= 0, width < 3 or height < 3. Takes the SSE2 twins
// when g_simdFlags has kSimdSse2 and the plane has 2-byte pixels. Throws
// std::bad_alloc.
void BoxBlurPlane(const OverlayPlane& plane, int32_t passes);
// The same with the non-zero pixels of each row before the first pass given,
// as for GaussianBlurPlane.
void BoxBlurPlane(const OverlayPlane& plane, int32_t passes, const OverlayRowExtent* nonZeroRows);

} // namespace sl
