/*
 * Presents the Enhanced Video Renderer's frames through the Direct3D 9 presenter core.
 * Construction resolves the system procedures and creates the device manager that is handed to
 * whoever asks for the acceleration service. InitServicePointers then fetches the clock, mixer and
 * event sink and starts the presenter threads, and ReleaseServicePointers stops those threads
 * before the pointers go. In between, clock callbacks set the render state, and ProcessMessage
 * passes flushes and type changes to the present thread with a bounded wait. The service, sample
 * and clock locks each guard their own small state, while the object lock covers the output type.
 */
#include "presenters/evr/evr_presenter.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/out_argument.h"
#include "presenters/d3d_error_text.h"
#include "presenters/input_pin_hooks.h"
#include "presenters/presenter_settings.h"

#include <dshow.h>
#include <evcode.h>
#include <mfapi.h>
#include <mferror.h>

#include <cmath>
#include <utility>

namespace sl {

namespace {

// Leaves out null when the module did not load or lacks the export, so callers test the pointer
// and need not track the module.
template <class Procedure>
void TakeProcedure(HMODULE module, const char* name, Procedure& out)
{
    out = module ? reinterpret_cast<Procedure>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                 : nullptr;
}

// One looked-up service object, or null.
template <class Interface>
Interface* LookUp(IMFTopologyServiceLookup* lookup, REFGUID service, HRESULT* hr)
{
    void* object = nullptr;
    // In and out: the room for one object going in, the number delivered coming back.
    DWORD count = 1;
    *hr = lookup->LookupService(MF_SERVICE_LOOKUP_GLOBAL, 0, service, __uuidof(Interface), &object,
                                &count);
    if (FAILED(*hr) || count == 0)
        object = nullptr;
    // Success without an object becomes a failure, so a null return always comes with a failing
    // *hr. A returned object carries a reference the caller must release.
    if (SUCCEEDED(*hr) && !object)
        *hr = E_NOINTERFACE;
    return static_cast<Interface*>(object);
}

} // namespace

// On failure nothing is kept and *out is null; the reasons gathered during construction are
// appended to error together with the result code.
HRESULT CreateEvrVideoPresenter(HWND window, IOverlayPresenter** out, std::wstring* error)
{
    return GuardHResult([&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        HRESULT hr = S_OK;
        std::wstring text;
        auto* presenter = new (std::nothrow) CEvrVideoPresenter(window, &hr, &text);
        if (!presenter)
            return E_OUTOFMEMORY;
        // The reference counted here is the one the caller receives. Taking it before the check
        // lets the failure path destroy the object through the ordinary release.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr)) {
            AppendD3DError(error, text.c_str(), hr);
            presenter->NonDelegatingRelease();
            return hr;
        }
        *out = static_cast<IOverlayPresenter*>(presenter);
        return S_OK;
    });
}

