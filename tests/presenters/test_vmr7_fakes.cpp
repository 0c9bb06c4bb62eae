/*
 * Fakes for the VMR-7 objects that deal with surface allocation, made to record calls and to fail
 * on request. The notify object holds a DirectDraw device, and the default allocator uses that
 * device to create a surface filled with a chosen colour, so AdviseNotify and SetDDrawDevice must
 * come before AllocateSurface. CEventGraph is a real filter graph with a sink filter in it, whose
 * events a test can take out as a list.
 */
#include "tests/presenters/test_vmr7_fakes.h"

#include "pictures/picture_queue.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_ddraw7_device.h"

#include <cstdlib>

namespace vmr7test {

namespace {

// Common QueryInterface body for both fakes, which know IUnknown and one interface of their own. A
// match adds a reference that the caller must release; a miss sets the output to null.
HRESULT AnswerOwn(IUnknown* self, REFIID iid, REFIID own, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == own) {
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace

CFakeAllocatorNotify::~CFakeAllocatorNotify() { sl::DropReference(directDraw); }

STDMETHODIMP CFakeAllocatorNotify::QueryInterface(REFIID iid, void** object)
{
    return AnswerOwn(this, iid, IID_IVMRSurfaceAllocatorNotify, object);
}
STDMETHODIMP_(ULONG) CFakeAllocatorNotify::AddRef() { return ULONG(InterlockedIncrement(&m_references)); }
STDMETHODIMP_(ULONG) CFakeAllocatorNotify::Release()
{
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return ULONG(left);
}

STDMETHODIMP CFakeAllocatorNotify::AdviseSurfaceAllocator(DWORD_PTR, IVMRSurfaceAllocator*)
{
    return S_OK;
}

STDMETHODIMP CFakeAllocatorNotify::SetDDrawDevice(LPDIRECTDRAW7 device, HMONITOR on)
{
    if (FAILED(setDeviceResult))
        return setDeviceResult;
    // The new device gets its reference before the old one is dropped. If both are the same
    // object, the opposite order could destroy it in between.
    if (device)
        device->AddRef();
    sl::DropReference(directDraw);
    directDraw = device;
    monitor = on;
    return S_OK;
}

STDMETHODIMP CFakeAllocatorNotify::ChangeDDrawDevice(LPDIRECTDRAW7 device, HMONITOR on)
{
    // Counted before the result is known, so a change refused through setDeviceResult is counted
    // too.
    ++deviceChanges;
    return SetDDrawDevice(device, on);
}

STDMETHODIMP CFakeAllocatorNotify::NotifyEvent(LONG code, LONG_PTR, LONG_PTR)
{
    events.push_back(code);
    return S_OK;
}

CFakeDefaultAllocator::~CFakeDefaultAllocator()
{
    sl::DropReference(surface);
    sl::DropReference(notify);
}

STDMETHODIMP CFakeDefaultAllocator::QueryInterface(REFIID iid, void** object)
{
    return AnswerOwn(this, iid, IID_IVMRSurfaceAllocator, object);
}
STDMETHODIMP_(ULONG) CFakeDefaultAllocator::AddRef() { return ULONG(InterlockedIncrement(&m_references)); }
STDMETHODIMP_(ULONG) CFakeDefaultAllocator::Release()
{
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return ULONG(left);
}

STDMETHODIMP CFakeDefaultAllocator::AdviseNotify(IVMRSurfaceAllocatorNotify* advised)
{
    // Only the test's notify is ever advised here.
    auto* fake = static_cast<CFakeAllocatorNotify*>(advised);
    // Referenced before the old one is dropped, as in SetDDrawDevice. A null argument just clears
    // notify.
    if (fake)
        fake->AddRef();
    sl::DropReference(notify);
    notify = fake;
    return S_OK;
}

STDMETHODIMP CFakeDefaultAllocator::AllocateSurface(DWORD_PTR userId, VMRALLOCATIONINFO* info,
                                                    DWORD* buffers, LPDIRECTDRAWSURFACE7* out)
{
    // Recorded ahead of every check, so failed calls also show up in the count and the id list.
    ++allocations;
    userIds.push_back(userId);
    if (FAILED(allocateResult))
        return allocateResult;
    if (!info || !info->lpHdr || !buffers || !out)
        return E_POINTER;
    if (!notify || !notify->directDraw)
        return E_UNEXPECTED;
    sl::DropReference(surface);
    // Header sizes can carry a sign, as a negative height marks a top-down bitmap, while a surface
    // needs plain lengths.
    surface = sltest::CreatePlainSurface7(notify->directDraw, std::labs(info->lpHdr->biWidth),
                                          std::labs(info->lpHdr->biHeight));
    if (!surface)
        return DDERR_OUTOFVIDEOMEMORY;
    sltest::FillSurface7(surface, frameColour);
    surface->AddRef(); // the renderer's reference
    *out = surface;
    *buffers = 1;
    return S_OK;
}

STDMETHODIMP CFakeDefaultAllocator::FreeSurface(DWORD_PTR userId)
{
    ++frees;
    // Frees share the id list with allocations, which keeps the order of both kinds of call.
    userIds.push_back(userId);
    sl::DropReference(surface);
    return S_OK;
}

CEventGraph::CEventGraph()
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_graph))))
        return;
    sltest::ComPtr<IBaseFilter> sink = sltest::CTestSinkFilter::Create({});
    // m_renderer is set only once the graph has accepted the filter. Detach hands the reference to
    // the member, and the destructor drops it.
    if (sink && SUCCEEDED(m_graph->AddFilter(sink.Get(), L"renderer")))
        m_renderer = sink.Detach();
}

CEventGraph::~CEventGraph()
{
    if (m_graph && m_renderer)
        m_graph->RemoveFilter(m_renderer);
    sl::DropReference(m_renderer);
    sl::DropReference(m_graph);
}

std::vector<std::pair<long, LONG_PTR>> CEventGraph::TakeEvents()
{
    std::vector<std::pair<long, LONG_PTR>> events;
    IMediaEventEx* queue = nullptr;
    if (!m_graph ||
        FAILED(m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&queue))))
        return events;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (queue->GetEvent(&code, &first, &second, 0) == S_OK) {
        // The values are copied before FreeEventParams runs. If the first parameter was a pointer,
        // the stored number is good for comparing but not for following.
        events.emplace_back(code, first);
        queue->FreeEventParams(code, first, second);
    }
    queue->Release();
    return events;
}

} // namespace vmr7test
