// The AviSynth plug-in as a frame server reaches it: the test host of
// avisynth_test_host.h loads the built DLL, calls its entry points and
// script functions, and asks the clips they return for frames through the
// tables of the host's compiler.
#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/avisynth_subtitle_filter.h"
#include "hosts/avisynth_values.h"
#include "platform/wide_string.h"
#include "tests/hosts/avisynth_test_host.h"
#include "tests/hosts/host_test_script.h"
#include "tests/support/test_paths.h"

namespace {

using sl::avs::AvsValue;
using sltest::CTestScriptEnvironment;
using sltest::FrameGeometry;
using sltest::SourceClipInfo;

// Checks the plug-in's exports, registrations, reference counts, frame times, drawing, mask clip
// and error texts from the host's side. A typical test writes a one-cue script to a scratch
// folder, builds a PluginScript, makes a filter clip with Call or TextFilter and inspects the
// frames it returns. A frame counts as drawn when a pixel byte differs from the store's fill, so
// timing is tested with the first frame that shows the cue and the one before it. PluginScript
// owns the returned clips and releases them while the DLL, the environment and the source clip
// still exist. The last test calls the time conversions directly.
constexpr char kMaskVariable[] = "SublayerMaskMade";

// Script values carry char strings, so the wide paths of the scratch folder are converted to the
// ANSI code page first.
std::string Narrow(const std::wstring& path) { return sl::WideToCodePage(path, CP_ACP); }

// A 2-second cue at the bottom: frame 50 of a 25 fps clip shows it, frame 49
// does not.
std::string TwoSecondCue(const char* text = "Subtitle") { return sltest::ScriptWithCue("0:00:02.00", "0:00:03.00", text); }

// Starts from a void value and then sets the tag together with its payload. The payload members
// overlap, so a tag that does not match the member written would make the plug-in misread the
// bytes.
AvsValue Int(int v)
{
    AvsValue value = sl::avs::VoidValue();
    value.type = 'i';
    value.integer = v;
    return value;
}

// Same pattern as Int, with the tag 'f' and the floating-point member.
AvsValue Float(float v)
{
    AvsValue value = sl::avs::VoidValue();
    value.type = 'f';
    value.floatingPoint = v;
    return value;
}

// A plug-in loaded into a fresh environment of one interface version, with
// one source clip the script holds.
struct PluginScript {
    // The two interface versions have different constants for 32-bit BGR, so the default source
    // depends on the version.
    explicit PluginScript(int version)
        : PluginScript(version, DefaultSource(version == 20 ? sl::avs20::PixelBgr32 : sl::avs25::kPixelBgr32))
    {
    }
    // Loads the DLL, lets the entry point of the chosen version register its functions in env, and
    // then creates the source clip. A missing entry point is reported as a failure but not called.
    PluginScript(int version, const SourceClipInfo& info) : version(version), env(version)
    {
        sl::avs::PluginInitFunction init = version == 20 ? module.init20 : module.init25;
        EXPECT_NE(init, nullptr);
        if (init) {
            EXPECT_EQ(init(&env), nullptr);
        }
        SetSource(info);
    }
    // Runs before any member is destroyed, so the plug-in's code is still loaded and the source
    // clip still exists when the filters let go of it.
    ~PluginScript()
    {
        for (void* clip : clips)
            sltest::ReleasePluginClip(clip, version);
    }
    // Describes a 320 x 180 source at 25 fps with rows rounded up to 64 bytes. At 4 bytes per
    // pixel a row is 1280 bytes, already a multiple of 64, so there is no padding; tests that want
    // padding change the width.
    static SourceClipInfo DefaultSource(int32_t pixelType, int bytesPerPixel = 4, bool planar = false)
    {
        SourceClipInfo info;
        info.geometry = {320, 180, bytesPerPixel, planar, pixelType == sl::avs25::kPixelI420, 64};
        info.pixelType = pixelType;
        return info;
    }
    // Fills only the pointer of the current version; the other stays null. A previous source is
    // deleted at once, whatever its reference count says, so call this before a filter is made on
    // it.
    void SetSource(const SourceClipInfo& info)
    {
        if (version == 20)
            source20 = std::make_unique<sltest::CTestSourceClip20>(env.Store(), info);
        else
            source25 = std::make_unique<sltest::CTestSourceClip25>(env.Store(), info);
        sltest::ClipRefCount(SourceClip()) = 1; // the script's variable
        geometry = info.geometry;
    }
    // Goes through the Clip base first, because its start is the table pointer that the plug-in
    // and ClipRefCount expect. Only afterwards is the type dropped.
    void* SourceClip()
    {
        return version == 20 ? static_cast<void*>(static_cast<sl::avs20::Clip*>(source20.get()))
                             : static_cast<void*>(static_cast<sl::avs25::Clip*>(source25.get()));
    }
    // Lends the clip without raising its count. A filter that keeps the clip has to take its own
    // reference.
    AvsValue Source()
    {
        AvsValue value = sl::avs::VoidValue();
        value.type = 'c';
        value.clip = SourceClip();
        return value;
    }
    // Calls a script function; a clip it returns is released at the end.
    sltest::CallOutcome Call(const char* name, const char* parameters, std::vector<AvsValue> args)
    {
        sltest::CallOutcome outcome = env.Call(name, parameters, std::move(args));
        // A returned clip brings one reference along, which from here on belongs to the list. A
        // failed call has no clip and adds nothing.
        if (void* clip = sltest::ClipOf(outcome.value))
            clips.push_back(clip);
        return outcome;
    }
    // A text filter over the source clip on file (2.0: the two-argument
    // form; 2.5: file only).
    void* TextFilter(const std::string& file)
    {
        // Version 2.0 registers SublayerText three times, so the parameter string has to pick the
        // form. Version 2.5 registers it once, and a null string finds it by name.
        sltest::CallOutcome outcome =
            version == 20 ? Call("SublayerText", "cs", {Source(), sl::avs::StringValue(file.c_str())})
                          : Call("SublayerText", nullptr, {Source(), sl::avs::StringValue(file.c_str())});
        EXPECT_FALSE(outcome.failed) << outcome.error;
        return sltest::ClipOf(outcome.value);
    }
    // Fetches frame n, compares it with the source geometry and gives the frame's reference back,
    // so that the store's live count can return to zero. A null frame is reported as a failure and
    // then yields the default check, which reads as untouched and intact.
    sltest::FrameCheck FrameAt(void* clip, int n)
    {
        sl::avs::VideoFrame* frame = sltest::PluginFrame(clip, version, n, &env);
        EXPECT_NE(frame, nullptr);
        sltest::FrameCheck check = frame ? sltest::CheckFrame(frame, geometry) : sltest::FrameCheck{};
        if (frame)
            sl::avs::ReleaseFrame(frame);
        return check;
    }
    // Tells whether the cue shows, and checks guards and padding along the way, so each timing
    // test also notices writes outside the pixels.
    bool DrawnAt(void* clip, int n)
    {
        sltest::FrameCheck check = FrameAt(clip, n);
        EXPECT_TRUE(check.guardsIntact);
        EXPECT_TRUE(check.paddingIntact);
        return check.touched;
    }

