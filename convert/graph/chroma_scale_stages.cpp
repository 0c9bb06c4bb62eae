#include "convert/graph/chroma_scale_stages.h"

#include <algorithm>
#include <memory>

#include "convert/graph/graph_builder.h"
#include "convert/graph/pixel_node.h"
#include "convert/graph/resample_stages.h"
#include "convert/graph/resampler_factories.h"
#include "convert/kernels/chroma_line_filters.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"

namespace sl {

namespace {

// A row filter of the 2:1, 4:1, 1:2 and 1:4 cases, called with the input
// width (the down-samplers) or the output width (the up-samplers).
using RowFilterFn = void (*)(uint8_t* out, const uint8_t* in, int count);

// Whether a filter leaves the MMX state in use: later stages may compute
// with the x87 unit, which shares its registers, so those stages end it.
struct RowFilter {
    RowFilterFn fn;
    bool countsOutputs;
    bool usesMmx;
};

class CHorizontalRowFilterStage final : public CPixelNode {
public:
    CHorizontalRowFilterStage(const NodeOutput& input, int32_t outWidth, RowFilter filter) : m_filter(filter)
    {
        ConnectInput(input, outWidth, input.node->GetHeight(input.output));
        SetOutputCode(input.node->GetPixelCode(input.output));
        SetRowLayout(static_cast<size_t>(outWidth), 1);
        SetWritesExactRow();
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        m_filter.fn(slot, InputRow(0, row), m_filter.countsOutputs ? m_width : m_inputWidth);
        if (m_filter.usesMmx)
            EndSimd();
    }

private:
    RowFilter m_filter;
};

// The four vertical cases: for output row r, `taps` input rows from
// first(r) on (clamped to the plane) go to the blend with a phase byte.
enum class VerticalCase { Down2, Down4, Up2, Up4 };

struct VerticalShape {
    int taps;
    double step;     // input rows per output row
    int32_t minRead; // rows read relative to r x step
    int32_t maxRead;
};

VerticalShape ShapeOf(VerticalCase c)
{
    switch (c) {
    case VerticalCase::Down2:
        return {4, 2.0, -1, 2};
    case VerticalCase::Down4:
        return {8, 4.0, -2, 5};
    case VerticalCase::Up2:
        return {2, 0.5, -1, 1};
    case VerticalCase::Up4:
        return {2, 0.25, -1, 1};
    }
    return {1, 1.0, 0, 0};
}

class CVerticalRowFilterStage final : public CPixelNode {
public:
    CVerticalRowFilterStage(const NodeOutput& input, int32_t outHeight, VerticalCase c) : m_case(c)
    {
        ConnectInput(input, input.node->GetWidth(input.output), outHeight);
        VerticalShape shape = ShapeOf(c);
        RequestInputRows(0, shape.step, shape.minRead, shape.maxRead);
        SetOutputCode(input.node->GetPixelCode(input.output));
        SetRowLayout(static_cast<size_t>(m_width), 1);
        SetWritesExactRow();
        bool integerSse = g_hasMmx && g_hasIntegerSse;
        m_quarter = integerSse ? BlendRowsQuarterSse : BlendRowsQuarter;
        m_eighths = integerSse ? BlendRowsEighthsSse : BlendRowsEighths;
        m_usesMmx = integerSse && (c == VerticalCase::Up2 || c == VerticalCase::Up4);
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* rows[8];
        switch (m_case) {
        case VerticalCase::Down2:
            FetchRows(rows, 2 * row - 1, 4);
            FilterRows4Tap(slot, rows, m_width);
            break;
        case VerticalCase::Down4:
            FetchRows(rows, 4 * row - 2, 8);
            FilterRows8Tap(slot, rows, m_width);
            break;
        case VerticalCase::Up2:
            FetchRows(rows, (row - 1) >> 1, 2);
            m_quarter(slot, rows, m_width, static_cast<uint8_t>(~row << 7));
            break;
        case VerticalCase::Up4:
            FetchRows(rows, (row - 2) >> 2, 2);
            m_eighths(slot, rows, m_width, static_cast<uint8_t>((row - 2) << 6));
            break;
        }
        if (m_usesMmx)
            EndSimd();
    }

private:
    // count rows from first on, each clamped to the input plane, so that the
    // rows above the top and below the bottom repeat the edge rows.
    void FetchRows(const uint8_t** rows, int32_t first, int count) const
    {
        for (int i = 0; i < count; ++i)
            rows[i] = InputRow(0, std::clamp(first + i, 0, m_inputHeight - 1));
    }

