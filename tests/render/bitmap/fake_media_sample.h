// A media sample over a byte vector for feeding decoders in tests: the
// operations the decoders use behave as a real sample's do, the rest answer
// E_NOTIMPL.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <cstdint>
#include <vector>

namespace sl::test {

// The test owns the object: Release only counts and never deletes, so it can live on the stack and
// must outlast the decoder's use of it.
class CFakeMediaSample : public IMediaSample {
public:
    // start < 0: the sample carries no time.
    CFakeMediaSample(std::vector<uint8_t> bytes, int64_t start = -1, int64_t stop = -1)
        : m_bytes(std::move(bytes)), m_start(start), m_stop(stop)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // Just these two interfaces are offered; a query for another one, such as IMediaSample2,
        // fails with a null pointer.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMediaSample)) {
            *object = static_cast<IMediaSample*>(this);
            // The pointer handed out counts as a reference, as COM requires.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counter is a plain integer without interlocking, so the sample should stay on one
    // thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override
    {
        // Lets a test make the buffer request fail. An empty vector is a different case: success
        // with a null pointer.
        if (failPointer)
            return E_FAIL;
        *buffer = m_bytes.empty() ? nullptr : m_bytes.data();
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetSize() override { return static_cast<LONG>(m_bytes.size()); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        // The outputs are left untouched here. A start of 0 is a valid time; only negative values
        // mean none.
        if (m_start < 0)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *start = m_start;
        *stop = m_stop;
        // VFW_S_NO_STOP_TIME is a success code: the start can be used, while *stop holds the
        // negative placeholder.
        return m_stop < 0 ? VFW_S_NO_STOP_TIME : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    // These queries answer in the HRESULT: S_OK means yes, S_FALSE means no.
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE GetActualDataLength() override
    {
        // The override may exceed or undercut the real buffer, whose size GetSize keeps reporting.
        // Since 0 means no override, a length of zero needs an empty vector.
        return actualLengthOverride != 0 ? actualLengthOverride : static_cast<LONG>(m_bytes.size());
    }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override
    {
        *type = nullptr;
        // S_FALSE with a null type tells the caller that the format hasn't changed since the
        // previous sample.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override
    {
        // Byte counts, as some demuxers give: never presentation times.
        *start = 123456789;
        *stop = 987654321;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

    // Public switches, to be set between construction and handing the sample over.
    bool failPointer = false;
    LONG actualLengthOverride = 0; // non-zero: what GetActualDataLength reports

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_start;
    int64_t m_stop;
    // Starts at 1 for the creator, as with a newly made COM object.
    ULONG m_references = 1;
};

} // namespace sl::test
