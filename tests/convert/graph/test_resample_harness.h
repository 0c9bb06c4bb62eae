// Runs stages built by builder operations on small planes, without a
// converter: source planes go onto the builder's stack, an operation under
// test replaces them, and every row of a resulting entry is pulled the way
// a converter pulls it.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "convert/graph/graph_builder.h"
#include "convert/graph/leaf_nodes.h"
#include "convert/graph/pixel_node.h"

namespace sltest {

class CStageHarness {
public:
    // Pushes a source plane of width x height samples of code, rowBytes per
    // row, holding bytes (kept by the harness).
    void AddPlane(int width, int height, sl::PixelCode code, size_t rowBytes, std::vector<uint8_t> bytes)
    {
        m_planes.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
        builder.AddPlaneSource(0, 0, 0, width, height, code, rowBytes);
        auto* source = dynamic_cast<sl::CPlaneSource*>(builder.Peek(0).node);
        source->SetPlane(m_planes.back()->data(), static_cast<int32_t>(rowBytes), nullptr, 0);
    }

    // Every row of the entry n places below the top, one after the other,
    // GetRowBytes bytes each.
    std::vector<uint8_t> Pull(int n = 0)
    {
        sl::NodeOutput entry = builder.Peek(n);
        Prepare(entry);
        std::vector<uint8_t> rows;
        int32_t height = entry.node->GetHeight(entry.output);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* row = entry.node->GetRow(r, entry.output);
            rows.insert(rows.end(), row, row + entry.node->GetRowBytes(entry.output));
        }
        return rows;
    }

    int32_t Width(int n = 0) const { return builder.Peek(n).node->GetWidth(builder.Peek(n).output); }
    int32_t Height(int n = 0) const { return builder.Peek(n).node->GetHeight(builder.Peek(n).output); }
    sl::PixelCode Code(int n = 0) const
    {
        return builder.Peek(n).node->GetPixelCode(builder.Peek(n).output);
    }

    sl::CConversionGraphBuilder builder;

private:
    // As the converter does before a run: windows, reach, then Prepare.
    void Prepare(const sl::NodeOutput& entry)
    {
        entry.node->RequestRows(0, 0);
        for (size_t i = 0; i < builder.NodeCount(); ++i)
            if (builder.Node(i)->IsRowCached())
                static_cast<sl::CPixelNode*>(builder.Node(i))->ResetReach();
        if (entry.node->IsRowCached())
            static_cast<sl::CPixelNode*>(entry.node)->ExtendReach(0.0, 0.0, 0);
        for (size_t i = builder.NodeCount(); i-- > 0;)
            if (builder.Node(i)->IsRowCached())
                static_cast<sl::CPixelNode*>(builder.Node(i))->PropagateReach();
        entry.node->Prepare();
    }

    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_planes;
};

} // namespace sltest
