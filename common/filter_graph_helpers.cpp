/*
 * Walks the pins of a DirectShow filter and the filters of a graph through COM enumerators, and
 * answers questions about a single pin. FindPin holds the loop behind both pin searches;
 * FindFilterByClsid runs its own loop over filters, and the text variant joins it once the class
 * id is parsed. References received from the queries are either released on the spot or handed to
 * a ComPtr, so callers get owned pointers.
 */
#include "common/filter_graph_helpers.h"

#include "platform/hresult_error.h"

#include <cwchar>

namespace sl {

using Microsoft::WRL::ComPtr;

namespace {

bool HasDirection(IPin* pin, PIN_DIRECTION direction)
{
    PIN_DIRECTION found;
    return SUCCEEDED(pin->QueryDirection(&found)) && found == direction;
}

// Calls visit(pin) for each pin of filter in order until it returns true;
// returns that pin, or null.
template <class Visit>
ComPtr<IPin> FindPin(IBaseFilter* filter, Visit visit)
{
    if (!filter)
        return nullptr;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())) || !pins)
        return nullptr;
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    // ReleaseAndGetAddressOf drops the previous pin before the next one is stored, so a rejected
    // pin is not leaked. Any result but S_OK ends the walk, whether it means the end of the list
    // or a failing enumerator.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), &fetched) == S_OK && fetched == 1) {
        if (pin && visit(pin.Get()))
            return pin;
    }
    return nullptr;
}

} // namespace

ComPtr<IPin> GetUpstreamPin(IBaseFilter* filter, IPin* pin)
{
    ComPtr<IPin> upstream;
    // The pin FindPin returns is ignored: the wanted result is the peer that the visitor leaves in
    // upstream. A failing ConnectedTo makes the visitor return false, so the search moves on to
    // the next pin.
    FindPin(filter, [&](IPin* candidate) {
        if (pin && candidate != pin)
            return false;
        return HasDirection(candidate, PINDIR_INPUT) &&
               SUCCEEDED(candidate->ConnectedTo(upstream.ReleaseAndGetAddressOf())) && upstream;
    });
    return upstream;
}

ComPtr<IPin> GetFirstPinWithDirection(IBaseFilter* filter, PIN_DIRECTION direction)
{
    return FindPin(filter, [&](IPin* candidate) { return HasDirection(candidate, direction); });
}

ComPtr<IBaseFilter> FindFilterByClsid(REFCLSID classId, IFilterGraph* graph)
{
    if (!graph)
        return nullptr;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.GetAddressOf())) || !filters)
        return nullptr;
    ComPtr<IBaseFilter> filter;
    ULONG fetched = 0;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), &fetched) == S_OK && fetched == 1) {
        CLSID found;
        if (filter && SUCCEEDED(filter->GetClassID(&found)) && IsEqualCLSID(found, classId))
            return filter;
    }
    return nullptr;
}

ComPtr<IBaseFilter> FindFilterByClsidText(const wchar_t* classIdText, IFilterGraph* graph)
{
    if (!classIdText)
        return nullptr;
    // CLSIDFromString takes a writable string.
    BSTR copy = SysAllocString(classIdText);
    if (!copy)
        ThrowHResult(E_OUTOFMEMORY);
    CLSID classId;
    HRESULT hr = CLSIDFromString(copy, &classId);
    SysFreeString(copy);
    if (FAILED(hr))
        return nullptr;
    return FindFilterByClsid(classId, graph);
}

std::wstring GetPinName(IPin* pin)
{
    if (!pin)
        return {};
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return {};
    // QueryPinInfo hands back the owning filter with a reference added. Only the name is needed
    // here, so that reference is given up at once.
    if (info.pFilter)
        info.pFilter->Release();
    // The peer may not terminate the name within its 128 characters.
    size_t length = wcsnlen(info.achName, MAX_PIN_NAME);
    const wchar_t* name = info.achName;
    if (length > 0 && name[0] == kHiddenPinPrefix) {
        ++name;
        --length;
    }
    return std::wstring(name, length);
}

ComPtr<IBaseFilter> GetPinOwner(IPin* pin)
{
    if (!pin)
        return nullptr;
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    ComPtr<IBaseFilter> owner;
    // Attach takes over the reference QueryPinInfo added; a plain assignment would add a second
    // one and leak the filter.
    owner.Attach(info.pFilter);
    return owner;
}

GUID GetFilterClsid(IBaseFilter* filter)
{
    GUID classId = GUID_NULL;
    if (filter && FAILED(filter->GetClassID(&classId)))
        classId = GUID_NULL;
    return classId;
}

// The temporary ComPtr lives until the full expression ends, so the raw pointer stays valid
// throughout GetFilterClsid.
GUID GetPinOwnerClsid(IPin* pin) { return GetFilterClsid(GetPinOwner(pin).Get()); }

} // namespace sl
