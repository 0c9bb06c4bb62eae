/*
 * Connects a pin to a peer by negotiating a media type, and keeps the peer pointer and agreed type
 * that other methods report. Connect picks candidate types through AgreeMediaType and
 * TryMediaTypes, and AttemptConnection offers each to the peer's ReceiveConnection. Derived
 * classes join in through virtual hooks, called in the order CheckConnect, CheckMediaType,
 * SetMediaType, CompleteConnect, with BreakConnect after a failure. Connection changes happen
 * under the shared filter lock, and m_connected owns a reference from the moment it is set.
 */
#include "platform/dshow/base_pin.h"

#include "platform/dshow/base_filter.h"
#include "platform/dshow/enumerators.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <cstring>

namespace sl {

CBasePin::CBasePin(CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name, PIN_DIRECTION direction)
    : m_filter(filter), m_lock(lock), m_name(name ? name : L""), m_direction(direction)
{
}

CBasePin::~CBasePin()
{
    if (m_connected)
        m_connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_filter->AddRef(); }
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_filter->Release(); }

bool CBasePin::IsStopped() const { return m_filter->IsStopped(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!receivePin)
            return E_POINTER;
        CLockScope lock(*m_lock);
        if (m_connected)
            return VFW_E_ALREADY_CONNECTED;
        if (!IsStopped() && !m_canReconnectWhenActive)
            return VFW_E_NOT_STOPPED;
        // A fully specified type gets one attempt and no fallback. A null type, or one with a
        // GUID_NULL wildcard, goes on to AgreeMediaType, which uses it to filter the enumerated
        // candidates.
        if (type) {
            CMediaType wanted(*type);
            if (!wanted.IsPartiallySpecified())
                return AttemptConnection(receivePin, &wanted);
        }
        return AgreeMediaType(receivePin, type);
    });
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* partial)
{
    // The receiving pin usually knows best what it renders; ours come second.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; ++round) {
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = round == 0 ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        if (FAILED(hr) || !types)
            continue;
        hr = TryMediaTypes(receivePin, partial, types);
        types->Release();
        if (SUCCEEDED(hr))
            return hr;
        // A round that merely found nothing acceptable must not hide a more telling error. If
        // round 0 ends with VFW_E_NO_TRANSPORT and round 1 with VFW_E_NO_ACCEPTABLE_TYPES, the
        // caller gets VFW_E_NO_TRANSPORT.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            last = hr;
    }
    return last;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partial, IEnumMediaTypes* types)
{
    types->Reset();
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
            break;
        CMediaType candidate;
        HRESULT copied = candidate.Set(*next);
        DeleteMediaType(next);
        if (FAILED(copied))
            return copied;
        if (partial && !candidate.MatchesPartial(*partial))
            continue;
        HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return hr;
        // These two codes say little more than that this candidate was refused, so they leave last
        // alone. Of the other errors, the latest one is returned.
        if (hr != E_FAIL && hr != VFW_E_TYPE_NOT_ACCEPTED)
            last = hr;
    }
    return last;
}

// Runs the whole handshake for one type and forgets the peer again on failure, so that the caller
// can go on to the next candidate. Call it with the lock held and m_connected null, because the
// pointer is overwritten without a release.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // An override of CheckConnect may have acquired something before it refused. BreakConnect
        // therefore has to cope with a setup that is incomplete or was never made.
        BreakConnect();
        return hr;
    }
    if (CheckMediaType(type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Peer and type are recorded before ReceiveConnection, so that ConnectedTo and
    // ConnectionMediaType already answer if the peer asks during that call.
    m_connected = receivePin;
    m_connected->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr))
        hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr))
            return S_OK;
        // The peer has completed its half in ReceiveConnection and must be told to drop it; the
        // cleanup below covers only this side.
        receivePin->Disconnect();
    }
    // BreakConnect goes first, so that an override can still reach the peer and type that
    // ClearConnection forgets.
    BreakConnect();
    ClearConnection();
    return FAILED(hr) ? hr : E_FAIL;
}

void CBasePin::ClearConnection()
{
    if (m_connected)
        m_connected->Release();
    m_connected = nullptr;
    m_mediaType.Clear();
}

// The accepting half of the handshake, called by the connecting pin from its AttemptConnection. On
// failure it undoes its own steps and returns the error, which makes the connector undo its side
// too.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!connector || !type)
            return E_POINTER;
        CLockScope lock(*m_lock);
        if (m_connected)
            return VFW_E_ALREADY_CONNECTED;
        if (!IsStopped() && !m_canReconnectWhenActive)
            return VFW_E_NOT_STOPPED;
        HRESULT hr = CheckConnect(connector);
        if (FAILED(hr)) {
            BreakConnect();
            return hr;
        }
        CMediaType offered;
        hr = offered.Set(*type);
        if (FAILED(hr) || CheckMediaType(&offered) != S_OK) {
            BreakConnect();
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
        m_connected = connector;
        m_connected->AddRef();
        hr = SetMediaType(&offered);
        if (SUCCEEDED(hr))
            hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
        BreakConnect();
        ClearConnection();
        return hr;
    });
}

// Clears this side only, so each pin of a connection needs its own call. If BreakConnect fails,
// the peer and type are kept and the pin still counts as connected.
STDMETHODIMP CBasePin::Disconnect()
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope lock(*m_lock);
        if (!IsStopped())
            return VFW_E_NOT_STOPPED;
        if (!m_connected)
            return S_FALSE;
        HRESULT hr = BreakConnect();
        if (FAILED(hr))
            return hr;
        ClearConnection();
        return S_OK;
    });
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    // The lock is held until AddRef is done; otherwise a concurrent Disconnect could release the
    // peer in between.
    CLockScope lock(*m_lock);
    *pin = m_connected;
    if (!m_connected)
        return VFW_E_NOT_CONNECTED;
    m_connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!type)
            return E_POINTER;
        CLockScope lock(*m_lock);
        if (!m_connected) {
            std::memset(type, 0, sizeof(*type));
            return VFW_E_NOT_CONNECTED;
        }
        return CopyMediaType(type, &m_mediaType);
    });
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = m_filter;
    m_filter->AddRef();
    size_t length = m_name.size();
    // One element is kept for the terminator: with MAX_PIN_NAME at 128, a name of 200 characters
    // is cut to 127.
    if (length >= MAX_PIN_NAME)
        length = MAX_PIN_NAME - 1;
    std::memcpy(info->achName, m_name.data(), length * sizeof(wchar_t));
    info->achName[length] = L'\0';
    info->dir = m_direction;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, m_name.c_str(), bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!type)
            return E_POINTER;
        CMediaType offered(*type);
        return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    return GuardHResult([&] { return CreateMediaTypeEnumerator(this, types); });
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_segmentStart = start;
    m_segmentStop = stop;
    m_segmentRate = rate;
    return S_OK;
}

// VFW_S_NO_MORE_ITEMS is a success code, so callers must compare with S_OK; SUCCEEDED would take
// the end of the list for another type.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mediaType.Set(*type); }

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION peer;
    HRESULT hr = pin->QueryDirection(&peer);
    if (FAILED(hr))
        return hr;
    return peer == m_direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

} // namespace sl
