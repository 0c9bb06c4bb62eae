/*
 * Handles the pin side of the overlay transform filter, above all a format change that upstream
 * makes while connected. The input pin checks the new type against its own rules and the output
 * connection, resizes the agreed buffers, then leaves the type with the filter and, if upstream
 * uses the pin's own allocator, on the next sample too. Receive takes the sample's type first and
 * drops the filter's copy, so the change is adopted once by either route. The output pin limits
 * what a connected downstream pin may propose.
 */
#include "filters/overlay_transform_filter.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <cstring>

namespace sl {

namespace {

HRESULT CopyIdText(const wchar_t* text, LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    // Counts the terminator: L"In" takes (2 + 1) * 2 = 6 bytes. The block comes from the COM task
    // allocator because the caller of QueryId frees it.
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, text, bytes);
    return S_OK;
}

} // namespace

// ---- allocator

COverlayOutputAllocator::COverlayOutputAllocator(HRESULT* result) : CMemAllocator(result)
{
    InitializeCriticalSection(&m_pendingLock);
}

COverlayOutputAllocator::~COverlayOutputAllocator() { DeleteCriticalSection(&m_pendingLock); }

STDMETHODIMP COverlayOutputAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                REFERENCE_TIME* stop, DWORD flags)
{
    return GuardHResult([&]() -> HRESULT {
        if (!IsCommitted())
            return VFW_E_NOT_COMMITTED;
        // This call may wait for a free buffer, so the pending lock is taken only afterwards;
        // otherwise SetPendingMediaType, called under the filter lock, would have to wait as long.
        HRESULT hr = CMemAllocator::GetBuffer(sample, start, stop, flags);
        // A failed call leaves the pending type in place for the next sample that is handed out.
        if (FAILED(hr))
            return hr;
        CLockScope lock(m_pendingLock);
        if (m_pending.IsValid()) {
            (*sample)->SetMediaType(&m_pending);
            m_pending.Clear();
        }
        return hr;
    });
}

HRESULT COverlayOutputAllocator::SetPendingMediaType(const AM_MEDIA_TYPE& type)
{
    // A type still waiting is overwritten: after two quick changes only the second goes out.
    CLockScope lock(m_pendingLock);
    return m_pending.Set(type);
}

bool COverlayOutputAllocator::HasPendingMediaType()
{
    CLockScope lock(m_pendingLock);
    return m_pending.IsValid();
}

// ---- input pin

COverlayTransformInputPin::COverlayTransformInputPin(COverlayTransformFilter* filter, HRESULT* result)
    : CTransformInputPin(filter, L"Video"), m_overlay(filter)
{
    if (result)
        *result = S_OK;
}

COverlayTransformInputPin::~COverlayTransformInputPin()
{
    if (m_ownAllocator)
        m_ownAllocator->Release();
}

STDMETHODIMP COverlayTransformInputPin::QueryId(LPWSTR* id) { return CopyIdText(L"In", id); }

STDMETHODIMP COverlayTransformInputPin::GetAllocator(IMemAllocator** allocator)
{
    return GuardHResult([&]() -> HRESULT {
        if (!allocator)
            return E_POINTER;
        *allocator = nullptr;
        CLockScope lock(*m_lock);
        // Made once and handed out again on later calls, so ReceiveConnection can tell by
        // comparing pointers whether upstream uses it.
        if (!m_ownAllocator) {
            HRESULT hr = S_OK;
            auto* made = new COverlayOutputAllocator(&hr);
            // This reference is the pin's own, given back in the destructor. The caller gets a
            // separate one below.
            made->NonDelegatingAddRef();
            if (FAILED(hr)) {
                made->NonDelegatingRelease();
                return hr;
            }
            m_ownAllocator = made;
        }
        *allocator = m_ownAllocator;
        m_ownAllocator->AddRef();
        return S_OK;
    });
}

