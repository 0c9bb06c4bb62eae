/*
 * Relays seeking and position calls to whichever pin is connected upstream at that moment. The
 * IMediaSeeking and IMediaPosition methods wrap their arguments in a lambda and give it to
 * Forward, which finds the peer of the input pin, asks it for the same interface, runs the lambda
 * and returns its result. Nothing is cached between calls, so a new connection is picked up by the
 * next call. The IDispatch methods are answered on the spot, without going upstream.
 */
#include "platform/dshow/seeking_pass_through.h"

#include "platform/hresult_error.h"

namespace sl {

// No reference is taken on inputPin. A null pin is accepted here and makes the forwarded methods
// answer E_NOTIMPL.
CSeekingPassThrough::CSeekingPassThrough(IUnknown* outer, IPin* inputPin)
    : CUnknown(outer), m_inputPin(inputPin)
{
}

STDMETHODIMP CSeekingPassThrough::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // The two interfaces are separate bases with their own vtables, so the cast must select the
    // one that matches iid before the pointer goes out as void.
    if (IsEqualIID(iid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (IsEqualIID(iid, IID_IMediaPosition))
        return GetInterface(static_cast<IMediaPosition*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Interface and iid must name the same interface: the pointer obtained for iid is reinterpreted as
// Interface with no further check. Output arguments stay unwritten when no upstream interface is
// found, so callers must test the result before reading them.
template <class Interface, class Call>
HRESULT CSeekingPassThrough::Forward(REFIID iid, Call&& call)
{
    return GuardHResult([&]() -> HRESULT {
        if (!m_inputPin)
            return E_NOTIMPL;
        IPin* peer = nullptr;
        // A failed lookup and a missing peer both become E_NOTIMPL, so an unconnected pin looks
        // like one that cannot seek.
        if (FAILED(m_inputPin->ConnectedTo(&peer)) || !peer)
            return E_NOTIMPL;
        Interface* upstream = nullptr;
        HRESULT hr = peer->QueryInterface(iid, reinterpret_cast<void**>(&upstream));
        // Released before the result is tested, so the failure path drops the peer as well. The
        // upstream interface carries its own reference.
        peer->Release();
        // The peer's own code is replaced here: E_NOINTERFACE, for example, reaches the caller as
        // E_NOTIMPL.
        if (FAILED(hr) || !upstream)
            return E_NOTIMPL;
        // From here on the upstream result is returned unchanged, including success codes such as
        // S_FALSE, which some of these methods use to say no.
        hr = call(upstream);
        upstream->Release();
        return hr;
    });
}

// ---- IMediaSeeking

STDMETHODIMP CSeekingPassThrough::GetCapabilities(DWORD* capabilities)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetCapabilities(capabilities); });
}

STDMETHODIMP CSeekingPassThrough::CheckCapabilities(DWORD* capabilities)
{
    // The DWORD is both input and output: the caller's wanted flags go up, and the upstream pin
    // writes its answer into the same variable.
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->CheckCapabilities(capabilities); });
}

STDMETHODIMP CSeekingPassThrough::IsFormatSupported(const GUID* format)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}

STDMETHODIMP CSeekingPassThrough::QueryPreferredFormat(GUID* format)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}

STDMETHODIMP CSeekingPassThrough::GetTimeFormat(GUID* format)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}

STDMETHODIMP CSeekingPassThrough::IsUsingTimeFormat(const GUID* format)
{
    // The answer is in the code itself, S_OK for yes and S_FALSE for no, so it must not be folded
    // into a plain success test.
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}

STDMETHODIMP CSeekingPassThrough::SetTimeFormat(const GUID* format)
{
    // The format is set on the upstream object and no copy is kept here. Later positions and
    // durations pass through in that format without conversion.
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}

STDMETHODIMP CSeekingPassThrough::GetDuration(LONGLONG* duration)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetDuration(duration); });
}

STDMETHODIMP CSeekingPassThrough::GetStopPosition(LONGLONG* stop)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}

