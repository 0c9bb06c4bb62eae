/*
 * Scales a plane along one dimension, either within each row or across rows. Both constructors
 * validate the request, connect the input, obtain a resampler for its tap count and only then
 * split the outputs into runs, since the split depends on the taps. ComputeRow follows those runs:
 * outputs wholly beyond an edge are plain copies, the rest are filtered. The horizontal stage
 * builds padded copies of the row's ends in a scratch buffer, while the vertical stage only
 * repeats row pointers by clamping row numbers.
 */
#include "convert/graph/resample_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/conversion_error.h"
#include "convert/graph/resampler_factories.h"
#include "platform/cpu_features.h"

namespace sl {

namespace {

[[noreturn]] void ThrowBadRequest(const char* what)
{
    CConversionError error;
    error.Format("resampling stage refused: %s", what);
    throw error;
}

// The checks both stages make before they size anything. A step of
// kMaxResampleStep already needs 2 x 8192 cubic taps; beyond it the 16.16
// step and the tap counts would leave their integer ranges.
constexpr float kMaxResampleStep = 4096.0f;

void CheckRequest(const ResampleRequest& request, int32_t inputSize)
{
    // The negated comparison also refuses NaN. The second test catches positive steps below
    // 1/65536, which truncate to 0 in 16.16 and would become a zero divisor in
    // SetUpResamplePositions.
    if (!(request.step > 0.0f) || ToFixed16(request.step) <= 0)
        ThrowBadRequest("step not above 0");
    if (request.step > kMaxResampleStep)
        ThrowBadRequest("step too large");
    if (request.outputSize < 1 || inputSize < 1)
        ThrowBadRequest("empty plane");
    if (request.outputSize > kMaxResampleSamples || inputSize > kMaxResampleSamples)
        ThrowBadRequest("plane too large");
    // The limit keeps offset x 65536 within int32_t: 32767 x 65536 is 2147418112. NaN needs the
    // isfinite test, because it would pass the comparison.
    if (!std::isfinite(request.offset) || std::fabs(request.offset) > 32767.0f)
        ThrowBadRequest("offset out of range");
}

// The 16.16 position of the first tap of output 0.
int64_t FirstTapPosition(float offset, int taps)
{
    // This is offset - taps / 2 + 0.5 in 16.16. Offset 0.5 with 4 taps gives 32768 - 131072 +
    // 32768 = -65536, so output 0 reads samples -1 to 2.
    return static_cast<int64_t>(ToFixed16(offset)) - static_cast<int64_t>(taps) * 0x8000 + 0x8000;
}

ResampleSamples SamplesOf(PixelCode code)
{
    ResampleSamples samples;
    if (!ResampleSamplesOfLayout(LayoutOf(code), &samples))
        ThrowBadRequest("no samples to resample in this layout");
    return samples;
}

} // namespace

double KernelScaleOf(const ResampleRequest& request)
{
    // A step of 2.0 gives 0.5; enlarging, or a step of exactly 1.0, keeps the kernel unscaled.
    if ((request.flags & kScaleNoPrefilter) == 0 && request.step > 1.0f)
        return 1.0 / request.step;
    return 1.0;
}

CHorizontalResampleStage::CHorizontalResampleStage(const NodeOutput& input, const ResampleRequest& request)
{
    int32_t inputWidth = input.node->GetWidth(input.output);
    CheckRequest(request, inputWidth);
    ConnectInput(input, request.outputSize, input.node->GetHeight(input.output));
    PixelCode code = input.node->GetPixelCode(input.output);
    m_bytesPerSample = BytesPerResampleSample(SamplesOf(code));
    m_resampler = CreateHorizontalResampler(ToFixed16(request.offset), ToFixed16(request.step), LayoutOf(code),
                                            KernelScaleOf(request), request.kernelKey, request.kernelParameter,
                                            GetCpuFeatures());
    m_taps = m_resampler->GetTaps();
    m_positions = SetUpResamplePositions(request.outputSize, FirstTapPosition(request.offset, m_taps), m_inputWidth,
                                         m_taps, ToFixed16(request.step));
    // A run at one edge takes 2 x taps - 1 samples and a run over both edges fewer than 3 x taps,
    // so this one block serves every row. The size is rounded up to 16 bytes: 6 taps of 1 byte
    // need 18 and get 32.
    m_scratch.Grow((static_cast<size_t>(3) * m_taps * m_bytesPerSample + 15) & ~static_cast<size_t>(15));
    SetOutputCode(code);
    SetRowLayout(static_cast<size_t>(request.outputSize) * m_bytesPerSample, 1);
    // CopyRow may now pass the final destination as the slot, so ComputeRow must not write past
    // outputSize samples.
    SetWritesExactRow();
}

// position is 16.16 and counts from the start of the scratch row, not of the input row, so callers
// shift it to match the padding they ask for.
void CHorizontalResampleStage::ResampleFromScratch(uint8_t* out, int count, int64_t position, const ScratchRun& run)
{
    const int bytes = m_bytesPerSample;
    uint8_t* p = m_scratch.Data();
    for (int i = 0; i < run.padCopies[0]; ++i, p += bytes)
        std::memcpy(p, run.pads[0], bytes);
    // An input one sample wide arrives here with a middleCount of -1; the pads alone then make up
    // the row.
    if (run.middleCount > 0) {
        std::memcpy(p, run.middle, static_cast<size_t>(run.middleCount) * bytes);
        p += static_cast<ptrdiff_t>(run.middleCount) * bytes;
    }
    for (int i = 0; i < run.padCopies[1]; ++i, p += bytes)
        std::memcpy(p, run.pads[1], bytes);
    m_resampler->ResampleRun(out, m_scratch.Data(), count, position, m_positions.step);
}

void CHorizontalResampleStage::ComputeRow(uint8_t* slot, int32_t row)
{
    const ResamplePositions& runs = m_positions;
    const int bytes = m_bytesPerSample;
    const int width = m_inputWidth;
    const int64_t one = 65536;
    const uint8_t* q = InputRow(0, row);
    const uint8_t* lastSample = q + static_cast<ptrdiff_t>(width - 1) * bytes;
    uint8_t* out = slot;
    for (int32_t j = 0; j < runs.before; ++j, out += bytes)
        std::memcpy(out, q, bytes);
    // From here p is the first tap of the next filtered output, in input coordinates; it starts at
    // output `before`, the copies being already skipped.
    int64_t p = runs.start;
    const int taps = m_taps;
    if (runs.bothEdges > 0) {
        // q[1] .. q[W - 2] between pads of q[0] and q[W - 1]: 2 x taps + W - 2
        // samples, fewer than 3 x taps as the input is narrower than the taps.
        ScratchRun run = {{q, lastSample}, {taps, taps}, q + bytes, width - 2};
        // The last of the leading pads stands for sample 0, so input sample k lies at scratch
        // index k + taps - 1.
        ResampleFromScratch(out, runs.bothEdges, p + (taps - 1) * one, run);
        out += static_cast<ptrdiff_t>(runs.bothEdges) * bytes;
    } else {
        if (runs.leftPartial > 0) {
            // A partial run left unmerged implies an input of at least taps samples, so q[1] to
            // q[taps - 1] exist. With 4 taps, a first tap at -2 becomes scratch index 1 and reads
            // q[0] three times, then q[1].
            ScratchRun run = {{q, nullptr}, {taps, 0}, q + bytes, taps - 1};
            ResampleFromScratch(out, runs.leftPartial, p + (taps - 1) * one, run);
            out += static_cast<ptrdiff_t>(runs.leftPartial) * bytes;
        }
        p += static_cast<int64_t>(runs.step) * runs.leftPartial;
        if (runs.inside > 0) {
            m_resampler->ResampleRun(out, q, runs.inside, p, runs.step);
            out += static_cast<ptrdiff_t>(runs.inside) * bytes;
        }
        p += static_cast<int64_t>(runs.step) * runs.inside;
        if (runs.rightPartial > 0) {
            // q[L] .. q[W - 1], then pads of q[W - 1], with L = W - taps + 1.
            int first = width - taps + 1;
            ScratchRun run = {{nullptr, lastSample}, {0, taps}, q + static_cast<ptrdiff_t>(first) * bytes, taps - 1};
            // Scratch index 0 is input sample first, hence the subtraction. For width 10 and 4
            // taps first is 7, and a first tap at 8 reads q[8], q[9] and two pads.
            ResampleFromScratch(out, runs.rightPartial, p - first * one, run);
            out += static_cast<ptrdiff_t>(runs.rightPartial) * bytes;
        }
    }
    for (int32_t j = 0; j < runs.after; ++j, out += bytes)
        std::memcpy(out, lastSample, bytes);
}

CVerticalResampleStage::CVerticalResampleStage(const NodeOutput& input, const ResampleRequest& request)
{
    int32_t inputHeight = input.node->GetHeight(input.output);
    CheckRequest(request, inputHeight);
    ConnectInput(input, input.node->GetWidth(input.output), request.outputSize);
    PixelCode code = input.node->GetPixelCode(input.output);
    m_bytesPerSample = BytesPerResampleSample(SamplesOf(code));
    m_resampler = CreateVerticalResampler(LayoutOf(code), KernelScaleOf(request), request.kernelKey,
                                          request.kernelParameter, GetCpuFeatures());
    // Having no resampler is a valid case here: with one tap the first tap position equals the
    // offset, so its whole part is the row that contains the output's centre.
    m_taps = m_resampler ? m_resampler->GetTaps() : 1;
    m_rows.Resize(static_cast<size_t>(m_taps));
    int32_t step = ToFixed16(request.step);
    m_positions = SetUpResamplePositions(request.outputSize, FirstTapPosition(request.offset, m_taps), m_inputHeight,
                                         m_taps, step);
    // For output row r the stage reads input rows from the first tap of r,
    // (start + (r - before) x step) >> 16, to taps - 1 rows below it.
    double firstTap = (static_cast<double>(m_positions.start) - static_cast<double>(step) * m_positions.before) / 65536.0;
    // Rounding min down and max up makes the window cover any fraction: a first tap at -0.25 with
    // 2 taps requests rows -1 to 1. The window is never narrower than the taps, which ComputeRow
    // relies on.
    RequestInputRows(0, step / 65536.0, static_cast<int32_t>(std::floor(firstTap)),
                     static_cast<int32_t>(std::ceil(firstTap)) + m_taps - 1);
    SetOutputCode(code);
    SetRowLayout(static_cast<size_t>(m_width) * m_bytesPerSample, 1);
    SetWritesExactRow();
}

void CVerticalResampleStage::ComputeRow(uint8_t* slot, int32_t row)
{
    const size_t rowBytes = static_cast<size_t>(m_width) * m_bytesPerSample;
    const int32_t lastRow = m_inputHeight - 1;
    // k counts from the first filtered output, the one whose position is m_positions.start.
    int64_t k = static_cast<int64_t>(row) - m_positions.before;
    if (k < 0) {
        std::memcpy(slot, InputRow(0, 0), rowBytes);
        return;
    }
    if (k >= m_positions.Filtered()) {
        std::memcpy(slot, InputRow(0, lastRow), rowBytes);
        return;
    }
    int64_t p = m_positions.start + k * m_positions.step;
    // The shift rounds down, so a position of -0.25 gives row -1 rather than 0.
    int64_t first = p >> 16;
    if (!m_resampler) {
        std::memcpy(slot, InputRow(0, static_cast<int32_t>(std::clamp<int64_t>(first, 0, lastRow))), rowBytes);
        return;
    }
    // ResampleRow reads all these rows together, so the input must still hold the first when the
    // last is fetched. Clamping repeats the edge rows: first = -1 with 4 taps and 3 input rows
    // fetches 0, 0, 1, 2.
    for (int i = 0; i < m_taps; ++i)
        m_rows[i] = InputRow(0, static_cast<int32_t>(std::clamp<int64_t>(first + i, 0, lastRow)));
    m_resampler->ResampleRow(slot, m_rows.Data(), m_width, p);
}

} // namespace sl
