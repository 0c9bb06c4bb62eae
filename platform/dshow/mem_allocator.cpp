/*
 * Wraps the system memory allocator in an object that forwards each IMemAllocator call to it. If
 * the inner allocator can't be created, m_inner stays null and the calls return the creation error
 * kept in m_status. The wrapper adds only a flag that follows Commit and Decommit.
 */
#include "platform/dshow/mem_allocator.h"

#include "platform/hresult_error.h"

#include <uuids.h>

namespace sl {

CMemAllocator::CMemAllocator(HRESULT* result)
{
    m_status = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&m_inner));
    if (FAILED(m_status))
        m_inner = nullptr;
    if (result)
        *result = m_status;
}

CMemAllocator::~CMemAllocator()
{
    if (m_inner)
        m_inner->Release();
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    // Hands out this object rather than m_inner, so that callers reach a derived class's
    // GetBuffer.
    if (object && IsEqualIID(iid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    return m_inner ? m_inner->SetProperties(request, actual) : m_status;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties)
{
    return m_inner ? m_inner->GetProperties(properties) : m_status;
}

STDMETHODIMP CMemAllocator::Commit()
{
    if (!m_inner)
        return m_status;
    HRESULT hr = m_inner->Commit();
    if (SUCCEEDED(hr))
        m_committed = true;
    return hr;
}

STDMETHODIMP CMemAllocator::Decommit()
{
    if (!m_inner)
        return m_status;
    // Cleared before the inner call and whatever its result, whereas Commit sets the flag only
    // after success. IsCommitted thus never reports true on the strength of a failed Commit.
    m_committed = false;
    return m_inner->Decommit();
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags)
{
    if (!m_inner)
        return m_status;
    return m_inner->GetBuffer(sample, start, stop, flags);
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    return m_inner ? m_inner->ReleaseBuffer(sample) : m_status;
}

} // namespace sl