CEvrVideoPresenter::CEvrVideoPresenter(HWND window, HRESULT* result, std::wstring* error,
                                       const EvrProcedures* procedures)
    : CD3D9Presenter(window, result, true, error)
{
    // All four sections are set up before any early return, because the destructor deletes them
    // without asking how far construction came.
    InitializeCriticalSection(&m_serviceLock);
    InitializeCriticalSection(&m_mixerLock);
    InitializeCriticalSection(&m_sampleLock);
    InitializeCriticalSection(&m_clockLock);
    if (result && FAILED(*result)) {
        AppendD3DError(error, L"The Direct3D 9 presenter could not be built.");
        return;
    }
    const HRESULT hr = GuardHResult([&]() -> HRESULT {
        // Supplied procedures replace the whole table, and then no library is loaded here.
        if (procedures) {
            m_procedures = *procedures;
        } else {
            LoadProcedures(error);
        }
        HRESULT built = S_OK;
        const struct {
            bool present;
            const wchar_t* text;
        } required[] = {
            {m_procedures.createDeviceManager != nullptr,
             L"DXVA2CreateDirect3DDeviceManager9 is missing from dxva2.dll."},
            {m_procedures.createSampleFromSurface != nullptr,
             L"MFCreateVideoSampleFromSurface is missing from evr.dll."},
            {m_procedures.createVideoMediaType != nullptr,
             L"MFCreateVideoMediaType is missing from evr.dll."},
            {m_procedures.createSurfaceBuffer != nullptr,
             L"MFCreateDXSurfaceBuffer is missing from evr.dll."},
        };
        // Runs through the whole list before failing, so the error text names each missing
        // procedure and not just the first. The subtype-based type creation and the avrt.dll
        // procedures are not listed: the presenter is built without them.
        for (const auto& procedure : required) {
            if (!procedure.present) {
                AppendD3DError(error, procedure.text);
                built = E_FAIL;
            }
        }
        if (FAILED(built))
            return built;
        const HRESULT created = m_procedures.createDeviceManager(&m_resetToken, &m_deviceManager);
        if (FAILED(created) || !m_deviceManager) {
            // Cleared so that neither the destructor nor a later query touches a pointer left by a
            // failed call.
            m_deviceManager = nullptr;
            AppendD3DError(error, L"The Direct3D device manager could not be created.", created);
            return FAILED(created) ? created : E_FAIL;
        }
        // Gives the manager the presenter's device. A refusal is added to the error text but does
        // not fail the construction.
        const HRESULT reset = m_deviceManager->ResetDevice(Device(), m_resetToken);
        if (FAILED(reset))
            AppendD3DError(error, L"The Direct3D device manager did not take the device.", reset);
        const PresenterSettings& settings = GetPresenterSettings();
        // More than one buffer is used only in the render mode that gives each buffer its own
        // texture; the other modes share a single one. IsPrerolling derives from this count how
        // many frames it waits for.
        m_bufferCount = settings.renderMode == VideoSurfacePerBufferTexture
                            ? EvrSampleCount(settings)
                            : 1;
        m_currentSurface = 0;
        return S_OK;
    });
    if (result)
        *result = hr;
}

CEvrVideoPresenter::~CEvrVideoPresenter()
{
    // The threads come first, since they work with the services, samples and locks taken down
    // below.
    StopPresenterThreads();
    ReleaseServices();
    // Removes the hooks only while this presenter's installation is the current one; a later
    // presenter may have installed its own.
    if (m_hooksInstalled)
        RemoveInputPinHooksIfCurrent(m_hooksInstallation);
    ReleaseSamplePools();
    // The members are emptied at once, and the references are let go when these locals leave scope
    // at the end of the body.
    InterfaceRef<IMFMediaType> outputType(std::exchange(m_outputType, nullptr));
    InterfaceRef<IDirect3DDeviceManager9> manager(std::exchange(m_deviceManager, nullptr));
    // The system libraries stay loaded: objects they made (the samples'
    // tracking on the surfaces, the output type the mixer keeps) may be let
    // go after this presenter, and their code must still be there.
    DeleteCriticalSection(&m_clockLock);
    DeleteCriticalSection(&m_sampleLock);
    DeleteCriticalSection(&m_mixerLock);
    DeleteCriticalSection(&m_serviceLock);
}

