// The builder of a conversion graph: an explicit stack of row streams (the
// image under construction) on which stage operations replace their inputs
// by their outputs, the list of nodes it owns until Finish hands them to a
// converter, and the edges between them.
//
// Stack convention: a three-plane image is three entries, bottom to top
// Cr (plane 2), Y (plane 0), Cb (plane 1); a luma-plus-pairs image is the
// luma entry then the pair entry; a single-plane image one entry. A stage
// with three outputs pushes output 0 (Cr), 1 (Y), 2 (Cb) in that order.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/graph/growable_array.h"
#include "convert/graph/pixel_converter.h"
#include "convert/graph/pixel_node.h"

namespace sl {

class CConversionGraphBuilder {
public:
    CConversionGraphBuilder() = default;
    CConversionGraphBuilder(const CConversionGraphBuilder&) = delete;
    CConversionGraphBuilder& operator=(const CConversionGraphBuilder&) = delete;
    // Deletes every node still listed, last created first.
    ~CConversionGraphBuilder();

    // Stack operations; each throws CConversionError ("no route") when the
    // stack holds fewer entries than it needs.
    void Push(const NodeOutput& entry);
    void Dup();
    void Pop();
    // Exchanges the top entry with the one n places below it.
    void Swap(int n);
    // The entry n places below the top (0: the top).
    const NodeOutput& Peek(int n) const;
    size_t Depth() const { return m_stack.Size(); }

    // Takes ownership of node at once (so that a later throw deletes it)
    // and lists it; returns it for connecting.
    template <typename Node>
    Node* List(std::unique_ptr<Node> node)
    {
        ListNode(node.get());
        return node.release();
    }
    // A listed stage connected to the top inputCount entries: records one
    // edge per input and replaces them by its outputs {node, 0} ..
    // {node, outputCount - 1}. Checks the depth before touching anything.
    void ReplaceInputs(IPixelNode* node, int inputCount, int outputCount);
    // The same as ReplaceInputs with one output for a one-input stage made
    // by make(top entry); the usual shape of a single-input operation.
    template <typename Make>
    void AddSingleInputStage(Make make)
    {
        NodeOutput top = Peek(0);
        IPixelNode* node = List(make(top));
        ReplaceInputs(node, 1, 1);
    }

    void AddEdge(const IPixelNode* consumer, const IPixelNode* producer);
    // A source plane leaf, pushed; Convert hands it plane `plane` of the source.
    // storedBytes: the bytes a row of the caller's plane holds, when fewer
    // than the rowBytes the graph reads.
    void AddPlaneSource(int32_t plane, int32_t byteOffset, int32_t rowOffset, int32_t width, int32_t height,
                        PixelCode code, size_t rowBytes, size_t storedBytes = SIZE_MAX);
    // Registers node as the receiver of source plane `plane` (palette stages).
    void BindPlane(IPlaneInput* input, int32_t plane);
    void AddConstantPlane(uint8_t value, size_t rowBytes, int32_t width, int32_t height, PixelCode code);

    // The converter of the graph on the stack (bottom entry = output 0),
    // with its order flags; empties the builder.
    std::unique_ptr<CPixelConverter> Finish();

    // Read by the graph tests.
    size_t NodeCount() const { return m_nodes.Size(); }
    IPixelNode* Node(size_t i) const { return m_nodes[i]; }

private:
    struct Edge {
        int32_t consumer;
        int32_t producer;
    };

    void ListNode(IPixelNode* node);
    int32_t PositionOf(const IPixelNode* node) const;
    void RequireDepth(size_t n) const;
    void SetOrderFlags(CPixelConverter& converter) const;

    CGrowableArray<NodeOutput> m_stack;
    CGrowableArray<IPixelNode*> m_nodes;
    CGrowableArray<Edge> m_edges;
    CGrowableArray<PlaneSourceBinding> m_bindings;
};

// Throws the CConversionError that refuses a pair the graph cannot build.
[[noreturn]] void ThrowNoRoute(const char* what);

} // namespace sl
