#include "convert/graph/pixel_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/graph/graph_builder.h"

namespace sl {

namespace {

// Slots beyond what reach and windows ask for: a consumer's scaled rows are
// rounded, and the interleaved loops take a chroma row with the first of the
// luma rows it covers.
constexpr int32_t kReachSlack = 2;

// Rings larger than this are a graph that went wrong, not a picture.
constexpr double kMaxReach = 1 << 20;

int32_t CeilReach(double reach)
{
    return static_cast<int32_t>(std::ceil(std::clamp(reach, 0.0, kMaxReach)));
}

} // namespace

void CPixelNode::LinkInput(int k, const NodeOutput& input)
{
    if (!input.node || k >= kMaxInputs)
        ThrowNoRoute("stage without its input");
    m_inputs[k] = InputLink{input, 1.0, 0, 0};
    m_inputCount = std::max(m_inputCount, k + 1);
    if (!m_forwardsRequests)
        input.node->RequestRows(0, 0);
}

void CPixelNode::ConnectInput(const NodeOutput& input)
{
    LinkInput(0, input);
    m_inputWidth = input.node->GetWidth(input.output);
    m_inputHeight = input.node->GetHeight(input.output);
    SetSize(m_inputWidth, m_inputHeight);
}

void CPixelNode::ConnectInput(const NodeOutput& input, int32_t width, int32_t height)
{
    ConnectInput(input);
    SetSize(width, height);
}

void CPixelNode::ConnectInputs2(const NodeOutput& input0, const NodeOutput& input1)
{
    ConnectInput(input0);
    LinkInput(1, input1);
}

void CPixelNode::ConnectInputs3(const NodeOutput& input0, const NodeOutput& input1, const NodeOutput& input2)
{
    ConnectInputs2(input0, input1);
    LinkInput(2, input2);
}

void CPixelNode::RequestInputRows(int k, double step, int32_t min, int32_t max)
{
    if (k < 0 || k >= m_inputCount)
        ThrowNoRoute("row request of a missing input");
    InputLink& link = m_inputs[k];
    link.step = step;
    link.min = std::min(link.min, min);
    link.max = std::max(link.max, max);
    link.source.node->RequestRows(min, max);
}

void CPixelNode::RequestRows(int32_t min, int32_t max)
{
    m_windowMin = std::min(m_windowMin, min);
    m_windowMax = std::max(m_windowMax, max);
    if (m_forwardsRequests) {
        for (int k = 0; k < m_inputCount; ++k)
            m_inputs[k].source.node->RequestRows(min, max);
    }
}

void CPixelNode::SetRowLayout(size_t rowBytes, int subRows)
{
    m_rowBytes = rowBytes;
    m_subRows = std::max(subRows, 1);
}

void CPixelNode::Prepare()
{
    for (int k = 0; k < m_inputCount; ++k)
        m_inputs[k].source.node->Prepare();
    AllocateRows(m_rowBytes, m_subRows);
}

void CPixelNode::AllocateRows(size_t rowBytes, int subRows)
{
    if (rowBytes > SIZE_MAX - 15)
        ThrowConversionError();
    m_rowBytes = rowBytes;
    m_subRows = std::max(subRows, 1);
    m_subRowLength = (rowBytes + 15) & ~size_t{15};
    int64_t window = int64_t{m_windowMax} - m_windowMin + 1;
    int64_t reach = int64_t{CeilReach(m_reachAhead)} + CeilReach(m_reachBehind) + 1 + kReachSlack;
    int64_t count = std::max<int64_t>({window, reach, 1});
    uint64_t bytes = uint64_t{m_subRowLength} * static_cast<uint64_t>(m_subRows) * static_cast<uint64_t>(count);
    if (count > INT32_MAX / 2 || bytes > SIZE_MAX)
        ThrowConversionError();
    m_count = static_cast<int32_t>(count);
    uint8_t* block = m_rowBuffer.Grow(static_cast<size_t>(bytes));
    m_ring.Resize(static_cast<size_t>(m_count) * 2);
    size_t slotBytes = m_subRowLength * static_cast<size_t>(m_subRows);
    for (int32_t i = 0; i < m_count; ++i) {
        m_ring[i] = block + slotBytes * static_cast<size_t>(i);
        m_ring[i + m_count] = m_ring[i];
    }
    m_ringPosition = 0;
    m_lastRow = kNoRow;
}

int32_t CPixelNode::GetWidth(int) const { return m_width; }

int32_t CPixelNode::GetHeight(int) const { return m_height; }

PixelCode CPixelNode::GetPixelCode(int) const { return m_outputCode; }

size_t CPixelNode::GetRowBytes(int) const { return m_rowBytes; }

const uint8_t* CPixelNode::GetRow(int32_t row, int output)
{
    if (m_count <= 0 || output < 0 || output >= m_subRows) {
        CConversionError error;
        error.Format("graph node asked for output %d before it was prepared", output);
        throw error;
    }
    int64_t ahead = int64_t{row} - m_lastRow;
    if (m_lastRow == kNoRow) {
        // The first request: consumers that start lower (filter margins
        // above row 0) will ask for the rows from the first row on, so those
        // are computed too, as far as the ring holds them.
        int64_t start = std::max<int64_t>(int64_t{row} - (m_count - 1), std::min(m_firstRow, row));
        m_lastRow = static_cast<int32_t>(start - 1);
        m_validFrom = static_cast<int32_t>(start);
        ahead = int64_t{row} - m_lastRow;
    } else if (ahead >= m_count) {
        // A jump of a whole ring or more: the rows in between are never
        // needed, so only the asked row is computed.
        m_lastRow = row - 1;
        m_validFrom = row;
        ahead = 1;
    }
    while (ahead > 0) {
        ComputeRow(m_ring[static_cast<size_t>(m_ringPosition)], m_lastRow + 1);
        ++m_lastRow;
        if (++m_ringPosition == m_count)
            m_ringPosition = 0;
        --ahead;
    }
    int64_t back = int64_t{m_lastRow} - row;
    if (back >= m_count || row < m_validFrom) {
        // A consumer fell behind the window: a graph whose windows were
        // announced wrongly. Refused rather than read from another row.
        CConversionError error;
        error.Format("graph row %d is no longer held (last %d, %d slots)", row, m_lastRow, m_count);
        throw error;
    }
    size_t entry = static_cast<size_t>(m_ringPosition + m_count - 1 - back);
    return m_ring[entry] + static_cast<size_t>(output) * m_subRowLength;
}

void CPixelNode::CopyRow(uint8_t* destination, int32_t row)
{
    if (m_writesExactRow && m_subRows == 1) {
        ComputeRow(destination, row);
        return;
    }
    memcpy(destination, GetRow(row, 0), m_rowBytes);
}

void CPixelNode::ResetReach()
{
    m_reachAhead = 0.0;
    m_reachBehind = 0.0;
    m_firstRow = INT32_MAX;
}

void CPixelNode::ExtendReach(double ahead, double behind, int32_t firstRow)
{
    m_reachAhead = std::max(m_reachAhead, ahead);
    m_reachBehind = std::max(m_reachBehind, behind);
    m_firstRow = std::min(m_firstRow, firstRow);
}

void CPixelNode::PropagateReach()
{
    for (int k = 0; k < m_inputCount; ++k) {
        const InputLink& link = m_inputs[k];
        if (!link.source.node->IsRowCached())
            continue;
        // Only CPixelNode answers IsRowCached with true.
        auto* input = static_cast<CPixelNode*>(link.source.node);
        double step = std::fabs(link.step);
        int32_t first = INT32_MAX;
        if (m_firstRow != INT32_MAX)
            first = static_cast<int32_t>(std::clamp(std::floor(m_firstRow * link.step) + link.min, -kMaxReach, kMaxReach));
        input->ExtendReach(m_reachAhead * step + link.max, m_reachBehind * step - link.min, first);
    }
}

void CPlaneInputNode::SetPlane(const uint8_t*, int32_t, const uint32_t* palette, uint32_t paletteEntries)
{
    m_palette = palette;
    m_paletteEntries = palette ? paletteEntries : 0;
}

} // namespace sl
