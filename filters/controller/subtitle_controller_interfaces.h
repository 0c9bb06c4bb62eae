// The subtitle controller's interfaces for players: track control (files,
// streams, show and hide, delays, placement), style exchange through the
// 200-byte TrackStyleInfo record, and the track mode. Binary contracts: the
// slot order of every interface and the record layout stay as they are.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <strmif.h>

#include <cstddef>
#include <cstdint>

namespace sl {

// {2C7A9E41-5B83-4F16-A0D2-8E64B91F3C57}
inline constexpr IID IID_ISubtitleTrackControl = {
    0x2c7a9e41, 0x5b83, 0x4f16, {0xa0, 0xd2, 0x8e, 0x64, 0xb9, 0x1f, 0x3c, 0x57}};
// {9D4E1B72-0A6C-4E38-B5F9-37C2D8A6E014}
inline constexpr IID IID_ISubtitleStyleAccess = {
    0x9d4e1b72, 0x0a6c, 0x4e38, {0xb5, 0xf9, 0x37, 0xc2, 0xd8, 0xa6, 0xe0, 0x14}};
// {E61F08A3-C947-4B2D-8C15-5A9B37D2F068}
inline constexpr IID IID_ITrackModeControl = {
    0xe61f08a3, 0xc947, 0x4b2d, {0x8c, 0x15, 0x5a, 0x9b, 0x37, 0xd2, 0xf0, 0x68}};

// {9ED94331-6EB1-4417-9C0B-EA4E5340B728}
inline constexpr IID IID_ISubtitlePresenterHost = {
    0x9ed94331, 0x6eb1, 0x4417, {0x9c, 0x0b, 0xea, 0x4e, 0x53, 0x40, 0xb7, 0x28}};
// {374439A7-F0BE-47B1-BFB7-9E773AC91C7D}
inline constexpr IID IID_IOverlayFilterFactory = {
    0x374439a7, 0xf0be, 0x47b1, {0xbf, 0xb7, 0x9e, 0x77, 0x3a, 0xc9, 0x1c, 0x7d}};

// One track's text style as players exchange it. cbSize must be 200.
#pragma pack(push, 4)
struct TrackStyleInfo {
    uint32_t cbSize;
    wchar_t faceName[32]; // UTF-16, zero-terminated
    uint32_t reserved1;
    double fontSize;
    int32_t weight;
    uint8_t italic, underline, strikeOut, reserved2;
    uint32_t colors[4]; // primary, secondary, border, shadow; 0x00BBGGRR
    uint8_t alphas[4];  // 0 opaque
    int32_t alignment;
    int32_t borderStyle;
    uint32_t reserved3;
    double borderWidth;
    double shadowDepth;
    int32_t charset;
    uint32_t reserved4;
    double letterSpacing;
    double scaleX, scaleY;
    double angles[3]; // first (z), second (x), third (y)
    int32_t placementReference;
    uint32_t reserved5;
};
#pragma pack(pop)
static_assert(sizeof(TrackStyleInfo) == 200);
static_assert(offsetof(TrackStyleInfo, fontSize) == 72);
static_assert(offsetof(TrackStyleInfo, colors) == 88);
static_assert(offsetof(TrackStyleInfo, borderWidth) == 120);
static_assert(offsetof(TrackStyleInfo, letterSpacing) == 144);
static_assert(offsetof(TrackStyleInfo, placementReference) == 192);

// Tracks are 0 (first) and 1 (second).
struct ISubtitleTrackControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE LoadSubtitleFile(const wchar_t* path) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE GetMediaFileName(BSTR* out) = 0;            // 4
    virtual int STDMETHODCALLTYPE GetStreamCount() = 0;                           // 5
    virtual int STDMETHODCALLTYPE GetStreamId(int n) = 0;                         // 6
    virtual HRESULT STDMETHODCALLTYPE GetStreamInfoText(int n, BSTR* out) = 0;    // 7
    virtual HRESULT STDMETHODCALLTYPE GetStreamDisplayName(int n, BSTR* out) = 0; // 8
    virtual int STDMETHODCALLTYPE GetSelectedStream(int track) = 0;               // 9
    virtual HRESULT STDMETHODCALLTYPE SelectStream(int track, int n) = 0;         // 10
    virtual bool STDMETHODCALLTYPE IsTrackHidden(int track) = 0;                  // 11
    virtual HRESULT STDMETHODCALLTYPE SetTrackHidden(int track, bool hidden) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE SetTrackDelay(int track, int delayMs, int speedNumerator,
                                                    int speedDenominator) = 0; // 13
    virtual int STDMETHODCALLTYPE GetTrackDelay(int track, int* speedNumerator,
                                                int* speedDenominator) = 0;           // 14
    virtual bool STDMETHODCALLTYPE HasPresenter() = 0;                                // 15
    virtual HRESULT STDMETHODCALLTYPE SetLayoutMode(int mode) = 0;                    // 16
    virtual int STDMETHODCALLTYPE GetLayoutMode() = 0;                                // 17
    virtual HRESULT STDMETHODCALLTYPE SetTrackPosition(int track, RECT position) = 0; // 18
    virtual HRESULT STDMETHODCALLTYPE GetTrackPosition(int track, RECT* out) = 0;     // 19
};

struct ISubtitleStyleAccess : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTrackStyle(int track, const TrackStyleInfo* style) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrackStyle(int track, TrackStyleInfo* out) = 0;
};

struct ITrackModeControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTrackMode(int ignored, int mode) = 0;
};

// The controller's video presenter and its place in the player's graph.
struct ISubtitlePresenterHost : public IUnknown {
    // 3-5: a new presenter for window (the old one and every stream are
    // dropped); *renderer gets the renderer filter to add to the graph.
    virtual HRESULT STDMETHODCALLTYPE CreateVmr7Presenter(HWND window, IBaseFilter** renderer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVmr9Presenter(HWND window, IBaseFilter** renderer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateEvrPresenter(HWND window, IBaseFilter** renderer) = 0;
    // 6: takes the subtitle streams of a demultiplexer's output pin as the
    // tracks' graph streams.
    virtual HRESULT STDMETHODCALLTYPE AttachToSubtitlePin(IPin* upstream) = 0;
    // 7-12: passed to the presenter; E_FAIL without one.
    virtual HRESULT STDMETHODCALLTYPE RequestRepaint() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(RECT window, RECT video) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(RECT* window, RECT* video) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoSize(SIZE* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE* buffer, uint32_t* size) = 0;
    // 1 when the presenter rebuilt its device, 0 when not or without one.
    virtual int STDMETHODCALLTYPE ResetDevice() = 0;
};

// The overlay filter made through the controller, which then answers the
// track operations with its settings.
struct IOverlayFilterFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateOverlayFilter(IBaseFilter** out) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE SetAutoLoad(bool enable) = 0;              // 4
    virtual bool STDMETHODCALLTYPE GetAutoLoad() = 0;                            // 5
};

} // namespace sl