// Fills the procedure table from the system libraries. A library that fails to load gives null
// entries, and the constructor decides which of those are fatal.
void CEvrVideoPresenter::LoadProcedures(std::wstring* error)
{
    EvrProcedures& p = m_procedures;
    p.dxva2 = LoadLibraryW(L"dxva2.dll");
    p.evr = LoadLibraryW(L"evr.dll");
    // No message when this one is missing: it only serves the scheduling class of the threads.
    p.avrt = LoadLibraryW(L"avrt.dll");
    if (!p.dxva2)
        AppendD3DError(error, L"dxva2.dll could not be loaded.");
    if (!p.evr)
        AppendD3DError(error, L"evr.dll could not be loaded.");
    TakeProcedure(p.dxva2, "DXVA2CreateDirect3DDeviceManager9", p.createDeviceManager);
    TakeProcedure(p.evr, "MFCreateVideoSampleFromSurface", p.createSampleFromSurface);
    TakeProcedure(p.evr, "MFCreateVideoMediaType", p.createVideoMediaType);
    // Some systems (Wine) export MFCreateVideoMediaType only as a stub that
    // ends the process when called; the media platform's creation from a
    // subtype serves every system that has it, and the output type takes
    // all of the proposal's attributes anyway.
    p.mfplat = LoadLibraryW(L"mfplat.dll");
    TakeProcedure(p.mfplat, "MFCreateVideoMediaTypeFromSubtype", p.createVideoTypeFromSubtype);
    TakeProcedure(p.evr, "MFCreateDXSurfaceBuffer", p.createSurfaceBuffer);
    TakeProcedure(p.avrt, "AvSetMmThreadCharacteristicsW", p.setMmThreadCharacteristics);
    TakeProcedure(p.avrt, "AvSetMmThreadPriority", p.setMmThreadPriority);
    TakeProcedure(p.avrt, "AvRevertMmThreadCharacteristics", p.revertMmThreadCharacteristics);
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        if (iid == __uuidof(IMFVideoDeviceID))
            return GetInterface(static_cast<IMFVideoDeviceID*>(this), object);
        // IMFVideoPresenter derives from IMFClockStateSink, so one pointer answers for both.
        if (iid == __uuidof(IMFVideoPresenter) || iid == __uuidof(IMFClockStateSink))
            return GetInterface(static_cast<IMFVideoPresenter*>(this), object);
        if (iid == __uuidof(IMFTopologyServiceLookupClient))
            return GetInterface(static_cast<IMFTopologyServiceLookupClient*>(this), object);
        if (iid == __uuidof(IMFGetService))
            return GetInterface(static_cast<IMFGetService*>(this), object);
        if (iid == __uuidof(IMFRateSupport))
            return GetInterface(static_cast<IMFRateSupport*>(this), object);
        if (iid == __uuidof(IMFVideoDisplayControl))
            return GetInterface(static_cast<IMFVideoDisplayControl*>(this), object);
        if (iid == IID_IQualProp)
            return GetInterface(static_cast<IQualProp*>(this), object);
        // The manager is a separate object, so the caller gets the manager's own interface and
        // reference, not one of the presenter's.
        if (iid == __uuidof(IDirect3DDeviceManager9)) {
            *object = nullptr;
            return m_deviceManager ? m_deviceManager->QueryInterface(iid, object) : E_NOINTERFACE;
        }
        // Refused here, so the request does not reach the base class.
        if (iid == IID_IFramePackingHelperSource) {
            *object = nullptr;
            return E_FAIL;
        }
        return CD3D9Presenter::NonDelegatingQueryInterface(iid, object);
    });
}

// The renderer requires mixer and presenter to report the same device id; this one selects
// Direct3D 9 surfaces.
HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetDeviceID(IID* id)
{
    return SetOut(id, __uuidof(IDirect3DDevice9));
}

