// CSubtitleController: the COM object through which a player manages two
// subtitle tracks at once. Each track is a list of stream objects
// (providers) with one selected stream, whose provider the presenter draws;
// files are loaded into both tracks, each with providers of its own, and
// streams from the graph are added by the attachment to a demultiplexer.
// Each track carries RenderSettings whose style goes into its styled-text
// providers.
//
// Locks, in order: the list lock (the track lists and selections only;
// never held while calling a presenter or a provider), then a track's
// provider lock (the owner lock of the track's providers, or the
// pass-through filter's stream lock for graph streams).
//
// Every COM method catches everything.
#pragma once

#include "filters/controller/presenter_creation.h"
#include "filters/controller/subtitle_controller_interfaces.h"
#include "filters/passthrough/graph_stream_owner.h"
#include "filters/render_settings.h"
#include "platform/com_object.h"
#include "presenters/overlay_presenter.h"

#include <wrl/client.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace sl {

class CSubtitleOverlayFilter;
class CSubtitlePassThroughFilter;

// {4B8D2F60-E1A7-4C93-9F3E-7D05A26C8B19}
inline constexpr CLSID CLSID_SubtitleController = {
    0x4b8d2f60, 0xe1a7, 0x4c93, {0x9f, 0x3e, 0x7d, 0x05, 0xa2, 0x6c, 0x8b, 0x19}};

// The public extension of DVD subtitle index files.
inline constexpr wchar_t kDvdIndexExtension[] = L".idx";

// One of the upstream filter's subtitle streams (filled by the graph
// attachment).
struct EmbeddedStreamEntry {
    int32_t selectIndex;
    int32_t flatNumber;
    wchar_t name[64];
    uint32_t language;
};
inline constexpr int kMaxEmbeddedStreams = 64;

// Shortens a stream path in place for display: the part after the last ':'
// or '\', without the prefix of the files LoadFromMemory writes (any letter
// case). An empty text stays.
void TrimStreamPath(std::wstring& text);

class CSubtitleController : public CUnknown,
                            public ISubtitleTrackControl,
                            public ISubtitlePresenterHost,
                            public IOverlayFilterFactory,
                            public ISubtitleStyleAccess,
                            public ITrackModeControl,
                            public IGraphStreamOwner {
public:
    // Create with new and hold through AddRef / Release. hr is left alone.
    explicit CSubtitleController(HRESULT* hr);

    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // ISubtitleTrackControl
    HRESULT STDMETHODCALLTYPE LoadSubtitleFile(const wchar_t* path) override;
    HRESULT STDMETHODCALLTYPE GetMediaFileName(BSTR* out) override;
    int STDMETHODCALLTYPE GetStreamCount() override;
    int STDMETHODCALLTYPE GetStreamId(int n) override;
    HRESULT STDMETHODCALLTYPE GetStreamInfoText(int n, BSTR* out) override;
    HRESULT STDMETHODCALLTYPE GetStreamDisplayName(int n, BSTR* out) override;
    int STDMETHODCALLTYPE GetSelectedStream(int track) override;
    HRESULT STDMETHODCALLTYPE SelectStream(int track, int n) override;
    bool STDMETHODCALLTYPE IsTrackHidden(int track) override;
    HRESULT STDMETHODCALLTYPE SetTrackHidden(int track, bool hidden) override;
    HRESULT STDMETHODCALLTYPE SetTrackDelay(int track, int delayMs, int speedNumerator,
                                            int speedDenominator) override;
    int STDMETHODCALLTYPE GetTrackDelay(int track, int* speedNumerator, int* speedDenominator) override;
    bool STDMETHODCALLTYPE HasPresenter() override;
    HRESULT STDMETHODCALLTYPE SetLayoutMode(int mode) override;
    int STDMETHODCALLTYPE GetLayoutMode() override;
    HRESULT STDMETHODCALLTYPE SetTrackPosition(int track, RECT position) override;
    HRESULT STDMETHODCALLTYPE GetTrackPosition(int track, RECT* out) override;

    // ISubtitlePresenterHost (subtitle_controller_hosting.cpp)
    HRESULT STDMETHODCALLTYPE CreateVmr7Presenter(HWND window, IBaseFilter** renderer) override;
    HRESULT STDMETHODCALLTYPE CreateVmr9Presenter(HWND window, IBaseFilter** renderer) override;
    HRESULT STDMETHODCALLTYPE CreateEvrPresenter(HWND window, IBaseFilter** renderer) override;
    HRESULT STDMETHODCALLTYPE AttachToSubtitlePin(IPin* upstream) override;
    HRESULT STDMETHODCALLTYPE RequestRepaint() override;
    HRESULT STDMETHODCALLTYPE SetPosition(RECT window, RECT video) override;
    HRESULT STDMETHODCALLTYPE GetPosition(RECT* window, RECT* video) override;
    HRESULT STDMETHODCALLTYPE GetVideoSize(SIZE* out) override;
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE* buffer, uint32_t* size) override;
    int STDMETHODCALLTYPE ResetDevice() override;

    // IOverlayFilterFactory (subtitle_controller_hosting.cpp)
    HRESULT STDMETHODCALLTYPE CreateOverlayFilter(IBaseFilter** out) override;
    HRESULT STDMETHODCALLTYPE SetAutoLoad(bool enable) override;
    bool STDMETHODCALLTYPE GetAutoLoad() override;

    // ISubtitleStyleAccess
    HRESULT STDMETHODCALLTYPE SetTrackStyle(int track, const TrackStyleInfo* style) override;
    HRESULT STDMETHODCALLTYPE GetTrackStyle(int track, TrackStyleInfo* out) override;

    // ITrackModeControl
    HRESULT STDMETHODCALLTYPE SetTrackMode(int ignored, int mode) override;

    // IGraphStreamOwner: a renewed graph connection replaced a stream.
    void ReplaceFirstTrackStream(ISubtitleStreamInfo* newStream, ISubtitleStreamInfo* oldStream) override;
    void ReplaceSecondTrackStream(ISubtitleStreamInfo* newStream, ISubtitleStreamInfo* oldStream) override;

    // --- Presenter hosting and graph streams ----------------------------

    // Makes presenter (a reference is taken; null for none) the one that
    // draws the tracks, after releasing the old one, which empties both
    // track lists.
    void AttachPresenter(IOverlayPresenter* presenter);
    // Appends stream to a track's list (a reference is taken). graphLocks:
    // the owner locks of graph streams, kept alive while the controller
    // holds such streams (null for streams the controller made).
    void AppendTrackStream(int track, ISubtitleStreamInfo* stream,
                           std::shared_ptr<CStreamLockPair> graphLocks);
    // The provider lock of a track's own providers.
    CRITICAL_SECTION* TrackLock(int track);