// Sizes the buffers of the allocator upstream chose for a new input type;
// on failure the old properties are restored and the allocator committed
// again, so that streaming goes on at the old size.
HRESULT COverlayTransformInputPin::ResizeAllocator(const CMediaType& type)
{
    IMemAllocator* allocator = m_allocator;
    if (!allocator)
        return S_OK;
    ALLOCATOR_PROPERTIES old{};
    // The properties of a committed allocator cannot be changed, so it is decommitted first.
    HRESULT hr = allocator->Decommit();
    if (SUCCEEDED(hr))
        hr = allocator->GetProperties(&old);
    if (FAILED(hr)) {
        allocator->Commit();
        return E_FAIL;
    }
    // Starting from the old properties keeps the buffer count and alignment. If no positive size
    // can be worked out below, the old size is simply requested again.
    ALLOCATOR_PROPERTIES wanted = old;
    BITMAPINFOHEADER header;
    if (ReadVideoHeader(type, &header)) {
        // A negative height marks top-down rows, so -480 counts as 480 rows. A size stated in the
        // header wins over the computed one.
        long rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        long bytes = header.biSizeImage ? static_cast<long>(header.biSizeImage)
                                        : FrameBytes(type.subtype, header.biWidth, rows);
        if (bytes > 0)
            wanted.cbBuffer = bytes;
    }
    ALLOCATOR_PROPERTIES granted{};
    hr = allocator->SetProperties(&wanted, &granted);
    if (SUCCEEDED(hr))
        hr = allocator->Commit();
    // SetProperties may succeed and still grant less: with 3110400 bytes wanted and 1382400
    // granted, the old properties are put back.
    if (SUCCEEDED(hr) && granted.cbBuffer >= wanted.cbBuffer)
        return S_OK;
    allocator->Decommit();
    allocator->SetProperties(&old, &granted);
    allocator->Commit();
    return E_FAIL;
}

STDMETHODIMP COverlayTransformInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!connector || !type)
            return E_POINTER;
        CLockScope lock(*m_lock);
        if (!IsConnected())
            return CTransformInputPin::ReceiveConnection(connector, type);
        // A format change from the upstream pin while connected.
        if (connector != GetConnected())
            return VFW_E_ALREADY_CONNECTED;
        CMediaType offered(*type);
        // Both checks come before ResizeAllocator, so a refused type leaves the buffers of the
        // running stream untouched.
        if (CheckMediaType(&offered) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (m_overlay->OutputPin()->IsConnected() &&
            m_overlay->CheckTransform(&offered, &m_overlay->OutputPin()->CurrentMediaType()) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        HRESULT hr = ResizeAllocator(offered);
        if (FAILED(hr))
            return hr;
        // With another allocator this pin has no sample to mark, and the filter's pending copy
        // alone carries the change.
        if (m_ownAllocator && m_allocator == m_ownAllocator) {
            hr = m_ownAllocator->SetPendingMediaType(offered);
            if (FAILED(hr))
                return VFW_E_TYPE_NOT_ACCEPTED;
        }
        // Adopted with the next sample, on the streaming thread: taking the
        // receive lock here would go against the lock order.
        m_overlay->SetPendingInputType(offered);
        return S_OK;
    });
}

// ---- output pin

COverlayTransformOutputPin::COverlayTransformOutputPin(COverlayTransformFilter* filter, HRESULT* result)
    : CTransformOutputPin(filter, L"Output"), m_overlay(filter)
{
    if (result)
        *result = S_OK;
}

STDMETHODIMP COverlayTransformOutputPin::QueryId(LPWSTR* id) { return CopyIdText(L"Out", id); }

HRESULT COverlayTransformOutputPin::CheckMediaType(const CMediaType* type)
{
    if (IsConnected()) {
        // A type the downstream pin proposes while connected keeps our height
        // (its width may be the renderer's stride) and is never ARGB32,
        // which we offer but do not take back as a proposal.
        BITMAPINFOHEADER header;
        if (!ReadVideoHeader(*type, &header))
            return VFW_E_TYPE_NOT_ACCEPTED;
        long rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        // With an output height of 1080, a 2048 x -1080 proposal passes the height test and 1920 x
        // 1088 fails it.
        if (rows != m_overlay->OutputSize().height || IsEqualGUID(type->subtype, MEDIASUBTYPE_ARGB32))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return CTransformOutputPin::CheckMediaType(type);
}

} // namespace sl
