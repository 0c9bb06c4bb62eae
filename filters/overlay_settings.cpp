/*
 * Keeps the overlay's settings in m_values and serves them through getters and setters, with
 * m_lock held around reads and writes of that struct. Values hands a reader one consistent copy to
 * work from while settings change. Setters that compare first return S_FALSE when nothing changes
 * and S_OK when they store. Getters with several outputs skip null pointers, so a caller can ask
 * for part of a group. ApplyRenderSettings feeds a whole record through the same setters, and the
 * time source is kept beside the struct under the same lock.
 */
#include "filters/overlay_settings.h"

#include "pictures/picture_queue.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "platform/wide_string.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace sl {

// {C5E6A1D2-3B4F-4A8E-9C71-2D5F0B6E8A11}, {C5E6A1D2-3B4F-4A8E-9C71-2D5F0B6E8A12}
const IID IID_ISubtitleOverlaySettings = {
    0xc5e6a1d2, 0x3b4f, 0x4a8e, {0x9c, 0x71, 0x2d, 0x5f, 0x0b, 0x6e, 0x8a, 0x11}};
// Only the last byte tells this identifier from IID_ISubtitleOverlaySettings.
const IID IID_ISubtitleOverlaySettings2 = {
    0xc5e6a1d2, 0x3b4f, 0x4a8e, {0x9c, 0x71, 0x2d, 0x5f, 0x0b, 0x6e, 0x8a, 0x12}};

// GetTextFont and SetTextFont tell the two records apart by byte count alone: 28 bytes of fields
// plus 32 characters of one or two bytes make 60 and 92.
static_assert(sizeof(LOGFONTA) == 60 && sizeof(LOGFONTW) == 92, "the font record sizes callers pass");

namespace {

// Points per inch, for font heights given in pixels.
constexpr double kPointsPerInch = 72.0;
// Border and shadow of SetTextFont's on/off switches, in pixels.
constexpr double kSwitchedBorderWidth = 2.0;
constexpr double kSwitchedShadowDepth = 2.0;

} // namespace

// The style is converted from a default RenderStyle, so GetTextFont and GetDefaultStyle have a
// full record to read before any setter has run.
OverlaySettingsValues::OverlaySettingsValues()
    : defaultStyle(ToStyleRecord(RenderStyle())), overrideFrameRate(kDefaultFrameRate)
{
}

// Only a dot after the last separator starts an extension: "C:\a.b\film" comes back whole, because
// its dot lies before nameStart, while "C:\a.b\film.avi" loses ".avi". With several dots in the
// name only the last part goes, so "film.en.srt" becomes "film.en".
std::wstring StripFileExtension(const std::wstring& path)
{
    size_t nameStart = path.find_last_of(L"\\/");
    nameStart = nameStart == std::wstring::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < nameStart)
        return path;
    return path.substr(0, dot);
}

// The lock must exist before any getter or setter runs, as they enter it without a check of their
// own.
CSubtitleOverlaySettings::CSubtitleOverlaySettings() { InitializeCriticalSection(&m_lock); }

// Gives back the reference SetTimeSource took. The lock is not entered here, so no other thread
// may still be calling in when the object goes away.
CSubtitleOverlaySettings::~CSubtitleOverlaySettings()
{
    if (m_timeSource)
        m_timeSource->Release();
    DeleteCriticalSection(&m_lock);
}

// The member pointer picks the field, so one body serves every plain getter. The null check comes
// before the lock, and the copy is made under it.
template <class T>
HRESULT CSubtitleOverlaySettings::GetValue(T OverlaySettingsValues::*field, T* out) const
{
    if (!out)
        return E_POINTER;
    CLockScope lock(m_lock);
    *out = m_values.*field;
    return S_OK;
}

// Comparing and storing happen under one hold of the lock, so the result matches what this call
// did. S_FALSE is a success code too: FAILED cannot tell it from S_OK, and a caller that wants to
// know about a change has to compare.
template <class T>
HRESULT CSubtitleOverlaySettings::SetValue(T OverlaySettingsValues::*field, T value)
{
    CLockScope lock(m_lock);
    if (m_values.*field == value)
        return S_FALSE;
    m_values.*field = value;
    return S_OK;
}

