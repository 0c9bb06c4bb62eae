/*
 * Builds a filter graph around a video file, finds unconnected pins to join, reads the size a
 * connection settled on, loads the overlay's subtitles and waits for playback to finish. A caller
 * opens the graph first, since the other steps work on the filters, pins and events that come from
 * it. Steps that can fail for a reason worth showing return false and fill in a message, while the
 * pin and size queries answer null or {0, 0}. No state is kept between calls.
 */
#include "tools/play/graph_steps.h"

#include "filters/overlay_settings_interface.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <uuids.h>

#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace slplay {

// The buffer holds 199 characters and the terminator. The code and its punctuation take 13, which
// leaves at most 186 for what.
std::wstring HrText(const wchar_t* what, HRESULT hr)
{
    wchar_t text[200];
    swprintf(text, 200, L"%ls (0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

bool OpenVideoGraph(const std::wstring& video, ComPtr<IGraphBuilder>& graph, ComPtr<IBaseFilter>& source,
                    std::wstring& error)
{
    // Checked first so that a missing file gets its own message instead of the source filter's
    // error code. COM must already be initialized on the calling thread.
    if (GetFileAttributesW(video.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = L"no such video file: " + video;
        return false;
    }
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        error = HrText(L"no filter graph manager", hr);
        return false;
    }
    if (FAILED(hr = graph->AddSourceFilter(video.c_str(), L"Source", source.ReleaseAndGetAddressOf()))) {
        error = HrText(L"no source filter reads the video file", hr);
        return false;
    }
    return true;
}

ComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    // ReleaseAndGetAddressOf drops the pin of the previous round before Next stores another, so
    // passed-over pins are not leaked.
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
        PIN_DIRECTION d;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction &&
            pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED)
            return pin;
    }
    return nullptr;
}

// The deadline is tested only between waits, so the call can overrun it by one wait plus the time
// betweenSteps takes. With a timeout of 250 ms and no events, waits begin near 0, 100 and 200 ms
// and it returns near 300. Events taken from the queue here are gone for other readers.
bool WaitForEnd(IMediaEvent* events, DWORD timeoutMs, std::wstring& error,
                const std::function<void()>& betweenSteps)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < deadline) {
        if (betweenSteps)
            betweenSteps();
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 100) != S_OK)
            continue;
        // Freed before the code is examined so that every way out of the loop body releases the
        // parameters, such as the string EC_ERRORABORTEX carries in p2. Reading p1 afterwards is
        // fine because it is used as a plain number.
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE)
            return true;
        if (code == EC_ERRORABORT || code == EC_ERRORABORTEX || code == EC_USERABORT ||
            code == EC_STREAM_ERROR_STOPPED) {
            error = HrText(L"the graph stopped with an error event", HRESULT(p1));
            return false;
        }
    }
    error = L"the video did not play to its end in time";
    return false;
}

SIZE ConnectedVideoSize(IPin* pin)
{
    AM_MEDIA_TYPE type = {};
    if (!pin || FAILED(pin->ConnectionMediaType(&type)))
        return {0, 0};
    SIZE size = {0, 0};
    const BITMAPINFOHEADER* header = nullptr;
    // The block's length is checked before the cast, so a short format block yields {0, 0} instead
    // of a read past its end.
    if (type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        header = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    else if (type.formattype == FORMAT_VideoInfo2 && type.pbFormat &&
             type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    // A negative biHeight marks a top-down picture: -288 is reported as 288.
    if (header)
        size = {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
    // ConnectionMediaType hands the format block and pUnk to the caller. header points into that
    // block, so the size has to be copied out before this.
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    return size;
}

std::wstring NoSubtitlesMessage(const std::wstring& subtitles)
{
    return subtitles.empty() ? L"no subtitle file was found beside the video"
                             : L"the subtitle file loads nothing: " + subtitles;
}

bool LoadOverlaySubtitles(IBaseFilter* overlay, const std::wstring& video, const std::wstring& subtitles,
                          std::wstring& error)
{
    ComPtr<sl::ISubtitleOverlaySettings> settings;
    if (FAILED(QueryAs(overlay, sl::IID_ISubtitleOverlaySettings, settings))) {
        error = L"the overlay filter has no settings interface";
        return false;
    }
    // Given the video's name the filter searches beside it, as for any
    // player that names the file it plays; a subtitle file's own name loads
    // that file.
    const std::wstring& named = subtitles.empty() ? video : subtitles;
    int count = 0;
    // Only S_OK counts as loaded; a success code such as S_FALSE is treated as nothing found, and
    // so is a stream count of zero.
    if (settings->SetMediaFileName(named.c_str()) != S_OK || FAILED(settings->GetStreamCount(&count)) ||
        count <= 0) {
        error = NoSubtitlesMessage(subtitles);
        return false;
    }
    return true;
}

} // namespace slplay