// Clock-state callbacks ------------------------------------------------------

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::OnClockStart(MFTIME, LONGLONG)
{
    return GuardHResult([&] {
        m_clockStateReported = true;
        m_clockHasRun = true;
        // The clock runs: the pre-roll is over, and a frozen clock would
        // hold every frame back.
        m_pausedStart = false;
        m_renderState = kStateRunning;
        // The estimator is shared with other threads under this lock. Readings taken before a
        // change of clock state no longer describe the clock, so each state callback discards
        // them.
        CLockScope clock(m_clockLock);
        m_clockEstimator.Invalidate();
    });
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::OnClockRestart(MFTIME time)
{
    return OnClockStart(time, 0);
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::OnClockStop(MFTIME)
{
    return GuardHResult([&] {
        m_clockStateReported = true;
        // Forgetting that the clock ran makes the next pause count as a pre-roll again.
        m_clockHasRun = false;
        m_pausedStart = false;
        m_renderState = kStateStarted;
        CLockScope clock(m_clockLock);
        m_clockEstimator.Invalidate();
    });
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::OnClockPause(MFTIME)
{
    return GuardHResult([&] {
        m_clockStateReported = true;
        // Paused before the clock ever ran since the services came or the
        // last stop: the renderer is pre-rolling.
        if (!m_clockHasRun)
            m_pausedStart = true;
        m_renderState = kStatePaused;
        CLockScope clock(m_clockLock);
        m_clockEstimator.Invalidate();
    });
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::OnClockSetRate(MFTIME, float)
{
    // Accepted with no change of state here.
    return S_OK;
}

// Services -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::InitServicePointers(IMFTopologyServiceLookup* lookup)
{
    // May be called again without a release in between: the old threads and services are taken
    // down first. Only the mixer is indispensable; the clock and the event sink may be null.
    return GuardHResult([&]() -> HRESULT {
        if (!lookup)
            return E_POINTER;
        StopPresenterThreads();
        ReleaseServices();
        HRESULT hr = S_OK;
        IMFClock* clock = LookUp<IMFClock>(lookup, MR_VIDEO_RENDER_SERVICE, &hr);
        IMFTransform* mixer = LookUp<IMFTransform>(lookup, MR_VIDEO_MIXER_SERVICE, &hr);
        // Kept now, because the sink's lookup below overwrites hr and its outcome must not be
        // reported as the mixer's.
        const HRESULT mixerResult = hr;
        IMediaEventSink* sink = LookUp<IMediaEventSink>(lookup, MR_VIDEO_RENDER_SERVICE, &hr);
        if (!mixer) {
            // Without a mixer there is nothing to present: no threads.
            InterfaceRef<IMFClock> unusedClock(clock);
            InterfaceRef<IMediaEventSink> unusedSink(sink);
            return FAILED(mixerResult) ? mixerResult : E_NOINTERFACE;
        }
        {
            // The references obtained by the lookups pass to the members, and ReleaseServices
            // gives them back.
            CLockScope services(m_serviceLock);
            m_clock = clock;
            m_mixer = mixer;
            m_eventSink = sink;
        }
        // These describe the previous clock; with fresh services a pause before the first start is
        // a pre-roll.
        m_clockStateReported = false;
        m_clockHasRun = false;
        // Last, so that the threads find the services in place from their first pass.
        StartPresenterThreads();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::ReleaseServicePointers()
{
    return GuardHResult([&] {
        // Threads before services: a running presenter thread could otherwise lose the mixer in
        // the middle of its work.
        StopPresenterThreads();
        ReleaseServices();
    });
}

void CEvrVideoPresenter::ReleaseServices()
{
    // Declared ahead of the lock scope on purpose: locals are destroyed in reverse order, so the
    // lock is left before these release their objects.
    InterfaceRef<IMFClock> clock;
    InterfaceRef<IMFTransform> mixer;
    InterfaceRef<IMediaEventSink> sink;
    CLockScope services(m_serviceLock);
    // Released after the lock is left: the objects' own releases may call
    // back into the renderer.
    clock.reset(std::exchange(m_clock, nullptr));
    mixer.reset(std::exchange(m_mixer, nullptr));
    sink.reset(std::exchange(m_eventSink, nullptr));
}

// Returns the mixer with a reference the caller must release, or null without services. Counting
// it under the lock keeps the object alive even if ReleaseServices empties the member right
// afterwards.
IMFTransform* CEvrVideoPresenter::Mixer()
{
    CLockScope services(m_serviceLock);
    if (m_mixer)
        m_mixer->AddRef();
    return m_mixer;
}

// Works as Mixer does: the caller owns the reference, and null means there is no clock.
IMFClock* CEvrVideoPresenter::Clock()
{
    CLockScope services(m_serviceLock);
    if (m_clock)
        m_clock->AddRef();
    return m_clock;
}

// The sink is referenced under the lock but notified outside it, because the notification may call
// back into the presenter. Without a sink the event is dropped.
void CEvrVideoPresenter::SendEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = nullptr;
    {
        CLockScope services(m_serviceLock);
        sink = m_eventSink;
        if (sink)
            sink->AddRef();
    }
    if (sink) {
        sink->Notify(code, param1, param2);
        sink->Release();
    }
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetService(REFGUID service, REFIID iid, void** object)
{
    return GuardHResult([&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Goes through the outer QueryInterface, so an aggregating owner keeps its say over the
        // interfaces.
        if (service == MR_VIDEO_RENDER_SERVICE)
            return QueryInterface(iid, object);
        if (service == MR_VIDEO_ACCELERATION_SERVICE)
            return m_deviceManager ? m_deviceManager->QueryInterface(iid, object) : E_NOINTERFACE;
        return E_NOINTERFACE;
    });
}

// Messages -------------------------------------------------------------------

namespace {
// How long a renderer thread waits for the present thread to take a flush
// or a new media type. Bounded: the present thread may itself wait for the
// mixer, which may wait for the renderer.
constexpr ULONGLONG kMessageWaitMs = 2000;
} // namespace

// Polls done until it holds. False means the time ran out and the request is still pending; true
// also covers the cases with nothing to wait for.
template <class Done>
bool CEvrVideoPresenter::WaitForPresentThread(Done&& done)
{
    // With no present thread, or after shutdown, nobody would ever satisfy the condition.
    if (m_renderState.load() == kStateShutDown || !m_presentThread)
        return true;
    // The present thread cannot wait for itself: it would only sit out the full time limit.
    if (GetThreadId(m_presentThread) == GetCurrentThreadId())
        return true;
    // Measured on the clock, not counted in sleeps: on a busy machine one
    // Sleep(1) lasts several milliseconds, and 2000 of them have held the
    // renderer's thread for more than ten seconds.
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start >= kMessageWaitMs)
            return false;
        Sleep(1);
    }
    return true;
}

// Dispatches the renderer's messages. S_OK is returned whatever happens inside, including a wait
// that timed out or an exception caught by the guard.
HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::ProcessMessage(MFVP_MESSAGE_TYPE message, ULONG_PTR param)
{
    GuardHResult([&] {
        switch (int(message)) {
        case kMessageFlush:
            // Nobody is there to take the event, so the queue is flushed on the calling thread.
            if (m_renderState.load() == kStateShutDown || !m_presentThread) {
                FlushScheduledSamples();
                break;
            }
            // The flag goes up before the event, so the present thread already sees it when the
            // event wakes it.
            m_flushing = true;
            SetEvent(m_flushEvent);
            // A zero timeout only looks at the event: the flush counts as taken once the event is
            // no longer signalled.
            WaitForPresentThread([&] { return WaitForSingleObject(m_flushEvent, 0) != WAIT_OBJECT_0; });
            break;
        case kMessageInvalidateMediaType:
            m_invalidateRequested = true;
            // The request is done when the flag has been cleared again on the present thread's
            // side.
            WaitForPresentThread([&] { return !m_invalidateRequested.load(); });
            break;
        case kMessageProcessInputNotify:
            break; // the mixer thread polls
        case kMessageBeginStreaming:
            // The dropped and drawn counts that IQualProp reports start afresh with each stream.
            m_dropped = 0;
            m_presented = 0;
            m_streaming = true;
            break;
        case kMessageEndStreaming:
            m_streaming = false;
            break;
        case kMessageEndOfStream: {
            bool complete = false;
            {
                CLockScope samples(m_sampleLock);
                // The flag is set and the outstanding count read under one hold of the sample
                // lock. If samples are still out, the flag stays set and completion is left until
                // they return.
                m_endOfStreamPending = true;
                // Every sample is back already: nothing else would complete.
                if (m_outstanding.load() == 0) {
                    m_endOfStreamPending = false;
                    complete = true;
                }
            }
            // Sent after the sample lock is left, so a sink that calls back does not meet it held.
            if (complete)
                SendEvent(EC_COMPLETE, S_OK, 0);
            break;
        }
        case kMessageStep:
            // The parameter carries the number of frames to step.
            m_stepCount = int(param);
            break;
        case kMessageCancelStep:
            // Reported only when a step was pending; the first event parameter, 1, marks the step
            // as cancelled and not completed.
            if (m_stepCount.load() > 0) {
                SendEvent(EC_STEP_COMPLETE, 1, 0);
                m_stepCount = 0;
            }
            break;
        default:
            break;
        }
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetCurrentMediaType(IMFVideoMediaType** type)
{
    return GuardHResult([&]() -> HRESULT {
        if (!type)
            return E_POINTER;
        *type = nullptr;
        // ClearMediaType and SetMediaType replace the type under this lock, so it cannot be
        // released between the test and the query.
        CLockScope object(ObjectLock());
        if (!m_outputType)
            return MF_E_NOT_INITIALIZED;
        return m_outputType->QueryInterface(__uuidof(IMFVideoMediaType),
                                            reinterpret_cast<void**>(type));
    });
}

std::wstring CEvrVideoPresenter::FormatDescription()
{
    // The copy is made while the lock is held, since a type change rewrites the string.
    CLockScope object(ObjectLock());
    return m_formatDescription;
}

// Rates ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetSlowestRate(MFRATE_DIRECTION, BOOL, float* rate)
{
    // Zero means there is no lower limit on the rate.
    return SetOut(rate, 0);
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetFastestRate(MFRATE_DIRECTION direction, BOOL thin,
                                                             float* rate)
{
    return GuardHResult([&]() -> HRESULT {
        if (!rate)
            return E_POINTER;
        CLockScope object(ObjectLock());
        if (m_renderState.load() == kStateShutDown)
            return MF_E_SHUTDOWN;
        // The frame rate packs the numerator in the high half and the denominator in the low one,
        // as 30000 over 1001. Without a type or a rate both halves are passed as 0.
        UINT64 packed = 0;
        if (!m_outputType || FAILED(m_outputType->GetUINT64(MF_MT_FRAME_RATE, &packed)))
            packed = 0;
        const float fastest =
            FastestRate(thin != FALSE, uint32_t(packed >> 32), uint32_t(packed), GetRefreshRate());
        *rate = direction == MFRATE_REVERSE ? -fastest : fastest;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::IsRateSupported(BOOL thin, float rate, float* nearest)
{
    return GuardHResult([&]() -> HRESULT {
        CLockScope object(ObjectLock());
        if (m_renderState.load() == kStateShutDown)
            return MF_E_SHUTDOWN;
        float fastest = 0;
        // Enters the object lock a second time on the same thread, which a critical section
        // permits. The forward limit is asked for whatever the sign of rate; CheckRate gets the
        // signed rate itself.
        const HRESULT hr = GetFastestRate(MFRATE_FORWARD, thin, &fastest);
        if (FAILED(hr))
            return hr;
        // The nearest rate is optional for the caller.
        float answer = 0;
        const HRESULT checked = CheckRate(rate, fastest, &answer);
        if (nearest)
            *nearest = answer;
        return checked;
    });
}

// Display control --------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetNativeVideoSize(SIZE* video, SIZE* aspect)
{
    // Either pointer may be null, but not both.
    if (!video && !aspect)
        return E_POINTER;
    if (video)
        *video = CD3D9Presenter::GetNativeVideoSize();
    if (aspect) {
        // A native 720x576 frame whose corrected width is 1024 gives 1024 by 576; the ratio is not
        // reduced.
        const SIZE native = CD3D9Presenter::GetNativeVideoSize();
        const SIZE corrected = GetVideoSize(true);
        // The picture aspect as a ratio of the corrected width to the height.
        *aspect = SIZE{corrected.cx, native.cy};
    }
    return S_OK;
}

// Both pointers are optional. The upper bound is the size of the display, not that of the video.
HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetIdealVideoSize(SIZE* minimum, SIZE* maximum)
{
    if (minimum)
        *minimum = SIZE{1, 1};
    if (maximum)
        *maximum = DisplaySize();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::SetVideoPosition(const MFVideoNormalizedRect*,
                                                               const LPRECT)
{
    return S_OK; // the host places the video through the presenter's own interface
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetVideoPosition(MFVideoNormalizedRect* source,
                                                               LPRECT destination)
{
    if (!source && !destination)
        return E_POINTER;
    // Normalized coordinates: the whole frame is the source, with no cropping.
    if (source)
        *source = MFVideoNormalizedRect{0.0f, 0.0f, 1.0f, 1.0f};
    if (destination)
        *destination = VideoRect();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::SetAspectRatioMode(DWORD mode)
{
    // Kept for GetAspectRatioMode; no repaint is started here.
    m_aspectRatioMode = mode;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetAspectRatioMode(DWORD* mode)
{
    return SetOut(mode, m_aspectRatioMode.load());
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::SetVideoWindow(HWND)
{
    return S_OK; // the window is fixed at creation
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetVideoWindow(HWND* window)
{
    return SetOut(window, Window());
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::RepaintVideo()
{
    return Paint(true);
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetCurrentImage(BITMAPINFOHEADER*, BYTE**, DWORD*,
                                                              LONGLONG*)
{
    return E_NOTIMPL; // the host reads the image through the presenter's own interface
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::SetBorderColor(COLORREF colour)
{
    m_borderColour = colour;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetBorderColor(COLORREF* colour)
{
    return SetOut(colour, m_borderColour.load());
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::SetRenderingPrefs(DWORD flags)
{
    m_renderingPrefs = flags;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetRenderingPrefs(DWORD* flags)
{
    return SetOut(flags, m_renderingPrefs.load());
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::SetFullscreen(BOOL)
{
    // Accepted without any change; GetFullscreen answers TRUE whatever was asked.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::GetFullscreen(BOOL* fullscreen)
{
    return SetOut(fullscreen, TRUE);
}

// Quality ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::get_FramesDroppedInRenderer(int* frames)
{
    return SetOut(frames, m_dropped.load());
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::get_FramesDrawn(int* frames)
{
    return SetOut(frames, m_presented.load());
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::get_AvgFrameRate(int* rate)
{
    // The unit IQualProp uses: 23.976 presents per second are reported as 2397.
    if (!rate)
        return E_POINTER;
    // Presents per second in hundredths, truncated; 0 while nothing was
    // measured.
    *rate = ClampToInt(std::trunc(PresentIntervals().PresentsPerSecond() * 100.0));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::get_Jitter(int* jitter)
{
    // Dividing by 10000 turns 100-nanosecond units into the milliseconds IQualProp reports, so a
    // deviation of 30000 becomes 3.
    if (!jitter)
        return E_POINTER;
    *jitter = ClampToInt(PresentIntervals().IntervalDeviation() / 10000.0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::get_AvgSyncOffset(int* offset)
{
    if (!offset)
        return E_POINTER;
    // The offsets are shared with other threads under the clock lock, so the mean is computed
    // while it is held.
    CLockScope clock(m_clockLock);
    *offset = ClampToInt(m_syncOffsets.Mean() / 10000.0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEvrVideoPresenter::get_DevSyncOffset(int* deviation)
{
    if (!deviation)
        return E_POINTER;
    CLockScope clock(m_clockLock);
    *deviation = ClampToInt(m_syncOffsets.Deviation() / 10000.0);
    return S_OK;
}

// Tells whether the renderer is still filling up after a pause that came before the clock ran. If
// so, the optional state and result are set to paused and intermediate; otherwise both are left as
// they were. An exception counts as not pre-rolling.
bool CEvrVideoPresenter::IsPrerolling(FILTER_STATE* state, HRESULT* result)
{
    return GuardValue(false, [&] {
        CLockScope samples(m_sampleLock);
        if (!m_pausedStart.load())
            return false;
        // Half the buffers, but at least one: 5 buffers need 2 scheduled frames, and a single
        // buffer needs 1.
        const int needed = std::max(m_bufferCount / 2, 1);
        const double frame = double(m_frameDuration.load() > 0 ? m_frameDuration.load()
                                                               : kDefaultEvrFrameDuration);
        // Too few frames are queued, or the last lateness lies more than two frame durations below
        // zero. With a frame of 400000 units the bound is -800000, so -900000 keeps the pre-roll
        // going and -700000 does not.
        if (int(m_scheduledSamples.size()) < needed ||
            double(m_lastLateness.load()) < -2.0 * frame) {
            if (state)
                *state = State_Paused;
            if (result)
                *result = VFW_S_STATE_INTERMEDIATE;
            return true;
        }
        // Ends the pre-roll for good: later calls return false at once, even if the queue drains,
        // until OnClockPause sets the flag again.
        m_pausedStart = false;
        return false;
    });
}

} // namespace sl
