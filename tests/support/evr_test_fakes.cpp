/*
 * Plays the renderer's side of the presenter's conversation with scripted objects. A test queues
 * types and frames on the mixer and sets the clock's fields; the presenter, given these objects
 * through the lookup, pulls the types and frames, and the test then reads back the counters and
 * recorded events. Lists and the chosen subtype are guarded by a critical section in each object,
 * while single flags and counters are atomics, so test and presenter may run on different threads.
 * Objects start with one reference, owned by whoever created them.
 */
#include "tests/support/evr_test_fakes.h"

#include "presenters/presenter_clock.h"

#include <d3d9.h>
#include <mferror.h>

namespace evrtest {

namespace {

// Leaves the critical section on every path out of the scope, early returns included.
class CScopedLock {
public:
    explicit CScopedLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~CScopedLock() { LeaveCriticalSection(&m_lock); }

private:
    CRITICAL_SECTION& m_lock;
};

// Takes the object twice because the fakes have two bases: self reaches AddRef, while face is the
// pointer already adjusted to the interface. IUnknown gets that same face each time, which keeps
// COM identity stable.
template <class Self, class Interface>
HRESULT AnswerQuery(Self* self, Interface* face, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
        *object = face;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Fills the surface behind a presenter's sample, as a mixer draws a frame.
void FillSample(IMFSample* sample, D3DCOLOR colour)
{
    // Goes from the sample's first buffer to its Direct3D surface through IMFGetService. If a step
    // fails, the surface is left undrawn and nothing is reported, so ProcessOutput still succeeds.
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->GetBufferByIndex(0, &buffer)) || !buffer)
        return;
    IMFGetService* service = nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(buffer->QueryInterface(__uuidof(IMFGetService), reinterpret_cast<void**>(&service)))) {
        service->GetService(MR_BUFFER_SERVICE, __uuidof(IDirect3DSurface9),
                            reinterpret_cast<void**>(&surface));
        service->Release();
    }
    buffer->Release();
    if (!surface)
        return;
    IDirect3DDevice9* device = nullptr;
    if (SUCCEEDED(surface->GetDevice(&device)) && device) {
        device->ColorFill(surface, nullptr, colour);
        device->Release();
    }
    surface->Release();
}

} // namespace

// Returns a reference the caller must release, or null when the DLL, the export or the creation
// fails.
IMFMediaType* MakeVideoType(uint32_t subtypeCode, UINT32 width, UINT32 height, UINT32 rateNumerator,
                            UINT32 rateDenominator)
{
    static HMODULE mfplat = LoadLibraryW(L"mfplat.dll");
    using Create = HRESULT(WINAPI*)(IMFMediaType**);
    auto create = mfplat ? reinterpret_cast<Create>(
                               reinterpret_cast<void*>(GetProcAddress(mfplat, "MFCreateMediaType")))
                         : nullptr;
    IMFMediaType* type = nullptr;
    if (!create || FAILED(create(&type)) || !type)
        return nullptr;
    // Video subtype GUIDs made from a code differ only in Data1, so replacing it in the base GUID
    // is enough: code 22 (D3DFMT_X8R8G8B8) gives MFVideoFormat_RGB32.
    GUID subtype = MFVideoFormat_Base;
    subtype.Data1 = subtypeCode;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    // Width goes in the high 32 bits and height in the low: 1920 x 1080 becomes
    // 0x0000078000000438. The rate below is packed alike, numerator high.
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(width) << 32) | height);
    type->SetUINT64(MF_MT_FRAME_RATE, (UINT64(rateNumerator) << 32) | rateDenominator);
    return type;
}

CFakeMixer::CFakeMixer() { InitializeCriticalSection(&m_lock); }

CFakeMixer::~CFakeMixer()
{
    for (IMFMediaType* type : m_offered)
        type->Release();
    DeleteCriticalSection(&m_lock);
}

void CFakeMixer::Offer(IMFMediaType* type)
{
    CScopedLock hold(m_lock);
    type->AddRef();
    m_offered.push_back(type);
}

void CFakeMixer::QueueFrame(const FakeFrame& frame)
{
    CScopedLock hold(m_lock);
    m_frames.push_back(frame);
}

GUID CFakeMixer::SetSubtype()
{
    CScopedLock hold(m_lock);
    return m_setSubtype;
}

HRESULT CFakeMixer::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(this, static_cast<IMFTransform*>(this), iid, object);
}

HRESULT CFakeMixer::GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (stream != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    // Waits before taking m_lock, so the test can still call Offer or QueueFrame meanwhile; types
    // added during the wait count. The handle is read once, so clearing m_hold does not wake a
    // call already waiting: the event must be set or the 10 s run out.
    if (HANDLE release = m_hold.load()) {
        m_held = true;
        WaitForSingleObject(release, 10000);
        m_held = false;
    }
    CScopedLock hold(m_lock);
    if (index >= m_offered.size())
        return MF_E_NO_MORE_TYPES;
    *type = m_offered[index];
    (*type)->AddRef();
    return S_OK;
}

HRESULT CFakeMixer::SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags)
{
    if (stream != 0 || !type)
        return E_INVALIDARG;
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    bool offered = false;
    CScopedLock hold(m_lock);
    // Only the subtype is compared; a type with another frame size or rate is accepted too.
    for (IMFMediaType* o : m_offered) {
        GUID s = GUID_NULL;
        o->GetGUID(MF_MT_SUBTYPE, &s);
        offered = offered || s == subtype;
    }
    if (!offered)
        return MF_E_INVALIDMEDIATYPE;
    // A test-only call stops here, so SetSubtype and OutputTypeSets reflect real sets alone.
    if (flags & MFT_SET_TYPE_TEST_ONLY)
        return S_OK;
    m_setSubtype = subtype;
    ++m_sets;
    return S_OK;
}