    VerticalCase m_case;
    void (*m_quarter)(uint8_t*, const uint8_t* const[2], int, uint8_t) = nullptr;
    void (*m_eighths)(uint8_t*, const uint8_t* const[2], int, uint8_t) = nullptr;
    bool m_usesMmx = false;
};

uint32_t TopLayout(CConversionGraphBuilder& builder)
{
    const NodeOutput& top = builder.Peek(0);
    return LayoutOf(top.node->GetPixelCode(top.output));
}

// The smooth cubic (parameter 0) that the general stages use for chroma.
ResampleRequest GeneralRequest(int32_t outputSize, float offset, float step, uint32_t flags)
{
    return {outputSize, offset, step, kKernelCubic, 0.0f, flags};
}

// The row filter of a horizontal special case, or none.
bool HorizontalSpecialCase(float step, int32_t w, int32_t outWidth, RowFilter* filter)
{
    bool integerSse = g_hasMmx && g_hasIntegerSse;
    if (step == 2.0f && (w + 1) >> 1 == outWidth) {
        *filter = {DownsampleRow2x, false, false};
        return true;
    }
    if (step == 4.0f && (w + 3) >> 2 == outWidth) {
        *filter = {DownsampleRow4x, false, false};
        return true;
    }
    if (step == 0.5f && static_cast<int64_t>(w) * 2 == outWidth) {
        *filter = {integerSse ? UpsampleRow2xSse : UpsampleRow2x, true, integerSse};
        return true;
    }
    // The 4x up-sampler's twin runs integer-SSE instructions as well as MMX
    // ones, so it needs both.
    if (step == 0.25f && static_cast<int64_t>(w) * 4 == outWidth) {
        *filter = {integerSse ? UpsampleRow4xSse : UpsampleRow4x, true, integerSse};
        return true;
    }
    return false;
}

bool VerticalSpecialCase(float offset, float step, int32_t h, int32_t outHeight, VerticalCase* c)
{
    if (offset == 1.0f && step == 2.0f && (h + 1) >> 1 == outHeight)
        *c = VerticalCase::Down2;
    else if (offset == 2.0f && step == 4.0f && (h + 2) >> 2 == outHeight)
        *c = VerticalCase::Down4;
    else if (offset == 0.25f && step == 0.5f && static_cast<int64_t>(h) * 2 == outHeight)
        *c = VerticalCase::Up2;
    else if (offset == 0.125f && step == 0.25f && static_cast<int64_t>(h) * 4 == outHeight)
        *c = VerticalCase::Up4;
    else
        return false;
    return true;
}

} // namespace

void AddHorizontalScale(CConversionGraphBuilder& builder, float offset, float step, int32_t outWidth, uint32_t flags)
{
    const NodeOutput top = builder.Peek(0);
    int32_t w = top.node->GetWidth(top.output);
    RowFilter filter;
    if (offset == 0.5f) {
        if (step == 1.0f && w == outWidth)
            return;
        if (TopLayout(builder) == kLayoutBytes && HorizontalSpecialCase(step, w, outWidth, &filter)) {
            builder.AddSingleInputStage(
                [&](NodeOutput in) { return std::make_unique<CHorizontalRowFilterStage>(in, outWidth, filter); });
            return;
        }
    }
    ResampleRequest request = GeneralRequest(outWidth, offset, step, flags);
    builder.AddSingleInputStage(
        [&](NodeOutput in) { return std::make_unique<CHorizontalResampleStage>(in, request); });
}

void AddVerticalScale(CConversionGraphBuilder& builder, float offset, float step, int32_t outHeight, uint32_t flags)
{
    const NodeOutput top = builder.Peek(0);
    int32_t h = top.node->GetHeight(top.output);
    if (offset == 0.5f && step == 1.0f && h == outHeight)
        return;
    VerticalCase c;
    if (TopLayout(builder) == kLayoutBytes && VerticalSpecialCase(offset, step, h, outHeight, &c)) {
        builder.AddSingleInputStage(
            [&](NodeOutput in) { return std::make_unique<CVerticalRowFilterStage>(in, outHeight, c); });
        return;
    }
    ResampleRequest request = GeneralRequest(outHeight, offset, step, flags);
    builder.AddSingleInputStage([&](NodeOutput in) { return std::make_unique<CVerticalResampleStage>(in, request); });
}

void AddScale(CConversionGraphBuilder& builder, float hOffset, float hStep, int32_t outWidth, float vOffset,
              float vStep, int32_t outHeight)
{
    AddHorizontalScale(builder, hOffset, hStep, outWidth, 0);
    AddVerticalScale(builder, vOffset, vStep, outHeight, 0);
}

} // namespace sl
