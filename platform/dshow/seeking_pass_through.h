// CSeekingPassThrough: the IMediaSeeking and IMediaPosition of a filter's
// output pin that only passes requests on. A filter that neither reads nor
// demultiplexes a file cannot seek by itself; a graph manager asks the
// renderers, each renderer asks the pin before it, and so every filter in
// between hands the request to the output pin upstream of its input pin,
// until the request reaches the filter that reads the file.
//
// The object is aggregated in the output pin (its IUnknown is the pin's)
// and owned by it. It holds no lock while the upstream pin runs a call (the
// input pin's lock only while it reads the peer): a seek flushes the graph,
// and the flush comes back through the filter's own pins.
#pragma once

#include "platform/com_object.h"

#include <windows.h>
#include <dshow.h>

namespace sl {

class CSeekingPassThrough : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // outer: the output pin that exposes the object. inputPin: the pin
    // whose connected peer gets every request (borrowed; it must outlive
    // this object, as a filter's pins do).
    CSeekingPassThrough(IUnknown* outer, IPin* inputPin);

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IMediaSeeking: every method is the upstream pin's, E_NOTIMPL while the
    // input pin is unconnected or its peer cannot seek.
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // IDispatch: no type information is offered; callers use the methods
    // of IMediaPosition directly.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                        VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    // IMediaPosition: likewise the upstream pin's own IMediaPosition.
    STDMETHODIMP get_Duration(REFTIME* length) override;
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME time) override;
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME time) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* canSeek) override;
    STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

private:
    // Runs call on the upstream pin's interface iid (a reference held for
    // the call); E_NOTIMPL when there is none.
    template <class Interface, class Call>
    HRESULT Forward(REFIID iid, Call&& call);

    IPin* const m_inputPin;
};

} // namespace sl
