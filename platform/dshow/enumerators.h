// The pin and media-type enumerators that filters and pins hand out. Each
// keeps its source alive with a reference and notices when the source's list
// changes (VFW_E_ENUM_OUT_OF_SYNC until Reset).
#pragma once

#include <windows.h>
#include <dshow.h>

namespace sl {

class CBaseFilter;
class CBasePin;

// A new enumerator of filter's pins in GetPin order, in *pins with one
// reference. E_POINTER for a null out-pointer.
HRESULT CreatePinEnumerator(CBaseFilter* filter, IEnumPins** pins);

// A new enumerator of pin's preferred types (CBasePin::GetMediaType order);
// each Next hands out CoTaskMem records the caller frees (DeleteMediaType).
HRESULT CreateMediaTypeEnumerator(CBasePin* pin, IEnumMediaTypes** types);

} // namespace sl
