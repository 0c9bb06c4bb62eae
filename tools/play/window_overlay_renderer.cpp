// The overlay filter after the decoder, then whatever video renderer the
// graph picks by itself for the filter's output, in the renderer's own
// window.
#include "tools/play/graph_steps.h"
#include "tools/play/window_renderer.h"

#include <amvideo.h>
#include <control.h>
#include <uuids.h>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace slplay {

namespace {

// The filter at the end of the chain that starts at pin: followed through
// the first output pin of each filter until one has none connected.
ComPtr<IBaseFilter> LastFilterAfter(IPin* pin)
{
    ComPtr<IBaseFilter> last;
    ComPtr<IPin> out = pin;
    // A chain of conversions is short; the bound only stops a loop.
    for (int step = 0; out && step < 16; ++step) {
        ComPtr<IPin> in;
        PIN_INFO info = {};
        if (FAILED(out->ConnectedTo(&in)) || !in || FAILED(in->QueryPinInfo(&info)) || !info.pFilter)
            break;
        last.Attach(info.pFilter);
        out.Reset();
        ComPtr<IEnumPins> pins;
        if (FAILED(last->EnumPins(&pins)) || !pins)
            break;
        for (ComPtr<IPin> p; pins->Next(1, p.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
            PIN_DIRECTION d;
            ComPtr<IPin> peer;
            if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_OUTPUT && SUCCEEDED(p->ConnectedTo(&peer))) {
                out = p;
                break;
            }
        }
    }
    return last;
}

class COverlayWindowRenderer : public CWindowRenderer {
public:
    bool Build(IGraphBuilder* graph, IBaseFilter* source, const WindowRequest& request, HWND,
               std::wstring& error) override
    {
        OverlayFactory create = request.createOverlay ? request.createOverlay : CreateRegisteredOverlay;
        HRESULT hr = create(&m_overlay);
        if (FAILED(hr) || !m_overlay) {
            error = HrText(L"Sublayer's overlay filter cannot be created (is sublayer.dll registered?)", hr);
            return false;
        }
        if (FAILED(hr = graph->AddFilter(m_overlay.Get(), L"Sublayer subtitle overlay"))) {
            error = HrText(L"the graph refused the overlay filter", hr);
            return false;
        }
        ComPtr<IPin> sourceOut = FreePin(source, PINDIR_OUTPUT);
        ComPtr<IPin> overlayIn = FreePin(m_overlay.Get(), PINDIR_INPUT);
        m_overlayOut = FreePin(m_overlay.Get(), PINDIR_OUTPUT);
        if (!sourceOut || !overlayIn || !m_overlayOut) {
            error = L"the source or the overlay filter has no video pins";
            return false;
        }
        if (FAILED(hr = graph->Connect(sourceOut.Get(), overlayIn.Get()))) {
            error = HrText(L"no decoder here gives the overlay filter video it takes", hr);
            return false;
        }
        if (!LoadOverlaySubtitles(m_overlay.Get(), request.video, request.subtitles, error))
            return false;
        // The graph's own choice of renderer, as for any player that leaves
        // it to the graph.
        if (FAILED(hr = graph->Render(m_overlayOut.Get()))) {
            error = HrText(L"the graph finds no video renderer for the overlay filter's output", hr);
            return false;
        }
        m_renderer = LastFilterAfter(m_overlayOut.Get());
        if (FAILED(QueryAs(graph, IID_IVideoWindow, m_videoWindow)) ||
            FAILED(QueryAs(graph, IID_IBasicVideo, m_basicVideo))) {
            error = L"the graph's video renderer has no window control";
            return false;
        }
        return true;
    }

    SIZE VideoSize() override
    {
        long width = 0, height = 0;
        if (m_basicVideo && SUCCEEDED(m_basicVideo->GetVideoSize(&width, &height)))
            return {width, height};
        return ConnectedVideoSize(m_overlayOut.Get());
    }

    // Wine's renderer draws nothing on the screen once its window is made
    // a child of the player's (IVideoWindow::put_Owner), so its own window
    // stays top-level, without a frame, where the player's would be.
    bool ShowsItsOwnWindow() const override { return true; }

    void Place(HWND, const RECT& screenArea) override
    {
        if (!m_videoWindow)
            return;
        m_videoWindow->put_WindowStyle(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        m_videoWindow->put_WindowStyleEx(WS_EX_TOPMOST);
        m_videoWindow->SetWindowPosition(screenArea.left, screenArea.top, screenArea.right - screenArea.left,
                                         screenArea.bottom - screenArea.top);
        m_videoWindow->put_Visible(OATRUE);
    }

    IBaseFilter* RendererFilter() override { return m_renderer.Get(); }

    int FramesPresented() override
    {
        ComPtr<IQualProp> quality;
        int frames = -1;
        if (!m_renderer || FAILED(QueryAs(m_renderer.Get(), IID_IQualProp, quality)) ||
            FAILED(quality->get_FramesDrawn(&frames)))
            return -1;
        return frames;
    }

private:
    ComPtr<IBaseFilter> m_overlay, m_renderer;
    ComPtr<IPin> m_overlayOut;
    ComPtr<IVideoWindow> m_videoWindow;
    ComPtr<IBasicVideo> m_basicVideo;
};

} // namespace

std::unique_ptr<CWindowRenderer> MakeOverlayWindowRenderer()
{
    return std::make_unique<COverlayWindowRenderer>();
}

} // namespace slplay
