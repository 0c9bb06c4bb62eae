// Picking, swapping and packing bytes: the stages that split packed 4:2:2
// and pair planes into planes and pack planes back.
#include <cstring>
#include <memory>

#include "convert/graph/layout_stages.h"
#include "convert/graph/row_function_stage.h"

namespace sl {

namespace {

// Both functions size an output row, one from the width in samples and the other from the stage's
// parameter, for kernels whose parameter is itself a byte count.
size_t WidthBytes(int32_t width, int32_t) { return static_cast<size_t>(width); }
size_t ParamBytes(int32_t, int32_t param) { return static_cast<size_t>(param); }

// Output i comes from byte kStride * i + k, so the input row must reach byte kStride * (width - 1)
// + k. In a Cb-first 4:2:2 row, stride 4 yields Cb with k = 0 and Cr with k = 2, while stride 2
// with k = 1 yields luma.
template <int kStride>
void PickByte(uint8_t* out, const uint8_t* in, int32_t width, int32_t k)
{
    for (int32_t i = 0; i < width; ++i)
        out[i] = in[kStride * i + k];
}

// Works on n bytes and ignores the width. An odd last byte has no partner and is copied: a b c d e
// becomes b a d c e. The rows must not overlap, since out[i] is written before in[i] is read.
void SwapBytePairs(uint8_t* out, const uint8_t* in, int32_t, int32_t n)
{
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        out[i] = in[i + 1];
        out[i + 1] = in[i];
    }
    if (i < n)
        out[i] = in[i];
}

constexpr RowStageShape kPickOf4{PickByte<4>, kLayoutBytes, WidthBytes, true};
constexpr RowStageShape kPickOf2{PickByte<2>, kLayoutBytes, WidthBytes, true};

// Where the four bytes of a 4:2:2 pair go.
struct PairOrder {
    int y0, cb, y1, cr;
};
constexpr PairOrder kCbFirst{1, 0, 3, 2};
constexpr PairOrder kYFirst{0, 1, 2, 3};

template <const PairOrder& kOrder>
void PackPairs(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t width)
{
    int32_t pairs = (width + 1) >> 1;
    for (int32_t j = 0; j < pairs; ++j) {
        uint8_t* pair = out + 4 * static_cast<size_t>(j);
        // An odd width still fills a whole last pair by repeating the last luma sample: at width
        // 5, pair 2 would need y[5], so it takes y[4] twice.
        int32_t second = 2 * j + 1 < width ? 2 * j + 1 : width - 1;
        pair[kOrder.y0] = y[2 * j];
        pair[kOrder.cb] = cb[j];
        pair[kOrder.y1] = y[second];
        pair[kOrder.cr] = cr[j];
    }
}

void PackYuv32(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t width)
{
    for (int32_t i = 0; i < width; ++i) {
        out[4 * i] = cb[i];
        out[4 * i + 1] = y[i];
        out[4 * i + 2] = cr[i];
        out[4 * i + 3] = 0xFF;
    }
}

// Y, Cb, Cr from the stack's middle, top and bottom entries; chroma planes
// narrower than the packing reads are refused.
void AddPlanesStage(CConversionGraphBuilder& builder, PlanesRowFunction function, uint32_t layout,
                    size_t rowBytes, unsigned chromaShift)
{
    // Peek refers into the builder's stack, so y is good only until ReplaceInputs pops the entry.
    const NodeOutput& y = builder.Peek(1);
    int32_t chromaWidth = ShiftRoundingUp(y.node->GetWidth(y.output), chromaShift);
    for (int n : {0, 2}) {
        const NodeOutput& c = builder.Peek(n);
        if (c.node->GetWidth(c.output) < chromaWidth)
            ThrowNoRoute("chroma planes narrower than the packing needs");
    }
    PixelCode code = WithLayout(y.node->GetPixelCode(y.output), layout);
    // The top entry goes in as Cb and the bottom one as Cr, matching the kernels' argument order.
    // The node has to be listed before ReplaceInputs, whose edges look up its position.
    IPixelNode* node =
        builder.List(std::make_unique<CPlanesRowStage>(y, builder.Peek(0), builder.Peek(2), function, code, rowBytes));
    builder.ReplaceInputs(node, 3, 1);
}

size_t PairRowBytes(const CConversionGraphBuilder& builder)
{
    const NodeOutput& y = builder.Peek(1);
    // Rounds the luma width up to even at two bytes per sample: width 5 gives 6 * 2 = 12 bytes,
    // the three pairs PackPairs writes. The 64-bit sum keeps the largest width from overflowing.
    return static_cast<size_t>((int64_t{y.node->GetWidth(y.output)} + 1) & ~int64_t{1}) * 2;
}

// Cb, Cr pairs of one chroma row.
class CInterleaveChromaStage : public CPixelNode {
public:
    CInterleaveChromaStage(const NodeOutput& cb, const NodeOutput& cr)
    {
        ConnectInputs2(cb, cr);
        SetRowLayout(static_cast<size_t>(m_width) * 2, 1);
        SetOutputCode(WithLayout(cb.node->GetPixelCode(cb.output), kLayoutChromaPairs));
        SetWritesExactRow();
    }
    // Cb 10 20 and Cr 30 40 become 10 30 20 40.
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* cb = InputRow(0, row);
        const uint8_t* cr = InputRow(1, row);
        for (int32_t i = 0; i < m_width; ++i) {
            slot[2 * i] = cb[i];
            slot[2 * i + 1] = cr[i];
        }
    }
};

} // namespace

