/*
 * Assembles a conversion graph on a stack of node outputs: sources push planes, stages replace the
 * top entries with their own outputs, and Finish turns the one to three entries left into a
 * converter's outputs. Edges name nodes by their position in the node list, so a node must be
 * listed before ReplaceInputs or AddEdge mentions it. Requests the stack cannot meet throw
 * CConversionError. The builder owns the listed nodes until Finish hands them to the converter, so
 * a route abandoned halfway is freed by the destructor.
 */
#include "convert/graph/graph_builder.h"

#include <vector>

#include "convert/graph/leaf_nodes.h"

namespace sl {

void ThrowNoRoute(const char* what)
{
    // The constructor fills in the out-of-memory text, which Format then replaces. If the new text
    // cannot be allocated, the error is still thrown, with a null message.
    CConversionError error;
    error.Format("no conversion route: %s", what);
    throw error;
}

CConversionGraphBuilder::~CConversionGraphBuilder()
{
    // Newest first, so a stage listed after its inputs is deleted before the nodes it reads.
    for (size_t i = m_nodes.Size(); i-- > 0;)
        delete m_nodes[i];
}

void CConversionGraphBuilder::RequireDepth(size_t n) const
{
    // Route rules that expect more planes than the image has are refused
    // here rather than reading below the stack.
    if (m_stack.Size() < n)
        ThrowNoRoute("a stage needs more planes than the image has");
}

void CConversionGraphBuilder::Push(const NodeOutput& entry) { m_stack.Push(entry); }

void CConversionGraphBuilder::Dup()
{
    RequireDepth(1);
    // Copied out first, so that the push does not read from storage it may be changing.
    NodeOutput top = m_stack.Back();
    m_stack.Push(top);
}

void CConversionGraphBuilder::Pop()
{
    RequireDepth(1);
    m_stack.PopBack();
}

void CConversionGraphBuilder::Swap(int n)
{
    if (n < 0)
        ThrowNoRoute("negative stack swap");
    RequireDepth(static_cast<size_t>(n) + 1);
    size_t top = m_stack.Size() - 1;
    // Exchanges the top with the entry n below it: with three planes, n = 2 swaps top and bottom,
    // and n = 0 changes nothing.
    std::swap(m_stack[top], m_stack[top - static_cast<size_t>(n)]);
}

const NodeOutput& CConversionGraphBuilder::Peek(int n) const
{
    if (n < 0)
        ThrowNoRoute("negative stack position");
    RequireDepth(static_cast<size_t>(n) + 1);
    return m_stack[m_stack.Size() - 1 - static_cast<size_t>(n)];
}

void CConversionGraphBuilder::ListNode(IPixelNode* node) { m_nodes.Push(node); }

int32_t CConversionGraphBuilder::PositionOf(const IPixelNode* node) const
{
    for (size_t i = 0; i < m_nodes.Size(); ++i) {
        if (m_nodes[i] == node)
            return static_cast<int32_t>(i);
    }
    ThrowNoRoute("a node the builder does not own");
}

void CConversionGraphBuilder::AddEdge(const IPixelNode* consumer, const IPixelNode* producer)
{
    m_edges.Push(Edge{PositionOf(consumer), PositionOf(producer)});
}

void CConversionGraphBuilder::ReplaceInputs(IPixelNode* node, int inputCount, int outputCount)
{
    if (inputCount < 0 || outputCount < 1)
        ThrowNoRoute("stage without outputs");
    RequireDepth(static_cast<size_t>(inputCount));
    // Edges are recorded while the inputs are still on the stack, as Peek finds the producers
    // there.
    for (int i = 0; i < inputCount; ++i)
        AddEdge(node, Peek(i).node);
    for (int i = 0; i < inputCount; ++i)
        m_stack.PopBack();
    // Output 0 is pushed first, so the highest-numbered output ends on top.
    for (int k = 0; k < outputCount; ++k)
        m_stack.Push(NodeOutput{node, k});
}

void CConversionGraphBuilder::BindPlane(IPlaneInput* input, int32_t plane)
{
    m_bindings.Push(PlaneSourceBinding{input, plane, 0, 0});
}

void CConversionGraphBuilder::AddPlaneSource(int32_t plane, int32_t byteOffset, int32_t rowOffset, int32_t width,
                                             int32_t height, PixelCode code, size_t rowBytes, size_t storedBytes)
{
    CPlaneSource* source = List(std::make_unique<CPlaneSource>(width, height, code, rowBytes, storedBytes));
    m_bindings.Push(PlaneSourceBinding{source, plane, byteOffset, rowOffset});
    m_stack.Push(NodeOutput{source, 0});
}

void CConversionGraphBuilder::AddConstantPlane(uint8_t value, size_t rowBytes, int32_t width, int32_t height,
                                               PixelCode code)
{
    CConstantPlane* plane = List(std::make_unique<CConstantPlane>(value, rowBytes, width, height, code));
    m_stack.Push(NodeOutput{plane, 0});
}

void CConversionGraphBuilder::SetOrderFlags(CPixelConverter& converter) const
{
    int outputs = 0;
    while (outputs < 3 && converter.m_outputs[outputs].node)
        ++outputs;
    if (outputs < 2)
        return;
    constexpr uint8_t kCached = 0x80;
    // Each mark holds one bit per converter output the node feeds, bits 0 to 2, plus kCached.
    std::vector<uint8_t> marks(m_nodes.Size(), 0);
    for (int k = 0; k < outputs; ++k)
        marks[static_cast<size_t>(PositionOf(converter.m_outputs[k].node))] |= static_cast<uint8_t>(1u << k);
    for (size_t i = 0; i < m_nodes.Size(); ++i) {
        if (m_nodes[i]->IsRowCached())
            marks[i] |= kCached;
    }
    // Edges are recorded as nodes are created, consumers after producers:
    // one backward pass carries every output bit to every node upstream.
    for (size_t e = m_edges.Size(); e-- > 0;) {
        const Edge& edge = m_edges[e];
        // The mask keeps a cached consumer from marking its producer as cached.
        marks[static_cast<size_t>(edge.producer)] |= marks[static_cast<size_t>(edge.consumer)] & 0x7f;
    }
    // Luma is output 1 of three but output 0 of two.
    uint8_t lumaBit = outputs == 3 ? 0x02 : 0x01;
    for (uint8_t mark : marks) {
        if (!(mark & kCached))
            continue;
        uint8_t bits = mark & 0x7f;
        // Clearing the lowest set bit leaves something only if the node feeds several outputs.
        // With three outputs, a cached node feeding 0 and 2 has bits 0x05, and 0x05 & 0x04 is
        // nonzero, so plane-by-plane order is ruled out; luma's 0x02 is absent, so luma-first
        // stays allowed.
        bool several = (bits & (bits - 1)) != 0;
        if (several)
            converter.m_planeByPlaneAllowed = false;
        if (several && (bits & lumaBit))
            converter.m_lumaFirstAllowed = false;
    }
}

std::unique_ptr<CPixelConverter> CConversionGraphBuilder::Finish()
{
    size_t entries = m_stack.Size();
    if (entries == 0 || entries > 3)
        ThrowNoRoute("the finished image does not have one to three planes");
    auto converter = std::make_unique<CPixelConverter>();
    // The bottom of the stack becomes output 0.
    for (size_t k = 0; k < entries; ++k)
        converter->m_outputs[k] = m_stack[k];
    m_stack.Clear();
    // Must run before the nodes move and the edges are cleared, since it looks up positions in
    // both lists.
    SetOrderFlags(*converter);
    m_nodes.MoveTo(converter->m_nodes);
    m_bindings.MoveTo(converter->m_bindings);
    m_edges.Clear();
    return converter;
}

} // namespace sl