    // The order of the members matters, as they are destroyed from the bottom up: the sources go
    // before env, whose frame store they refer to, and the DLL is unloaded last.
    sltest::PluginModule module;
    // Either 20 or 25. It selects the entry point, the kind of source clip and the table slots
    // used for plug-in clips.
    int version;
    CTestScriptEnvironment env;
    std::unique_ptr<sltest::CTestSourceClip20> source20;
    std::unique_ptr<sltest::CTestSourceClip25> source25;
    // Must describe the frames being checked, because FrameAt uses it to tell pixels from padding.
    // A clip made by the plug-in itself has to have the same size and format.
    FrameGeometry geometry;
    // Holds one reference per entry. A test that releases clips itself must clear the list, or the
    // destructor would release them a second time.
    std::vector<void*> clips;
};

TEST(AviSynthPlugin, EntryPointsAreExportedUnderBothSpellings)
{
    sltest::PluginModule module;
    ASSERT_NE(module.dll, nullptr);
    // The second spelling is the 32-bit __stdcall decoration: a leading underscore and the size of
    // the arguments, 4 bytes for one pointer.
    for (auto names : {std::pair{"AvisynthPluginInit", "_AvisynthPluginInit@4"},
                       std::pair{"AvisynthPluginInit2", "_AvisynthPluginInit2@4"}}) {
        FARPROC plain = GetProcAddress(module.dll, names.first);
        EXPECT_NE(plain, nullptr) << names.first;
        // Both names must lead to the same address, not merely to two functions that exist.
        EXPECT_EQ(GetProcAddress(module.dll, names.second), plain) << names.second;
    }
}

TEST(AviSynthPlugin, EachEntryPointRegistersItsFunctionsAndTheMaskVariable)
{
    struct Expected {
        int version;
        std::vector<std::pair<std::string, std::string>> functions;
    };
    // The order counts, since the registrations are compared one by one. In the parameter strings
    // c, s, i, f and b stand for clip, string, integer, float and bool, and a name in brackets
    // marks an optional named argument.
    const Expected cases[] = {
        {20,
         {{"SublayerDvd", "cs"},
          {"SublayerText", "cs"},
          {"SublayerText", "csi"},
          {"SublayerText", "csif"},
          {"SublayerMask", "siifi"}}},
        {25,
         {{"SublayerDvd", "cs"},
          {"SublayerText", "c[file]s[charset]i[fps]f[timecodes]s"},
          {"SublayerSwapUV", "b"},
          {"SublayerMask", "[file]s[width]i[height]i[fps]f[length]i[charset]i[timecodes]s"}}},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.version);
        PluginScript script(expected.version);
        const auto& functions = script.env.Functions();
        // Stops on a different count, because the loop indexes both lists with the same k.
        ASSERT_EQ(functions.size(), expected.functions.size());
        for (size_t k = 0; k < functions.size(); ++k) {
            EXPECT_EQ(functions[k].name, expected.functions[k].first);
            EXPECT_EQ(functions[k].parameters, expected.functions[k].second);
            EXPECT_NE(functions[k].apply, nullptr);
            EXPECT_EQ(functions[k].userData, nullptr);
        }
        // The variable must exist as a bool that is false right after loading. A type of 'v' would
        // mean that it was never set.
        AvsValue flag = script.env.Variable(kMaskVariable);
        EXPECT_EQ(flag.type, 'b');
        EXPECT_FALSE(flag.boolean);
    }
}

