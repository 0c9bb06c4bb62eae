// Small stages for the graph infrastructure tests: they make each row's
// bytes tell which row and input they came from.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "convert/graph/graph_builder.h"
#include "convert/graph/pixel_node.h"

namespace sltest {

// One output: the input row plus a constant; records every row it computes.
class CAddStage : public sl::CPixelNode {
public:
    CAddStage(const sl::NodeOutput& input, uint8_t add, bool exact = false) : m_add(add)
    {
        ConnectInput(input);
        SetRowLayout(static_cast<size_t>(m_width), 1);
        SetOutputCode(input.node->GetPixelCode(input.output));
        if (exact)
            SetWritesExactRow();
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        computed.push_back(row);
        const uint8_t* in = InputRow(0, row);
        for (int32_t i = 0; i < m_width; ++i)
            slot[i] = static_cast<uint8_t>(in[i] + m_add);
    }
    std::vector<int32_t> computed;

private:
    uint8_t m_add;
};

// Three outputs from one input: output 0 = in + 2, 1 = in, 2 = in + 1 (the
// shape of a colour stage that feeds all three planes).
class CSplitStage : public sl::CPixelNode {
public:
    explicit CSplitStage(const sl::NodeOutput& input)
    {
        SetForwardsRequests();
        ConnectInput(input);
        SetRowLayout(static_cast<size_t>(m_width), 3);
        SetOutputCode(input.node->GetPixelCode(input.output));
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* in = InputRow(0, row);
        static constexpr uint8_t kAdd[3] = {2, 0, 1};
        for (int k = 0; k < 3; ++k)
            for (int32_t i = 0; i < m_width; ++i)
                slot[static_cast<size_t>(k) * SubRowLength() + i] = static_cast<uint8_t>(in[i] + kAdd[k]);
    }
};

// Halves width and height: output (r, i) = the rounded mean of input rows
// 2r-1 .. 2r+2 at column 2i (a 4-tap vertical filter shape).
class CHalveStage : public sl::CPixelNode {
public:
    explicit CHalveStage(const sl::NodeOutput& input)
    {
        ConnectInput(input);
        SetSize((m_inputWidth + 1) >> 1, (m_inputHeight + 1) >> 1);
        RequestInputRows(0, 2.0, -1, 2);
        SetRowLayout(static_cast<size_t>(m_width), 1);
        SetOutputCode(input.node->GetPixelCode(input.output));
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* rows[4];
        for (int t = 0; t < 4; ++t)
            rows[t] = InputRow(0, 2 * row - 1 + t);
        for (int32_t i = 0; i < m_width; ++i) {
            int sum = 0;
            for (int t = 0; t < 4; ++t)
                sum += rows[t][2 * i];
            slot[i] = static_cast<uint8_t>((sum + 2) / 4);
        }
    }
};

// Builder operations for the stages above.
template <typename Stage, typename... Args>
Stage* AddTestStage(sl::CConversionGraphBuilder& builder, Args... args)
{
    Stage* stage = builder.List(std::make_unique<Stage>(builder.Peek(0), args...));
    return stage;
}

} // namespace sltest
