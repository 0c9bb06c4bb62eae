// CSubtitleOverlaySettings: every setting of the subtitle overlay filter
// behind the overlay settings interface. It is embedded in the filter, which
// supplies IUnknown and overrides the operations whose changes must reach
// the filter (reloading, reselecting, rebuilding); the plain operations here
// only store, under the settings lock, and answer S_FALSE when nothing
// changed.
//
// Lock order: the settings lock is taken only inside these operations and is
// never held while a filter lock is taken (operations that need the filter,
// such as the stream count, are called before the settings lock is taken).
#pragma once

#include "filters/overlay_settings_interface.h"
#include "subtitles/style_record.h"

#include <wrl/client.h>

#include <atomic>
#include <string>

namespace sl {

// Everything but the time source, as one copy for the filter's frame path.
struct OverlaySettingsValues {
    std::wstring mediaFileName;
    int firstTrackStream = 0;
    bool hide = false;
    int targetMode = 0;
    bool targetFlag = false;
    std::wstring secondName;
    int secondTrackStream = 0;
    bool renderAhead = true;
    bool placementOverride = false;
    int horizontalPercent = 50;
    int verticalPercent = 90;
    bool renderFlags[3] = {true, false, false};
    int streamOption = 0;
    StyleRecord defaultStyle;
    bool fontOption = false;
    bool flipPicture = false;
    bool flipSubtitles = false;
    bool showStatistics = false;
    int suspendCount = 0;
    int firstTrackDelayMs = 0;
    int secondTrackDelayMs = 0;
    int speedNumerator = 1000;
    int speedDenominator = 1000;
    bool rateOverride = false;
    double overrideFrameRate;
    bool suspendFlag = false;
    float scaleValues[4] = {0, 0, 1, 1};
    bool autoLoad = false;
    int alignment = 0;
    int extensionMode = 1;
    int doublingMode = 2;
    int doublingThresholdWidth = 384;
    int doublingThresholdHeight = 288;

    OverlaySettingsValues();
};

class CSubtitleOverlaySettings : public ISubtitleOverlaySettings {
public:
    CSubtitleOverlaySettings();
    virtual ~CSubtitleOverlaySettings();
    CSubtitleOverlaySettings(const CSubtitleOverlaySettings&) = delete;
    CSubtitleOverlaySettings& operator=(const CSubtitleOverlaySettings&) = delete;

    STDMETHODIMP GetMediaFileName(WCHAR* buffer) override;
    STDMETHODIMP SetMediaFileName(const WCHAR* name) override;
    STDMETHODIMP GetStreamCount(int* count) override;
    STDMETHODIMP GetStreamDisplayName(int n, WCHAR** name) override;
    STDMETHODIMP GetStreamName(int n, WCHAR** name) override;
    STDMETHODIMP GetSelectedStream(int* n) override;
    STDMETHODIMP SelectStream(int n) override;
    STDMETHODIMP GetHideSubtitles(bool* hide) override;
    STDMETHODIMP SetHideSubtitles(bool hide) override;
    STDMETHODIMP IsTargetModeEnabled(bool* enabled) override;
    STDMETHODIMP EnableTargetMode(bool enable) override;
    STDMETHODIMP GetTargetMode(int* mode) override;
    STDMETHODIMP SetTargetMode(int mode) override;
    STDMETHODIMP GetTargetFlag(bool* flag) override;
    STDMETHODIMP SetTargetFlag(bool flag) override;
    STDMETHODIMP GetPlacementOverride(bool* enabled, int* horizontalPercent, int* verticalPercent) override;
    STDMETHODIMP SetPlacementOverride(bool enabled, int horizontalPercent, int verticalPercent) override;
    STDMETHODIMP GetRenderFlags(bool* first, bool* second, bool* third) override;
    STDMETHODIMP SetRenderFlags(bool first, bool second, bool third) override;
    STDMETHODIMP GetTextFont(void* font, int fontBytes, COLORREF* color, bool* border, bool* shadow,
                             bool* option) override;
    STDMETHODIMP SetTextFont(const void* font, int fontBytes, COLORREF color, bool border,
                             bool shadow) override;
    STDMETHODIMP GetOrientationFlags(bool* flipPicture, bool* flipSubtitles) override;
    STDMETHODIMP SetOrientationFlags(bool flipPicture, bool flipSubtitles) override;
    STDMETHODIMP GetTimingAdjustment(int* delayMs, int* numerator, int* denominator) override;
    STDMETHODIMP SetTimingAdjustment(int delayMs, int numerator, int denominator) override;
    STDMETHODIMP GetRateOverride(bool* enabled, double* framesPerSecond) override;
    STDMETHODIMP SetRateOverride(bool enabled, double framesPerSecond) override;
    STDMETHODIMP GetShowStatistics(bool* show) override;
    STDMETHODIMP SetShowStatistics(bool show) override;
    STDMETHODIMP GetScaleValues(float* a, float* b, float* c, float* d) override;
    STDMETHODIMP SetScaleValues(float a, float b, float c, float d) override;
    STDMETHODIMP IsWatchPaused(bool* paused) override;
    STDMETHODIMP SetSuspended(bool suspend) override;
    STDMETHODIMP GetSuspendFlag(bool* flag) override;
    STDMETHODIMP SetSuspendFlag(bool flag) override;
    STDMETHODIMP GetOutputSizeRules(int* alignment, int* extensionMode, int* doublingMode,
                                    int* thresholdWidth, int* thresholdHeight) override;
    STDMETHODIMP SetOutputSizeRules(int alignment, int extensionMode, int doublingMode, int thresholdWidth,
                                    int thresholdHeight) override;
    STDMETHODIMP GetAutoLoadOptions(int* mode, bool* byName, bool* always, bool* sourceCheck) override;
    bool STDMETHODCALLTYPE MatchesAutoLoadOptions(int mode, bool byName, bool always,
                                                  bool sourceCheck) override;
    STDMETHODIMP SetTimeSource(IUnknown* source) override;
    STDMETHODIMP GetStreamOption(int* option) override;
    STDMETHODIMP SetStreamOption(int option) override;
    STDMETHODIMP IsSuspended(bool* suspended) override;
    STDMETHODIMP ApplyRenderSettings(const RenderSettings* settings) override;
    bool STDMETHODCALLTYPE GetFixedFilterName() override;
    STDMETHODIMP SetFixedFilterName(bool fixed) override;
    STDMETHODIMP GetDefaultStyle(RenderStyle* style) override;
    STDMETHODIMP SetDefaultStyle(const RenderStyle* style) override;

    // The flag that loads the media file's subtitles when the output
    // connects (not on the interface: the controller sets it).
    HRESULT SetAutoLoad(bool enable);

    // A copy of every setting, taken under the lock.
    OverlaySettingsValues Values() const;
    // The time source with a reference of the caller's, or null.
    Microsoft::WRL::ComPtr<IUnknown> TimeSource() const;

protected:
    mutable CRITICAL_SECTION m_lock;
    OverlaySettingsValues m_values;

private:
    // One field read or written under the lock (a setter answers S_FALSE
    // when the value is the stored one).
    template <class T>
    HRESULT GetValue(T OverlaySettingsValues::*field, T* out) const;
    template <class T>
    HRESULT SetValue(T OverlaySettingsValues::*field, T value);

    IUnknown* m_timeSource = nullptr; // owned reference, under m_lock
    std::atomic<bool> m_fixedFilterName{false};
};

// The media file name without its extension: what follows the last '.' of
// the file-name part (after the last '\\' or '/'), the '.' included.
std::wstring StripFileExtension(const std::wstring& path);

} // namespace sl
