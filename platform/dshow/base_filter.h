// CBaseFilter: the IBaseFilter every DirectShow filter of the system builds
// on: state, clock, graph membership, the pin list through two virtual
// operations, and graph events.
#pragma once

#include "platform/com_object.h"

#include <windows.h>
#include <dshow.h>

#include <string>

namespace sl {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    // name: the filter's name until the graph gives it one. outer: the
    // controlling unknown, or null. lock: the filter lock, kept alive by the
    // derived class for the filter's life; the pins share it.
    CBaseFilter(const wchar_t* name, IUnknown* outer, CRITICAL_SECTION* lock, REFCLSID classId);
    ~CBaseFilter() override;

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* classId) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

    // The pin list: pins are owned by the derived filter and live as long as
    // it. GetPin answers null outside 0 .. GetPinCount() - 1.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Changes whenever the pin list changes, so that pin enumerators notice.
    LONG GetPinVersion() const { return InterlockedCompareExchange(&m_pinVersion, 0, 0); }
    void IncrementPinVersion() { InterlockedIncrement(&m_pinVersion); }

    FILTER_STATE State() const { return m_state; }
    bool IsStopped() const { return m_state == State_Stopped; }
    // The stream time origin given to the last Run.
    REFERENCE_TIME StartTime() const { return m_start; }

    // Sends a graph event through the graph's IMediaEventSink; E_NOTIMPL
    // when the filter is in no graph or the graph takes no events.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
    // Asks the graph to reconnect pin (with type, or any type when null).
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);

    // The graph the filter is in, borrowed (a filter holds no reference on
    // its graph, which holds one on the filter), or null.
    IFilterGraph* Graph() const { return m_graph; }
    CRITICAL_SECTION* FilterLock() const { return m_lock; }

protected:
    CRITICAL_SECTION* m_lock;
    FILTER_STATE m_state = State_Stopped;
    REFERENCE_TIME m_start = 0;
    IReferenceClock* m_clock = nullptr;     // owned reference
    IFilterGraph* m_graph = nullptr;        // borrowed, see Graph()
    IMediaEventSink* m_eventSink = nullptr; // borrowed like the graph
    std::wstring m_name;

private:
    CLSID m_classId;
    mutable volatile LONG m_pinVersion = 1;
};

} // namespace sl
