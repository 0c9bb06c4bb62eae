/*
 * Forwards the renderer's COM calls to the presenter that owns the faces. A face keeps no state:
 * identity and reference count are the presenter's, and the allocator and presenter operations run
 * inside GuardHResult, which turns an exception into a failure code. Locking is left to the
 * presenter's methods. Of the windowless calls, size and position are answered from the
 * presenter's current values, while the aspect mode is a constant.
 */
#include "presenters/ddraw7/vmr7_faces.h"

#include "platform/hresult_error.h"

namespace sl {

namespace {

// The cast names a single base through which IUnknown is reached, so the three faces hand their
// IUnknown calls to the same place.
IUnknown* OwnerOf(CVmr7VideoPresenter& presenter)
{
    return static_cast<IOverlayPresenter*>(&presenter);
}

} // namespace

// IUnknown of every face: the presenter's.
#define SL_VMR7_FACE_IUNKNOWN(Face)                                                               \
    STDMETHODIMP CVmr7VideoPresenter::Face::QueryInterface(REFIID iid, void** object)             \
    {                                                                                             \
        return OwnerOf(m_presenter)->QueryInterface(iid, object);                                 \
    }                                                                                             \
    STDMETHODIMP_(ULONG) CVmr7VideoPresenter::Face::AddRef() { return OwnerOf(m_presenter)->AddRef(); } \
    STDMETHODIMP_(ULONG) CVmr7VideoPresenter::Face::Release()                                     \
    {                                                                                             \
        return OwnerOf(m_presenter)->Release();                                                   \
    }

// AddRef and Release on a face count on the presenter, so a renderer that holds only a face still
// keeps the whole presenter alive. Releasing a face never deletes the face alone; the presenter's
// destructor does that.
SL_VMR7_FACE_IUNKNOWN(CAllocatorFace)
SL_VMR7_FACE_IUNKNOWN(CPresenterFace)
SL_VMR7_FACE_IUNKNOWN(CWindowlessFace)

#undef SL_VMR7_FACE_IUNKNOWN

STDMETHODIMP CVmr7VideoPresenter::CAllocatorFace::AllocateSurface(DWORD_PTR userId,
                                                                  VMRALLOCATIONINFO* info,
                                                                  DWORD* buffers,
                                                                  LPDIRECTDRAWSURFACE7* surface)
{
    // The lambda captures by reference, which is fine because GuardHResult runs it before this
    // call returns.
    return GuardHResult([&] { return m_presenter.AllocateSurface(userId, info, buffers, surface); });
}

STDMETHODIMP CVmr7VideoPresenter::CAllocatorFace::FreeSurface(DWORD_PTR userId)
{
    return GuardHResult([&] { return m_presenter.FreeSurface(userId); });
}

STDMETHODIMP CVmr7VideoPresenter::CAllocatorFace::PrepareSurface(DWORD_PTR userId,
                                                                 LPDIRECTDRAWSURFACE7 surface,
                                                                 DWORD flags)
{
    // The presenter only checks the surface here; the frame is copied later, in PresentImage.
    return GuardHResult([&] { return m_presenter.PrepareSurface(userId, surface, flags); });
}

STDMETHODIMP CVmr7VideoPresenter::CAllocatorFace::AdviseNotify(IVMRSurfaceAllocatorNotify* notify)
{
    return GuardHResult([&] { return m_presenter.AdviseNotify(notify); });
}

STDMETHODIMP CVmr7VideoPresenter::CPresenterFace::StartPresenting(DWORD_PTR userId)
{
    return GuardHResult([&] { return m_presenter.StartPresenting(userId); });
}

STDMETHODIMP CVmr7VideoPresenter::CPresenterFace::StopPresenting(DWORD_PTR userId)
{
    return GuardHResult([&] { return m_presenter.StopPresenting(userId); });
}

STDMETHODIMP CVmr7VideoPresenter::CPresenterFace::PresentImage(DWORD_PTR userId,
                                                               VMRPRESENTATIONINFO* info)
{
    return GuardHResult([&] { return m_presenter.PresentImage(userId, info); });
}

STDMETHODIMP CVmr7VideoPresenter::CWindowlessFace::GetNativeVideoSize(LONG* width, LONG* height,
                                                                      LONG* aspectX, LONG* aspectY)
{
    // The width that comes back is corrected for the aspect ratio, while the height is the native
    // one.
    return GuardHResult(
        [&] { return m_presenter.DescribeNativeVideo(width, height, aspectX, aspectY); });
}

STDMETHODIMP CVmr7VideoPresenter::CWindowlessFace::GetVideoPosition(LPRECT source,
                                                                    LPRECT destination)
{
    return GuardHResult([&] { return m_presenter.DescribeVideoPosition(source, destination); });
}

STDMETHODIMP CVmr7VideoPresenter::CWindowlessFace::GetAspectRatioMode(DWORD* mode)
{
    // The presenter places the video itself; the renderer keeps no aspect.
    if (mode)
        *mode = VMR_ARMODE_NONE;
    // A null mode is accepted and simply not written, so this succeeds either way.
    return S_OK;
}

} // namespace sl
