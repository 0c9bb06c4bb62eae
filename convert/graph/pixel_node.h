// The nodes of a conversion graph. Rows are produced on demand: a consumer
// asks a node for a row, the node computes missing rows from rows of its
// inputs and keeps only the window of recent rows its consumers need, in a
// ring of row slots. No threading: one graph serves one call at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/graph/growable_array.h"
#include "convert/graph/pixel_code.h"

namespace sl {

// Every node of a graph: a stage, a plane of the source image or a constant
// plane. Outputs are numbered from 0; most nodes have one.
class IPixelNode {
public:
    virtual ~IPixelNode() = default;
    // A consumer announces that for its row r it reads this node's rows
    // r + min .. r + max (scaled consumers: around r x their row step).
    virtual void RequestRows(int32_t min, int32_t max) = 0;
    // Prepares the inputs, then sizes and resets the row ring.
    virtual void Prepare() = 0;
    virtual int32_t GetWidth(int output) const = 0;
    virtual int32_t GetHeight(int output) const = 0;
    // True for nodes that keep a limited window of computed rows.
    virtual bool IsRowCached() const = 0;
    virtual PixelCode GetPixelCode(int output) const = 0;
    // The row's data of one output; valid until the node computes further
    // rows. Throws CConversionError for a row the ring no longer holds.
    virtual const uint8_t* GetRow(int32_t row, int output) = 0;
    // Writes exactly GetRowBytes(0) bytes of row `row` of output 0.
    virtual void CopyRow(uint8_t* destination, int32_t row) = 0;
    // Bytes of one row of an output (what GetRow's pointer holds at least);
    // known once Prepare has run.
    virtual size_t GetRowBytes(int output) const = 0;
};

// One row stream: an output of a node.
struct NodeOutput {
    IPixelNode* node = nullptr;
    int32_t output = 0;
};

// A node that receives the address of one source plane on every Convert.
class IPlaneInput {
public:
    // plane: the first row to read; palette: the source image's entries
    // (null when it has none) and their count.
    virtual void SetPlane(const uint8_t* plane, int32_t pitch, const uint32_t* palette, uint32_t paletteEntries) = 0;

protected:
    ~IPlaneInput() = default;
};

// The base of every stage: inputs, output size, and the ring of row slots.
// A stage sets its row layout (SetRowLayout) and code when it connects and
// implements ComputeRow; the ring, windows and reach are handled here.
class CPixelNode : public IPixelNode {
public:
    CPixelNode() = default;
    CPixelNode(const CPixelNode&) = delete;
    CPixelNode& operator=(const CPixelNode&) = delete;
    ~CPixelNode() override = default;

    void RequestRows(int32_t min, int32_t max) override;
    // Prepares every input, then AllocateRows with the stage's row layout.
    void Prepare() override;
    int32_t GetWidth(int output) const override;
    int32_t GetHeight(int output) const override;
    bool IsRowCached() const override { return true; }
    // The code SetOutputCode stored (the same for every output).
    PixelCode GetPixelCode(int output) const override;
    const uint8_t* GetRow(int32_t row, int output) override;
    void CopyRow(uint8_t* destination, int32_t row) override;
    size_t GetRowBytes(int output) const override;

    // Computes row `row` of every output into slot: output k at
    // k x SubRowLength() bytes from slot (or, for CopyRow of a stage that
    // set SetWritesExactRow, straight into the destination).
    virtual void ComputeRow(uint8_t* slot, int32_t row) = 0;

    // Reach: how far ahead of and behind the run loop's progress (in this
    // node's rows) consumers may ask for rows, so that a node shared by
    // paths that read at different leads keeps every row still wanted, and
    // the lowest row any consumer asks first (its first request computes
    // from there). The converter resets every node, seeds the output nodes
    // (first row 0), then calls PropagateReach on the nodes from the last
    // created to the first.
    void ResetReach();
    void ExtendReach(double ahead, double behind, int32_t firstRow);
    void PropagateReach();

