// The VMR-9 or the EVR with Sublayer's presenter drawing the subtitles,
// hosted as a player hosts it: the subtitle controller makes the presenter
// for the player's window and hands out the renderer to add to the graph,
// the player loads the subtitle files into the controller's tracks and
// selects the first stream, and tells the presenter where the video lies.
#include "tools/play/graph_steps.h"
#include "tools/play/shown_image.h"
#include "tools/play/window_renderer.h"

#include "filters/controller/subtitle_controller.h"
#include "filters/controller/subtitle_controller_interfaces.h"
#include "subtitles/subtitle_file_search.h"

#include <amvideo.h>
#include <control.h>
#include <evr.h>
#include <mfidl.h>
#include <uuids.h>

#include <vector>

using Microsoft::WRL::ComPtr;

namespace slplay {

// Build falls back to this when the request brings no factory. The class is found through its COM
// registration, so the calling thread must have initialized COM first.
HRESULT CreateRegisteredController(IUnknown** controller)
{
    return CoCreateInstance(sl::CLSID_SubtitleController, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(controller));
}

namespace {

// Where a player looks for the subtitle files of a video it plays: beside
// it and in a "Subs" folder there, as the overlay filter's own search does.
const std::vector<std::wstring> kSubtitleFolders = {L".", L"Subs"};

class CPresenterWindowRenderer : public CWindowRenderer {
public:
    explicit CPresenterWindowRenderer(WindowRenderer kind) : m_kind(kind) {}

    // The order matters: the controller has to exist before it can make the renderer, and the
    // renderer has to be in the graph before its pin can be connected. Subtitles come last, once
    // the video path stands. A false return undoes nothing here: filters already added stay in the
    // graph, and the members keep what they hold.
    bool Build(IGraphBuilder* graph, IBaseFilter* source, const WindowRequest& request, HWND window,
               std::wstring& error) override
    {
        ControllerFactory create =
            request.createController ? request.createController : CreateRegisteredController;
        HRESULT hr = create(&m_controller);
        if (FAILED(hr) || !m_controller) {
            error =
                HrText(L"Sublayer's subtitle controller cannot be created (is sublayer.dll registered?)", hr);
            return false;
        }
        // hr is assigned inside the condition so that the message carries the code of whichever
        // query failed.
        if (FAILED(hr = QueryAs(m_controller.Get(), sl::IID_ISubtitlePresenterHost, m_host)) ||
            FAILED(hr = QueryAs(m_controller.Get(), sl::IID_ISubtitleTrackControl, m_tracks))) {
            error = HrText(L"the subtitle controller lacks its hosting interfaces", hr);
            return false;
        }
        // Any kind other than Evr gets the VMR-9. window is handed over here, which is why Place
        // has no use for its own window argument.
        hr = m_kind == WindowRenderer::Evr ? m_host->CreateEvrPresenter(window, &m_renderer)
                                           : m_host->CreateVmr9Presenter(window, &m_renderer);
        if (FAILED(hr) || !m_renderer) {
            error = HrText(m_kind == WindowRenderer::Evr ? L"Sublayer's EVR presenter cannot be made here"
                                                         : L"Sublayer's VMR-9 presenter cannot be made here",
                           hr);
            return false;
        }
        if (FAILED(hr = graph->AddFilter(m_renderer.Get(), L"Video renderer"))) {
            error = HrText(L"the graph refused the video renderer", hr);
            return false;
        }
        ComPtr<IPin> sourceOut = FreePin(source, PINDIR_OUTPUT);
        // Kept as a member because VideoSize later reads the format of this pin's connection.
        m_rendererIn = FreePin(m_renderer.Get(), PINDIR_INPUT);
        if (!sourceOut || !m_rendererIn) {
            error = L"the source or the video renderer has no video pins";
            return false;
        }
        // IGraphBuilder::Connect may insert splitters and decoders between the two pins, so the
        // source need not offer a type the renderer takes directly.
        if (FAILED(hr = graph->Connect(sourceOut.Get(), m_rendererIn.Get()))) {
            error = HrText(L"no decoder here gives the video renderer video it takes", hr);
            return false;
        }
        return LoadSubtitles(request, error);
    }