// The return value is built before the lock is left, so fields that belong together, such as the
// speed's numerator and denominator, come from the same moment.
OverlaySettingsValues CSubtitleOverlaySettings::Values() const
{
    CLockScope lock(m_lock);
    return m_values;
}

// The ComPtr adds its reference while the lock is still held. SetTimeSource therefore cannot swap
// the pointer out and release it between the read and the AddRef.
Microsoft::WRL::ComPtr<IUnknown> CSubtitleOverlaySettings::TimeSource() const
{
    CLockScope lock(m_lock);
    return m_timeSource;
}

STDMETHODIMP CSubtitleOverlaySettings::GetMediaFileName(WCHAR* buffer)
{
    return GuardHResult([&]() -> HRESULT {
        if (!buffer)
            return E_POINTER;
        CLockScope lock(m_lock);
        // The caller's buffer has room for kMediaFileNameChars: a longer
        // name is cut, never written past it.
        size_t length = std::min(m_values.mediaFileName.size(), static_cast<size_t>(kMediaFileNameChars - 1));
        std::memcpy(buffer, m_values.mediaFileName.data(), length * sizeof(WCHAR));
        // The length is at most kMediaFileNameChars - 1, so the terminator still fits in the
        // buffer's last place.
        buffer[length] = L'\0';
        return S_OK;
    });
}

// Names are compared without their extension and without regard to case: after "Film.mkv", a call
// with "film.avi" returns S_FALSE and the stored name stays "Film.mkv".
STDMETHODIMP CSubtitleOverlaySettings::SetMediaFileName(const WCHAR* name)
{
    return GuardHResult([&]() -> HRESULT {
        if (!name)
            return E_POINTER;
        // Copied before the lock is taken, so the allocation does not hold up other threads; the
        // move below then hands the text over.
        std::wstring wanted = name;
        CLockScope lock(m_lock);
        if (EqualsNoCase(StripFileExtension(wanted), StripFileExtension(m_values.mediaFileName)))
            return S_FALSE;
        m_values.mediaFileName = std::move(wanted);
        return S_OK;
    });
}