TEST(AviSynthPlugin, FilterClipForwardsTheChildAndCountsReferences)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    for (int version : {20, 25}) {
        SCOPED_TRACE(version);
        PluginScript script(version);
        void* clip = script.TextFilter(file);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(sltest::ClipRefCount(clip), 1);                    // the returned value's
        EXPECT_EQ(sltest::ClipRefCount(script.SourceClip()), 2);     // the script's and the filter's
        const void* info = sltest::PluginVideoInfo(clip, version);
        ASSERT_NE(info, nullptr);
        // Width and height are the first two 32-bit fields of VideoInfo in both versions, so one
        // read serves both.
        EXPECT_EQ(static_cast<const int32_t*>(info)[0], 320);
        EXPECT_EQ(static_cast<const int32_t*>(info)[1], 180);
        // Parity is slot 1 in 2.0 and slot 2 in 2.5, where GetVersion comes first in the table.
        // The source answers true for odd frames only, so 3 and 4 together show that the frame
        // number reaches it unchanged.
        EXPECT_TRUE(sltest::TableCall<bool>(clip, version == 20 ? 1 : 2, 3));
        EXPECT_FALSE(sltest::TableCall<bool>(clip, version == 20 ? 1 : 2, 4));
        if (version == 25) {
            EXPECT_EQ(sltest::TableCall<int>(clip, 0), 3);
            EXPECT_EQ(sltest::TableCall<int>(clip, 4, 1, 10), 0);
            // A start of 2^40 does not fit in 32 bits; cut to an int it would arrive as 0.
            sltest::TableCall<void>(clip, 3, static_cast<void*>(nullptr), int64_t(1) << 40, int64_t(77), &script.env);
            EXPECT_EQ(script.source25->audioCalls, 1);
            EXPECT_EQ(script.source25->lastAudioStart, int64_t(1) << 40);
            EXPECT_EQ(script.source25->lastAudioCount, 77);
        } else {
            // The 2.0 interface takes start and count as plain ints and has audio in slot 2, not
            // 3.
            sltest::TableCall<void>(clip, 2, static_cast<void*>(nullptr), 5, 6, &script.env);
            EXPECT_EQ(script.source20->audioCalls, 1);
        }
        EXPECT_TRUE(script.DrawnAt(clip, 50));
        // DrawnAt has given its frame back, so a live frame here would be one the filter had kept.
        EXPECT_EQ(script.env.Store().Live(), 0u);
        sltest::ReleasePluginClip(clip, version);
        // The clip was released by hand just above, so the destructor must not see it again.
        script.clips.clear();
        // Down from 2: the destroyed filter has returned its reference to the source.
        EXPECT_EQ(sltest::ClipRefCount(script.SourceClip()), 1);
    }
}