    size_t SubRowLength() const { return m_subRowLength; }
    int32_t RingCount() const { return m_count; }

protected:
    static constexpr int kMaxInputs = 3;

    // How a stage reads one input: for its row r it reads rows from
    // r x step + min to r x step + max.
    struct InputLink {
        NodeOutput source;
        double step = 1.0;
        int32_t min = 0;
        int32_t max = 0;
    };

    // Records input 0, takes its size as the input size and the node's own,
    // and requests rows (0, 0) of it (nothing when requests are forwarded).
    void ConnectInput(const NodeOutput& input);
    // The same with an explicit output size.
    void ConnectInput(const NodeOutput& input, int32_t width, int32_t height);
    // Two or three inputs; the size comes from the first.
    void ConnectInputs2(const NodeOutput& input0, const NodeOutput& input1);
    void ConnectInputs3(const NodeOutput& input0, const NodeOutput& input1, const NodeOutput& input2);
    // For vertical filters: input k is read at rows r x step + min ..
    // r x step + max for this node's row r (min rounded down, max up); also
    // requests (min, max) of the input.
    void RequestInputRows(int k, double step, int32_t min, int32_t max);
    // Nodes that read their input at their consumers' rows (palette and
    // RGB-to-YCbCr stages): connecting requests nothing and every request
    // made of this node passes on to the inputs unchanged. Call before
    // connecting.
    void SetForwardsRequests() { m_forwardsRequests = true; }

    // The bytes of one output row and the number of outputs (sub-rows per
    // slot); Prepare allocates from these.
    void SetRowLayout(size_t rowBytes, int subRows);
    void SetOutputCode(PixelCode code) { m_outputCode = code; }
    void SetSize(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
    }
    // For single-output stages whose ComputeRow writes exactly the row bytes
    // and nothing past them: CopyRow then computes straight into the
    // destination, bypassing the ring.
    void SetWritesExactRow() { m_writesExactRow = true; }

    // Sizes the ring: rowBytes per sub-row (raised to a multiple of 16),
    // subRows sub-rows per slot, as many slots as the window and the reach
    // need; resets it to hold no row. Only grows the row buffer.
    void AllocateRows(size_t rowBytes, int subRows);

    const InputLink& Input(int k) const { return m_inputs[k]; }
    int InputCount() const { return m_inputCount; }
    // Row `row` of input k.
    const uint8_t* InputRow(int k, int32_t row) const
    {
        return m_inputs[k].source.node->GetRow(row, m_inputs[k].source.output);
    }

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_inputWidth = 0;
    int32_t m_inputHeight = 0;

private:
    void LinkInput(int k, const NodeOutput& input);

    CAlignedBlock m_rowBuffer;
    CGrowableArray<uint8_t*> m_ring; // 2 x count entries: i and i + count both point at slot i
    size_t m_subRowLength = 0;
    int32_t m_ringPosition = 0;
    int32_t m_windowMin = 0xffff;
    int32_t m_windowMax = -0xffff;
    int32_t m_count = 0;
    int32_t m_lastRow = kNoRow;
    int32_t m_validFrom = 0; // rows below were never computed
    int32_t m_firstRow = INT32_MAX;
    InputLink m_inputs[kMaxInputs];
    int m_inputCount = 0;
    size_t m_rowBytes = 0;
    int m_subRows = 1;
    PixelCode m_outputCode = 0;
    bool m_forwardsRequests = false;
    bool m_writesExactRow = false;
    double m_reachAhead = 0.0;
    double m_reachBehind = 0.0;

    static constexpr int32_t kNoRow = static_cast<int32_t>(0xC0000001u);
};

// A stage that is also handed its source plane on every Convert (the palette
// stages, which keep the palette).
class CPlaneInputNode : public CPixelNode, public IPlaneInput {
public:
    void SetPlane(const uint8_t* plane, int32_t pitch, const uint32_t* palette, uint32_t paletteEntries) override;

protected:
    const uint32_t* m_palette = nullptr;
    uint32_t m_paletteEntries = 0;
};

} // namespace sl