HRESULT CFakeMixer::ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status)
{
    if (count != 1 || !buffers || !status || !buffers[0].pSample)
        return E_INVALIDARG;
    *status = 0;
    // Counted before the outcome is known: calls that fail on request or find no frame are
    // included.
    ++m_outputs;
    // The failure lasts until FailWith(S_OK), and no queued frame is used up by it.
    if (FAILED(m_failure.load()))
        return m_failure.load();
    FakeFrame frame;
    {
        // The lock covers just the queue, not the Direct3D calls that draw the frame.
        CScopedLock hold(m_lock);
        if (m_frames.empty())
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        frame = m_frames.front();
        m_frames.pop_front();
    }
    IMFSample* sample = buffers[0].pSample;
    FillSample(sample, frame.colour);
    // An untimed frame leaves the sample's time and duration as the presenter handed them in.
    if (frame.timed) {
        sample->SetSampleTime(frame.time);
        sample->SetSampleDuration(frame.duration);
    }
    return S_OK;
}

HRESULT CFakeClock::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(this, static_cast<IMFClock*>(this), iid, object);
}

HRESULT CFakeClock::GetClockCharacteristics(DWORD* characteristics)
{
    *characteristics = frequency.load() == 10000000 ? MFCLOCK_CHARACTERISTICS_FLAG_FREQUENCY_10MHZ : 0;
    return S_OK;
}

// Pairs the time the test set with the current system time, so the clock stands still until the
// test moves it.
HRESULT CFakeClock::GetCorrelatedTime(DWORD, LONGLONG* clockTime, MFTIME* systemTime)
{
    *clockTime = time.load();
    *systemTime = MFTIME(sl::GetCurrentTime100ns());
    return S_OK;
}

HRESULT CFakeClock::GetContinuityKey(DWORD* key)
{
    *key = 0;
    return S_OK;
}

HRESULT CFakeClock::GetState(DWORD, MFCLOCK_STATE* out)
{
    *out = MFCLOCK_STATE(state.load());
    return S_OK;
}

HRESULT CFakeClock::GetProperties(MFCLOCK_PROPERTIES* properties)
{
    *properties = MFCLOCK_PROPERTIES{};
    properties->qwClockFrequency = frequency.load();
    return S_OK;
}

CFakeEventSink::CFakeEventSink() { InitializeCriticalSection(&m_lock); }
CFakeEventSink::~CFakeEventSink() { DeleteCriticalSection(&m_lock); }

HRESULT CFakeEventSink::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(this, static_cast<IMediaEventSink*>(this), iid, object);
}

// Keeps the code and first parameter; the second is dropped.
HRESULT CFakeEventSink::Notify(LONG code, LONG_PTR param1, LONG_PTR)
{
    CScopedLock hold(m_lock);
    m_events.push_back({code, param1});
    return S_OK;
}

// Returns a copy in order of arrival, so the caller can examine it while more events come in.
std::vector<LONG_PTR> CFakeEventSink::Events(LONG code)
{
    CScopedLock hold(m_lock);
    std::vector<LONG_PTR> found;
    for (const auto& [c, p] : m_events) {
        if (c == code)
            found.push_back(p);
    }
    return found;
}

CFakeLookup::CFakeLookup(IMFClock* clock, IMFTransform* mixer, IMediaEventSink* sink)
    : m_clock(clock), m_mixer(mixer), m_sink(sink)
{
    // Holds a reference on each non-null object until the destructor, so the test may release its
    // own earlier.
    for (IUnknown* o : {static_cast<IUnknown*>(m_clock), static_cast<IUnknown*>(m_mixer),
                        static_cast<IUnknown*>(m_sink)})
        if (o)
            o->AddRef();
}

CFakeLookup::~CFakeLookup()
{
    for (IUnknown* o : {static_cast<IUnknown*>(m_clock), static_cast<IUnknown*>(m_mixer),
                        static_cast<IUnknown*>(m_sink)})
        if (o)
            o->Release();
}

HRESULT CFakeLookup::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(this, static_cast<IMFTopologyServiceLookup*>(this), iid, object);
}

HRESULT CFakeLookup::LookupService(MF_SERVICE_LOOKUP_TYPE, DWORD index, REFGUID service, REFIID iid,
                                   LPVOID* objects, DWORD* count)
{
    if (!objects || !count || *count < 1)
        return E_POINTER;
    IUnknown* found = nullptr;
    if (service == MR_VIDEO_RENDER_SERVICE && iid == __uuidof(IMFClock))
        found = m_clock;
    else if (service == MR_VIDEO_RENDER_SERVICE && iid == __uuidof(IMediaEventSink))
        found = m_sink;
    else if (service == MR_VIDEO_MIXER_SERVICE && iid == __uuidof(IMFTransform))
        found = m_mixer;
    // Service and interface must match as a pair, so asking the mixer service for a clock fails
    // just like a null object.
    if (!found || index != 0) {
        *count = 0;
        return MF_E_NOTACCEPTING;
    }
    found->AddRef();
    // The IUnknown pointer has the same address as the requested interface, since each derives
    // from it singly. The caller owns the reference added above; one object is returned even if
    // count allowed more.
    objects[0] = found;
    *count = 1;
    return S_OK;
}

} // namespace evrtest
