// Gaussian blur of one overlay plane: the kernel, the plain passes and the
// whole-plane blur.
#include "render/raster/overlay_blur.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/floating_point_control.h"
#include "platform/simd_flags.h"
#include "render/raster/overlay_blur_reach.h"
#include "render/raster/overlay_blur_spans.h"
#include "render/raster/scratch_pool.h"

namespace sl {

double GaussianWeight(double sigma, double x)
{
    if (sigma <= 0)
        return x == 0 ? 1.0 : 0.0;
    constexpr double kSqrtTwoPi = 2.50662827463100050242;
    return std::exp(-x * x / (2 * sigma * sigma)) / (sigma * kSqrtTwoPi);
}

CBlurKernel::CBlurKernel(double sigma)
{
    int32_t width = std::max(static_cast<int32_t>(3 * sigma + 0.5) | 1, 3);
    int32_t h = width / 2;
    m_weights.assign(static_cast<size_t>(width), 0);
    // Tiny sigmas give a centre beyond 32 bits; their side weights are 0 and
    // the kernel is the identity whatever the centre, so it is cut there.
    double centre = std::min(kScale * GaussianWeight(sigma, 0), 1e9);
    m_weights[h] = static_cast<int32_t>(centre);
    int64_t sum = m_weights[h];
    for (int32_t i = 1; i <= h; ++i) {
        int32_t w = static_cast<int32_t>(kScale * GaussianWeight(sigma, i) + 0.5);
        m_weights[h - i] = w;
        m_weights[h + i] = w;
        sum += 2 * static_cast<int64_t>(w);
    }
    m_sum = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    m_quotient = MakeBlurQuotient(m_sum);
    for (int32_t i = 0; i <= h; i += 2) {
        const int32_t nearer = m_weights[h + i];
        const int32_t farther = i + 1 <= h ? m_weights[h + i + 1] : 0;
        if (nearer < 0 || nearer > INT16_MAX || farther < 0 || farther > INT16_MAX) {
            m_mirroredPairWords.clear();
            break;
        }
        m_mirroredPairWords.push_back(int32_t((uint32_t(farther) << 16) | uint32_t(nearer)));
    }
}

// With acc = q * divisor + r (0 <= r < divisor, q <= 255) and
// multiplier * divisor = 2^shift + e (0 <= e < divisor):
// acc * multiplier / 2^shift = acc / divisor + acc * e / (divisor 2^shift),
// and acc * e <= 255 * divisor * e < 2^shift keeps the second term below
// 1 / divisor, so the result stays in [q, q + 1). The largest shift whose
// multiplier fits 32 bits gives the smallest e / 2^shift.
BlurQuotient MakeBlurQuotient(int32_t divisor)
{
    BlurQuotient quotient;
    if (divisor < 2 || divisor > INT32_MAX / 255)
        return quotient;
    const uint64_t d = static_cast<uint64_t>(divisor);
    for (int32_t shift = 63; shift >= 32; --shift) {
        const uint64_t power = uint64_t(1) << shift;
        const uint64_t multiplier = (power + d - 1) / d;
        if (multiplier > UINT32_MAX)
            continue;
        const uint64_t e = multiplier * d - power;
        quotient.multiplier = static_cast<uint32_t>(multiplier);
        quotient.shift = shift;
        quotient.exact = 255 * d * e < power;
        return quotient;
    }
    return quotient;
}

bool CBlurKernel::IsIdentity() const
{
    int32_t h = Width() / 2;
    for (int32_t i = 0; i < Width(); ++i)
        if (i != h && m_weights[i] != 0)
            return false;
    return true;
}

namespace {

// What a kernel is made from: sigma's bits and the floating-point settings
// that decide its weights to the last bit (the sticky exception flags of
// MXCSR left out: they say what happened before, not how to compute).
struct BlurKernelKey {
    uint64_t sigmaBits = 0;
    uint16_t x87 = 0;
    uint32_t sse = 0;
    bool operator==(const BlurKernelKey&) const = default;
};

BlurKernelKey BlurKernelKeyOf(double sigma)
{
    const FloatingPointControl control = ReadFloatingPointControl();
    BlurKernelKey key;
    std::memcpy(&key.sigmaBits, &sigma, sizeof(sigma));
    key.x87 = control.x87;
    key.sse = MxcsrSettingsOf(control);
    return key;
}

// The kernels asked for last, of every thread: a frame uses a few blurs.
class CSharedBlurKernels {
public:
    static constexpr size_t kKept = 8;

    std::shared_ptr<const CBlurKernel> Find(const BlurKernelKey& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < kKept; ++i)
            if (m_kernels[i] && m_keys[i] == key)
                return m_kernels[i];
        return nullptr;
    }