TEST(AviSynthPlugin, FrameTimesFollowTheClipRateOrTheOverride)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    struct Case {
        int version;
        uint32_t numerator, denominator;
        std::optional<float> fps; // the script's rate override
        int shownFrame;           // the first frame at or after 2 s
    };
    // The shown frame is 2 s times the effective rate, rounded up. At 10 fps that is 20, although
    // the clip itself runs at 25. At 30000/1001, frame 59 starts at about 1.969 s and frame 60 at
    // 2.002 s, so 60 is the first one inside the cue.
    const Case cases[] = {
        {20, 25, 1, std::nullopt, 50},
        {25, 25, 1, std::nullopt, 50},
        {20, 25, 1, 10.0f, 20},
        {25, 25, 1, 10.0f, 20},
        {25, 30000, 1001, std::nullopt, 60}, // 59.94 frames in 2 s
        {25, 25, 1, 12.5f, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        SourceClipInfo info = PluginScript::DefaultSource(sl::avs25::kPixelBgr32);
        // Only the constant differs between the versions; the geometry of 4 bytes per pixel fits
        // both.
        if (c.version == 20)
            info.pixelType = sl::avs20::PixelBgr32;
        info.fpsNumerator = c.numerator;
        info.fpsDenominator = c.denominator;
        PluginScript script(c.version, info);
        sltest::CallOutcome made;
        // The rate is the fourth argument in either version. The 2.0 form has to supply the
        // integer in front of it, while 2.5 can leave that argument void.
        if (!c.fps)
            made = script.Call("SublayerText", c.version == 20 ? "cs" : nullptr,
                               {script.Source(), sl::avs::StringValue(file.c_str())});
        else if (c.version == 20)
            made = script.Call("SublayerText", "csif",
                               {script.Source(), sl::avs::StringValue(file.c_str()), Int(1), Float(*c.fps)});
        else
            made = script.Call("SublayerText", nullptr,
                               {script.Source(), sl::avs::StringValue(file.c_str()), sl::avs::VoidValue(),
                                Float(*c.fps)});
        ASSERT_FALSE(made.failed) << made.error;
        void* clip = sltest::ClipOf(made.value);
        // Testing both sides of the start catches an error of one frame in either direction.
        EXPECT_FALSE(script.DrawnAt(clip, c.shownFrame - 1));
        EXPECT_TRUE(script.DrawnAt(clip, c.shownFrame));
    }
}

TEST(AviSynthPlugin, ClipWithoutARateDrawsNothing)
{
    sltest::CScratchFolder folder;
    // The cue starts at 0 s, so frame 0 would show it if the filter gave that frame any usable
    // time. With a later cue, an undrawn frame 0 would prove nothing.
    std::string file = Narrow(folder.Write(L"cue.ass", sltest::ScriptWithCue("0:00:00.00", "0:00:03.00", "Subtitle")));
    // A zero numerator and a zero denominator are tried separately, since each alone makes the
    // rate unusable.
    for (auto rate : {std::pair{0u, 1u}, std::pair{25u, 0u}}) {
        SourceClipInfo info = PluginScript::DefaultSource(sl::avs25::kPixelBgr32);
        info.fpsNumerator = rate.first;
        info.fpsDenominator = rate.second;
        PluginScript script(25, info);
        void* clip = script.TextFilter(file);
        EXPECT_FALSE(script.DrawnAt(clip, 0));
    }
}

