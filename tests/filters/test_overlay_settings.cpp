// The overlay settings: defaults, unchanged values answered S_FALSE, the
// checks of the setters (also through ApplyRenderSettings), bounded copies
// of names and faces, the time source's references and the lock order.
#include "filters/overlay_settings.h"

#include <atomic>
#include <functional>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// The settings with the IUnknown the filter would give them.
class CSettings : public sl::CSubtitleOverlaySettings {
public:
    // The answer GetStreamCount gives. A test sets it before it calls SelectStream, which accepts
    // only indexes below it.
    int streamCount = 0;
    // Runs inside GetStreamCount on the calling thread, which lets a test act at the very moment
    // SelectStream asks for the count. Empty means nothing extra happens.
    std::function<void()> duringStreamCount;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both interface IDs give the same pointer. No reference is added because the counts of
        // this class are fixed.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, sl::IID_ISubtitleOverlaySettings)) {
            *object = static_cast<ISubtitleOverlaySettings*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The tests keep this object on the stack, so the counts are constants and Release must not
    // delete anything.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStreamCount(int* count) override
    {
        // An empty std::function throws when called, so the hook is tested first.
        if (duringStreamCount)
            duringStreamCount();
        *count = streamCount;
        return S_OK;
    }
};

// Counts references, to see the time source taken and let go.
class CCounted : public IUnknown {
public:
    // Starts at 1 for the test's own reference, so a count of 2 means that exactly one other
    // holder exists.
    std::atomic<long> references{1};
    // Refuses every interface, even IUnknown, so the settings have to work with the very pointer
    // they are given.
    STDMETHODIMP QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Both methods return the new count, and Release does not delete at zero because the objects
    // live on the stack.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
};

