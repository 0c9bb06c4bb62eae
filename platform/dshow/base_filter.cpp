/*
 * Implements the part of a DirectShow filter that does not depend on its media: state changes,
 * clock, pin lookup, graph membership and graph events. Stop, Pause and Run walk the pins that the
 * derived class supplies through GetPinCount and GetPin, and pass the change to the connected
 * ones. The state, clock, name and graph pointers are changed under m_lock, which the pins share.
 * NotifyEvent and ReconnectPin use the graph pointers that JoinFilterGraph stored, so they fail
 * while the filter is in no graph.
 */
#include "platform/dshow/base_filter.h"

#include "platform/dshow/base_pin.h"
#include "platform/dshow/enumerators.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <cstring>

namespace sl {

CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* outer, CRITICAL_SECTION* lock, REFCLSID classId)
    : CUnknown(outer), m_lock(lock), m_name(name ? name : L""), m_classId(classId)
{
}

CBaseFilter::~CBaseFilter()
{
    if (m_clock)
        m_clock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three.
    if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = m_classId;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    return GuardHResult([&] {
        CLockScope lock(*m_lock);
        HRESULT result = S_OK;
        if (m_state != State_Stopped) {
            // Every pin is told, even after one fails, so that none keeps its
            // allocator committed.
            for (int i = 0; i < GetPinCount(); ++i) {
                CBasePin* pin = GetPin(i);
                if (pin && pin->IsConnected()) {
                    // The first failure is the one reported, and the state still becomes
                    // State_Stopped afterwards. While Inactive runs, State() still gives the old
                    // state.
                    HRESULT hr = pin->Inactive();
                    if (FAILED(hr) && SUCCEEDED(result))
                        result = hr;
                }
            }
        }
        m_state = State_Stopped;
        return result;
    });
}

// Pins are activated just on the way out of State_Stopped; from State_Running only the state
// changes. The first pin that fails ends the call with the state still State_Stopped.
STDMETHODIMP CBaseFilter::Pause()
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope lock(*m_lock);
        if (m_state == State_Stopped) {
            for (int i = 0; i < GetPinCount(); ++i) {
                CBasePin* pin = GetPin(i);
                if (pin && pin->IsConnected()) {
                    HRESULT hr = pin->Active();
                    if (FAILED(hr))
                        return hr;
                }
            }
        }
        m_state = State_Paused;
        return S_OK;
    });
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start)
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope lock(*m_lock);
        if (m_state == State_Stopped) {
            // Pause takes m_lock again, which works because a critical section can be entered
            // repeatedly by its owner. On success this class's Pause leaves State_Paused, so the
            // pin loop below runs in the same call.
            HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        m_start = start;
        if (m_state == State_Paused) {
            for (int i = 0; i < GetPinCount(); ++i) {
                CBasePin* pin = GetPin(i);
                if (pin && pin->IsConnected()) {
                    HRESULT hr = pin->Run(start);
                    if (FAILED(hr))
                        return hr;
                }
            }
        }
        m_state = State_Running;
        return S_OK;
    });
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    return GuardHResult([&] {
        CLockScope lock(*m_lock);
        // The new clock is referenced before the old one is released, so passing the current clock
        // again cannot destroy it in between.
        if (clock)
            clock->AddRef();
        if (m_clock)
            m_clock->Release();
        m_clock = clock;
        return S_OK;
    });
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    CLockScope lock(*m_lock);
    *clock = m_clock;
    if (m_clock)
        m_clock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins)
{
    return GuardHResult([&] { return CreatePinEnumerator(this, pins); });
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    return GuardHResult([&]() -> HRESULT {
        if (!pin)
            return E_POINTER;
        *pin = nullptr;
        if (!id)
            return E_POINTER;
        CLockScope lock(*m_lock);
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* candidate = GetPin(i);
            // A pin's name is its id here; of two pins with the same name, the lower index wins.
            if (candidate && candidate->Name() == id) {
                *pin = candidate;
                candidate->AddRef();
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    });
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    CLockScope lock(*m_lock);
    size_t length = m_name.size();
    // MAX_FILTER_NAME counts the terminator: at 128, a name of 200 characters is cut to 127.
    if (length >= MAX_FILTER_NAME)
        length = MAX_FILTER_NAME - 1;
    std::memcpy(info->achName, m_name.data(), length * sizeof(wchar_t));
    info->achName[length] = L'\0';
    info->pGraph = m_graph;
    if (m_graph)
        m_graph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    return GuardHResult([&] {
        CLockScope lock(*m_lock);
        // A null graph means the filter is leaving, and both borrowed pointers end up null.
        m_graph = graph;
        m_eventSink = nullptr;
        if (graph) {
            // Kept without a reference, as the graph pointer is (see Graph()).
            IMediaEventSink* sink = nullptr;
            if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
                m_eventSink = sink;
                // The graph already holds the filter, so keeping a counted reference back would
                // form a cycle that frees neither.
                sink->Release();
            }
        }
        if (name)
            m_name = name;
        return S_OK;
    });
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = m_eventSink;
    if (!sink)
        return E_NOTIMPL;
    // The graph's completion events name the filter that sent them.
    if (code == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type)
{
    IFilterGraph* graph = m_graph;
    if (!graph)
        return E_NOINTERFACE;
    IFilterGraph2* graph2 = nullptr;
    // ReconnectEx can carry the wanted type. The fallback Reconnect has no such parameter, so type
    // is ignored there.
    if (SUCCEEDED(graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
        HRESULT hr = graph2->ReconnectEx(pin, type);
        graph2->Release();
        return hr;
    }
    return graph->Reconnect(pin);
}

} // namespace sl
