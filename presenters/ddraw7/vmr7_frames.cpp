/*
 * Takes the renderer's pictures from allocation to the screen. AllocateSurface has the default
 * allocator make the renderer's surface, records size and aspect ratio and creates the presenter's
 * own surfaces; PresentImage then copies each picture into the video surface, updates rate, time
 * and video rectangle, and paints. The aspect stored on the way is what the Describe methods
 * report to the host. These steps hold the object lock and call methods that take it again, so the
 * lock must allow re-entry by the same thread.
 */
#include "presenters/ddraw7/vmr7_presenter.h"

#include "platform/lock_scope.h"
#include "presenters/input_pin_hooks.h"

#include <evcode.h>

#include <cstdlib>

namespace sl {

namespace {

// Reference times count units of 100 nanoseconds.
constexpr double kUnitsPerSecond = 10000000.0;
// Palettised formats cannot be shown by this presenter: the renderer is
// sent on to another format.
constexpr WORD kFewestFrameBits = 16;

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

} // namespace

void CVmr7VideoPresenter::StoreAspect(SIZE aspect)
{
    m_aspect = aspect;
    SetAspectRatio(aspect.cx, aspect.cy);
}

// The native height is kept and the width follows the aspect: 720x576 at 16:9 gives 16 * 576 / 9 =
// 1024. Multiplying before dividing keeps the integer result from losing the ratio. The zero test
// matters because FollowPresentedSize may store an aspect of 0.
LONG CVmr7VideoPresenter::AspectCorrectedWidth() const
{
    const SIZE native = const_cast<CVmr7VideoPresenter*>(this)->CVideoPresenterBase::GetNativeVideoSize();
    return m_aspect.cy != 0 ? m_aspect.cx * native.cy / m_aspect.cy : native.cx;
}

HRESULT CVmr7VideoPresenter::AllocateSurface(DWORD_PTR userId, VMRALLOCATIONINFO* info,
                                             DWORD* buffers, IDirectDrawSurface7** surface)
{
    if (!info || !buffers || !surface)
        return E_POINTER;
    CLockScope object(ObjectLock());
    if (!m_notify)
        return E_FAIL;
    // The old surfaces go before the format is checked, so a refused format leaves the presenter
    // without surfaces.
    DeleteSurfaces();
    const BITMAPINFOHEADER* header = info->lpHdr;
    if (!header)
        return E_POINTER;
    if (header->biBitCount < kFewestFrameBits)
        return E_FAIL;
    // In 64 bits: the magnitude of INT_MIN does not fit 32.
    const int64_t width = std::llabs(int64_t(header->biWidth));
    // A negative biHeight marks a top-down picture; -1080 counts as 1080 here.
    const int64_t height = std::llabs(int64_t(header->biHeight));
    if (width == 0 || height == 0 || width > kLargestVideoSide || height > kLargestVideoSide)
        return E_INVALIDARG;
    HRESULT hr = m_defaultAllocator->AllocateSurface(userId, info, buffers, surface);
    if (FAILED(hr))
        return hr;
    if (!*surface)
        return E_FAIL;
    SetNativeVideoSize(int(width), int(height));
    const SIZE aspect = info->szAspectRatio.cx > 0 && info->szAspectRatio.cy > 0
                            ? info->szAspectRatio
                            : SIZE{LONG(width), LONG(height)};
    StoreAspect(aspect);
    // MAKELPARAM keeps 16 bits of each side, width in the low word and height in the high one.
    NotifyGraphEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(width, height));
    hr = AllocSurfaces();
    if (FAILED(hr))
        return hr;
    // A trial copy of the whole surface: if the two surfaces cannot be copied between, the
    // allocation fails now. PresentImage ignores the result of the same copy, so there it would go
    // unnoticed.
    hr = VideoSurface()->Blt(nullptr, *surface, nullptr, DDBLT_WAIT, nullptr);
    if (FAILED(hr)) {
        DeleteSurfaces();
        return hr;
    }
    // Clears what an earlier video left in the render target outside the new picture.
    FillBlack(RenderTarget());
    return S_OK;
}