void AddPickByteOf4Stage(CConversionGraphBuilder& builder, int32_t k, int32_t width, int32_t height)
{
    // The mask keeps k inside the group of four, so 5 picks byte 1.
    AddRowStage(builder, kPickOf4, k & 3, width, height);
}

void AddPickByteOf2Stage(CConversionGraphBuilder& builder, int32_t k, int32_t width, int32_t height)
{
    AddRowStage(builder, kPickOf2, k & 1, width, height);
}

void AddSwapBytePairsStage(CConversionGraphBuilder& builder, int32_t width, int32_t height, size_t n)
{
    static constexpr RowStageShape kSwap{SwapBytePairs, 0, ParamBytes, true};
    // The byte count travels as the kernel's 32-bit parameter, and ParamBytes turns it back into
    // the row size, so a larger count cannot be represented.
    if (n > INT32_MAX)
        ThrowNoRoute("row too long to swap");
    // The layout flips between the two 4:2:2 byte orders.
    const NodeOutput& top = builder.Peek(0);
    uint32_t from = LayoutOf(top.node->GetPixelCode(top.output));
    RowStageShape shape = kSwap;
    shape.layout = from == kLayoutCbYCrY ? kLayoutYCbYCr : kLayoutCbYCrY;
    AddRowStage(builder, shape, static_cast<int32_t>(n), width, height);
}

void AddPackUyvyStage(CConversionGraphBuilder& builder)
{
    AddPlanesStage(builder, PackPairs<kCbFirst>, kLayoutCbYCrY, PairRowBytes(builder), 1);
}

void AddPackYuy2Stage(CConversionGraphBuilder& builder)
{
    AddPlanesStage(builder, PackPairs<kYFirst>, kLayoutYCbYCr, PairRowBytes(builder), 1);
}

void AddPackYuv32Stage(CConversionGraphBuilder& builder)
{
    const NodeOutput& y = builder.Peek(1);
    // Shift 0 demands chroma as wide as luma, because PackYuv32 reads one Cb and one Cr for every
    // pixel.
    AddPlanesStage(builder, PackYuv32, kLayoutPixel32, static_cast<size_t>(y.node->GetWidth(y.output)) * 4, 0);
}

void AddInterleaveChromaStage(CConversionGraphBuilder& builder)
{
    const NodeOutput& cb = builder.Peek(1);
    const NodeOutput& cr = builder.Peek(0);
    // Cb lies below Cr here. Only a Cr plane narrower than Cb is refused; a wider one passes.
    if (cr.node->GetWidth(cr.output) < cb.node->GetWidth(cb.output))
        ThrowNoRoute("chroma planes of different widths");
    IPixelNode* node = builder.List(std::make_unique<CInterleaveChromaStage>(cb, cr));
    builder.ReplaceInputs(node, 2, 1);
}

} // namespace sl
