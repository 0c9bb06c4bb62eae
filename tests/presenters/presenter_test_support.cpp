#include "presenter_test_support.h"

namespace presentertest {

// The log is borrowed and has to outlive the picture.
CPlacedPicture::CPlacedPicture(int tag, RECT source, RECT destination,
                               std::vector<BlendCall>* log, HRESULT blendRectsResult)
    : m_tag(tag), m_source(source), m_destination(destination), m_log(log),
      m_blendRectsResult(blendRectsResult)
{
}

HRESULT STDMETHODCALLTYPE CPlacedPicture::BlendTo(const RECT* source, const RECT* destination,
                                                  sl::PictureBuffer* target)
{
    // The rectangles are copied, so an entry stays valid after the caller's own are gone. Both
    // pointers must be non-null.
    m_log->push_back({m_tag, *source, *destination, target == nullptr});
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPlacedPicture::GetBlendRects(const SIZE* targetSize, RECT* source,
                                                        RECT* destination)
{
    // Noted before the result is looked at, so the size is known even when the call is set to
    // fail. In that case the output rectangles stay untouched.
    lastTargetSize = *targetSize;
    if (FAILED(m_blendRectsResult))
        return m_blendRectsResult;
    *source = m_source;
    *destination = m_destination;
    return S_OK;
}

CRecordingQueue::CRecordingQueue() : CUnknown(nullptr) {}

CRecordingQueue::~CRecordingQueue()
{
    if (provider)
        provider->Release();
    if (m_picture)
        m_picture->Release();
}

HRESULT STDMETHODCALLTYPE CRecordingQueue::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == sl::IID_IPictureQueue)
        return GetInterface(static_cast<sl::IPictureQueue*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE CRecordingQueue::SetProvider(sl::ISubtitleProvider* p)
{
    // The new provider gains its reference before the old one loses its own; setting the same
    // provider again could otherwise destroy it in between.
    if (p)
        p->AddRef();
    if (provider)
        provider->Release();
    provider = p;
    // Counts null and repeated providers as well.
    ++providerSets;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingQueue::GetProvider(sl::ISubtitleProvider** out)
{
    *out = provider;
    if (!provider)
        return E_FAIL;
    // The caller gets a reference of its own to release.
    provider->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingQueue::SetCurrentTime(int64_t time)
{
    currentTimes.push_back(time);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingQueue::Invalidate(int64_t time)
{
    invalidations.push_back(time);
    return S_OK;
}

bool STDMETHODCALLTYPE CRecordingQueue::FindPicture(int64_t time, sl::ISubtitlePicture** out)
{
    // Recorded whether or not there is a picture to return.
    findTimes.push_back(time);
    *out = m_picture;
    if (!m_picture)
        return false;
    m_picture->AddRef();
    return true;
}

// Takes over the caller's reference without AddRef, unlike SetProvider. Null just drops the
// picture held.
void CRecordingQueue::SetPicture(sl::ISubtitlePicture* picture)
{
    if (m_picture)
        m_picture->Release();
    m_picture = picture;
}

CCountingProvider::CCountingProvider() : CSubtitleProvider(nullptr) {}

HRESULT STDMETHODCALLTYPE CCountingProvider::DetachLock()
{
    // Only counts; the base still does the real work.
    ++detaches;
    return CSubtitleProvider::DetachLock();
}

HRESULT STDMETHODCALLTYPE CTestPresenter::Paint(bool redraw)
{
    ++paints;
    lastRedraw = redraw;
    return S_OK;
}

// The predefined STATIC class needs no registration, and without WS_VISIBLE the window stays
// hidden.
CTestWindow::CTestWindow(int width, int height)
{
    // A popup's window rectangle is its client rectangle.
    m_window = CreateWindowExW(0, L"STATIC", L"presenter test", WS_POPUP, 0, 0, width, height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Must run on the thread that created the window, as DestroyWindow requires.
CTestWindow::~CTestWindow()
{
    if (m_window)
        DestroyWindow(m_window);
}

} // namespace presentertest
