// Free functions that walk DirectShow filters, pins and graphs: a filter's
// connected upstream pin, the first pin of a direction, a filter of a class,
// a pin's name, owner and owner class. They hold no state and report no
// errors: a failing call skips the pin or filter at hand, and the result is
// then null, an empty name or GUID_NULL.
//
// Every interface comes back as an owned reference (a ComPtr): a pin or
// filter may leave the graph, or a pin be disconnected, on another thread
// while the caller still uses it.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

namespace sl {

// The upstream output pin connected to one of filter's input pins: to pin
// when given (null when pin is an output pin or unconnected), else to the
// first connected input pin in enumeration order. Null for a null filter.
Microsoft::WRL::ComPtr<IPin> GetUpstreamPin(IBaseFilter* filter, IPin* pin = nullptr);

// The first of filter's pins, in enumeration order, with that direction.
Microsoft::WRL::ComPtr<IPin> GetFirstPinWithDirection(IBaseFilter* filter, PIN_DIRECTION direction);

// The first filter of graph whose class id is classId.
Microsoft::WRL::ComPtr<IBaseFilter> FindFilterByClsid(REFCLSID classId, IFilterGraph* graph);

// FindFilterByClsid with the class id written as text ("{...}"); null when
// the text is not a class id. Throws CHResultError(E_OUTOFMEMORY) when the
// text cannot be copied.
Microsoft::WRL::ComPtr<IBaseFilter> FindFilterByClsidText(const wchar_t* classIdText, IFilterGraph* graph);

// Names that begin with this character are pins the graph builder must not
// render on its own; GetPinName leaves it off.
constexpr wchar_t kHiddenPinPrefix = L'~';

// The pin's name (at most 128 characters), without a leading
// kHiddenPinPrefix; empty for a null pin or a failed query.
std::wstring GetPinName(IPin* pin);

// The filter that owns pin, or null.
Microsoft::WRL::ComPtr<IBaseFilter> GetPinOwner(IPin* pin);

// The class id of filter, or GUID_NULL (null filter, failed query).
GUID GetFilterClsid(IBaseFilter* filter);

// GetFilterClsid of the pin's owner.
GUID GetPinOwnerClsid(IPin* pin);

} // namespace sl