    SIZE VideoSize() override
    {
        // The connection is asked first; a width of zero or less counts as unknown, and only then
        // is the host asked.
        SIZE size = ConnectedVideoSize(m_rendererIn.Get());
        if (size.cx <= 0 && m_host)
            m_host->GetVideoSize(&size);
        return size;
    }

    void Place(HWND, const RECT& screenArea) override
    {
        // The presenter draws inside the player's window, so the screen offset is dropped and only
        // the size is kept: {100, 50, 1380, 770} becomes {0, 0, 1280, 720}.
        const RECT area = {0, 0, screenArea.right - screenArea.left, screenArea.bottom - screenArea.top};
        if (m_host)
            m_host->SetPosition(area, area);
    }

    IBaseFilter* RendererFilter() override { return m_renderer.Get(); }

    int FramesPresented() override
    {
        ComPtr<IQualProp> quality;
        int frames = -1;
        // The EVR hands out IQualProp through its render service, while the VMR-9 filter is
        // queried for it directly. Any failure on either path ends in -1, the value for an unknown
        // count.
        if (m_kind == WindowRenderer::Evr) {
            ComPtr<IMFGetService> services;
            if (FAILED(QueryAs(m_renderer.Get(), __uuidof(IMFGetService), services)) ||
                FAILED(services->GetService(MR_VIDEO_RENDER_SERVICE, IID_IQualProp,
                                            reinterpret_cast<void**>(quality.GetAddressOf()))))
                return -1;
        } else if (FAILED(QueryAs(m_renderer.Get(), IID_IQualProp, quality))) {
            return -1;
        }
        return SUCCEEDED(quality->get_FramesDrawn(&frames)) ? frames : -1;
    }

    bool ReadPresenterImage(Frame& out) override
    {
        // The first call, without a buffer, only asks for the size; the second fills a buffer of
        // that size. UnpackDib is given the buffer's real length, so its bounds do not depend on
        // what the second call writes to size.
        uint32_t size = 0;
        if (!m_host || FAILED(m_host->GetCurrentImage(nullptr, &size)) || size == 0)
            return false;
        std::vector<uint8_t> dib(size);
        return SUCCEEDED(m_host->GetCurrentImage(dib.data(), &size)) &&
               UnpackDib(dib.data(), dib.size(), out);
    }

    bool MustNotBeReleased() const override { return m_kind == WindowRenderer::Evr; }

    // Detach empties each ComPtr without calling Release, so the destructor later finds nothing to
    // release. The controller, host and track pointers are interfaces of one object, and a Release
    // through any of them would count against it. A new ComPtr member that refers to the renderer
    // or the controller has to be detached here too.
    void Abandon() override
    {
        m_controller.Detach();
        m_host.Detach();
        m_tracks.Detach();
        m_renderer.Detach();
        m_rendererIn.Detach();
    }

private:
    bool LoadSubtitles(const WindowRequest& request, std::wstring& error)
    {
        std::vector<std::wstring> files;
        // A file named in the request replaces the folder search entirely.
        if (request.subtitles.empty())
            sl::FindSubtitleFiles(request.video, kSubtitleFolders, files);
        else
            files.push_back(request.subtitles);
        bool loaded = false;
        // The |= form calls LoadSubtitleFile for every file, even after one has loaded, and only
        // S_OK counts. With two files of which the first is refused, loaded still ends up true.
        for (const std::wstring& file : files)
            loaded |= m_tracks->LoadSubtitleFile(file.c_str()) == S_OK;
        // Loading selects nothing: the first stream is shown, as a player
        // shows the first one unless told otherwise.
        if (!loaded || m_tracks->GetStreamCount() <= 0 || FAILED(m_tracks->SelectStream(0, 0))) {
            error = NoSubtitlesMessage(request.subtitles);
            return false;
        }
        return true;
    }

    WindowRenderer m_kind;
    // Members are destroyed in reverse order, so the pin and the renderer are released before the
    // controller that made the renderer.
    ComPtr<IUnknown> m_controller;
    ComPtr<sl::ISubtitlePresenterHost> m_host;
    ComPtr<sl::ISubtitleTrackControl> m_tracks;
    ComPtr<IBaseFilter> m_renderer;
    ComPtr<IPin> m_rendererIn;
};

} // namespace

std::unique_ptr<CWindowRenderer> MakePresenterWindowRenderer(WindowRenderer kind)
{
    return std::make_unique<CPresenterWindowRenderer>(kind);
}

} // namespace slplay