private:
    ~CSubtitleController() override;

    struct Track {
        std::vector<Microsoft::WRL::ComPtr<ISubtitleStreamInfo>> streams; // under the list lock
        CRITICAL_SECTION lock;                                            // owner lock of own providers
        int32_t selected = 0;
        ISubtitleStreamInfo* current = nullptr; // not owned: the stream last applied
        bool hidden = false;
        RenderSettings settings;
    };
    using StreamList = std::vector<Microsoft::WRL::ComPtr<ISubtitleStreamInfo>>;

    static bool IsTrack(int track) { return track == 0 || track == 1; }
    StreamList Streams(int track);
    bool IsEmpty(int track);
    // Streams a provider contributes to the flat numbering.
    int Contribution(ISubtitleStreamInfo* stream);
    // Stream n of track: its provider and provider-local index; false when
    // n lies beyond the last stream.
    bool LocateStream(int track, int n, Microsoft::WRL::ComPtr<ISubtitleStreamInfo>& stream, int& local);
    // LocateStream for the stream-text getters: E_POINTER for a null out,
    // which is set to null first; E_INVALIDARG beyond the last stream.
    HRESULT LocateTextStream(int n, BSTR* out, Microsoft::WRL::ComPtr<ISubtitleStreamInfo>& stream,
                             int& local);
    bool FindStreamByName(const std::wstring& path);
    bool LoadFileIntoTracks(const std::wstring& path);
    Microsoft::WRL::ComPtr<ISubtitleStreamInfo> LoadFileForTrack(int track, const std::wstring& path);

    // Applies the track's selected stream (flag 0: selected, 1: changed
    // settings); without a presenter nothing happens.
    void ApplyTrackStream(int track, bool settingsChanged);
    // Pushes the track's settings into stream (may be null) and hands it to
    // the presenter; the caller holds stream's provider lock.
    void ApplyTrackSettings(int track, ISubtitleStreamInfo* stream, bool settingsChanged);
    void GiveProvider(int track, ISubtitleStreamInfo* stream);
    // Applies again keeping a hidden track hidden.
    void ReapplyKeepingHidden(int track, bool settingsChanged);
    void SetMargins(int track, const RECT& margins);
    void ReplaceTrackStream(int track, ISubtitleStreamInfo* newStream, ISubtitleStreamInfo* oldStream);
    void ReleasePresenter();

    // Presenter hosting and graph attachment (subtitle_controller_hosting.cpp).
    HRESULT CreatePresenter(PresenterKind kind, HWND window, IBaseFilter** renderer);
    // The presenter with a reference, or null.
    Microsoft::WRL::ComPtr<IOverlayPresenter> Presenter();
    // The overlay filter made through the controller, or null.
    Microsoft::WRL::ComPtr<CSubtitleOverlayFilter> Overlay();
    // Forgets the graph attachment's stream table and upstream filter.
    void ResetEmbeddedState();
    // Fills the embedded stream table from the upstream filter's stream
    // selection; false when it has none.
    bool CollectUpstreamStreams(IBaseFilter* upstream);
    // Tells every pass-through filter made here to forget the controller.
    void DetachPassThroughFilters();
    // Asks the upstream filter to switch to the embedded stream entry.
    void EnableUpstreamStream(int entry);

    CRITICAL_SECTION m_listLock; // lowest: lists, selections, hidden flags
    Microsoft::WRL::ComPtr<IOverlayPresenter> m_presenter;
    std::array<Track, 2> m_tracks;
    // Graph streams (the attachment fills these).
    std::shared_ptr<CStreamLockPair> m_graphLocks;
    int32_t m_firstEmbeddedIndex = 0;
    int32_t m_embeddedCount = 0;
    EmbeddedStreamEntry m_embedded[kMaxEmbeddedStreams] = {};
    int32_t m_embeddedSelection = 0;
    int32_t m_embeddedSelectionOwner = 0;
    int32_t m_trackMode = 2;
    // Held so that they outlive every use: the upstream filter for its
    // stream selection, the pass-through filters until they are told to
    // forget this controller, the overlay filter while it answers the track
    // operations. All under the list lock.
    Microsoft::WRL::ComPtr<IBaseFilter> m_upstream;
    std::vector<Microsoft::WRL::ComPtr<CSubtitlePassThroughFilter>> m_passThroughs;
    Microsoft::WRL::ComPtr<CSubtitleOverlayFilter> m_overlay;
    bool m_presenterMade = false; // a presenter made here may have hooked a renderer pin
};

} // namespace sl
