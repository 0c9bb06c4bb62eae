#include "tools/play/play_window.h"

#include "tools/play/graph_steps.h"
#include "tools/play/shown_image.h"
#include "tools/play/timed_readings.h"
#include "tools/play/window_renderer.h"

#include <control.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace slplay {

namespace {

constexpr wchar_t kWindowClass[] = L"SublayerPlayWindow";
// Where the window starts before the video's size is known.
constexpr int kFirstWidth = 320, kFirstHeight = 240;
// Towards the lower right of a 1920x1080 screen, away from the top-left
// corner where other programs' windows tend to open, since what the screen
// shows under the window is read back.
constexpr int kWindowLeft = 1200, kWindowTop = 640;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        // The renderer paints the whole client area: erasing it first would
        // only flash the background over the video.
        if (message == WM_ERASEBKGND)
            return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// A top-level window of its own, destroyed with the object.
class CPlayerWindow {
public:
    CPlayerWindow()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        RegisterClassW(&windowClass); // fails harmlessly when registered before
        m_window =
            CreateWindowExW(WS_EX_TOPMOST, kWindowClass, L"Sublayer play", WS_POPUP, kWindowLeft, kWindowTop,
                            kFirstWidth, kFirstHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~CPlayerWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    CPlayerWindow(const CPlayerWindow&) = delete;
    CPlayerWindow& operator=(const CPlayerWindow&) = delete;

    HWND Handle() const { return m_window; }
    // Left alive (for a renderer that must not be released, which may
    // still paint into it).
    void Abandon() { m_window = nullptr; }

    // Where a video of size goes on the screen: at the window's place,
    // moved left and up where the screen is too small for it there.
    static RECT ScreenArea(SIZE size)
    {
        const LONG left = std::max(0L, std::min<LONG>(kWindowLeft, GetSystemMetrics(SM_CXSCREEN) - size.cx));
        const LONG top = std::max(0L, std::min<LONG>(kWindowTop, GetSystemMetrics(SM_CYSCREEN) - size.cy));
        return {left, top, left + size.cx, top + size.cy};
    }

    // The window (frameless: its client area is the whole window) over
    // area, shown on top.
    void Show(const RECT& area)
    {
        SetWindowPos(m_window, HWND_TOPMOST, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_SHOWWINDOW);
        UpdateWindow(m_window);
        PumpMessages();
    }

    static void PumpMessages()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

private:
    HWND m_window = nullptr;
};

// The current position of seeking in seconds; false without one.
bool PositionSeconds(IMediaSeeking* seeking, double& seconds)
{
    LONGLONG position = 0;
    if (!seeking || FAILED(seeking->GetCurrentPosition(&position)))
        return false;
    seconds = double(position) / 1e7;
    return true;
}

bool Play(const WindowRequest& request, CWindowRenderer& renderer, CPlayerWindow& window,
          ComPtr<IGraphBuilder>& graph, WindowResult& result, std::wstring& error)
{
    const ULONGLONG deadline = GetTickCount64() + request.timeoutMs;
    ComPtr<IBaseFilter> source;
    if (!OpenVideoGraph(request.video, graph, source, error))
        return false;
    if (!renderer.Build(graph.Get(), source.Get(), request, window.Handle(), error))
        return false;
    const SIZE size = renderer.VideoSize();
    if (size.cx <= 0 || size.cy <= 0) {
        error = L"the video renderer reports no video size";
        return false;
    }
    const RECT area = CPlayerWindow::ScreenArea(size);
    if (!renderer.ShowsItsOwnWindow())
        window.Show(area);
    renderer.Place(window.Handle(), area);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaSeeking> seeking;
    if (FAILED(QueryAs(graph.Get(), IID_IMediaControl, control)) ||
        FAILED(QueryAs(graph.Get(), IID_IMediaEvent, events))) {
        error = L"the graph has no control interfaces";
        return false;
    }
    QueryAs(graph.Get(), IID_IMediaSeeking, seeking); // without it nothing is read on the way
    // The renderer's own position: the start of the frame it drew last.
    ComPtr<IMediaSeeking> rendererSeeking;
    if (renderer.RendererFilter())
        QueryAs(renderer.RendererFilter(), IID_IMediaSeeking, rendererSeeking);
    ReadingSources sources;
    sources.position = [&](double& seconds) { return PositionSeconds(seeking.Get(), seconds); };
    sources.frameTime = [&](double& seconds) { return PositionSeconds(rendererSeeking.Get(), seconds); };
    sources.framesDrawn = [&] { return renderer.FramesPresented(); };
    sources.capture = [&](Frame& frame) { return CaptureScreenArea(area, frame); };
    CTimedReadings readings(request.readAt, std::move(sources), result.shown);
    const HRESULT hr = control->Run();
    if (FAILED(hr))
        error = HrText(L"the graph does not run", hr);
    const ULONGLONG now = GetTickCount64();
    const bool ended =
        SUCCEEDED(hr) && WaitForEnd(events.Get(), DWORD(deadline > now ? deadline - now : 0), error, [&] {
            CPlayerWindow::PumpMessages();
            readings.ReadDue();
        });
    if (ended) {
        CPlayerWindow::PumpMessages();
        CaptureScreenArea(area, result.last);
        renderer.ReadPresenterImage(result.presenterImage);
    }
    result.framesPresented = renderer.FramesPresented();
    control->Stop();
    return ended;
}

} // namespace

bool ParseWindowRenderer(const std::wstring& name, WindowRenderer& renderer)
{
    const struct {
        const wchar_t* name;
        WindowRenderer kind;
    } names[] = {{L"overlay", WindowRenderer::Overlay},
                 {L"vmr9", WindowRenderer::Vmr9},
                 {L"evr", WindowRenderer::Evr}};
    for (const auto& entry : names) {
        if (name == entry.name) {
            renderer = entry.kind;
            return true;
        }
    }
    return false;
}

bool PlayInWindow(const WindowRequest& request, WindowResult& result, std::wstring& error)
{
    result = WindowResult{};
    CPlayerWindow window;
    if (!window.Handle()) {
        error = HrText(L"no window can be made on this display", HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    std::unique_ptr<CWindowRenderer> renderer = request.renderer == WindowRenderer::Overlay
                                                    ? MakeOverlayWindowRenderer()
                                                    : MakePresenterWindowRenderer(request.renderer);
    ComPtr<IGraphBuilder> graph;
    const bool played = Play(request, *renderer, window, graph, result, error);
    if (renderer->MustNotBeReleased()) {
        renderer->Abandon();
        graph.Detach();
        window.Abandon();
        result.endProcessNow = true;
    }
    // The graph goes before the renderer's other holders, the window last.
    graph.Reset();
    renderer.reset();
    return played;
}

} // namespace slplay
