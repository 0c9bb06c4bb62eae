// Test parts for the presenter base: a picture whose blend rectangles are
// given and whose blends are logged, a queue that hands out such pictures
// and records what the presenter tells it, a provider that counts
// DetachLock, and a presenter over the base with its protected parts open.
#pragma once

#include "pictures/picture_queue.h"
#include "pictures/subtitle_picture.h"
#include "pictures/subtitle_provider.h"
#include "presenters/video_presenter_base.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace presentertest {

struct BlendCall {
    int tag;         // which picture blended
    RECT source;
    RECT destination;
    bool toDevice;   // null target
};

// A picture whose GetBlendRects answers the given rectangles (or fails) and
// whose BlendTo appends to log.
class CPlacedPicture : public sl::CSubtitlePicture {
public:
    CPlacedPicture(int tag, RECT source, RECT destination, std::vector<BlendCall>* log,
                   HRESULT blendRectsResult = S_OK);

    void* STDMETHODCALLTYPE GetNativeObject() override { return nullptr; }
    HRESULT STDMETHODCALLTYPE Describe(sl::PictureBuffer*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClearDirtyArea(DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE LockBuffer(sl::PictureBuffer*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockBuffer(const RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BlendTo(const RECT* source, const RECT* destination,
                                      sl::PictureBuffer* target) override;
    HRESULT STDMETHODCALLTYPE GetBlendRects(const SIZE* targetSize, RECT* source,
                                            RECT* destination) override;

    SIZE lastTargetSize = {};

private:
    int m_tag;
    RECT m_source;
    RECT m_destination;
    std::vector<BlendCall>* m_log;
    HRESULT m_blendRectsResult;
};

// A queue that records the provider, times and invalidations it is given
// and answers FindPicture with its picture (when set).
class CRecordingQueue : public sl::CUnknown, public sl::IPictureQueue {
public:
    CRecordingQueue();
    ~CRecordingQueue() override;
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetProvider(sl::ISubtitleProvider* provider) override;
    HRESULT STDMETHODCALLTYPE GetProvider(sl::ISubtitleProvider** out) override;
    HRESULT STDMETHODCALLTYPE SetFrameRate(double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCurrentTime(int64_t time) override;
    HRESULT STDMETHODCALLTYPE Invalidate(int64_t time) override;
    bool STDMETHODCALLTYPE FindPicture(int64_t time, sl::ISubtitlePicture** out) override;
    HRESULT STDMETHODCALLTYPE GetQueuedPictureTimes(int, int64_t*, int64_t*) override
    {
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetQueueInfo(int*, int64_t*, int64_t*, int64_t*) override
    {
        return S_OK;
    }

    // Owned; handed out by FindPicture. Replaces the one held.
    void SetPicture(sl::ISubtitlePicture* picture);

    sl::ISubtitleProvider* provider = nullptr; // owned
    int providerSets = 0;
    std::vector<int64_t> currentTimes;
    std::vector<int64_t> invalidations;
    std::vector<int64_t> findTimes;

private:
    sl::ISubtitlePicture* m_picture = nullptr;
};

// A provider without segments that counts DetachLock calls.
class CCountingProvider : public sl::CSubtitleProvider {
public:
    CCountingProvider();
    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t, double) override { return 0; }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition) override
    {
        return 0;
    }
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition, double) override { return 0; }
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return false; }
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer*, int64_t, double, RECT*) override
    {
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*,
                                                 POINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DetachLock() override;

    int detaches = 0;
};

// The base with its protected parts reachable and Paint counted.
class CTestPresenter : public sl::CVideoPresenterBase {
public:
    CTestPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CVideoPresenterBase(window, result, error)
    {
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Paint(bool redraw) override;

    using CVideoPresenterBase::AttachTrackQueues;
    using CVideoPresenterBase::ClearDeviceLost;
    using CVideoPresenterBase::SetAspectRatio;
    using CVideoPresenterBase::SetNativeVideoSize;
    using CVideoPresenterBase::SetRenderer;

    int paints = 0;
    bool lastRedraw = false;
};

// A hidden top-level window of the given client size, destroyed with the
// object.
class CTestWindow {
public:
    CTestWindow(int width, int height);
    ~CTestWindow();
    HWND Handle() const { return m_window; }

private:
    HWND m_window = nullptr;
};

} // namespace presentertest
