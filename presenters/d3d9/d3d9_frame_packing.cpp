/*
 * Reports that no helper exists, clearing the caller's pointer first.
 */
#include "presenters/d3d9/d3d9_frame_packing.h"

namespace sl {

HRESULT CreateFramePackingHelper(REFIID, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return E_FAIL;
}

} // namespace sl
