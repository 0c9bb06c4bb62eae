// CBasePin: the IPin half that every pin shares: connection with media-type
// negotiation, disconnection, the pin's information and the media-type
// enumerator. Pins are owned by their filter: their reference count is the
// filter's, so a pin lives exactly as long as the filter.
#pragma once

#include "platform/com_object.h"
#include "platform/dshow/media_type.h"

#include <windows.h>
#include <dshow.h>

#include <string>

namespace sl {

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
public:
    // filter: the owner (not referenced). lock: the filter lock, shared by
    // the filter and its pins. name: the pin's name and default id.
    CBasePin(CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name, PIN_DIRECTION direction);
    ~CBasePin() override;

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // S_OK when the pin takes type; any other value refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The pin's preferred types by position: S_OK, or VFW_S_NO_MORE_ITEMS
    // past the last one (the base has none).
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Adopts type as the connection's type.
    virtual HRESULT SetMediaType(const CMediaType* type);
    // Checks that pin may be the peer (the base checks the direction).
    virtual HRESULT CheckConnect(IPin* pin);
    // Undoes what CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect();
    // The last step of a connection, once both sides agreed on the type.
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // State changes of the filter, for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    bool IsConnected() const { return m_connected != nullptr; }
    // The peer, borrowed (valid while connected), or null.
    IPin* GetConnected() const { return m_connected; }
    const CMediaType& CurrentMediaType() const { return m_mediaType; }
    const std::wstring& Name() const { return m_name; }
    PIN_DIRECTION Direction() const { return m_direction; }
    CBaseFilter* Filter() const { return m_filter; }
    bool IsStopped() const;

    // Changes when the preferred types change, so that enumerators notice.
    LONG GetMediaTypeVersion() const { return InterlockedCompareExchange(&m_typeVersion, 0, 0); }
    void IncrementTypeVersion() { InterlockedIncrement(&m_typeVersion); }

    // The segment from the last NewSegment.
    REFERENCE_TIME SegmentStart() const { return m_segmentStart; }
    REFERENCE_TIME SegmentStop() const { return m_segmentStop; }
    double SegmentRate() const { return m_segmentRate; }

protected:
    // Tries one fully specified type with receivePin.
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Tries each type of an enumerator that matches partial (may be null).
    HRESULT TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partial, IEnumMediaTypes* types);
    // Finds a type both sides take: the receiving pin's first, then ours.
    HRESULT AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* partial);
    // Forgets the peer and the type.
    void ClearConnection();

    CBaseFilter* m_filter;
    CRITICAL_SECTION* m_lock;
    std::wstring m_name;
    PIN_DIRECTION m_direction;
    IPin* m_connected = nullptr; // owned reference while connected
    CMediaType m_mediaType;
    // Whether a connected filter that is not stopped may take a new type.
    bool m_canReconnectWhenActive = false;
    REFERENCE_TIME m_segmentStart = 0;
    REFERENCE_TIME m_segmentStop = 0x7FFFFFFFFFFFFFFFLL;
    double m_segmentRate = 1.0;

private:
    mutable volatile LONG m_typeVersion = 1;
};

} // namespace sl