TEST(AviSynthPlugin, TimecodeFileGivesTheFrameTimes)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    // Gives frames 0 to 3 the times 0, 40, 2000 and 2040 ms. Frame 2 therefore falls on the start
    // of the cue, whereas the clip's rate of 25 would place it at 80 ms.
    std::string timecodes = Narrow(folder.Write(L"times.txt", "# timestamp format v2\n0\n40\n2000\n2040\n"));
    std::string broken = Narrow(folder.Write(L"broken.txt", "not a timecode file\n"));
    struct Case {
        std::string path;
        int hidden, shown;
    };
    // A file that is missing or cannot be read as timecodes does not make the call fail. The
    // filter falls back to the clip's rate, which puts the start of the cue at frame 50 again.
    const Case cases[] = {{timecodes, 1, 2}, {broken, 49, 50}, {Narrow(folder.File(L"missing.txt")), 49, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PluginScript script(25);
        sltest::CallOutcome made =
            script.Call("SublayerText", nullptr,
                        {script.Source(), sl::avs::StringValue(file.c_str()), sl::avs::VoidValue(),
                         sl::avs::VoidValue(), sl::avs::StringValue(c.path.c_str())});
        ASSERT_FALSE(made.failed) << made.error;
        void* clip = sltest::ClipOf(made.value);
        EXPECT_FALSE(script.DrawnAt(clip, c.hidden));
        EXPECT_TRUE(script.DrawnAt(clip, c.shown));
    }
}

// Every pixel type of each version: drawn where the layout is known, inside
// the rows (padded pitches), never into padding or past the buffer; RGB
// frames are stored bottom row first, so the bottom cue is near memory row
// 0 there and near the last row elsewhere.
TEST(AviSynthPlugin, EveryPixelTypeIsDrawnInsideItsFrame)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    struct Case {
        int version;
        int32_t pixelType;
        int bytesPerPixel;
        bool planar;
        bool drawn;
        bool bottomUp;
        int width;
    };
    // The widths are chosen to leave row padding: 318 pixels of 3 bytes are 954 bytes in a pitch
    // of 960, and 316 luma bytes sit in a pitch of 320. Types whose layout the filter does not
    // know must come back undrawn, not fail.
    const Case cases[] = {
        {20, sl::avs20::PixelBgr32, 4, false, true, true, 320},
        {20, sl::avs20::PixelBgr24, 3, false, true, true, 318},
        {20, sl::avs20::PixelYuy2, 2, false, true, false, 310},
        {20, 0x23, 2, false, false, false, 320},
        {25, sl::avs25::kPixelBgr32, 4, false, true, true, 320},
        {25, sl::avs25::kPixelBgr24, 3, false, true, true, 318},
        {25, sl::avs25::kPixelYuy2, 2, false, true, false, 310}, // pitch 640 for 620 bytes of pixels
        {25, sl::avs25::kPixelYv12, 1, true, true, false, 316},
        {25, sl::avs25::kPixelI420, 1, true, true, false, 316},
        {25, sl::avs25::kPixelBgr32 | (1 << 16), 8, false, false, true, 320}, // 16-bit samples of later hosts
        {25, 0, 4, false, false, true, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " type " + std::to_string(c.pixelType));
        SourceClipInfo info = PluginScript::DefaultSource(c.pixelType, c.bytesPerPixel, c.planar);
        info.geometry.width = c.width;
        PluginScript script(c.version, info);
        void* clip = script.TextFilter(file);
        ASSERT_NE(clip, nullptr);
        // Uses FrameAt and not DrawnAt because the touched rows are needed as well.
        sltest::FrameCheck check = script.FrameAt(clip, 50);
        EXPECT_EQ(check.touched, c.drawn);
        EXPECT_TRUE(check.paddingIntact);
        EXPECT_TRUE(check.guardsIntact);
        // Row 90 is the middle of the 180 rows. For planar types the rows are those of the first
        // plane. The row is -1 if no row was touched, which would make the comparisons
        // meaningless.
        if (c.drawn && check.firstTouchedRow >= 0) {
            if (c.bottomUp) {
                EXPECT_LT(check.lastTouchedRow, 90);
            } else {
                EXPECT_GE(check.firstTouchedRow, 90);
            }
        }
        EXPECT_FALSE(script.DrawnAt(clip, 49));
        // Two frames were requested, so at least two calls are expected, even for types that are
        // not drawn and for the frame before the cue.
        EXPECT_GE(script.env.makeWritableCalls, 2);
    }
}

