// The subtitle controller's track operations against a fake presenter:
// loading files into both tracks, counting, naming and selecting streams,
// showing and hiding, styles through the 200-byte record, layout and
// position margins, and graph streams replaced in place.
#include "filters/controller/subtitle_controller.h"
#include "tests/filters/fake_presenter.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/styled_text/styled_text_stream.h"
#include "tests/support/test_paths.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace sl {
namespace {

using Microsoft::WRL::ComPtr;

// GoogleTest builds a new fixture for each test, so streams, selections and call counts do not
// carry over. Controller and presenter are each held twice: a raw pointer of the concrete class
// for members the interface lacks, and a ComPtr that owns the reference.
struct ControllerFixture : ::testing::Test {
    ControllerFixture()
    {
        controller = new CSubtitleController(nullptr);
        holder = static_cast<ISubtitleTrackControl*>(controller);
        presenter = new CFakePresenter();
        presenterHolder = presenter;
        controller->AttachPresenter(presenter);
    }
    ISubtitleTrackControl& Tracks() { return *controller; }
    HRESULT Load(const wchar_t* fixture)
    {
        // The path object is a temporary that lives until the end of the full expression, so its
        // characters stay valid for the whole load.
        return Tracks().LoadSubtitleFile(sltest::FixturePath(fixture).c_str());
    }
    TrackStyleInfo ReadStyle(int track)
    {
        TrackStyleInfo info{};
        // This has to be EXPECT: a fatal ASSERT returns without a value and does not compile in a
        // function that returns one. After a failure the caller goes on with whatever the record
        // holds.
        EXPECT_EQ(controller->GetTrackStyle(track, &info), S_OK);
        return info;
    }

