// The subtitle controller's other half: the video presenter it creates for
// a window and forwards to, its attachment to a demultiplexer's subtitle
// output (pass-through and sink filters inserted into the player's graph),
// the upstream filter's stream table, and the overlay filter made on
// request.
#include "filters/controller/subtitle_controller.h"

#include "common/filter_graph_helpers.h"
#include "filters/passthrough/subtitle_passthrough_filter.h"
#include "filters/passthrough/subtitle_sink_filter.h"
#include "filters/pins/subtitle_media_types.h"
#include "filters/subtitle_overlay_filter.h"
#include "platform/dshow/media_type.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <uuids.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace sl {

using Microsoft::WRL::ComPtr;

namespace {

// The upstream streams the controller lists: the text types the subtitle
// input pin takes, without the bitmap ones it cannot name.
bool IsListedSubtitleType(const AM_MEDIA_TYPE& type)
{
    // The text major type is settled here: a null or zero FourCC subtype is accepted and another
    // subtype is refused, without a look at the table below. So MEDIATYPE_Text paired with
    // MEDIASUBTYPE_UTF8 gives false, while MEDIATYPE_Subtitle with the same subtype gives true.
    if (IsEqualGUID(type.majortype, MEDIATYPE_Text))
        return IsEqualGUID(type.subtype, GUID_NULL) || IsEqualGUID(type.subtype, MEDIASUBTYPE_FourCCZero);
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Subtitle))
        return false;
    const GUID* listed[] = {&MEDIASUBTYPE_UTF8,           &MEDIASUBTYPE_SSA,    &MEDIASUBTYPE_ASS,
                            &MEDIASUBTYPE_ASS2,           &MEDIASUBTYPE_VOBSUB, &MEDIASUBTYPE_HDMVSUB,
                            &MEDIASUBTYPE_DefinitionText};
    return std::any_of(std::begin(listed), std::end(listed),
                       [&](const GUID* subtype) { return IsEqualGUID(type.subtype, *subtype) != 0; });
}

} // namespace

ComPtr<IOverlayPresenter> CSubtitleController::Presenter()
{
    // The returned copy holds its own reference, taken under the lock. Callers can therefore call
    // the presenter after the lock is gone, even if another thread replaces m_presenter meanwhile.
    CLockScope lock(m_listLock);
    return m_presenter;
}

ComPtr<CSubtitleOverlayFilter> CSubtitleController::Overlay()
{
    CLockScope lock(m_listLock);
    return m_overlay;
}

void CSubtitleController::ResetEmbeddedState()
{
    // With the count at zero, EnableUpstreamStream refuses any entry until CollectUpstreamStreams
    // fills the table again. The pass-through filters stay in their own list and are not touched
    // here.
    CLockScope lock(m_listLock);
    m_upstream.Reset();
    m_firstEmbeddedIndex = 0;
    m_embeddedCount = 0;
    std::fill(std::begin(m_embedded), std::end(m_embedded), EmbeddedStreamEntry{});
    m_embeddedSelection = 0;
    m_embeddedSelectionOwner = 0;
}

void CSubtitleController::DetachPassThroughFilters()
{
    std::vector<ComPtr<CSubtitlePassThroughFilter>> filters;
    {
        CLockScope lock(m_listLock);
        // The swap empties the member under the lock and moves the references to the local vector.
        // The filters stay alive through the loop, DetachOwner runs without the list lock, and a
        // second call finds nothing to detach.
        filters.swap(m_passThroughs);
    }
    for (const ComPtr<CSubtitlePassThroughFilter>& filter : filters)
        filter->DetachOwner();
}

// --- Presenters ----------------------------------------------------------------

HRESULT CSubtitleController::CreatePresenter(PresenterKind kind, HWND window, IBaseFilter** renderer)
{
    return GuardHResult([&]() -> HRESULT {
        if (!renderer)
            return E_POINTER;
        *renderer = nullptr;
        // The old presenter goes before the new one is tried, so a failure further down leaves the
        // controller without either. A null renderer has already returned by then and costs
        // nothing.
        ReleasePresenter();
        ComPtr<IOverlayPresenter> presenter;
        HRESULT hr = CreateOverlayPresenter(kind, window, presenter.GetAddressOf());
        if (FAILED(hr))
            return hr;
        if (!presenter)
            return E_UNEXPECTED;
        ComPtr<IUnknown> made;
        hr = presenter->CreateRenderer(made.GetAddressOf());
        if (FAILED(hr))
            return hr;
        if (!made)
            return E_UNEXPECTED;
        // This reference belongs to the caller. The local one in made ends with the function.
        hr = made->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(renderer));
        if (FAILED(hr))
            return hr;
        // The presenter is published after the last step that can fail, so a half-made one is not
        // stored. The lock is declared after the smart pointers and is therefore released before
        // they drop their references.
        CLockScope lock(m_listLock);
        m_presenter = presenter;
        m_presenterMade = true;
        return hr;
    });
}

