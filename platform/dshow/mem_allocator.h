// CMemAllocator: the system memory allocator (CLSID_MemoryAllocator) behind
// an IMemAllocator of our own, so that a pin can hand out an allocator that
// adds to GetBuffer (for example a media type for the next sample) without
// writing sample memory management again.
#pragma once

#include "platform/com_object.h"

#include <windows.h>
#include <dshow.h>

namespace sl {

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    // The inner allocator is made here; *result gets its failure (the
    // object then answers every call with it).
    explicit CMemAllocator(HRESULT* result);
    ~CMemAllocator() override;

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

    bool IsCommitted() const { return m_committed; }

private:
    IMemAllocator* m_inner = nullptr; // owned
    HRESULT m_status;
    volatile bool m_committed = false;
};

} // namespace sl
