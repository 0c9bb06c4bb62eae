/*
 * Turns the renderer's surface index into an index in the presenter's array. SurfacesToAllocate
 * resets the rotation, FinishSurfaceAllocation fits it to the surfaces received, and PickSurface
 * advances it on each successful call. The state belongs to the caller.
 */
#include "presenters/vmr9/vmr9_surface_rotation.h"

#include <algorithm>

namespace sl {

DWORD SurfacesToAllocate(DWORD requested, SurfaceRotation* rotation)
{
    *rotation = {};
    if (requested == 1) {
        rotation->count = static_cast<int>(kRotatedSurfaceCount);
        return kRotatedSurfaceCount;
    }
    return requested;
}

DWORD FinishSurfaceAllocation(DWORD requested, DWORD received, SurfaceRotation* rotation)
{
    if (rotation->count != 0 && static_cast<DWORD>(rotation->count) != received)
        rotation->count = static_cast<int>(received);
    rotation->index = 0;
    return std::min(received, requested);
}

HRESULT PickSurface(DWORD index, DWORD surfaceCount, SurfaceRotation* rotation, DWORD* arrayIndex)
{
    if (index >= surfaceCount)
        return E_FAIL;
    if (rotation->count > 0) {
        // The step comes before the pick: with count 4 and index 0, calls after an allocation give
        // 1, 2, 3, 0.
        rotation->index = (rotation->index + 1) % rotation->count;
        const DWORD picked = index + static_cast<DWORD>(rotation->index);
        if (picked >= surfaceCount)
            return E_INVALIDARG;
        *arrayIndex = picked;
        return S_OK;
    }
    rotation->index = static_cast<int>(index);
    *arrayIndex = index;
    return S_OK;
}

} // namespace sl
