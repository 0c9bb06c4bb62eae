/*
 * Runs a built conversion graph over one image, or copies directly when source and destination
 * share a format. Convert checks the destination area, binds the source planes to the input nodes,
 * works out a target per destination plane, prepares the nodes and then pulls rows from the output
 * nodes through one of three row orders. Binding and preparation change the converter's own nodes,
 * so one converter can serve only one call at a time. Failures are all detected before the first
 * row is written, and an empty area counts as success.
 */
#include "convert/graph/pixel_converter.h"

#include <algorithm>
#include <cstring>

#include "convert/blit_image.h"
#include "platform/copy_primitives.h"

namespace sl {

namespace {

// The destination area of a Convert: the rectangle (or the whole image)
// after checking it lies inside the destination, clipped to the size the
// converter produces. False for a rectangle outside or inverted.
bool ResolveArea(const ImageDesc& dst, const ConvertRect* rect, int32_t maxWidth, int32_t maxHeight,
                 ConvertRect* area)
{
    ConvertRect whole{0, 0, dst.width, dst.height};
    ConvertRect r = rect ? *rect : whole;
    // An empty rectangle (left == right or top == bottom) passes here; the callers then return
    // true without writing.
    if (r.left < 0 || r.top < 0 || r.left > r.right || r.top > r.bottom || r.right > dst.width ||
        r.bottom > dst.height)
        return false;
    // Clipping moves only the right and bottom edges, so the top-left corner stays where the
    // caller put it: left 10, right 50 and a maximum width of 20 give right 30. The sum is taken
    // in 64 bits because left plus the width could overflow 32, and a negative size counts as 0,
    // giving an empty area.
    r.right = static_cast<int32_t>(std::min<int64_t>(r.right, int64_t{r.left} + std::max(maxWidth, 0)));
    r.bottom = static_cast<int32_t>(std::min<int64_t>(r.bottom, int64_t{r.top} + std::max(maxHeight, 0)));
    *area = r;
    return true;
}

// Looks up a plane's address and pitch by index; an index outside 0..2 gives null and pitch 0,
// which callers treat as a missing plane.
uint8_t* PlaneOf(const ImageDesc& desc, int plane, int32_t* pitch)
{
    switch (plane) {
    case 0: *pitch = desc.pitch0; return desc.plane0;
    case 1: *pitch = desc.pitch1; return desc.plane1;
    case 2: *pitch = desc.pitch2; return desc.plane2;
    default: *pitch = 0; return nullptr;
    }
}

} // namespace

// One destination plane of a run: where its rows go and which output fills them.
struct CPixelConverter::PlaneTarget {
    NodeOutput source;
    // Address of the area's first byte in this plane, not the start of the plane; row numbers
    // count from here.
    uint8_t* base = nullptr;
    int32_t pitch = 0;
    // Bytes of the area in each row, and the most that is written per row, so pixels beside the
    // rectangle keep their values.
    size_t rowBytes = 0;
    int32_t rows = 0;
};

// The converter owns its nodes and deletes them last to first, so a node goes before those listed
// ahead of it.
CPixelConverter::~CPixelConverter()
{
    for (size_t i = m_nodes.Size(); i-- > 0;)
        delete m_nodes[i];
}

// Outputs fill the array from the front: the count ends at the first entry without a node, and
// anything after such a gap is ignored.
int CPixelConverter::OutputCount() const
{
    int count = 0;
    while (count < 3 && m_outputs[count].node)
        ++count;
    return count;
}

// Readies the graph for a run. The order matters: old reaches are cleared first, the outputs' own
// needs are added next, these are passed on through the graph, and only then do the nodes prepare
// with the final figures.
void CPixelConverter::PrepareNodes()
{
    int outputs = OutputCount();
    for (int k = 0; k < outputs; ++k)
        m_outputs[k].node->RequestRows(0, 0);
    for (size_t i = 0; i < m_nodes.Size(); ++i) {
        // The cast to CPixelNode relies on this test, here and in the loops below.
        if (m_nodes[i]->IsRowCached())
            static_cast<CPixelNode*>(m_nodes[i])->ResetReach();
    }
    // A chroma output is asked for its row with the first luma row it
    // covers, so up to one of its rows behind the luma progress.
    for (int k = 0; k < outputs; ++k) {
        bool luma = k == (outputs == 3 ? 1 : 0);
        if (m_outputs[k].node->IsRowCached())
            static_cast<CPixelNode*>(m_outputs[k].node)->ExtendReach(0.0, luma ? 0.0 : 1.0, 0);
    }
    // Backwards, so that a later node has passed on its reach before the nodes listed ahead of it
    // pass on theirs.
    for (size_t i = m_nodes.Size(); i-- > 0;) {
        if (m_nodes[i]->IsRowCached())
            static_cast<CPixelNode*>(m_nodes[i])->PropagateReach();
    }
    for (int k = 0; k < outputs; ++k)
        m_outputs[k].node->Prepare();
}

void CPixelConverter::WritePlaneRow(const PlaneTarget& target, int32_t row, bool copyRowAllowed)
{
    // The product is formed in ptrdiff_t, so large images do not overflow it and a negative pitch
    // steps upwards through memory.
    uint8_t* destination = target.base + static_cast<ptrdiff_t>(row) * target.pitch;
    IPixelNode* node = target.source.node;
    // CopyRow writes the node's whole row: only when that is exactly the
    // area's row, so that a narrower rectangle is never written past.
    if (copyRowAllowed && target.source.output == 0 && node->GetRowBytes(0) == target.rowBytes) {
        node->CopyRow(destination, row);
        return;
    }
    memcpy(destination, node->GetRow(row, target.source.output), target.rowBytes);
}

void CPixelConverter::RunOnePlane(const PlaneTarget targets[])
{
    for (int32_t row = 0; row < targets[0].rows; ++row)
        WritePlaneRow(targets[0], row, true);
}

void CPixelConverter::RunPlanesByPlane(const PlaneTarget targets[], int count)
{
    for (int p = 0; p < count; ++p) {
        for (int32_t row = 0; row < targets[p].rows; ++row)
            WritePlaneRow(targets[p], row, true);
    }
}

void CPixelConverter::RunPlanesInterleaved(const PlaneTarget targets[], int count, int vShift, bool lumaFirst)
{
    // Luma runs to its end before any chroma row is asked for; then the chroma planes advance
    // together, row by row, all using the row count of plane 1.
    if (lumaFirst) {
        for (int32_t row = 0; row < targets[0].rows; ++row)
            WritePlaneRow(targets[0], row, true);
        for (int32_t row = 0; row < targets[1].rows; ++row) {
            for (int p = 1; p < count; ++p)
                WritePlaneRow(targets[p], row, false);
        }
        return;
    }
    // Each chroma row goes with the first of the 2^vShift luma rows it
    // covers: ceil(rows / 2^vShift) chroma rows in all.
    int32_t every = int32_t{1} << vShift;
    // With vShift 1 and 5 luma rows, chroma rows 0, 1 and 2 are written after luma rows 0, 2 and
    // 4. With vShift 0 the mask is 0 and every luma row brings a chroma row.
    for (int32_t row = 0; row < targets[0].rows; ++row) {
        WritePlaneRow(targets[0], row, false);
        if ((row & (every - 1)) == 0) {
            for (int p = 1; p < count; ++p)
                WritePlaneRow(targets[p], row >> vShift, false);
        }
    }
}

bool CPixelConverter::Convert(const ImageDesc& dst, const ConvertRect* rect, const ImageDesc& src)
{
    int outputs = OutputCount();
    if (outputs == 0 || PixelFormatIndex(dst.format) == 0)
        return false;
    const PixelFormatInfo& info = GetPixelFormatInfo(dst.format);
    // The graph must yield exactly one output per plane of the destination format.
    if (info.extraPlanes + 1 != outputs)
        return false;
    // Three outputs lie in stack order Cr, Y, Cb, so luma is at index 1; with one or two outputs
    // it is at index 0.
    const int lumaOutput = outputs == 3 ? 1 : 0;
    const NodeOutput& luma = m_outputs[lumaOutput];
    ConvertRect area;
    if (!ResolveArea(dst, rect, luma.node->GetWidth(luma.output), luma.node->GetHeight(luma.output), &area))
        return false;
    int32_t width = area.right - area.left;
    int32_t height = area.bottom - area.top;
    if (width == 0 || height == 0)
        return true;

    // Points each input node at its plane of this source, shifted by the binding's row and byte
    // offsets. This is repeated on every call because the nodes keep no lasting claim on an
    // earlier image.
    for (size_t i = 0; i < m_bindings.Size(); ++i) {
        const PlaneSourceBinding& binding = m_bindings[i];
        int32_t pitch = 0;
        const uint8_t* base = PlaneOf(src, binding.plane, &pitch);
        if (!base)
            return false;
        binding.input->SetPlane(base + static_cast<ptrdiff_t>(pitch) * binding.rowOffset + binding.byteOffset, pitch,
                                src.palette, src.paletteEntries);
    }

    // Plane 0 by pixels or blocks; the chroma planes by their subsampling.
    int64_t units = width;
    int64_t rows = height;
    int64_t unitLeft = area.left;
    int64_t rowTop = area.top;
    if (info.blockFlag) {
        // A partly covered block counts as a whole one, while the left edge rounds down to a block
        // start: with blocks of 6 pixels, width 8 gives (8 + 5) / 6 = 2 units, and left 6 starts
        // at unit 1.
        units = (int64_t{width} + info.blockWidth - 1) / info.blockWidth;
        rows = ShiftRoundingUp(height, info.rowShift);
        unitLeft = area.left / info.blockWidth;
        rowTop = area.top >> info.rowShift;
    }
    PlaneTarget targets[3];
    // First index: whether there are three outputs; second: the destination plane. Three outputs
    // map planes 0, 1, 2 to outputs 1, 2, 0, that is Y, Cb, Cr; otherwise planes and outputs match
    // in order.
    static constexpr int kOutputOfPlane[2][3] = {{0, 1, 0}, {1, 2, 0}};
    for (int p = 0; p < outputs; ++p) {
        PlaneTarget& target = targets[p];
        target.source = m_outputs[kOutputOfPlane[outputs == 3][p]];
        uint8_t* plane = PlaneOf(dst, p, &target.pitch);
        if (!plane)
            return false;
        int64_t left = unitLeft * info.bytesPerUnit;
        int64_t top = rowTop;
        int64_t bytes = units * info.bytesPerUnit;
        int64_t planeRows = rows;
        if (p > 0) {
            // Positions round down and sizes round up, so odd sizes keep their last chroma sample:
            // with a shift of 1, left 3 starts at sample 1 and width 5 takes 3 samples.
            left = int64_t{area.left >> info.chromaShiftX} * info.chromaBytesPerSample;
            top = area.top >> info.chromaShiftY;
            bytes = int64_t{ShiftRoundingUp(width, info.chromaShiftX)} * info.chromaBytesPerSample;
            planeRows = ShiftRoundingUp(height, info.chromaShiftY);
        }
        target.base = plane + static_cast<ptrdiff_t>(top * target.pitch + left);
        target.rowBytes = static_cast<size_t>(bytes);
        target.rows = static_cast<int32_t>(planeRows);
    }

    PrepareNodes();
    for (int p = 0; p < outputs; ++p) {
        // A node whose rows hold fewer bytes than the area's row would be
        // read past its end: a graph built for a narrower image.
        if (targets[p].source.node->GetRowBytes(targets[p].source.output) < targets[p].rowBytes)
            return false;
    }
    // Plane by plane takes precedence over luma first, which in turn applies only to three
    // outputs; everything else interleaves.
    if (outputs == 1)
        RunOnePlane(targets);
    else if (m_planeByPlaneAllowed)
        RunPlanesByPlane(targets, outputs);
    else
        RunPlanesInterleaved(targets, outputs, info.chromaShiftY, outputs == 3 && m_lumaFirstAllowed);
    EndSimd();
    return true;
}

// Needs no graph: the area is clipped to the source size and the planes are copied as they are.
bool CSameFormatConverter::Convert(const ImageDesc& dst, const ConvertRect* rect, const ImageDesc& src)
{
    if (PixelFormatIndex(dst.format) == 0 || PixelFormatIndex(dst.format) != PixelFormatIndex(src.format))
        return false;
    ConvertRect area;
    if (!ResolveArea(dst, rect, src.width, src.height, &area))
        return false;
    int32_t width = area.right - area.left;
    int32_t height = area.bottom - area.top;
    if (width == 0 || height == 0)
        return true;
    const PixelFormatInfo& info = GetPixelFormatInfo(dst.format);
    // A copy of the descriptor, so that moving its plane pointers to the area's corner leaves the
    // caller's untouched. Only the destination is shifted; the source is passed on from its own
    // origin.
    ImageDesc placed = dst;
    int64_t unitLeft = info.blockFlag ? area.left / info.blockWidth : area.left;
    int64_t rowTop = info.blockFlag ? area.top >> info.rowShift : area.top;
    placed.plane0 += static_cast<ptrdiff_t>(rowTop * dst.pitch0 + unitLeft * info.bytesPerUnit);
    int64_t chromaLeft = int64_t{area.left >> info.chromaShiftX} * info.chromaBytesPerSample;
    if (info.extraPlanes >= 1)
        placed.plane1 += static_cast<ptrdiff_t>(int64_t{area.top >> info.chromaShiftY} * dst.pitch1 + chromaLeft);
    if (info.extraPlanes >= 2)
        placed.plane2 += static_cast<ptrdiff_t>(int64_t{area.top >> info.chromaShiftY} * dst.pitch2 + chromaLeft);
    return CopyImagePlanes(placed, src, width, height);
}

} // namespace sl
