// Steps the play tool's graphs share, whatever renders the video: error
// texts with their HRESULT, free pins, the bounded wait for the end of the
// stream and the loading of the overlay filter's subtitles.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <functional>
#include <string>

namespace slplay {

// "what (0x8007000E)".
std::wstring HrText(const wchar_t* what, HRESULT hr);

// QueryInterface by explicit identifier: several of these interfaces have
// no compile-time identifier in this toolchain.
template <class T>
HRESULT QueryAs(IUnknown* from, REFIID iid, Microsoft::WRL::ComPtr<T>& to)
{
    return from->QueryInterface(iid, reinterpret_cast<void**>(to.ReleaseAndGetAddressOf()));
}

// A new graph in the system's filter graph manager with the source filter
// for video in it (the graph's own choice). False with a message in error
// when the file is missing or nothing reads it.
bool OpenVideoGraph(const std::wstring& video, Microsoft::WRL::ComPtr<IGraphBuilder>& graph,
                    Microsoft::WRL::ComPtr<IBaseFilter>& source, std::wstring& error);

// The first pin of filter going the given way, unconnected; null when none.
Microsoft::WRL::ComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION direction);

// The video size in a connected pin's media type (VIDEOINFOHEADER or
// VIDEOINFOHEADER2); {0, 0} when the pin is not connected or carries
// another format.
SIZE ConnectedVideoSize(IPin* pin);

// Waits for the end of the stream (true), an error event or the deadline
// (false, with the reason in error). betweenSteps, when given, runs between
// the 100 ms waits for an event (a window's message pump).
bool WaitForEnd(IMediaEvent* events, DWORD timeoutMs, std::wstring& error,
                const std::function<void()>& betweenSteps = {});

// The messages of a subtitle source that gave nothing: subtitles empty means
// the search beside the video found nothing, else the named file loaded
// nothing.
std::wstring NoSubtitlesMessage(const std::wstring& subtitles);

// Has the overlay filter load subtitles: the given file, or (subtitles
// empty) those its own search finds beside video. False with the message in
// error when nothing loads.
bool LoadOverlaySubtitles(IBaseFilter* overlay, const std::wstring& video, const std::wstring& subtitles,
                          std::wstring& error);

} // namespace slplay