TEST(AviSynthPlugin, SharedFrameIsDrawnOnAWritableCopy)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    // A source that keeps a reference to every frame it hands out (a cache).
    struct CachingSource : sltest::CTestSourceClip25 {
        using CTestSourceClip25::CTestSourceClip25;
        // Leaves the frame with two references, the caller's and the one behind kept, so that a
        // filter drawing in place would change the source's own frame.
        sl::avs::VideoFrame** __stdcall GetFrame(sl::avs::VideoFrame** result, int n, sl::avs::ScriptEnvironment* env) override
        {
            CTestSourceClip25::GetFrame(result, n, env);
            InterlockedIncrement(&(*result)->refCount);
            kept = *result;
            return result;
        }
        sl::avs::VideoFrame* kept = nullptr;
    };
    PluginScript script(25);
    // SetSource would create a plain clip, so the source is swapped by hand before a filter
    // exists, and its reference count is set again. The default geometry stays valid because the
    // new source uses the same one.
    auto caching = std::make_unique<CachingSource>(script.env.Store(), PluginScript::DefaultSource(sl::avs25::kPixelBgr32));
    script.source25 = std::move(caching);
    sltest::ClipRefCount(script.SourceClip()) = 1;
    void* clip = script.TextFilter(file);
    sl::avs::VideoFrame* frame = sltest::PluginFrame(clip, 25, 50, &script.env);
    auto* source = static_cast<CachingSource*>(script.source25.get());
    ASSERT_NE(frame, nullptr);
    // The filter must return another frame than the one the source kept. The next two checks show
    // that the drawing went into the copy while the kept frame still holds only the fill.
    EXPECT_NE(frame, source->kept);
    EXPECT_TRUE(sltest::CheckFrame(frame, script.geometry).touched);
    EXPECT_FALSE(sltest::CheckFrame(source->kept, script.geometry).touched);
    sl::avs::ReleaseFrame(frame);
}

TEST(AviSynthPlugin, SwapFlagExchangesTheChromaPlanes)
{
    sltest::CScratchFolder folder;
    // Red text: the two chroma planes move apart, so a swap shows.
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue("{\\c&H0000FF&}Subtitle")));
    // The two types store their chroma planes in opposite order, so the swap is tested with either
    // plane first.
    for (int32_t type : {sl::avs25::kPixelYv12, sl::avs25::kPixelI420}) {
        SCOPED_TRACE(type);
        PluginScript script(25, PluginScript::DefaultSource(type, 1, true));
        void* clip = script.TextFilter(file);
        // Returns the planes at offsetU and offsetV of frame n as copies, so the frame can be
        // released before the comparison.
        auto planesAt = [&](int n) {
            sl::avs::VideoFrame* frame = sltest::PluginFrame(clip, 25, n, &script.env);
            std::pair planes{sltest::PlaneBytes(frame, script.geometry, 1), sltest::PlaneBytes(frame, script.geometry, 2)};
            sl::avs::ReleaseFrame(frame);
            return planes;
        };
        auto straight = planesAt(50);
        // If the planes were equal, the swap checks below would pass without a swap.
        EXPECT_NE(straight.first, straight.second);
        // The filter clip already exists at this point, so the flag has to take effect when a
        // frame is drawn, not when the filter is made.
        ASSERT_FALSE(script.Call("SublayerSwapUV", nullptr, {sl::avs::BoolValue(true)}).failed);
        auto swapped = planesAt(50);
        EXPECT_EQ(swapped.first, straight.second);
        EXPECT_EQ(swapped.second, straight.first);
        // A value that is not a bool turns the swap off.
        ASSERT_FALSE(script.Call("SublayerSwapUV", nullptr, {Int(1)}).failed);
        // Compares both planes at once with the first result, so switching the swap off must
        // restore the same bytes.
        EXPECT_EQ(planesAt(50), straight);
    }
}

