/*
 * Adapts plain row functions to graph nodes. A constructor connects the inputs and fixes the row
 * size and pixel code; ComputeRow later fetches the same row of each input and hands it to the
 * stored function. AddRowStage wraps the single-input form as a builder operation.
 */
#include "convert/graph/row_function_stage.h"

#include <memory>

namespace sl {

CRowFunctionStage::CRowFunctionStage(const NodeOutput& input, const RowStageShape& shape, int32_t param,
                                     int32_t width, int32_t height)
    : m_function(shape.function), m_param(param)
{
    ConnectInput(input);
    // Both must be non-negative: with just one given, the input's size stays in place.
    if (width >= 0 && height >= 0)
        SetSize(width, height);
    // The row size depends on m_width, so this has to follow ConnectInput and SetSize.
    SetRowLayout(shape.rowBytes(m_width, param), 1);
    // The input's code is kept except for its layout.
    SetOutputCode(WithLayout(input.node->GetPixelCode(input.output), shape.layout));
    if (shape.writesExactRow)
        SetWritesExactRow();
}

void CRowFunctionStage::ComputeRow(uint8_t* slot, int32_t row)
{
    m_function(slot, InputRow(0, row), m_width, m_param);
}

CPlanesRowStage::CPlanesRowStage(const NodeOutput& y, const NodeOutput& cb, const NodeOutput& cr,
                                 PlanesRowFunction function, PixelCode code, size_t rowBytes)
    : m_function(function)
{
    ConnectInputs3(y, cb, cr);
    SetRowLayout(rowBytes, 1);
    SetOutputCode(code);
    SetWritesExactRow();
}

void CPlanesRowStage::ComputeRow(uint8_t* slot, int32_t row)
{
    m_function(slot, InputRow(0, row), InputRow(1, row), InputRow(2, row), m_width);
}

void AddRowStage(CConversionGraphBuilder& builder, const RowStageShape& shape, int32_t param, int32_t width,
                 int32_t height)
{
    builder.AddSingleInputStage([&](const NodeOutput& top) {
        return std::make_unique<CRowFunctionStage>(top, shape, param, width, height);
    });
}

} // namespace sl
