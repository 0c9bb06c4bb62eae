// Palette indices of 1 to 8 bits expanded to their 32-bit palette entries.
#include <cstring>
#include <memory>

#include "convert/graph/layout_stages.h"

namespace sl {

namespace {

class CPaletteStage : public CPlaneInputNode {
public:
    CPaletteStage(const NodeOutput& input, int bits) : m_bits(bits)
    {
        // Reads its input at its consumers' rows.
        SetForwardsRequests();
        ConnectInput(input);
        SetRowLayout(static_cast<size_t>(m_width) * 4, 1);
        SetOutputCode(WithFamily(WithLayout(input.node->GetPixelCode(input.output), kLayoutPixel32), kFamilyRgb));
        SetWritesExactRow();
    }

    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        if (!m_palette || m_paletteEntries == 0)
            ThrowNoRoute("paletted source without a palette");
        const uint8_t* in = InputRow(0, row);
        const int perByte = 8 / m_bits;
        const uint32_t mask = (1u << m_bits) - 1;
        for (int32_t i = 0; i < m_width; ++i) {
            int shift = 8 - m_bits * (i % perByte + 1); // pixel 0 in the top bits
            uint32_t index = (in[i / perByte] >> shift) & mask;
            // An index past a short palette reads entry 0 rather than past its end.
            uint32_t entry = m_palette[index < m_paletteEntries ? index : 0];
            memcpy(slot + 4 * static_cast<size_t>(i), &entry, 4);
        }
    }

private:
    int m_bits;
};

void AddPaletteStage(CConversionGraphBuilder& builder, int32_t plane, int bits)
{
    auto* stage = builder.List(std::make_unique<CPaletteStage>(builder.Peek(0), bits));
    builder.BindPlane(stage, plane);
    builder.ReplaceInputs(stage, 1, 1);
}

} // namespace

void AddPalette1Stage(CConversionGraphBuilder& builder, int32_t plane) { AddPaletteStage(builder, plane, 1); }
void AddPalette2Stage(CConversionGraphBuilder& builder, int32_t plane) { AddPaletteStage(builder, plane, 2); }
void AddPalette4Stage(CConversionGraphBuilder& builder, int32_t plane) { AddPaletteStage(builder, plane, 4); }
void AddPalette8Stage(CConversionGraphBuilder& builder, int32_t plane) { AddPaletteStage(builder, plane, 8); }

} // namespace sl
