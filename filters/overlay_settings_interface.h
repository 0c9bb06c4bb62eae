// The overlay settings interface: every setting of the subtitle overlay
// filter, which the filter exposes and the subtitle controller calls. A
// binary contract: the slot order below is fixed (slots 0 to 2 are
// IUnknown's).
#pragma once

#include "filters/render_settings.h"

#include <windows.h>
#include <unknwn.h>

namespace sl {

// The interface's two identifiers: the filter answers both.
extern const IID IID_ISubtitleOverlaySettings;
extern const IID IID_ISubtitleOverlaySettings2;

// Characters of the buffer GetMediaFileName fills, terminator included.
constexpr int kMediaFileNameChars = 260;

struct ISubtitleOverlaySettings : public IUnknown {
    // 3, 4: the media file whose subtitles are loaded. GetMediaFileName
    // writes at most kMediaFileNameChars characters with the terminator.
    virtual HRESULT STDMETHODCALLTYPE GetMediaFileName(WCHAR* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaFileName(const WCHAR* name) = 0;
    // 5 to 9: the streams of track 1. Names come back in CoTaskMem.
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(int* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamDisplayName(int n, WCHAR** name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamName(int n, WCHAR** name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelectedStream(int* n) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectStream(int n) = 0;
    // 10, 11
    virtual HRESULT STDMETHODCALLTYPE GetHideSubtitles(bool* hide) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHideSubtitles(bool hide) = 0;
    // 12 to 25
    virtual HRESULT STDMETHODCALLTYPE IsTargetModeEnabled(bool* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableTargetMode(bool enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTargetMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTargetMode(int mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTargetFlag(bool* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTargetFlag(bool flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlacementOverride(bool* enabled, int* horizontalPercent,
                                                           int* verticalPercent) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPlacementOverride(bool enabled, int horizontalPercent,
                                                           int verticalPercent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderFlags(bool* first, bool* second, bool* third) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderFlags(bool first, bool second, bool third) = 0;
    // font: a LOGFONTA (fontBytes 60) or LOGFONTW (92), or null.
    virtual HRESULT STDMETHODCALLTYPE GetTextFont(void* font, int fontBytes, COLORREF* color, bool* border,
                                                  bool* shadow, bool* option) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextFont(const void* font, int fontBytes, COLORREF color,
                                                  bool border, bool shadow) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOrientationFlags(bool* flipPicture, bool* flipSubtitles) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOrientationFlags(bool flipPicture, bool flipSubtitles) = 0;
    // 26 to 29: track 1 delay in ms and the speed of subtitle time.
    virtual HRESULT STDMETHODCALLTYPE GetTimingAdjustment(int* delayMs, int* numerator, int* denominator) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimingAdjustment(int delayMs, int numerator, int denominator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRateOverride(bool* enabled, double* framesPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRateOverride(bool enabled, double framesPerSecond) = 0;
    // 30 to 33
    virtual HRESULT STDMETHODCALLTYPE GetShowStatistics(bool* show) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShowStatistics(bool show) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScaleValues(float* a, float* b, float* c, float* d) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetScaleValues(float a, float b, float c, float d) = 0;
    // 34 to 37
    virtual HRESULT STDMETHODCALLTYPE IsWatchPaused(bool* paused) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSuspended(bool suspend) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSuspendFlag(bool* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSuspendFlag(bool flag) = 0;
    // 38, 39: each out-pointer may be null.
    virtual HRESULT STDMETHODCALLTYPE GetOutputSizeRules(int* alignment, int* extensionMode,
                                                         int* doublingMode, int* thresholdWidth,
                                                         int* thresholdHeight) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputSizeRules(int alignment, int extensionMode, int doublingMode,
                                                         int thresholdWidth, int thresholdHeight) = 0;
    // 40 to 46
    virtual HRESULT STDMETHODCALLTYPE GetAutoLoadOptions(int* mode, bool* byName, bool* always,
                                                         bool* sourceCheck) = 0;
    virtual bool STDMETHODCALLTYPE MatchesAutoLoadOptions(int mode, bool byName, bool always,
                                                          bool sourceCheck) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimeSource(IUnknown* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamOption(int* option) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamOption(int option) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsSuspended(bool* suspended) = 0;
    virtual HRESULT STDMETHODCALLTYPE ApplyRenderSettings(const RenderSettings* settings) = 0;
    // 47, 48
    virtual bool STDMETHODCALLTYPE GetFixedFilterName() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFixedFilterName(bool fixed) = 0;
    // 49, 50: the default text style in the controller's record form.
    virtual HRESULT STDMETHODCALLTYPE GetDefaultStyle(RenderStyle* style) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultStyle(const RenderStyle* style) = 0;
};

} // namespace sl