// The mask function makes its own clip through the host's clip maker and
// writes straight alpha into it, upright; it does not change how other
// filters of the script draw.
TEST(AviSynthPlugin, MaskClipIsWrittenUprightAndLeavesOtherFiltersBlending)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    for (int version : {20, 25}) {
        SCOPED_TRACE(version);
        SourceClipInfo info = PluginScript::DefaultSource(version == 20 ? sl::avs20::PixelBgr32 : sl::avs25::kPixelBgr32);
        PluginScript script(version, info);
        // The text filter is made and its frame saved before the mask exists, so that the same
        // frame can be compared once the mask filter is there.
        void* text = script.TextFilter(file);
        sl::avs::VideoFrame* before = sltest::PluginFrame(text, version, 50, &script.env);
        std::vector<uint8_t> blended = sltest::PlaneBytes(before, script.geometry, 0);
        sl::avs::ReleaseFrame(before);

        // File, width, height, rate and length in positional order. The size repeats that of the
        // default source, because FrameAt checks the mask frame against script.geometry.
        std::vector<AvsValue> args = {sl::avs::StringValue(file.c_str()), Int(320), Int(180), Int(25), Int(100)};
        sltest::CallOutcome mask = script.Call("SublayerMask", nullptr, args);
        ASSERT_FALSE(mask.failed) << mask.error;
        ASSERT_EQ(script.env.MakerCalls().size(), 1u);
        const sltest::MakerCall& call = script.env.MakerCalls()[0];
        EXPECT_EQ(call.name, "BlankClip");
        EXPECT_EQ(call.argNames, (std::vector<std::string>{"width", "height", "fps", "length", "pixel_type"}));
        // The values line up with the names above, so index 3 is the length and index 4 the pixel
        // type. The count is asserted before they are indexed.
        ASSERT_EQ(call.values.size(), 5u);
        EXPECT_EQ(call.values[0].integer, 320);
        EXPECT_EQ(call.values[3].integer, 100);
        EXPECT_STREQ(call.values[4].string, "RGB32");
        // The variable was registered as false and must be true once a mask has been made.
        AvsValue flag = script.env.Variable(kMaskVariable);
        EXPECT_TRUE(flag.type == 'b' && flag.boolean);

        sltest::FrameCheck maskFrame = script.FrameAt(sltest::ClipOf(mask.value), 50);
        EXPECT_TRUE(maskFrame.touched);
        EXPECT_TRUE(maskFrame.guardsIntact);
        EXPECT_LT(maskFrame.lastTouchedRow, 90); // the bottom cue in the rows stored first
        // Without this check, an untouched first plane would pass the line above, as its last row
        // would be -1.
        EXPECT_GE(maskFrame.firstTouchedRow, 0);

        sl::avs::VideoFrame* after = sltest::PluginFrame(text, version, 50, &script.env);
        // Byte for byte the same as before, so writing straight alpha must be a property of the
        // mask filter and not a mode shared by the filters of the script.
        EXPECT_EQ(sltest::PlaneBytes(after, script.geometry, 0), blended);
        sl::avs::ReleaseFrame(after);

        // The made clip lives while the mask filter holds it.
        auto* made = script.env.MadeClips().at(0).get();
        EXPECT_FALSE(made->destroyed);
        // Releases the text filter and the mask filter. The mask filter's reference to the made
        // clip goes with it, which the destroyed flag then shows.
        for (void* clip : script.clips)
            sltest::ReleasePluginClip(clip, version);
        script.clips.clear();
        EXPECT_TRUE(made->destroyed);
        EXPECT_EQ(script.env.Store().Live(), 0u);
    }
}

