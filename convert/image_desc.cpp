/*
 * Rewrites the three plane addresses of a copied image record as offsets from one base, while the
 * palette pointer stays absolute.
 */
#include "convert/image_desc.h"

namespace sl {

namespace {

uint8_t* OffsetFrom(uint8_t* plane, const uint8_t* base)
{
    // Subtracts as integers, because the plane may belong to another buffer or be null; the result
    // then wraps around.
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(plane) - reinterpret_cast<uintptr_t>(base));
}

} // namespace

ImageDesc* MakeRelativeImageDesc(ImageDesc* out, const ImageDesc& desc, const uint8_t* base)
{
    *out = desc;
    out->plane0 = OffsetFrom(desc.plane0, base);
    out->plane1 = OffsetFrom(desc.plane1, base);
    out->plane2 = OffsetFrom(desc.plane2, base);
    return out;
}

} // namespace sl
