// The frame-packing helper: an optional COM component, in a module beside
// the system's own, that would wrap the Direct3D 9 device and draw the two
// views of frame-packed (stereoscopic) video. Its module name and its
// interfaces are not known to this system, so no helper is ever loaded:
// the presenters paint without the packing step, GetVideoSize never halves
// and the device is never wrapped. This is the one place that would change
// if a helper became known.
#pragma once

#include <windows.h>

namespace sl {

// The identifier through which a host asks the VMR-9 presenter (and, by
// forwarding, the subtitle controller) for the helper. The EVR presenter
// refuses it with E_FAIL.
// {6D3A1B74-0E5C-4B2F-8D9A-33C1F0E6B582}
inline constexpr IID IID_IFramePackingHelperSource = {
    0x6d3a1b74, 0x0e5c, 0x4b2f, {0x8d, 0x9a, 0x33, 0xc1, 0xf0, 0xe6, 0xb5, 0x82}};

// The helper's answer to QueryInterface(iid, out) once it is loaded: as
// there is none, *out becomes null and the result is E_FAIL (E_POINTER for
// a null out).
HRESULT CreateFramePackingHelper(REFIID iid, void** out);

} // namespace sl
