// The one lock over the texture pools of every Direct3D 9 picture
// allocator: pictures return their textures on whichever thread drops
// their last reference, while allocators take from and clear the pools. A
// leaf lock: nothing else is taken while it is held.
#pragma once

#include <windows.h>

namespace sl {

CRITICAL_SECTION& Direct3D9TexturePoolLock();

} // namespace sl