TEST(AviSynthPlugin, FailedCallsReportTheirMessageAndLeaveNothing)
{
    sltest::CScratchFolder folder;
    std::string file = Narrow(folder.Write(L"cue.ass", TwoSecondCue()));
    std::string missing = Narrow(folder.File(L"missing.ass"));
    std::string missingIdx = Narrow(folder.File(L"missing.idx"));
    struct Case {
        int version;
        const char* function;
        const char* parameters;
        // The index is the position in the argument list: 1 behind a source clip, 0 for the mask
        // function, which takes none. Only its sign is read below.
        int firstStringIndex; // where the path goes; -1 none
        std::string path;
        std::vector<int> extra; // integer arguments after the path
        const char* messagePart;
        bool makesClip; // the clip maker was reached
    };
    // Missing arguments must be noticed before the clip maker is called, as with the mask call
    // that has no rate. A subtitle file that cannot be opened is reported only after the clip has
    // been made, so in those rows the made clip has to be released again.
    const Case cases[] = {
        {20, "SublayerText", "cs", 1, missing, {}, "missing.ass", false},
        {20, "SublayerDvd", "cs", 1, missingIdx, {}, "missing.idx", false},
        {25, "SublayerText", nullptr, -1, "", {}, "no subtitle file", false},
        {25, "SublayerText", nullptr, 1, missing, {}, "missing.ass", false},
        {25, "SublayerDvd", nullptr, 1, missingIdx, {}, "missing.idx", false},
        {25, "SublayerDvd", nullptr, 1, file, {}, "cue.ass", false}, // not an index file
        {25, "SublayerMask", nullptr, -1, "", {320, 180, 25, 10}, "no subtitle file", false},
        {25, "SublayerMask", nullptr, 0, file, {320, 180}, "fps", false},
        {25, "SublayerMask", nullptr, 0, missing, {320, 180, 25, 10}, "missing.ass", true},
        {20, "SublayerMask", "siifi", 0, missing, {320, 180, 25, 10}, "missing.ass", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " v" + std::to_string(c.version) + " " + c.path);
        PluginScript script(c.version, PluginScript::DefaultSource(c.version == 20 ? sl::avs20::PixelBgr32
                                                                                   : sl::avs25::kPixelBgr32));
        std::vector<AvsValue> args;
        bool takesClip = std::string(c.function) != "SublayerMask";
        if (takesClip)
            args.push_back(script.Source());
        // With no path, a void value takes its place, so the arguments behind it keep their
        // positions.
        args.push_back(c.firstStringIndex >= 0 ? sl::avs::StringValue(c.path.c_str()) : sl::avs::VoidValue());
        for (int v : c.extra)
            args.push_back(Int(v));
        sltest::CallOutcome outcome = script.Call(c.function, c.parameters, args);
        EXPECT_TRUE(outcome.failed);
        EXPECT_NE(outcome.error.find(c.messagePart), std::string::npos) << outcome.error;
        EXPECT_EQ(outcome.value.type, 'v');
        // Back to the script's own reference: a filter that failed while being built must not keep
        // the source.
        EXPECT_EQ(sltest::ClipRefCount(script.SourceClip()), 1);
        EXPECT_EQ(script.env.MakerCalls().size(), c.makesClip ? 1u : 0u);
        // Reference counting is the only thing that sets this flag, so a made clip that was
        // forgotten on the error path shows up here.
        for (auto& made : script.env.MadeClips())
            EXPECT_TRUE(made->destroyed);
    }
}

TEST(AviSynthFrameTime, RatesAndSecondsBecomeHundredNanosecondUnits)
{
    struct Case {
        int n;
        double numerator, denominator;
        std::optional<int64_t> expected;
    };
    // The expected value is n x 10^7 x denominator / numerator, so frame 50 at 25/1 gives
    // 20,000,000. The largest int at 1 fps still fits in 64 bits. A negative frame number gives a
    // negative time, while a rate that is zero, negative, infinite or not a number gives no value
    // at all.
    const Case cases[] = {
        {50, 25, 1, 20'000'000},
        {1, 30000, 1001, 333'666},   // 10^7 x 1001 / 30000, truncated
        {24, 24000, 1001, 10'010'000},
        {10, 10, 1, 10'000'000},
        {0, 25, 1, 0},
        {1'000'000, 30000, 1001, 333'666'666'666}, // a 32-bit float rate is ~2 ms off here
        {2'147'483'647, 1, 1, 21'474'836'470'000'000},
        {-25, 25, 1, -10'000'000},
        {1, 0, 1, std::nullopt},
        {1, 25, 0, std::nullopt},
        {1, -25, 1, std::nullopt},
        {1, std::numeric_limits<double>::quiet_NaN(), 1, std::nullopt},
        {1, std::numeric_limits<double>::infinity(), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " at " + std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        EXPECT_EQ(sl::FrameTimeFromRate(c.n, c.numerator, c.denominator), c.expected);
    }
    // Results beyond the 64-bit range are clamped to its ends, infinity included, because
    // converting such a double directly is undefined in C++. Not a number has no sensible end to
    // clamp to and gives no value.
    const std::pair<double, std::optional<int64_t>> seconds[] = {
        {2.5, 25'000'000},
        {-0.5, -5'000'000},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [value, expected] : seconds)
        EXPECT_EQ(sl::SecondsToTime(value), expected) << value;
}

} // namespace