    // Keeps kernel in place of the oldest.
    void Keep(const BlurKernelKey& key, const std::shared_ptr<const CBlurKernel>& kernel)
    {
        std::shared_ptr<const CBlurKernel> replaced;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keys[m_next] = key;
        replaced.swap(m_kernels[m_next]);
        m_kernels[m_next] = kernel;
        m_next = (m_next + 1) % kKept;
    }

private:
    std::mutex m_mutex; // guards what follows
    BlurKernelKey m_keys[kKept];
    std::shared_ptr<const CBlurKernel> m_kernels[kKept];
    size_t m_next = 0;
};

CSharedBlurKernels& SharedBlurKernels()
{
    static CSharedBlurKernels kernels;
    return kernels;
}

// Output sample p of a line of count samples, sampleAt(q) giving sample q
// (the window wrapped once around the line), summed in Acc: 32 bits when
// 255 * sum fits, which holds for every kernel that is not the identity.
template <class Acc, class SampleAt>
uint8_t WindowSample(SampleAt sampleAt, int32_t count, int32_t p, const CBlurKernel& kernel)
{
    const int32_t* weights = kernel.Weights().data();
    const int32_t width = kernel.Width();
    const int32_t h = width / 2;
    Acc acc = 0;
    for (int32_t j = 0; j < width; ++j) {
        int32_t q = p + j - h;
        if (q < 0)
            q += count;
        else if (q >= count)
            q -= count;
        acc += static_cast<Acc>(sampleAt(q)) * weights[j];
    }
    const Acc value = acc / static_cast<Acc>(kernel.Sum());
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

template <class SampleAt>
uint8_t WindowSampleOfAnyKernel(SampleAt sampleAt, int32_t count, int32_t p, const CBlurKernel& kernel)
{
    return kernel.Sum() <= INT32_MAX / 255 ? WindowSample<int32_t>(sampleAt, count, p, kernel)
                                           : WindowSample<int64_t>(sampleAt, count, p, kernel);
}

// Samples count apart by step bytes.
struct StridedSamples {
    const uint8_t* first;
    int32_t step;
    uint8_t operator()(int32_t q) const { return first[q * step]; }
};

// Column x of the scratch rows.
struct ScratchColumn {
    const uint8_t* scratch;
    const ptrdiff_t* rowStarts;
    int32_t x;
    uint8_t operator()(int32_t q) const { return scratch[rowStarts[q] + x]; }
};

void BlurLine(const uint8_t* src, uint8_t* dst, int32_t count, int32_t srcStep, int32_t dstStep,
              const CBlurKernel& kernel)
{
    for (int32_t p = 0; p < count; ++p)
        dst[p * dstStep] = WindowSampleOfAnyKernel(StridedSamples{src, srcStep}, count, p, kernel);
}

// The whole-plane blur's working memory, kept between overlays
// (scratch_pool.h).
struct GaussianBlurScratch {
    BlurReach reach;
    std::vector<ptrdiff_t> rowStarts;
    std::vector<uint8_t> rows; // the row pass's output, see GaussianBlurPlane

    size_t Bytes() const
    {
        return (reach.rowPass.capacity() + reach.columnPass.capacity() + reach.scratchRead.capacity()) *
                   sizeof(PixelSpan) +
               rowStarts.capacity() * sizeof(ptrdiff_t) + rows.capacity();
    }
};

// Enough sets for the drawing thread and the preparation workers; a set
// that grew beyond 2 MiB (a huge blurred shape) is freed.
using CGaussianBlurScratchPool = CScratchPool<GaussianBlurScratch, 8, size_t(2) << 20>;

CGaussianBlurScratchPool& GaussianBlurScratchPool()
{
    static CGaussianBlurScratchPool pool;
    return pool;
}

} // namespace

uint8_t BlurSample32(const uint8_t* src, int32_t count, int32_t step, int32_t p, const CBlurKernel& kernel)
{
    return WindowSample<int32_t>(StridedSamples{src, step}, count, p, kernel);
}

uint8_t BlurScratchColumnSample32(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t rows, int32_t y,
                                  int32_t x, const CBlurKernel& kernel)
{
    return WindowSample<int32_t>(ScratchColumn{scratch, rowStarts, x}, rows, y, kernel);
}

void BlurRowSpanToBytes(const uint8_t* src, int32_t step, uint8_t* dst, int32_t count, PixelSpan span,
                        const CBlurKernel& kernel)
{
    for (int32_t p = span.begin; p < span.end; ++p)
        dst[p - span.begin] = WindowSampleOfAnyKernel(StridedSamples{src, step}, count, p, kernel);
}

void BlurColumnSpanFromBytes(const uint8_t* scratch, const ptrdiff_t* rowStarts, int32_t width, int32_t rows,
                             int32_t y, uint8_t* dst, int32_t step, PixelSpan span, const CBlurKernel& kernel)
{
    for (int32_t x = span.begin; x < span.end; ++x)
        dst[x * step] = WindowSampleOfAnyKernel(ScratchColumn{scratch, rowStarts, x}, rows, y, kernel);
}

std::shared_ptr<const CBlurKernel> SharedBlurKernel(double sigma)
{
    const BlurKernelKey key = BlurKernelKeyOf(sigma);
    if (std::shared_ptr<const CBlurKernel> kept = SharedBlurKernels().Find(key))
        return kept;
    auto made = std::make_shared<const CBlurKernel>(sigma);
    SharedBlurKernels().Keep(key, made);
    return made;
}

bool CanBlurSse2(const CBlurKernel& kernel)
{
    return kernel.Sum() > 0 && kernel.Sum() <= INT32_MAX / 255 && kernel.Quotient().exact &&
           !kernel.MirroredPairWords().empty();
}

bool CanBlurRowsSse2(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    return src.pixelStep == 2 && dst.pixelStep == 2 && CanBlurSse2(kernel);
}

void GaussianBlurRows(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    if ((g_simdFlags & kSimdSse2) && CanBlurRowsSse2(src, dst, kernel))
        return GaussianBlurRowsSse2(src, dst, kernel);
    for (int32_t y = 0; y < src.height; ++y)
        BlurLine(src.bytes + y * src.rowStride, dst.bytes + y * dst.rowStride, src.width, src.pixelStep,
                 dst.pixelStep, kernel);
}

void GaussianBlurColumns(const OverlayPlane& src, const OverlayPlane& dst, const CBlurKernel& kernel)
{
    if ((g_simdFlags & kSimdSse2) && CanBlurRowsSse2(src, dst, kernel))
        return GaussianBlurColumnsSse2(src, dst, kernel);
    for (int32_t x = 0; x < src.width; ++x)
        BlurLine(src.bytes + x * src.pixelStep, dst.bytes + x * dst.pixelStep, src.height, src.rowStride,
                 dst.rowStride, kernel);
}

void GaussianBlurPlane(const OverlayPlane& plane, const CBlurKernel& kernel)
{
    GaussianBlurPlane(plane, kernel, nullptr);
}

void GaussianBlurPlane(const OverlayPlane& plane, const CBlurKernel& kernel, const OverlayRowExtent* nonZeroRows)
{
    CGaussianBlurScratchPool::CLease scratch(GaussianBlurScratchPool());
    BlurReach& reach = scratch->reach;
    FindBlurReach(plane, kernel.Width() / 2, reach, nonZeroRows);
    const bool sse2 = (g_simdFlags & kSimdSse2) && plane.pixelStep == 2 && CanBlurSse2(kernel);
    const BlurRowSpanFunction rowSpan = sse2 ? BlurRowSpanToBytesSse2 : BlurRowSpanToBytes;
    const BlurColumnSpanFunction columnSpan = sse2 ? BlurColumnSpanFromBytesSse2 : BlurColumnSpanFromBytes;
    // The scratch holds only the pixels the column pass reads, row after
    // row: pixel x of row y at rowStarts[y] + x. Every byte of it that is
    // read is written below first.
    ptrdiff_t* const rowStarts = ScratchRoom(scratch->rowStarts, static_cast<size_t>(plane.height));
    size_t bytes = 0;
    for (int32_t y = 0; y < plane.height; ++y) {
        rowStarts[y] = static_cast<ptrdiff_t>(bytes) - reach.scratchRead[y].begin;
        if (!reach.scratchRead[y].Empty())
            bytes += static_cast<size_t>(reach.scratchRead[y].end - reach.scratchRead[y].begin);
    }
    if (bytes == 0)
        return;
    uint8_t* const rows = ScratchRoom(scratch->rows, bytes);
    // What the column pass reads beyond the row pass's reach is 0.
    for (int32_t y = 0; y < plane.height; ++y) {
        const PixelSpan read = reach.scratchRead[y];
        if (read.Empty())
            continue;
        uint8_t* line = rows + (rowStarts[y] + read.begin);
        const PixelSpan made = reach.rowPass[y];
        if (made.Empty()) {
            std::memset(line, 0, static_cast<size_t>(read.end - read.begin));
            continue;
        }
        std::memset(line, 0, static_cast<size_t>(made.begin - read.begin));
        rowSpan(plane.bytes + y * plane.rowStride, plane.pixelStep, line + (made.begin - read.begin), plane.width,
                made, kernel);
        std::memset(line + (made.end - read.begin), 0, static_cast<size_t>(read.end - made.end));
    }
    for (int32_t y = 0; y < plane.height; ++y) {
        const PixelSpan written = reach.columnPass[y];
        if (!written.Empty())
            columnSpan(rows, rowStarts, plane.width, plane.height, y, plane.bytes + y * plane.rowStride,
                       plane.pixelStep, written, kernel);
    }
}

} // namespace sl