// Each setter runs twice with the same values. The first call must change something and the second
// must not, so the values of a new case have to differ from the defaults or its first call would
// already answer S_FALSE.
TEST(OverlaySettings, UnchangedValuesAnswerSFalse)
{
    CSettings settings;
    // The lambdas give setters with different parameter lists one common signature, so that a
    // single loop can call them all.
    struct Case {
        const char* what;
        std::function<HRESULT(CSettings&)> set;
    } cases[] = {
        {"hide", [](CSettings& s) { return s.SetHideSubtitles(true); }},
        {"target mode", [](CSettings& s) { return s.EnableTargetMode(true); }},
        {"target flag", [](CSettings& s) { return s.SetTargetFlag(true); }},
        {"placement", [](CSettings& s) { return s.SetPlacementOverride(true, 40, 80); }},
        {"render flags", [](CSettings& s) { return s.SetRenderFlags(false, true, false); }},
        {"orientation", [](CSettings& s) { return s.SetOrientationFlags(true, false); }},
        {"statistics", [](CSettings& s) { return s.SetShowStatistics(true); }},
        {"timing", [](CSettings& s) { return s.SetTimingAdjustment(250, 1001, 1000); }},
        {"rate", [](CSettings& s) { return s.SetRateOverride(true, 23.976); }},
        {"scale", [](CSettings& s) { return s.SetScaleValues(1, 2, 3, 4); }},
        {"suspend flag", [](CSettings& s) { return s.SetSuspendFlag(true); }},
        {"size rules", [](CSettings& s) { return s.SetOutputSizeRules(1, 2, 1, 720, 576); }},
        {"stream option", [](CSettings& s) { return s.SetStreamOption(3); }},
        {"fixed name", [](CSettings& s) { return s.SetFixedFilterName(true); }},
        {"media file", [](CSettings& s) { return s.SetMediaFileName(L"C:\\video\\movie.mkv"); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(settings), S_OK) << c.what;
        EXPECT_EQ(c.set(settings), S_FALSE) << c.what;
    }
    // Defaults before any of that.
    CSettings fresh;
    // Read from a second object, because the loop has changed the settings of the first one.
    int align, extension, doubling, width, height;
    fresh.GetOutputSizeRules(&align, &extension, &doubling, &width, &height);
    EXPECT_EQ(align, 0);
    EXPECT_EQ(extension, 1);
    EXPECT_EQ(doubling, 2);
    EXPECT_EQ(width * height, 384 * 288);
    sl::OverlaySettingsValues values = fresh.Values();
    EXPECT_TRUE(values.renderAhead);
    EXPECT_EQ(values.speedDenominator, 1000);
    EXPECT_EQ(values.defaultStyle.faceName, L"Tahoma");
}

// A value that fails a check is replaced or dropped without an error code, so these cases tell the
// outcome from S_OK or S_FALSE and from reading the setting back.
TEST(OverlaySettings, SettersCheckWhatTheyStore)
{
    CSettings settings;
    int delay, numerator, denominator;
    // The delay of 500 is new, so the call answers S_OK although its denominator is dropped.
    EXPECT_EQ(settings.SetTimingAdjustment(500, 1000, 0), S_OK);
    settings.GetTimingAdjustment(&delay, &numerator, &denominator);
    EXPECT_EQ(delay, 500);
    EXPECT_EQ(numerator, 1000);
    EXPECT_EQ(denominator, 1000) << "a zero denominator is not stored";
    // With -5 dropped as well, the rest equals what is stored. S_FALSE shows that the check comes
    // before the comparison.
    EXPECT_EQ(settings.SetTimingAdjustment(500, 1000, -5), S_FALSE);

    EXPECT_EQ(settings.SetOutputSizeRules(0, 1, 6, 384, 288), S_FALSE) << "6 & 3 is the stored 2";
    // 7 & 3 is 3, which differs from the stored 2, so this call counts as a change.
    EXPECT_EQ(settings.SetOutputSizeRules(0, 1, 7, 384, 288), S_OK);
    int doubling = 0;
    // Null out-pointers are skipped, so a caller can ask for a single value.
    settings.GetOutputSizeRules(nullptr, nullptr, &doubling, nullptr, nullptr);
    EXPECT_EQ(doubling, 3);

    bool enabled;
    double rate = 0;
    EXPECT_EQ(settings.SetRateOverride(false, -1), S_FALSE) << "a rate that is not positive is not stored";
    // The two arguments are judged separately: the flag is stored while the rate of 0 is dropped,
    // which leaves the earlier positive rate in force.
    settings.SetRateOverride(true, 0);
    settings.GetRateOverride(&enabled, &rate);
    EXPECT_TRUE(enabled);
    EXPECT_GT(rate, 0);

    // The same checks when the controller applies a whole record.
    sl::RenderSettings record;
    record.speedDenominator = 0;
    // Masked like the setter's argument: 5 & 3 is 1.
    record.doublingMode = 5;
    // The record's delay ends up as the delay of the first track.
    record.delayMs = -300;
    record.hide = 1;
    ASSERT_EQ(settings.ApplyRenderSettings(&record), S_OK);
    sl::OverlaySettingsValues values = settings.Values();
    EXPECT_EQ(values.speedDenominator, 1000);
    EXPECT_EQ(values.doublingMode, 1);
    EXPECT_EQ(values.firstTrackDelayMs, -300);
    EXPECT_TRUE(values.hide);
    EXPECT_EQ(settings.ApplyRenderSettings(nullptr), E_POINTER);

    EXPECT_EQ(settings.SetSuspended(false), S_FALSE) << "the count never goes below 0";
    bool suspended = true;
    settings.IsSuspended(&suspended);
    EXPECT_FALSE(suspended);
    // Two suspends and one resume leave a count of 1, so the state is still suspended. Had the
    // resume above taken the count to -1, the sum would be 0 here and the last check would fail.
    settings.SetSuspended(true);
    settings.SetSuspended(true);
    settings.SetSuspended(false);
    settings.IsSuspended(&suspended);
    EXPECT_TRUE(suspended);
}

// The cases run in order, each compared with the name stored by the last S_OK, so moving a row
// changes the expected results. Letter case is ignored as well as the extension.
TEST(OverlaySettings, MediaFileNamesCompareWithoutTheirExtension)
{
    CSettings settings;
    ASSERT_EQ(settings.SetMediaFileName(L"C:\\Videos\\Movie.mkv"), S_OK);
    struct Case {
        const wchar_t* name;
        HRESULT result;
    } cases[] = {
        {L"c:\\videos\\MOVIE.avi", S_FALSE},
        {L"C:\\Videos\\Movie", S_FALSE},
        {L"C:\\Videos\\Other.mkv", S_OK},
        // A '.' in a folder name is not an extension.
        {L"C:\\v.1\\a", S_OK},
        {L"C:\\v.2\\b", S_OK},
        {L"C:\\v.2\\b.mp4", S_FALSE},
    };
    // GetMediaFileName takes no length, so a caller's buffer must hold kMediaFileNameChars
    // characters.
    WCHAR stored[sl::kMediaFileNameChars];
    // If the dot in "v.1" were taken for an extension, "C:\v.1\a" and "C:\v.2\b" would both shrink
    // to "C:\v" and the second would wrongly answer S_FALSE.
    for (const Case& c : cases)
        EXPECT_EQ(settings.SetMediaFileName(c.name), c.result) << c.name;
    settings.GetMediaFileName(stored);
    EXPECT_STREQ(stored, L"C:\\v.2\\b") << "an S_FALSE keeps the stored name";
    EXPECT_EQ(settings.SetMediaFileName(nullptr), E_POINTER);

    // A name longer than the caller's buffer is cut, not written past it.
    std::wstring longName = L"C:\\" + std::wstring(400, L'x') + L".mkv";
    ASSERT_EQ(settings.SetMediaFileName(longName.c_str()), S_OK);
    // The 8 extra characters are a guard zone behind the part that the getter may fill.
    WCHAR buffer[sl::kMediaFileNameChars + 8];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    ASSERT_EQ(settings.GetMediaFileName(buffer), S_OK);
    // One character of the buffer goes to the terminator, so the text is cut to
    // kMediaFileNameChars - 1.
    EXPECT_EQ(std::wstring(buffer), longName.substr(0, sl::kMediaFileNameChars - 1));
    for (int i = sl::kMediaFileNameChars; i < sl::kMediaFileNameChars + 8; ++i)
        EXPECT_EQ(buffer[i], L'#');
}

// Thread body for the lock test. The flag it reads is thrown away; what counts is whether the
// getter returns.
DWORD WINAPI ReadHideFlag(void* settings)
{
    bool hide;
    static_cast<CSettings*>(settings)->GetHideSubtitles(&hide);
    return 0;
}

TEST(OverlaySettings, StreamSelectionAsksTheCountOutsideTheLock)
{
    CSettings settings;
    settings.streamCount = 3;
    // Another thread reading a setting while the count is asked must not
    // wait: the settings lock is not held then.
    bool otherThreadGotThrough = false;
    // A second thread is needed because a lock that its owner may enter again would let a read on
    // this same thread through, even while SelectStream held it.
    settings.duringStreamCount = [&] {
        HANDLE thread = CreateThread(nullptr, 0, ReadHideFlag, &settings, 0, nullptr);
        // The time limit turns a blocked reader into a failed expectation instead of a test that
        // hangs.
        otherThreadGotThrough = WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
        CloseHandle(thread);
    };
    // Stream indexes start at 0, so 2 is the last of 3.
    EXPECT_EQ(settings.SelectStream(2), S_OK);
    EXPECT_TRUE(otherThreadGotThrough);
    settings.duringStreamCount = nullptr;
    EXPECT_EQ(settings.SelectStream(3), E_FAIL) << "n equal to the count";
    EXPECT_EQ(settings.SelectStream(-1), E_FAIL);
    // Both refused calls above must have left the earlier selection alone.
    int selected = -1;
    settings.GetSelectedStream(&selected);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(settings.Values().secondTrackStream, 2);

    // Without the filter there are no stream names, and the out-pointer says so.
    WCHAR* name = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(settings.GetStreamDisplayName(0, &name), E_NOTIMPL);
    EXPECT_EQ(name, nullptr);
    name = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(settings.GetStreamName(0, &name), E_NOTIMPL);
    EXPECT_EQ(name, nullptr);
}

// The byte size passed with the font tells the two record forms apart: 60 bytes for LOGFONTA and
// 92 for LOGFONTW. A font set in one form can be read back in the other.
TEST(OverlaySettings, TextFontInBothRecordForms)
{
    CSettings settings;
    LOGFONTW wide{};
    wcscpy(wide.lfFaceName, L"Liberation Serif");
    // A negative height means character height in pixels. At 96 pixels per inch, 30 points give
    // MulDiv(30, 96, 72) = 40, so -40 is stored.
    wide.lfHeight = -MulDiv(30, sl::GetScreenLogPixelsY(), 72);
    wide.lfWeight = 400;
    wide.lfItalic = TRUE;
    wide.lfCharSet = ANSI_CHARSET;
    // 64 matches neither form, so the record is refused.
    EXPECT_EQ(settings.SetTextFont(&wide, 64, 0, false, false), E_INVALIDARG);
    ASSERT_EQ(settings.SetTextFont(&wide, sizeof(wide), 0x00336699, true, false), S_OK);
    sl::StyleRecord style = settings.Values().defaultStyle;
    EXPECT_EQ(style.faceName, L"Liberation Serif");
    // Going through whole pixels can round the point size, hence the tolerance.
    EXPECT_NEAR(style.fontSize, 30, 0.5);
    EXPECT_TRUE(style.italic);
    EXPECT_EQ(style.weight, 400);
    EXPECT_EQ(style.colors[sl::kColorPrimary], 0x00336699u);
    EXPECT_EQ(style.borderWidthX, 2);
    EXPECT_EQ(style.shadowDepthY, 0);

    LOGFONTA narrow{};
    COLORREF color = 0;
    // Each flag starts as the opposite of the expected answer, so one left unwritten fails the
    // test.
    bool border = false, shadow = true, option = true;
    // 91 would be enough for the narrow form, but the size has to match exactly.
    EXPECT_EQ(settings.GetTextFont(&narrow, 92 - 1, &color, &border, &shadow, &option), E_INVALIDARG);
    ASSERT_EQ(settings.GetTextFont(&narrow, sizeof(narrow), &color, &border, &shadow, &option), S_OK);
    EXPECT_STREQ(narrow.lfFaceName, "Liberation Serif");
    EXPECT_EQ(narrow.lfHeight, wide.lfHeight);
    EXPECT_NE(narrow.lfItalic, 0);
    EXPECT_EQ(color, 0x00336699u);
    EXPECT_TRUE(border);
    EXPECT_FALSE(shadow);
    EXPECT_FALSE(option);

    // A face that fills the 32-character field without a terminator is read
    // within it.
    LOGFONTA full{};
    std::memset(full.lfFaceName, 'F', sizeof(full.lfFaceName));
    full.lfHeight = -20;
    ASSERT_EQ(settings.SetTextFont(&full, sizeof(full), 0, false, true), S_OK);
    EXPECT_EQ(settings.Values().defaultStyle.faceName, std::wstring(32, L'F'));
    LOGFONTW back{};
    ASSERT_EQ(settings.GetTextFont(&back, sizeof(back), nullptr, nullptr, &shadow, nullptr), S_OK);
    // The stored face has 32 characters, but the field needs one for its terminator, so 31 come
    // back.
    EXPECT_EQ(std::wstring(back.lfFaceName), std::wstring(31, L'F'));
    EXPECT_TRUE(shadow);
}

// A semicolon or comma inside a face name must survive the way into the settings and back, so
// neither may split the name.
TEST(OverlaySettings, DefaultStyleKeepsFacesWithSeparators)
{
    CSettings settings;
    sl::RenderStyle style;
    std::strcpy(style.faceName, "Odd;Face,Name");
    style.fontSize = 27;
    ASSERT_EQ(settings.SetDefaultStyle(&style), S_OK);
    sl::RenderStyle back;
    ASSERT_EQ(settings.GetDefaultStyle(&back), S_OK);
    EXPECT_STREQ(back.faceName, "Odd;Face,Name");
    EXPECT_EQ(back.fontSize, 27);
    EXPECT_EQ(settings.SetDefaultStyle(nullptr), E_POINTER);
    EXPECT_EQ(settings.GetDefaultStyle(nullptr), E_POINTER);
}

TEST(OverlaySettings, TimeSourceReferences)
{
    // Declared outside the block so that the counts can still be read once the settings are
    // destroyed.
    CCounted first, second;
    {
        CSettings settings;
        ASSERT_EQ(settings.SetTimeSource(&first), S_OK);
        // One reference belongs to the test and one to the settings.
        EXPECT_EQ(first.references, 2);
        {
            // The getter hands out a reference of its own, which brings the count of first to 3.
            // Replacing the source then drops it to 2, and the end of this block to 1.
            Microsoft::WRL::ComPtr<IUnknown> held = settings.TimeSource();
            EXPECT_EQ(held.Get(), &first);
            ASSERT_EQ(settings.SetTimeSource(&second), S_OK);
            EXPECT_EQ(first.references, 2) << "the reader's own reference keeps it";
        }
        EXPECT_EQ(first.references, 1);
        EXPECT_EQ(second.references, 2);
    }
    EXPECT_EQ(second.references, 1) << "released with the settings";
}

} // namespace
