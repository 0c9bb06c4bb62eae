// The EVR presenter's choice among the mixer's output types: which subtypes
// it takes and in what preference, and the picture aspect of a frame.
#pragma once

#include <windows.h>
#include <mfobjects.h>

#include <cstdint>

namespace sl {

// The preference of a mixer output subtype, from the first 32 bits of its
// GUID (a FourCC or a Direct3D format number): higher is preferred, 0 is
// refused. tenBit: the presenter's 10-bit surfaces are on, which puts
// X8R8G8B8 first.
int GetSubtypeRank(uint32_t subtypeCode, bool tenBit);

// S_OK for a progressive video type whose subtype is ranked; otherwise
// MF_E_INVALIDMEDIATYPE.
HRESULT CheckMixerOutputType(IMFMediaType* type, bool tenBit);

// The picture aspect of width x height pixels of pixel aspect
// pixelX:pixelY, reduced by the common factors; a missing (0) pixel aspect
// counts as square.
SIZE PictureAspect(uint32_t width, uint32_t height, uint32_t pixelX, uint32_t pixelY);

} // namespace sl
