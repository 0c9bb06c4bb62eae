// Converters: the object a finished conversion graph becomes, which pulls
// the graph's rows into one to three destination planes, and the converter
// for two images of one format.
#pragma once

#include <cstdint>

#include "convert/graph/growable_array.h"
#include "convert/graph/pixel_node.h"
#include "convert/image_desc.h"

namespace sl {

// A rectangle of the destination, in pixels: left and top inclusive, right
// and bottom exclusive.
struct ConvertRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class IPixelConverter {
public:
    virtual ~IPixelConverter() = default;
    // Converts the source (read from its origin) into the rectangle of the
    // destination, or the whole destination when rect is null; the area is
    // the rectangle clipped to what the converter was built for. False,
    // with nothing written, for a rectangle outside the destination or
    // inverted, or images whose formats or planes the converter cannot
    // take. Throws CConversionError when a buffer cannot be allocated (the
    // converter stays usable).
    virtual bool Convert(const ImageDesc& dst, const ConvertRect* rect, const ImageDesc& src) = 0;
    bool ConvertAll(const ImageDesc& dst, const ImageDesc& src) { return Convert(dst, nullptr, src); }
};

// Which source plane a node receives on every Convert, and where in it to
// start.
struct PlaneSourceBinding {
    IPlaneInput* input = nullptr;
    int32_t plane = 0;      // 0, 1 or 2
    int32_t byteOffset = 0;
    int32_t rowOffset = 0;
};

// Owns a finished graph (its nodes are deleted last created first) and runs
// it with the loop that the order flags allow.
class CPixelConverter : public IPixelConverter {
public:
    CPixelConverter() = default;
    CPixelConverter(const CPixelConverter&) = delete;
    CPixelConverter& operator=(const CPixelConverter&) = delete;
    ~CPixelConverter() override;

    bool Convert(const ImageDesc& dst, const ConvertRect* rect, const ImageDesc& src) override;

    // Set by the builder: output k (missing: {null, 0}), the nodes and the
    // bindings (taken over), and the order flags.
    NodeOutput m_outputs[3];
    CGrowableArray<IPixelNode*> m_nodes;
    CGrowableArray<PlaneSourceBinding> m_bindings;
    bool m_lumaFirstAllowed = true;
    bool m_planeByPlaneAllowed = true;

private:
    struct PlaneTarget;
    int OutputCount() const;
    void PrepareNodes();
    void WritePlaneRow(const PlaneTarget& target, int32_t row, bool copyRowAllowed);
    void RunOnePlane(const PlaneTarget targets[]);
    void RunPlanesByPlane(const PlaneTarget targets[], int count);
    void RunPlanesInterleaved(const PlaneTarget targets[], int count, int vShift, bool lumaFirst);
};

// For two images of one format: copies every plane of the area.
class CSameFormatConverter : public IPixelConverter {
public:
    bool Convert(const ImageDesc& dst, const ConvertRect* rect, const ImageDesc& src) override;
};

} // namespace sl
