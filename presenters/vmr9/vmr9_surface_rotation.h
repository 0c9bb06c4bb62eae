// How the Video Mixing Renderer 9 presenter hands out the renderer's
// surfaces. A renderer that asks for a single buffer would draw every frame
// into the one surface the presenter is showing; the presenter allocates
// four instead, tells the renderer of one, and gives out the next one on
// each GetSurface, so a new frame never lands in the surface on screen.
#pragma once

#include <windows.h>

namespace sl {

struct SurfaceRotation {
    int count = 0; // surfaces rotated through; 0: no rotation
    int index = 0; // the last one given out
};

// A single buffer is made this many.
inline constexpr DWORD kRotatedSurfaceCount = 4;

// The number of surfaces to allocate when the renderer asks for requested;
// *rotation is set for the allocation (index 0).
DWORD SurfacesToAllocate(DWORD requested, SurfaceRotation* rotation);

// After the allocation gave received surfaces: the rotation follows what was
// actually made, and the count to report back to the renderer is returned
// (never more than it asked for).
DWORD FinishSurfaceAllocation(DWORD requested, DWORD received, SurfaceRotation* rotation);

// The array index of the surface to give out for the renderer's index, of
// surfaceCount surfaces: E_FAIL for an index the renderer was not given,
// E_INVALIDARG when the rotation would step past the array.
HRESULT PickSurface(DWORD index, DWORD surfaceCount, SurfaceRotation* rotation, DWORD* arrayIndex);

} // namespace sl
