// Stages whose row is one function of the same row of their inputs: the
// shape of every layout, packing and sample-type stage. Each stage is one
// row function plus the table row of its builder operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/graph/graph_builder.h"
#include "convert/graph/pixel_node.h"

namespace sl {

// out: the ring slot (one output); in: the input row; width: the stage's
// width; param: the operation's own argument (byte index, byte count).
using RowFunction = void (*)(uint8_t* out, const uint8_t* in, int32_t width, int32_t param);
// The same for three 4:4:4 or subsampled planes, inputs Y, Cb, Cr.
using PlanesRowFunction = void (*)(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                   int32_t width);

// What a single-input operation makes: its row function, the layout it
// produces and the row bytes for its width.
struct RowStageShape {
    RowFunction function;
    uint32_t layout;
    size_t (*rowBytes)(int32_t width, int32_t param);
    bool writesExactRow;
};

class CRowFunctionStage : public CPixelNode {
public:
    // width, height: the stage's output size (the input's when negative).
    CRowFunctionStage(const NodeOutput& input, const RowStageShape& shape, int32_t param, int32_t width,
                      int32_t height);
    void ComputeRow(uint8_t* slot, int32_t row) override;

private:
    RowFunction m_function;
    int32_t m_param;
};

class CPlanesRowStage : public CPixelNode {
public:
    CPlanesRowStage(const NodeOutput& y, const NodeOutput& cb, const NodeOutput& cr, PlanesRowFunction function,
                    PixelCode code, size_t rowBytes);
    void ComputeRow(uint8_t* slot, int32_t row) override;

private:
    PlanesRowFunction m_function;
};

// The builder operation of a single-input stage on the top entry.
void AddRowStage(CConversionGraphBuilder& builder, const RowStageShape& shape, int32_t param = 0,
                 int32_t width = -1, int32_t height = -1);

} // namespace sl