HRESULT CSubtitleController::CreateVmr7Presenter(HWND window, IBaseFilter** renderer)
{
    return CreatePresenter(PresenterKind::Vmr7, window, renderer);
}

HRESULT CSubtitleController::CreateVmr9Presenter(HWND window, IBaseFilter** renderer)
{
    return CreatePresenter(PresenterKind::Vmr9, window, renderer);
}

HRESULT CSubtitleController::CreateEvrPresenter(HWND window, IBaseFilter** renderer)
{
    return CreatePresenter(PresenterKind::Evr, window, renderer);
}

HRESULT CSubtitleController::RequestRepaint()
{
    return GuardHResult([&]() -> HRESULT {
        // The local reference keeps the presenter alive for the length of the call, which runs
        // without the list lock. The other forwarding methods follow the same pattern.
        ComPtr<IOverlayPresenter> presenter = Presenter();
        return presenter ? presenter->RequestRepaint() : E_FAIL;
    });
}

HRESULT CSubtitleController::SetPosition(RECT window, RECT video)
{
    return GuardHResult([&]() -> HRESULT {
        ComPtr<IOverlayPresenter> presenter = Presenter();
        if (!presenter)
            return E_FAIL;
        presenter->SetPosition(window, video);
        return S_OK;
    });
}

HRESULT CSubtitleController::GetPosition(RECT* window, RECT* video)
{
    return GuardHResult([&]() -> HRESULT {
        ComPtr<IOverlayPresenter> presenter = Presenter();
        return presenter ? presenter->GetPosition(window, video) : E_FAIL;
    });
}

HRESULT CSubtitleController::GetVideoSize(SIZE* out)
{
    return GuardHResult([&]() -> HRESULT {
        ComPtr<IOverlayPresenter> presenter = Presenter();
        if (!out || !presenter)
            return E_FAIL;
        *out = presenter->GetVideoSize(true);
        return S_OK;
    });
}

HRESULT CSubtitleController::GetCurrentImage(BYTE* buffer, uint32_t* size)
{
    return GuardHResult([&]() -> HRESULT {
        ComPtr<IOverlayPresenter> presenter = Presenter();
        if (!size || !presenter)
            return E_FAIL;
        // The size is both input and output. It is written back whatever the result, so a value
        // the presenter leaves there reaches the caller on failure too.
        uint32_t copy = *size;
        HRESULT hr = presenter->GetCurrentImage(buffer, &copy);
        *size = copy;
        return hr;
    });
}

int CSubtitleController::ResetDevice()
{
    // 0 without a presenter: callers test the answer as a truth value.
    return GuardValue(0, [&] {
        ComPtr<IOverlayPresenter> presenter = Presenter();
        return presenter && presenter->ResetDevice() ? 1 : 0;
    });
}

// --- Graph attachment --------------------------------------------------------