    CSubtitleController* controller;
    ComPtr<ISubtitleTrackControl> holder;
    CFakePresenter* presenter;
    ComPtr<IOverlayPresenter> presenterHolder;
};

TEST_F(ControllerFixture, LoadsFilesIntoBothTracks)
{
    ASSERT_EQ(Load(L"line_formats\\subrip.srt"), S_OK);
    EXPECT_EQ(Tracks().GetStreamCount(), 1);
    ASSERT_EQ(Load(L"dvd\\cues.idx"), S_OK);
    EXPECT_GE(Tracks().GetStreamCount(), 2);
    // A definition-language file, which the styled-text loader refuses.
    const int before = Tracks().GetStreamCount();
    ASSERT_EQ(Load(L"definition\\sample.ssf"), S_OK);
    EXPECT_EQ(Tracks().GetStreamCount(), before + 1);
    // Loading selects nothing: the presenter has no provider yet.
    EXPECT_EQ(presenter->providerCalls[0], 0);
    EXPECT_EQ(Tracks().LoadSubtitleFile(sltest::FixturePath(L"no such file.srt").c_str()), E_FAIL);
    // Stream 0 came from the SubRip file, which brings no language identifier, so its id is 0.
    EXPECT_EQ(Tracks().GetStreamId(0), 0);

    // Without a presenter even the file that loaded above is refused, and no stream stays behind.
    ComPtr<ISubtitleTrackControl> bare(static_cast<ISubtitleTrackControl*>(new CSubtitleController(nullptr)));
    EXPECT_EQ(bare->LoadSubtitleFile(sltest::FixturePath(L"line_formats\\subrip.srt").c_str()), E_FAIL);
    EXPECT_EQ(bare->GetStreamCount(), 0);
}

TEST_F(ControllerFixture, SelectingShowsAndAppliesTheStream)
{
    ASSERT_EQ(Load(L"line_formats\\subrip.srt"), S_OK);
    ASSERT_EQ(Tracks().SelectStream(0, 0), S_OK);
    EXPECT_NE(presenter->providers[0].Get(), nullptr);
    EXPECT_FALSE(Tracks().IsTrackHidden(0));
    EXPECT_EQ(Tracks().GetSelectedStream(0), 0);

    // Index 5 lies past the one loaded stream. The call still succeeds, but the presenter is given
    // a null provider, so the track shows nothing. A bad track number, as at the end of this test,
    // fails instead.
    ASSERT_EQ(Tracks().SelectStream(0, 5), S_OK);
    EXPECT_EQ(presenter->providers[0].Get(), nullptr);

    EXPECT_TRUE(Tracks().IsTrackHidden(1));
    ASSERT_EQ(Tracks().SelectStream(1, 0), S_OK);
    EXPECT_FALSE(Tracks().IsTrackHidden(1));
    EXPECT_NE(presenter->providers[1].Get(), nullptr);
    // Both tracks selected index 0 of one file, yet they hold different provider objects, so a
    // style set on one track need not touch the other.
    EXPECT_NE(presenter->providers[1].Get(), presenter->providers[0].Get());

    ASSERT_EQ(Tracks().SetTrackHidden(1, true), S_OK);
    EXPECT_EQ(presenter->providers[1].Get(), nullptr);
    EXPECT_TRUE(Tracks().IsTrackHidden(1));
    EXPECT_EQ(Tracks().SelectStream(2, 0), E_FAIL);
}

TEST_F(ControllerFixture, StreamTextsAreSetOrFail)
{
    ASSERT_EQ(Load(L"line_formats\\subrip.srt"), S_OK);
    // The pointer starts at a nonzero dummy, so the null check below passes only if the failing
    // call cleared it. A caller may then pass the result to SysFreeString, which accepts null,
    // without looking at the error first.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(Tracks().GetStreamInfoText(7, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(Tracks().GetStreamInfoText(0, nullptr), E_POINTER);
    ASSERT_EQ(Tracks().GetStreamInfoText(0, &text), S_OK);
    ASSERT_NE(text, nullptr);
    SysFreeString(text);
    text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(Tracks().GetStreamDisplayName(3, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    // A file stream may or may not have a display name, so both outcomes are accepted. What is
    // fixed is that a name carries no folder part and that a failure leaves null.
    HRESULT hr = Tracks().GetStreamDisplayName(0, &text);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(std::wstring(text).find(L'\\'), std::wstring::npos);
        SysFreeString(text);
    } else {
        EXPECT_EQ(text, nullptr);
    }
}

TEST_F(ControllerFixture, StylesRoundTripAndKeepHiddenTracksHidden)
{
    TrackStyleInfo empty{};
    // With no stream loaded the call fails but still writes the record: cbSize becomes 200 and the
    // rest is zero. The memcmp below covers the whole record, not just chosen fields.
    EXPECT_EQ(controller->GetTrackStyle(0, &empty), E_FAIL);
    const TrackStyleInfo zeroed = [] {
        TrackStyleInfo z{};
        z.cbSize = 200;
        return z;
    }();
    EXPECT_EQ(std::memcmp(&empty, &zeroed, sizeof(empty)), 0);

    ASSERT_EQ(Load(L"line_formats\\subrip.srt"), S_OK);
    TrackStyleInfo style = ReadStyle(1);
    // SetTrackStyle checks the size field before taking the record: 199 is refused, 200 is
    // accepted.
    style.cbSize = 199;
    EXPECT_EQ(controller->SetTrackStyle(1, &style), E_FAIL);
    style.cbSize = 200;
    // Twelve units are the eleven characters of the name and the terminator. The fractions set
    // below, such as 33.5 and 3.25, are exact in binary, so a conversion between float and double
    // cannot upset the byte comparison. The scales and angles differ from one another, so swapped
    // fields would show.
    std::wmemcpy(style.faceName, L"Courier New", 12);
    style.fontSize = 33.5;
    style.weight = 400;
    style.italic = 1;
    style.colors[2] = 0x00123456;
    style.alphas[3] = 0x80;
    style.alignment = 8;
    style.borderWidth = 3.25;
    style.shadowDepth = 1.5;
    style.charset = 0;
    style.letterSpacing = 0.5;
    style.scaleX = 120;
    style.scaleY = 90;
    style.angles[0] = 10;
    style.angles[1] = 20;
    style.angles[2] = 30;
    style.placementReference = 1;
    // The hidden state is checked before and after, because applying a style must not hand a
    // hidden track's stream to the presenter.
    ASSERT_TRUE(Tracks().IsTrackHidden(1));
    ASSERT_EQ(controller->SetTrackStyle(1, &style), S_OK);
    EXPECT_TRUE(Tracks().IsTrackHidden(1));
    EXPECT_EQ(presenter->providers[1].Get(), nullptr);
    const TrackStyleInfo back = ReadStyle(1);
    EXPECT_EQ(std::memcmp(&back, &style, sizeof(style)), 0);

    // A face that arrives without a terminator is read as its 32 units.
    std::wmemset(style.faceName, L'x', 32);
    ASSERT_EQ(controller->SetTrackStyle(0, &style), S_OK);
    // The face field has 32 units and the last one must hold the terminator, so 32 letters come
    // back as 31.
    EXPECT_EQ(std::wstring(ReadStyle(0).faceName), std::wstring(31, L'x'));
    EXPECT_FALSE(Tracks().IsTrackHidden(0));
}

TEST_F(ControllerFixture, LayoutAndPositionSetMargins)
{
    ASSERT_EQ(Load(L"line_formats\\subrip.srt"), S_OK);
    ASSERT_EQ(Tracks().SelectStream(0, 0), S_OK);
    // Reads the margins from the stream the presenter holds at that moment and returns a copy. The
    // cast is unchecked: it relies on the SubRip file loading as styled text, and on track 0 being
    // shown, since a hidden track has a null provider.
    auto defaultMargins = [&] {
        auto* text = static_cast<CStyledTextStream*>(presenter->providers[0].Get());
        return text->GetStyles().Find(kDefaultStyleName)->margins;
    };
    // Margins away from the layout default, so that the reset shows.
    ASSERT_EQ(Tracks().SetTrackPosition(0, RECT{7, 0, 9, 0}), S_OK);
    EXPECT_EQ(defaultMargins().left, 7);
    const int calls = presenter->providerCalls[0];
    EXPECT_EQ(Tracks().SetLayoutMode(0), S_OK); // the current mode: nothing happens
    EXPECT_EQ(presenter->providerCalls[0], calls);
    EXPECT_EQ(Tracks().SetLayoutMode(1), S_OK);
    EXPECT_EQ(presenter->layoutMode, 1);
    EXPECT_GT(presenter->providerCalls[0], calls);
    // The mode change puts the default style's margins back to 20 on all four sides, replacing the
    // 7 and 9 set above.
    const RECT reset = defaultMargins();
    EXPECT_EQ(reset.left, 20);
    EXPECT_EQ(reset.top, 20);
    EXPECT_EQ(reset.right, 20);
    EXPECT_EQ(reset.bottom, 20);
    EXPECT_TRUE(Tracks().IsTrackHidden(1)); // hidden stays hidden

    ASSERT_EQ(Tracks().SetLayoutMode(0), S_OK);
    // The positions are planted in the presenter directly. The first rectangle has the same left
    // 10 and right 300 but another top and bottom, and it counts as no change: the margin stays
    // 20. The second differs in left and right, so the margins become 40 and 200, while top stays
    // 20 and does not become 5.
    presenter->positions[0] = {10, 0, 300, 0};
    presenter->positions[1] = {10, 0, 300, 0};
    const int before = presenter->providerCalls[0];
    EXPECT_EQ(Tracks().SetTrackPosition(0, RECT{10, 5, 300, 5}), S_OK);
    EXPECT_EQ(presenter->providerCalls[0], before);
    EXPECT_EQ(defaultMargins().left, 20);
    EXPECT_EQ(Tracks().SetTrackPosition(0, RECT{40, 5, 200, 5}), S_OK);
    EXPECT_GT(presenter->providerCalls[0], before);
    EXPECT_EQ(defaultMargins().left, 40);
    EXPECT_EQ(defaultMargins().right, 200);
    EXPECT_EQ(defaultMargins().top, 20);
    RECT out{};
    EXPECT_EQ(Tracks().GetTrackPosition(0, &out), S_OK);
    EXPECT_EQ(out.left, 40);
    EXPECT_EQ(Tracks().GetTrackPosition(0, nullptr), E_POINTER);

    ComPtr<ISubtitleTrackControl> bare(static_cast<ISubtitleTrackControl*>(new CSubtitleController(nullptr)));
    EXPECT_EQ(bare->SetLayoutMode(1), E_FAIL);
    EXPECT_EQ(bare->SetTrackPosition(0, RECT{}), E_FAIL);
    EXPECT_EQ(bare->GetTrackPosition(0, &out), E_FAIL);
    EXPECT_EQ(bare->SetTrackDelay(0, 100, 1, 1), E_FAIL);
    // GetTrackDelay returns the delay itself and not a result code, so a missing presenter reads
    // as 0. Both output pointers may be null.
    EXPECT_EQ(bare->GetTrackDelay(0, nullptr, nullptr), 0);
}

TEST_F(ControllerFixture, DelaysGoToThePresenter)
{
    EXPECT_EQ(Tracks().SetTrackDelay(0, 250, 1, 1), S_OK);
    EXPECT_EQ(Tracks().SetTrackDelay(1, -40, 1, 1), S_OK);
    EXPECT_EQ(Tracks().GetTrackDelay(0, nullptr, nullptr), 250);
    EXPECT_EQ(Tracks().GetTrackDelay(1, nullptr, nullptr), -40);
    EXPECT_EQ(Tracks().SetTrackDelay(2, 1, 1, 1), E_FAIL);
}

TEST_F(ControllerFixture, ReplacedGraphStreamTakesItsPlace)
{
    // Both streams are built on the lock of track 0, the track they are to join.
    ComPtr<CStyledTextStream> oldStream(new CStyledTextStream(controller->TrackLock(0)));
    ComPtr<CStyledTextStream> newStream(new CStyledTextStream(controller->TrackLock(0)));
    oldStream->AddCue(L"x", true, 0, 1000, L"", L"", L"", 0, -1, RECT{});
    newStream->AddCue(L"y", true, 0, 1000, L"", L"", L"", 0, -1, RECT{});
    oldStream->SetFlagOption(false);
    controller->AppendTrackStream(0, oldStream.Get(), nullptr);
    ASSERT_EQ(Tracks().SelectStream(0, 0), S_OK);
    controller->ReplaceFirstTrackStream(newStream.Get(), oldStream.Get());
    ComPtr<ISubtitleProvider> expected;
    // The presenter stores interface pointers, and an interface may sit at another address than
    // its object, so the new stream is asked for the same interface before comparing.
    ASSERT_EQ(newStream.As(&expected), S_OK);
    EXPECT_EQ(presenter->providers[0].Get(), expected.Get());
    EXPECT_EQ(Tracks().GetStreamCount(), 1);
    // A stream the track does not hold changes nothing.
    const int calls = presenter->providerCalls[0];
    // The old stream left the track in the replacement above, so the search finds nothing and the
    // presenter is not called.
    controller->ReplaceFirstTrackStream(oldStream.Get(), oldStream.Get());
    EXPECT_EQ(presenter->providerCalls[0], calls);
}

TEST_F(ControllerFixture, TrackModeReappliesShownTracks)
{
    ASSERT_EQ(Load(L"line_formats\\subrip.srt"), S_OK);
    const int calls[2] = {presenter->providerCalls[0], presenter->providerCalls[1]};
    EXPECT_EQ(controller->SetTrackMode(0, 2), S_OK); // unchanged
    EXPECT_EQ(presenter->providerCalls[0], calls[0]);
    // No stream was selected here, but track 0 starts out shown, so its mode change reaches the
    // presenter at once.
    EXPECT_EQ(controller->SetTrackMode(0, 1), S_OK);
    EXPECT_GT(presenter->providerCalls[0], calls[0]);
    EXPECT_EQ(presenter->providerCalls[1], calls[1]); // track 1 is hidden
}

TEST(TrimStreamPath, KeepsTheFileNameWithoutTheTemporaryPrefix)
{
    // The folder part goes first, up to the last backslash or a bare drive colon, then a leading
    // SLS in upper or lower case. C:\temp\SLS1A2.tmp becomes SLS1A2.tmp and then 1A2.tmp. A name
    // with none of these, or an empty text, stays as it is.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},
        {L"C:\\movies\\film.en.srt", L"film.en.srt"},
        {L"C:film.srt", L"film.srt"},
        {L"C:\\temp\\SLS1A2.tmp", L"1A2.tmp"},
        {L"sls9.tmp", L"9.tmp"},
        {L"plain name", L"plain name"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.in;
        TrimStreamPath(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

} // namespace
} // namespace sl