// With a native height of 576 and an aspect of 4:3 the width is 576 * 4 / 3 = 768. If either part
// of the aspect is zero or negative, the native size stands.
SIZE CVmr7VideoPresenter::PresentedSize(const VMRPRESENTATIONINFO& info) const
{
    const SIZE native = const_cast<CVmr7VideoPresenter*>(this)->CVideoPresenterBase::GetNativeVideoSize();
    const SIZE aspect = info.szAspectRatio;
    if (aspect.cx > 0 && aspect.cy > 0)
        return {native.cy * aspect.cx / aspect.cy, native.cy};
    return native;
}

void CVmr7VideoPresenter::FollowPresentedSize(const VMRPRESENTATIONINFO& info)
{
    const SIZE size = PresentedSize(info);
    const RECT video = VideoRect();
    // An empty video rectangle goes on even when the size is unchanged, so the first frame still
    // gets a place to be drawn.
    if (SameSize(size, GetVideoSize(true)) && !IsEmpty(video))
        return;
    // Through SetPosition, so that the picture allocators learn the new
    // video rectangle too.
    const RECT window = WindowRect();
    const RECT resized = {video.left, video.top, window.right - window.left,
                          window.bottom - window.top};
    SetPosition(window, resized);
    StoreAspect(info.szAspectRatio);
    // Read again after the position and aspect have changed, so that the event carries the size
    // now in force.
    const SIZE shown = GetVideoSize(true);
    NotifyGraphEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(shown.cx, shown.cy));
}

HRESULT CVmr7VideoPresenter::PresentImage(DWORD_PTR, VMRPRESENTATIONINFO* info)
{
    if (!info || !info->lpSurf)
        return E_POINTER;
    CLockScope object(ObjectLock());
    // A lost device skips the copy but not the Paint below, which is where the loss is reported.
    if (!DeviceLost() && VideoSurface())
        VideoSurface()->Blt(nullptr, info->lpSurf, nullptr, DDBLT_WAIT, nullptr);
    // Guards the division against missing or equal times. A frame lasting 400000 units gives
    // 10000000 / 400000 = 25 frames per second.
    if (info->rtEnd > info->rtStart) {
        const double fps = kUnitsPerSecond / double(info->rtEnd - info->rtStart);
        SetFrameRate(fps);
        for (int track = 0; track < 2; ++track) {
            if (IPictureQueue* queue = Queue(track))
                queue->SetFrameRate(fps);
        }
        // The hooks record the sample's start and its segment's start, and the sum is the time
        // used for subtitles. Without hooks no time is set here.
        if (m_hooksInstalled && Queue(0))
            SetPresentationTime(g_lastSampleStart.load() + g_segmentStart.load());
    }
    // Before Paint, so that this frame is already drawn in the new rectangle. Paint's result is
    // dropped, and the renderer gets S_OK even when nothing could be shown.
    FollowPresentedSize(*info);
    Paint(true);
    return S_OK;
}

// A null argument is skipped, so a caller may ask for some of the values only.
HRESULT CVmr7VideoPresenter::DescribeNativeVideo(LONG* width, LONG* height, LONG* aspectX,
                                                LONG* aspectY)
{
    CLockScope object(ObjectLock());
    if (width)
        *width = AspectCorrectedWidth();
    if (height)
        *height = CVideoPresenterBase::GetNativeVideoSize().cy;
    if (aspectX)
        *aspectX = m_aspect.cx;
    if (aspectY)
        *aspectY = m_aspect.cy;
    return S_OK;
}

HRESULT CVmr7VideoPresenter::DescribeVideoPosition(RECT* source, RECT* destination)
{
    CLockScope object(ObjectLock());
    if (source)
        *source = {0, 0, AspectCorrectedWidth(), CVideoPresenterBase::GetNativeVideoSize().cy};
    if (destination)
        *destination = VideoRect();
    return S_OK;
}

} // namespace sl