bool CSubtitleController::CollectUpstreamStreams(IBaseFilter* upstream)
{
    ComPtr<IAMStreamSelect> select;
    // The result tells whether the upstream filter offers stream selection, not whether a stream
    // was listed. A failing Count therefore still gives true, with the table left as it was.
    if (!upstream || FAILED(upstream->QueryInterface(IID_IAMStreamSelect, reinterpret_cast<void**>(select.GetAddressOf()))))
        return false;
    DWORD count = 0;
    if (FAILED(select->Count(&count)))
        return true;
    CLockScope lock(m_listLock);
    // Two counters run here: i walks all upstream streams, m_embeddedCount the listed ones. With a
    // first index of 5 and upstream streams video, audio, UTF8, ASS, entry 0 gets select index 2
    // and flat number 5, entry 1 gets 3 and 6. A full table of 64 ends the loop.
    for (DWORD i = 0; i < count && m_embeddedCount < kMaxEmbeddedStreams; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        LCID language = 0;
        WCHAR* name = nullptr;
        IUnknown* object = nullptr;
        IUnknown* unknown = nullptr;
        // The two null arguments skip the flags and the group. The media type, name and both
        // objects come back owned by this loop, so they are released below for unlisted streams as
        // well.
        HRESULT hr = select->Info(static_cast<long>(i), &type, nullptr, &language, nullptr, &name, &object, &unknown);
        if (SUCCEEDED(hr) && type && IsListedSubtitleType(*type)) {
            EmbeddedStreamEntry& entry = m_embedded[m_embeddedCount];
            entry.selectIndex = static_cast<int32_t>(i);
            entry.flatNumber = m_firstEmbeddedIndex + m_embeddedCount;
            // One place is kept for the terminator: a name of 70 characters is cut to its first
            // 63, and the zero goes to index 63. A null name gives length 0, so nothing is copied
            // and the entry's name is empty.
            const size_t length = name ? wcsnlen(name, std::size(entry.name) - 1) : 0;
            std::copy(name, name + length, entry.name);
            entry.name[length] = L'\0';
            entry.language = language;
            ++m_embeddedCount;
        }
        CoTaskMemFree(name);
        if (type)
            DeleteMediaType(type);
        if (object)
            object->Release();
        if (unknown)
            unknown->Release();
    }
    return true;
}

void CSubtitleController::EnableUpstreamStream(int entry)
{
    ComPtr<IBaseFilter> upstream;
    long selectIndex = 0;
    {
        CLockScope lock(m_listLock);
        // The entry is a table index, not a flat number: with a first index of 5, flat number 6 is
        // entry 1. The range test and the read below share one lock scope, so the table cannot
        // shrink between them.
        if (entry < 0 || entry >= m_embeddedCount)
            return;
        // The reference and the index are copied out so that the upstream filter is called without
        // the list lock and stays alive during the call.
        upstream = m_upstream;
        selectIndex = m_embedded[entry].selectIndex;
    }
    ComPtr<IAMStreamSelect> select;
    if (upstream &&
        SUCCEEDED(upstream->QueryInterface(IID_IAMStreamSelect, reinterpret_cast<void**>(select.GetAddressOf()))))
        select->Enable(selectIndex, AMSTREAMSELECTENABLE_ENABLE);
}