STDMETHODIMP CSeekingPassThrough::GetCurrentPosition(LONGLONG* current)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}

STDMETHODIMP CSeekingPassThrough::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                    LONGLONG source, const GUID* sourceFormat)
{
    // A null format stands for the current one. It is passed on as null, because the current
    // format is known upstream and not here.
    return Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}

STDMETHODIMP CSeekingPassThrough::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                               DWORD stopFlags)
{
    // The caller's own pointers are handed on, so times that the upstream pin writes back under
    // the return-time flag land in the caller's variables.
    return Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* s) {
        return s->SetPositions(current, currentFlags, stop, stopFlags);
    });
}

STDMETHODIMP CSeekingPassThrough::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}

STDMETHODIMP CSeekingPassThrough::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}

STDMETHODIMP CSeekingPassThrough::SetRate(double rate)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* s) { return s->SetRate(rate); });
}

STDMETHODIMP CSeekingPassThrough::GetRate(double* rate)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* s) { return s->GetRate(rate); });
}

STDMETHODIMP CSeekingPassThrough::GetPreroll(LONGLONG* preroll)
{
    return Forward<IMediaSeeking>(IID_IMediaSeeking,
                                  [&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

// ---- IDispatch

STDMETHODIMP CSeekingPassThrough::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    // Zero tells automation clients that there is no type information to ask for, which
    // GetTypeInfo below bears out.
    return S_OK;
}

STDMETHODIMP CSeekingPassThrough::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // With a count of zero no index is in range, not even 0.
    return DISP_E_BADINDEX;
}

STDMETHODIMP CSeekingPassThrough::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CSeekingPassThrough::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

// ---- IMediaPosition

STDMETHODIMP CSeekingPassThrough::get_Duration(REFTIME* length)
{
    // REFTIME is a double in seconds, unlike the LONGLONG of IMediaSeeking. A value of 1.5 travels
    // as 1.5 and is not rescaled to 15000000 units of 100 ns.
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->get_Duration(length); });
}

STDMETHODIMP CSeekingPassThrough::put_CurrentPosition(REFTIME time)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->put_CurrentPosition(time); });
}

STDMETHODIMP CSeekingPassThrough::get_CurrentPosition(REFTIME* time)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->get_CurrentPosition(time); });
}

STDMETHODIMP CSeekingPassThrough::get_StopTime(REFTIME* time)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->get_StopTime(time); });
}

STDMETHODIMP CSeekingPassThrough::put_StopTime(REFTIME time)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->put_StopTime(time); });
}

STDMETHODIMP CSeekingPassThrough::get_PrerollTime(REFTIME* time)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->get_PrerollTime(time); });
}

STDMETHODIMP CSeekingPassThrough::put_PrerollTime(REFTIME time)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->put_PrerollTime(time); });
}

STDMETHODIMP CSeekingPassThrough::put_Rate(double rate)
{
    // This needs the peer's IMediaPosition and is not translated into IMediaSeeking::SetRate. A
    // peer that offers just IMediaSeeking yields E_NOTIMPL here although SetRate may work.
    return Forward<IMediaPosition>(IID_IMediaPosition, [&](IMediaPosition* p) { return p->put_Rate(rate); });
}

STDMETHODIMP CSeekingPassThrough::get_Rate(double* rate)
{
    return Forward<IMediaPosition>(IID_IMediaPosition, [&](IMediaPosition* p) { return p->get_Rate(rate); });
}

STDMETHODIMP CSeekingPassThrough::CanSeekForward(LONG* canSeek)
{
    // The yes or no is in canSeek and the result code says whether it was written.
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->CanSeekForward(canSeek); });
}

STDMETHODIMP CSeekingPassThrough::CanSeekBackward(LONG* canSeek)
{
    return Forward<IMediaPosition>(IID_IMediaPosition,
                                   [&](IMediaPosition* p) { return p->CanSeekBackward(canSeek); });
}

} // namespace sl
