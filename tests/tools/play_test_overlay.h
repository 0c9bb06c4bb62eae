// What the play tool's tests share: Sublayer's objects from the built DLL,
// and how many pixels a frame's cue changed.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sltest {

// The built DLL, loaded as COM loads it, so the tests do not depend on what
// the prefix's registry holds while other tests register and unregister.
HMODULE BuiltSublayerDll();

// An object of clsid from the built DLL's class factory, asked for iid;
// *object gets one reference.
HRESULT CreateFromBuiltDll(REFCLSID clsid, REFIID iid, void** object);

// The overlay filter from the built DLL's class factory; *filter gets one
// reference.
HRESULT CreateBuiltOverlay(IBaseFilter** filter);

// Pixels of two 32-bit frames whose colour differs; frames of different
// sizes count every pixel of the larger one beyond the smaller.
size_t ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

} // namespace sltest