// With this count of 0, SelectStream refuses every index. An overriding class that reports its own
// streams makes indexes from 0 to count - 1 valid.
STDMETHODIMP CSubtitleOverlaySettings::GetStreamCount(int* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// Stream names come from the filter's providers; the settings alone have
// none (and say so rather than leave the caller's pointer unset).
STDMETHODIMP CSubtitleOverlaySettings::GetStreamDisplayName(int, WCHAR** name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CSubtitleOverlaySettings::GetStreamName(int, WCHAR** name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return E_NOTIMPL;
}

// Reports the first track only; SelectStream sets both tracks to the same index.
STDMETHODIMP CSubtitleOverlaySettings::GetSelectedStream(int* n)
{
    return GetValue(&OverlaySettingsValues::firstTrackStream, n);
}

STDMETHODIMP CSubtitleOverlaySettings::SelectStream(int n)
{
    return GuardHResult([&]() -> HRESULT {
        // The count may come from the filter under its own lock: asked before
        // the settings lock is taken.
        int count = 0;
        if (FAILED(GetStreamCount(&count)) || n < 0 || n >= count)
            return E_FAIL;
        CLockScope lock(m_lock);
        // Both tracks are stored under one lock, so Values cannot return one old and one new
        // index. There is no comparison, so selecting the current stream again also gives S_OK.
        m_values.firstTrackStream = n;
        m_values.secondTrackStream = n;
        return S_OK;
    });
}

STDMETHODIMP CSubtitleOverlaySettings::GetHideSubtitles(bool* hide)
{
    return GetValue(&OverlaySettingsValues::hide, hide);
}
STDMETHODIMP CSubtitleOverlaySettings::SetHideSubtitles(bool hide)
{
    return SetValue(&OverlaySettingsValues::hide, hide);
}

// Any mode other than 0 counts as enabled, including one set through SetTargetMode.
STDMETHODIMP CSubtitleOverlaySettings::IsTargetModeEnabled(bool* enabled)
{
    if (!enabled)
        return E_POINTER;
    CLockScope lock(m_lock);
    *enabled = m_values.targetMode != 0;
    return S_OK;
}

// Writes the same field as SetTargetMode: enabling while the mode is 2 replaces it with 4, and
// disabling loses the earlier mode.
STDMETHODIMP CSubtitleOverlaySettings::EnableTargetMode(bool enable)
{
    return SetValue(&OverlaySettingsValues::targetMode, enable ? 4 : 0);
}

STDMETHODIMP CSubtitleOverlaySettings::GetTargetMode(int* mode)
{
    return GetValue(&OverlaySettingsValues::targetMode, mode);
}
STDMETHODIMP CSubtitleOverlaySettings::SetTargetMode(int mode)
{
    return SetValue(&OverlaySettingsValues::targetMode, mode);
}
STDMETHODIMP CSubtitleOverlaySettings::GetTargetFlag(bool* flag)
{
    return GetValue(&OverlaySettingsValues::targetFlag, flag);
}
STDMETHODIMP CSubtitleOverlaySettings::SetTargetFlag(bool flag)
{
    return SetValue(&OverlaySettingsValues::targetFlag, flag);
}

// The three values are read under one lock, so the percentages belong to the switch returned with
// them.
STDMETHODIMP CSubtitleOverlaySettings::GetPlacementOverride(bool* enabled, int* horizontalPercent,
                                                            int* verticalPercent)
{
    CLockScope lock(m_lock);
    if (enabled)
        *enabled = m_values.placementOverride;
    if (horizontalPercent)
        *horizontalPercent = m_values.horizontalPercent;
    if (verticalPercent)
        *verticalPercent = m_values.verticalPercent;
    return S_OK;
}

// The group counts as unchanged only if all three values match. The percentages are stored even
// when the override is switched off, and no range is applied to them here.
STDMETHODIMP CSubtitleOverlaySettings::SetPlacementOverride(bool enabled, int horizontalPercent,
                                                            int verticalPercent)
{
    CLockScope lock(m_lock);
    if (m_values.placementOverride == enabled && m_values.horizontalPercent == horizontalPercent &&
        m_values.verticalPercent == verticalPercent)
        return S_FALSE;
    m_values.placementOverride = enabled;
    m_values.horizontalPercent = horizontalPercent;
    m_values.verticalPercent = verticalPercent;
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::GetRenderFlags(bool* first, bool* second, bool* third)
{
    CLockScope lock(m_lock);
    // The order of this array ties each argument to its index in renderFlags; SetRenderFlags uses
    // the same order.
    bool* outs[3] = {first, second, third};
    for (int i = 0; i < 3; ++i)
        if (outs[i])
            *outs[i] = m_values.renderFlags[i];
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::SetRenderFlags(bool first, bool second, bool third)
{
    CLockScope lock(m_lock);
    const bool wanted[3] = {first, second, third};
    if (std::equal(wanted, wanted + 3, m_values.renderFlags))
        return S_FALSE;
    std::copy(wanted, wanted + 3, m_values.renderFlags);
    return S_OK;
}

// Describes the default style in the caller's choice of record. The size in fontBytes decides
// between LOGFONTA and LOGFONTW, and the style is turned into the wide form first in either case.
STDMETHODIMP CSubtitleOverlaySettings::GetTextFont(void* font, int fontBytes, COLORREF* color, bool* border,
                                                   bool* shadow, bool* option)
{
    return GuardHResult([&]() -> HRESULT {
        // The size matters only when a font record is passed; with a null font the caller can
        // still ask for the colour and the switches.
        if (font && fontBytes != sizeof(LOGFONTA) && fontBytes != sizeof(LOGFONTW))
            return E_INVALIDARG;
        CLockScope lock(m_lock);
        const StyleRecord& style = m_values.defaultStyle;
        if (font) {
            LOGFONTW wide{};
            style.ToLogFont(wide);
            if (fontBytes == sizeof(LOGFONTW)) {
                *static_cast<LOGFONTW*>(font) = wide;
            } else {
                // The two records differ in the width of the face name, so the narrow one is
                // filled field by field and its face converted to the ANSI code page. Fields not
                // listed, such as lfWidth and lfQuality, stay zero.
                LOGFONTA narrow{};
                narrow.lfHeight = wide.lfHeight;
                narrow.lfWeight = wide.lfWeight;
                narrow.lfItalic = wide.lfItalic;
                narrow.lfUnderline = wide.lfUnderline;
                narrow.lfStrikeOut = wide.lfStrikeOut;
                narrow.lfCharSet = wide.lfCharSet;
                CopyFaceToField(wide.lfFaceName, CP_ACP, narrow.lfFaceName);
                *static_cast<LOGFONTA*>(font) = narrow;
            }
        }
        if (color)
            *color = style.colors[kColorPrimary];
        // A width in either direction is enough to report a border; the switch does not tell how
        // wide it is.
        if (border)
            *border = style.borderWidthX != 0 || style.borderWidthY != 0;
        if (shadow)
            *shadow = style.shadowDepthX + style.shadowDepthY > 0;
        if (option)
            *option = m_values.fontOption;
        return S_OK;
    });
}

// A null font leaves face, size, weight and the other font fields alone, but colour, border and
// shadow are applied in any case. A caller that wants to keep those has to pass the current
// values.
STDMETHODIMP CSubtitleOverlaySettings::SetTextFont(const void* font, int fontBytes, COLORREF color,
                                                   bool border, bool shadow)
{
    return GuardHResult([&]() -> HRESULT {
        // Tested before anything is stored, so a record of another size leaves the style
        // untouched.
        if (font && fontBytes != sizeof(LOGFONTA) && fontBytes != sizeof(LOGFONTW))
            return E_INVALIDARG;
        CLockScope lock(m_lock);
        StyleRecord& style = m_values.defaultStyle;
        if (font) {
            LOGFONTW wide{};
            if (fontBytes == sizeof(LOGFONTW)) {
                wide = *static_cast<const LOGFONTW*>(font);
                // The search for the terminator stops at LF_FACESIZE, as a face name that fills
                // the whole field may have none.
                style.faceName.assign(wide.lfFaceName, wcsnlen(wide.lfFaceName, LF_FACESIZE));
            } else {
                const auto* narrow = static_cast<const LOGFONTA*>(font);
                wide.lfHeight = narrow->lfHeight;
                wide.lfWeight = narrow->lfWeight;
                wide.lfItalic = narrow->lfItalic;
                wide.lfUnderline = narrow->lfUnderline;
                wide.lfStrikeOut = narrow->lfStrikeOut;
                wide.lfCharSet = narrow->lfCharSet;
                style.faceName = CodePageToWide(
                    std::string_view(narrow->lfFaceName, strnlen(narrow->lfFaceName, LF_FACESIZE)), CP_ACP);
            }
            // From here on only the fields both branches have filled are used. The face name is
            // already in the style, and in the narrow branch wide.lfFaceName is still empty.
            style.charset = wide.lfCharSet;
            style.italic = wide.lfItalic != 0;
            style.underline = wide.lfUnderline != 0;
            style.strikeOut = wide.lfStrikeOut != 0;
            style.weight = wide.lfWeight;
            // Heights are pixels of the screen; the style keeps points.
            if (wide.lfHeight != 0) {
                // LOGFONT uses the sign of the height to tell character height from cell height;
                // only the size is taken here. At 96 pixels per inch, -16 gives 16 * 72 / 96 = 12
                // points. A height of 0 keeps the style's present size.
                double pixels = std::fabs(static_cast<double>(wide.lfHeight));
                style.fontSize = pixels * kPointsPerInch / GetScreenLogPixelsY();
            }
        }
        style.colors[kColorPrimary] = color;
        // The switches replace any finer setting: a border of 3.5 pixels becomes 2 when border is
        // true and 0 when it is false.
        style.borderWidthX = style.borderWidthY = border ? kSwitchedBorderWidth : 0;
        style.shadowDepthX = style.shadowDepthY = shadow ? kSwitchedShadowDepth : 0;
        return S_OK;
    });
}

STDMETHODIMP CSubtitleOverlaySettings::GetOrientationFlags(bool* flipPicture, bool* flipSubtitles)
{
    CLockScope lock(m_lock);
    if (flipPicture)
        *flipPicture = m_values.flipPicture;
    if (flipSubtitles)
        *flipSubtitles = m_values.flipSubtitles;
    return S_OK;
}

// Both flags travel together, so a caller that wants to change one passes the current value of the
// other.
STDMETHODIMP CSubtitleOverlaySettings::SetOrientationFlags(bool flipPicture, bool flipSubtitles)
{
    CLockScope lock(m_lock);
    if (m_values.flipPicture == flipPicture && m_values.flipSubtitles == flipSubtitles)
        return S_FALSE;
    m_values.flipPicture = flipPicture;
    m_values.flipSubtitles = flipSubtitles;
    return S_OK;
}

// The delay is that of the first track, in milliseconds; the speed is a fraction whose two terms
// are read under the same lock.
STDMETHODIMP CSubtitleOverlaySettings::GetTimingAdjustment(int* delayMs, int* numerator, int* denominator)
{
    CLockScope lock(m_lock);
    if (delayMs)
        *delayMs = m_values.firstTrackDelayMs;
    if (numerator)
        *numerator = m_values.speedNumerator;
    if (denominator)
        *denominator = m_values.speedDenominator;
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::SetTimingAdjustment(int delayMs, int numerator, int denominator)
{
    CLockScope lock(m_lock);
    // The denominator divides the stream time: one that is not positive is
    // not taken.
    int newDenominator = denominator > 0 ? denominator : m_values.speedDenominator;
    // The comparison uses the denominator that will be kept. With 1000 / 1000 stored, a call with
    // 25000 and 0 stores 25000 / 1000, and repeating it with the same delay returns S_FALSE.
    if (m_values.firstTrackDelayMs == delayMs && m_values.speedNumerator == numerator &&
        m_values.speedDenominator == newDenominator)
        return S_FALSE;
    m_values.firstTrackDelayMs = delayMs;
    m_values.speedNumerator = numerator;
    m_values.speedDenominator = newDenominator;
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::GetRateOverride(bool* enabled, double* framesPerSecond)
{
    CLockScope lock(m_lock);
    if (enabled)
        *enabled = m_values.rateOverride;
    if (framesPerSecond)
        *framesPerSecond = m_values.overrideFrameRate;
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::SetRateOverride(bool enabled, double framesPerSecond)
{
    CLockScope lock(m_lock);
    // A rate that is zero, negative, infinite or not a number keeps the stored one, while the
    // switch is still applied: a call with true and 0.0 turns the override on at the old rate.
    // Keeping NaN out also lets the comparison below work, as NaN equals nothing.
    double rate =
        std::isfinite(framesPerSecond) && framesPerSecond > 0 ? framesPerSecond : m_values.overrideFrameRate;
    if (m_values.rateOverride == enabled && m_values.overrideFrameRate == rate)
        return S_FALSE;
    m_values.rateOverride = enabled;
    m_values.overrideFrameRate = rate;
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::GetShowStatistics(bool* show)
{
    return GetValue(&OverlaySettingsValues::showStatistics, show);
}
STDMETHODIMP CSubtitleOverlaySettings::SetShowStatistics(bool show)
{
    return SetValue(&OverlaySettingsValues::showStatistics, show);
}

STDMETHODIMP CSubtitleOverlaySettings::GetScaleValues(float* a, float* b, float* c, float* d)
{
    CLockScope lock(m_lock);
    float* outs[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = m_values.scaleValues[i];
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::SetScaleValues(float a, float b, float c, float d)
{
    CLockScope lock(m_lock);
    const float wanted[4] = {a, b, c, d};
    // The floats are compared exactly, so the smallest difference counts as a change and returns
    // S_OK.
    if (std::equal(wanted, wanted + 4, m_values.scaleValues))
        return S_FALSE;
    std::copy(wanted, wanted + 4, m_values.scaleValues);
    return S_OK;
}

// No pause state is kept in the settings, so the answer is false without taking the lock.
STDMETHODIMP CSubtitleOverlaySettings::IsWatchPaused(bool* paused)
{
    if (!paused)
        return E_POINTER;
    *paused = false;
    return S_OK;
}

// Suspensions are counted, so two callers can suspend independently: after two calls with true, it
// takes two with false to bring the count back to 0. A further false returns S_FALSE and leaves
// the count at 0, so it cannot go negative and swallow a later suspension.
STDMETHODIMP CSubtitleOverlaySettings::SetSuspended(bool suspend)
{
    CLockScope lock(m_lock);
    if (!suspend && m_values.suspendCount == 0)
        return S_FALSE;
    m_values.suspendCount += suspend ? 1 : -1;
    return S_OK;
}

// Two independent sources are joined: the flag of SetSuspendFlag and the count of SetSuspended.
// Clearing one does not resume while the other still holds.
STDMETHODIMP CSubtitleOverlaySettings::IsSuspended(bool* suspended)
{
    if (!suspended)
        return E_POINTER;
    CLockScope lock(m_lock);
    *suspended = m_values.suspendFlag || m_values.suspendCount > 0;
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::GetSuspendFlag(bool* flag)
{
    return GetValue(&OverlaySettingsValues::suspendFlag, flag);
}
STDMETHODIMP CSubtitleOverlaySettings::SetSuspendFlag(bool flag)
{
    return SetValue(&OverlaySettingsValues::suspendFlag, flag);
}

STDMETHODIMP CSubtitleOverlaySettings::GetOutputSizeRules(int* alignment, int* extensionMode,
                                                          int* doublingMode, int* thresholdWidth,
                                                          int* thresholdHeight)
{
    CLockScope lock(m_lock);
    const int values[5] = {m_values.alignment, m_values.extensionMode, m_values.doublingMode,
                           m_values.doublingThresholdWidth, m_values.doublingThresholdHeight};
    // Both arrays must list the five values in the same order, as the loop pairs them by index.
    int* outs[5] = {alignment, extensionMode, doublingMode, thresholdWidth, thresholdHeight};
    for (int i = 0; i < 5; ++i)
        if (outs[i])
            *outs[i] = values[i];
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::SetOutputSizeRules(int alignment, int extensionMode, int doublingMode,
                                                          int thresholdWidth, int thresholdHeight)
{
    CLockScope lock(m_lock);
    // Only the low two bits are kept, so 5 is stored as 1 and 4 as 0. Masking comes before the
    // comparison; otherwise passing 5 again would look like a change each time.
    doublingMode &= 3;
    if (m_values.alignment == alignment && m_values.extensionMode == extensionMode &&
        m_values.doublingMode == doublingMode && m_values.doublingThresholdWidth == thresholdWidth &&
        m_values.doublingThresholdHeight == thresholdHeight)
        return S_FALSE;
    m_values.alignment = alignment;
    m_values.extensionMode = extensionMode;
    m_values.doublingMode = doublingMode;
    m_values.doublingThresholdWidth = thresholdWidth;
    m_values.doublingThresholdHeight = thresholdHeight;
    return S_OK;
}

namespace {

// The auto-load options are fixed: by the media file name, only when no
// subtitle stream is in the graph.
constexpr int kAutoLoadMode = 0;
constexpr bool kAutoLoadByName = true;
constexpr bool kAutoLoadAlways = false;
constexpr bool kAutoLoadSourceCheck = true;

} // namespace

// The answers are constants, so no lock is needed. They are separate from the autoLoad field,
// which SetAutoLoad and ApplyRenderSettings change.
STDMETHODIMP CSubtitleOverlaySettings::GetAutoLoadOptions(int* mode, bool* byName, bool* always,
                                                          bool* sourceCheck)
{
    if (mode)
        *mode = kAutoLoadMode;
    if (byName)
        *byName = kAutoLoadByName;
    if (always)
        *always = kAutoLoadAlways;
    if (sourceCheck)
        *sourceCheck = kAutoLoadSourceCheck;
    return S_OK;
}

// True only for mode 0 with byName true, always false and sourceCheck true; a difference in one
// argument gives false.
bool STDMETHODCALLTYPE CSubtitleOverlaySettings::MatchesAutoLoadOptions(int mode, bool byName, bool always,
                                                                        bool sourceCheck)
{
    return mode == kAutoLoadMode && byName == kAutoLoadByName && always == kAutoLoadAlways &&
           sourceCheck == kAutoLoadSourceCheck;
}

// A null source clears the stored one. The new reference is added before the old one is dropped,
// so passing the present source again cannot destroy it on the way.
STDMETHODIMP CSubtitleOverlaySettings::SetTimeSource(IUnknown* source)
{
    // Swapped under the lock: the streaming thread takes its own reference
    // through TimeSource, so the old source is not released under it.
    if (source)
        source->AddRef();
    IUnknown* old;
    {
        CLockScope lock(m_lock);
        old = m_timeSource;
        m_timeSource = source;
    }
    // Released after the lock is left, because the last Release runs the source's own destruction,
    // which should not happen while other threads wait for the settings.
    if (old)
        old->Release();
    return S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::GetStreamOption(int* option)
{
    return GetValue(&OverlaySettingsValues::streamOption, option);
}
STDMETHODIMP CSubtitleOverlaySettings::SetStreamOption(int option)
{
    return SetValue(&OverlaySettingsValues::streamOption, option);
}

// Takes over a whole record and returns S_OK whether or not anything changed, since the setters'
// own results are dropped. The calls qualified with the class name go to the versions in this
// class even if a derived class overrides them. Each step takes the lock for itself.
STDMETHODIMP CSubtitleOverlaySettings::ApplyRenderSettings(const RenderSettings* settings)
{
    return GuardHResult([&]() -> HRESULT {
        if (!settings)
            return E_POINTER;
        // Through the plain setters, so that their checks (a positive
        // denominator, the doubling mode's two bits) hold here too.
        CSubtitleOverlaySettings::SetHideSubtitles(settings->hide != 0);
        CSubtitleOverlaySettings::SetPlacementOverride(
            settings->placementOverride != 0, settings->horizontalPercent, settings->verticalPercent);
        CSubtitleOverlaySettings::SetTimingAdjustment(settings->delayMs, settings->speedNumerator,
                                                      settings->speedDenominator);
        int alignment = 0, extensionMode = 0;
        // The record supplies only the doubling values here, so alignment and extension mode are
        // read back and passed on unchanged; the null pointers skip the rest.
        CSubtitleOverlaySettings::GetOutputSizeRules(&alignment, &extensionMode, nullptr, nullptr, nullptr);
        CSubtitleOverlaySettings::SetOutputSizeRules(alignment, extensionMode, settings->doublingMode,
                                                     settings->doublingThresholdWidth,
                                                     settings->doublingThresholdHeight);
        {
            CLockScope lock(m_lock);
            m_values.renderAhead = settings->renderAhead != 0;
            // Stored directly, because SetOrientationFlags would also need a value for
            // flipSubtitles, which this call leaves alone.
            m_values.flipPicture = settings->flipPicture != 0;
            m_values.autoLoad = settings->autoLoad != 0;
        }
        // Called without the class name, unlike the setters above, so an overriding
        // SetDefaultStyle in a derived class is the one that runs.
        SetDefaultStyle(&settings->style);
        return S_OK;
    });
}

// Switches the autoLoad field only; the options GetAutoLoadOptions reports stay as they are.
HRESULT CSubtitleOverlaySettings::SetAutoLoad(bool enable)
{
    return SetValue(&OverlaySettingsValues::autoLoad, enable);
}

// Read without m_lock, as this flag is kept outside m_values; for the same reason the copy from
// Values does not carry it.
bool STDMETHODCALLTYPE CSubtitleOverlaySettings::GetFixedFilterName() { return m_fixedFilterName; }

STDMETHODIMP CSubtitleOverlaySettings::SetFixedFilterName(bool fixed)
{
    // The exchange stores the new value and returns the previous one in a single step, so finding
    // out whether it changed needs no lock.
    return m_fixedFilterName.exchange(fixed) == fixed ? S_FALSE : S_OK;
}

STDMETHODIMP CSubtitleOverlaySettings::GetDefaultStyle(RenderStyle* style)
{
    return GuardHResult([&]() -> HRESULT {
        if (!style)
            return E_POINTER;
        // The conversion reads the stored record in place, so the lock is held until it is done.
        CLockScope lock(m_lock);
        *style = FromStyleRecord(m_values.defaultStyle);
        return S_OK;
    });
}

STDMETHODIMP CSubtitleOverlaySettings::SetDefaultStyle(const RenderStyle* style)
{
    return GuardHResult([&]() -> HRESULT {
        if (!style)
            return E_POINTER;
        // Field by field: a round trip through the style text would split a
        // face name that holds the text's separator.
        StyleRecord record = ToStyleRecord(*style);
        // The record is converted before the lock is taken, so only the assignment runs under it.
        // No comparison is made: setting an equal style also returns S_OK.
        CLockScope lock(m_lock);
        m_values.defaultStyle = record;
        return S_OK;
    });
}

} // namespace sl