HRESULT CSubtitleController::AttachToSubtitlePin(IPin* upstreamPin)
{
    return GuardHResult([&]() -> HRESULT {
        if (!upstreamPin)
            return E_FAIL;
        PIN_INFO pinInfo{};
        HRESULT hr = upstreamPin->QueryPinInfo(&pinInfo);
        if (FAILED(hr))
            return hr;
        ComPtr<IBaseFilter> upstream;
        // QueryPinInfo hands over a reference to the filter. Attach takes it without adding
        // another, so it is released on every return below. The graph from QueryFilterInfo is
        // treated likewise.
        upstream.Attach(pinInfo.pFilter);
        if (!upstream)
            return E_FAIL;
        FILTER_INFO filterInfo{};
        hr = upstream->QueryFilterInfo(&filterInfo);
        if (FAILED(hr))
            return hr;
        ComPtr<IFilterGraph> graph;
        graph.Attach(filterInfo.pGraph);
        if (!graph)
            return E_FAIL;

        // The filter is given a pointer back to this controller. Until it joins m_passThroughs,
        // DetachPassThroughFilters cannot reach it, so the failure paths here call DetachOwner
        // themselves.
        ComPtr<CSubtitlePassThroughFilter> passThrough(new CSubtitlePassThroughFilter(this));
        // ConnectDirect needs the filters of both pins to be in the graph, so adding comes before
        // connecting. The null media type leaves the format to the pins.
        graph->AddFilter(passThrough.Get(), CSubtitlePassThroughFilter::kFilterName);
        hr = graph->ConnectDirect(upstreamPin, GetFirstPinWithDirection(passThrough.Get(), PINDIR_INPUT).Get(),
                                  nullptr);
        if (FAILED(hr)) {
            passThrough->DetachOwner();
            graph->RemoveFilter(passThrough.Get());
            return hr;
        }
        HRESULT made = S_OK;
        ComPtr<IBaseFilter> sink(new CSubtitleSinkFilter(&made));
        graph->AddFilter(sink.Get(), CSubtitleSinkFilter::kFilterName);
        hr = graph->ConnectDirect(GetFirstPinWithDirection(passThrough.Get(), PINDIR_OUTPUT).Get(),
                                  GetFirstPinWithDirection(sink.Get(), PINDIR_INPUT).Get(), nullptr);
        if (FAILED(hr)) {
            // Both go: a pass-through filter left connected upstream with no
            // way out would hold the demultiplexer's stream for nothing.
            graph->RemoveFilter(sink.Get());
            passThrough->DetachOwner();
            graph->RemoveFilter(passThrough.Get());
            return hr;
        }

        // A new attachment starts its stream table afresh.
        ResetEmbeddedState();
        {
            // This must follow the reset, which clears m_upstream.
            CLockScope lock(m_listLock);
            m_upstream = upstream;
            m_passThroughs.push_back(passThrough);
        }
        // The count is taken before the graph streams are appended, so it is the flat number the
        // first of them will get: with three streams already loaded, the table starts at 3. It
        // must also be stored before CollectUpstreamStreams, which derives the flat numbers from
        // it.
        const int firstIndex = GetStreamCount();
        {
            CLockScope lock(m_listLock);
            m_firstEmbeddedIndex = firstIndex;
        }
        const bool fromGraph = CollectUpstreamStreams(upstream.Get());

        std::shared_ptr<CStreamLockPair> locks = passThrough->StreamLocks();
        ComPtr<ISubtitleStreamInfo> first, second;
        // The pin's getters return references that Attach takes over. AppendTrackStream takes its
        // own, so the streams outlive these locals.
        first.Attach(passThrough->InputPin()->GetFirstStream());
        second.Attach(passThrough->InputPin()->GetSecondStream());
        if (first) {
            first->SetFlagOption(fromGraph);
            AppendTrackStream(0, first.Get(), locks);
            {
                // ApplyTrackSettings expects the stream's provider lock to be held. For a graph
                // stream that is the pass-through filter's lock, not the one from TrackLock. The
                // scope ends before GiveProvider is called.
                CLockScope hold(locks->first);
                ApplyTrackSettings(0, first.Get(), false);
            }
            GiveProvider(0, first.Get());
        }
        if (second) {
            second->SetFlagOption(fromGraph);
            AppendTrackStream(1, second.Get(), locks);
        }
        return S_OK;
    });
}

// --- Overlay filter ------------------------------------------------------------

HRESULT CSubtitleController::CreateOverlayFilter(IBaseFilter** out)
{
    return GuardHResult([&]() -> HRESULT {
        if (!out)
            return E_FAIL;
        *out = nullptr;
        HRESULT made = S_OK;
        ComPtr<CSubtitleOverlayFilter> filter(new CSubtitleOverlayFilter(nullptr, &made));
        if (FAILED(made))
            return made;
        RenderSettings settings;
        {
            // The settings are copied under the list lock so that the filter can be called without
            // it. They come from the first track.
            CLockScope lock(m_listLock);
            settings = m_tracks[0].settings;
        }
        filter->ApplyRenderSettings(&settings);
        filter->SelectTrackStream(0, true);
        filter->SelectTrackStream(1, true);
        HRESULT hr = filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(out));
        if (FAILED(hr))
            return hr;
        // The controller keeps the filter once the caller has its interface, so a failure above
        // leaves an earlier overlay filter in place. A later successful call replaces it.
        CLockScope lock(m_listLock);
        m_overlay = filter;
        return S_OK;
    });
}

HRESULT CSubtitleController::SetAutoLoad(bool enable)
{
    return GuardHResult([&]() -> HRESULT {
        // Without an overlay filter this succeeds and does nothing. The value is not remembered
        // for a filter made later, and GetAutoLoad answers false until there is one.
        if (ComPtr<CSubtitleOverlayFilter> overlay = Overlay())
            overlay->SetAutoLoad(enable);
        return S_OK;
    });
}

bool CSubtitleController::GetAutoLoad()
{
    return GuardValue(false, [&] {
        ComPtr<CSubtitleOverlayFilter> overlay = Overlay();
        return overlay && overlay->Values().autoLoad;
    });
}

} // namespace sl
