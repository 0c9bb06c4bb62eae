// The 10-bit 4:2:2 V210 layout: groups of four little-endian 32-bit words
// holding six pixels, unpacked to float planes and packed back.
//
// Word 0: Cb0 Y0 Cr0; word 1: Y1 Cb1 Y2; word 2: Cr1 Y3 Cb2; word 3: Y4 Cr2 Y5
// (bits 0-9, 10-19, 20-29; bits 30-31 zero).
#include <algorithm>
#include <cstring>
#include <memory>

#include "convert/graph/float_samples.h"
#include "convert/graph/layout_stages.h"

namespace sl {

namespace {

// Which plane (0 Y, 1 Cb, 2 Cr) and which index within the group each of
// the twelve fields of a group holds, in word and bit order.
struct V210Field {
    uint8_t plane;
    uint8_t index;
};
constexpr V210Field kV210Fields[12] = {
    {1, 0}, {0, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}, {2, 1}, {0, 3}, {1, 2}, {0, 4}, {2, 2}, {0, 5},
};
constexpr int kGroupPixels = 6;
constexpr int kGroupBytes = 16;

class CV210UnpackStage : public CPixelNode {
public:
    explicit CV210UnpackStage(const NodeOutput& input)
    {
        ConnectInput(input);
        m_groups = (m_width + kGroupPixels - 1) / kGroupPixels;
        SetRowLayout(static_cast<size_t>(m_groups) * 24, 3);
        SetOutputCode(WithLayout(input.node->GetPixelCode(input.output), kLayoutFloat));
    }
    int32_t GetWidth(int output) const override { return output == 1 ? m_width : (m_width + 1) >> 1; }

    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* in = InputRow(0, row);
        // Sub-rows: output 0 Cr, 1 Y, 2 Cb.
        uint8_t* planes[3] = {slot + SubRowLength(), slot + 2 * SubRowLength(), slot};
        const int perGroup[3] = {6, 3, 3};
        for (int32_t g = 0; g < m_groups; ++g) {
            for (int w = 0; w < 4; ++w) {
                uint32_t word;
                memcpy(&word, in + kGroupBytes * static_cast<size_t>(g) + 4 * w, 4);
                for (int f = 0; f < 3; ++f) {
                    const V210Field& field = kV210Fields[3 * w + f];
                    float value = static_cast<float>((word >> (10 * f)) & 0x3ff) / kTenBitScale;
                    size_t at = static_cast<size_t>(g) * perGroup[field.plane] + field.index;
                    memcpy(planes[field.plane] + 4 * at, &value, 4);
                }
            }
        }
    }

private:
    int32_t m_groups = 0;
};

class CV210PackStage : public CPixelNode {
public:
    CV210PackStage(const NodeOutput& y, const NodeOutput& cb, const NodeOutput& cr)
    {
        ConnectInputs3(y, cb, cr);
        if (cb.node->GetWidth(cb.output) < (m_width + 1) / 2 || cr.node->GetWidth(cr.output) < (m_width + 1) / 2)
            ThrowNoRoute("chroma planes narrower than 4:2:2");
        SetRowLayout(V210RowBytes(m_width), 1);
        SetOutputCode(WithLayout(y.node->GetPixelCode(y.output), kLayoutV210));
        SetWritesExactRow();
    }

    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* planes[3] = {InputRow(0, row), InputRow(1, row), InputRow(2, row)};
        const int32_t counts[3] = {m_width, (m_width + 1) >> 1, (m_width + 1) >> 1};
        const int perGroup[3] = {6, 3, 3};
        int32_t groups = (m_width + kGroupPixels - 1) / kGroupPixels;
        for (int32_t g = 0; g < groups; ++g) {
            for (int w = 0; w < 4; ++w) {
                uint32_t word = 0;
                for (int f = 0; f < 3; ++f) {
                    const V210Field& field = kV210Fields[3 * w + f];
                    int32_t at = g * perGroup[field.plane] + field.index;
                    // A partial last group holds zeros beyond the row's samples.
                    if (at >= counts[field.plane])
                        continue;
                    float value;
                    memcpy(&value, planes[field.plane] + 4 * static_cast<size_t>(at), 4);
                    word |= ToTenBits(value) << (10 * f);
                }
                memcpy(slot + kGroupBytes * static_cast<size_t>(g) + 4 * w, &word, 4);
            }
        }
        // The rest of the row, to its full size of 128-byte blocks, is zero.
        size_t used = static_cast<size_t>(groups) * kGroupBytes;
        memset(slot + used, 0, V210RowBytes(m_width) - used);
    }
};

} // namespace

void AddV210UnpackStage(CConversionGraphBuilder& builder)
{
    IPixelNode* node = builder.List(std::make_unique<CV210UnpackStage>(builder.Peek(0)));
    builder.ReplaceInputs(node, 1, 3);
}

void AddV210PackStage(CConversionGraphBuilder& builder)
{
    IPixelNode* node = builder.List(std::make_unique<CV210PackStage>(builder.Peek(1), builder.Peek(0), builder.Peek(2)));
    builder.ReplaceInputs(node, 3, 1);
}

} // namespace sl
