/*
 * Exercises the shared presenter behaviour with recording queues, a recording allocator and fake
 * pictures around it. The fixture builds a presenter on a 960 by 540 window and attaches two
 * queues that share one allocator; the tests then push times, positions, delays and providers into
 * the presenter and read back what those objects noted. Drawing tests follow a picture from its
 * queue through placement to the recorded blend calls. The last test uses real DirectShow objects
 * to see the device-lost event arrive in a filter graph.
 */
#include "presenter_test_support.h"

#include "pictures/memory_picture.h"
#include "presenters/overlay_presenter.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <control.h>
#include <evcode.h>
#include <uuids.h>

#include <string>
#include <vector>

namespace {

using presentertest::BlendCall;
using presentertest::CCountingProvider;
using presentertest::CPlacedPicture;
using presentertest::CRecordingQueue;
using presentertest::CTestPresenter;
using presentertest::CTestWindow;

// One millisecond in reference time units of 100 ns. Delays are given in milliseconds and
// presentation times in these units, so expected times need this factor.
constexpr int64_t kMs = 10000;

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// An allocator that records the sizes its owner gives it.
class CRecordingAllocator : public sl::CMemoryPictureAllocator {
public:
    CRecordingAllocator() : CMemoryPictureAllocator(sl::PictureBufferArgb32, 64, 64) {}
    // Both overrides note the call and then pass it on, so the allocator keeps working as a real
    // one while the test reads its history.
    HRESULT STDMETHODCALLTYPE SetCurrentSize(int width, int height) override
    {
        sizes.push_back({width, height});
        return CMemoryPictureAllocator::SetCurrentSize(width, height);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentVideoRect(RECT videoRect) override
    {
        videoRects.push_back(videoRect);
        return CMemoryPictureAllocator::SetCurrentVideoRect(videoRect);
    }
    std::vector<SIZE> sizes;
    std::vector<RECT> videoRects;
};

// Takes the reference that the test itself owns and must give back with NonDelegatingRelease. New
// objects start at a count of zero, so without it the first holder to release one would destroy it
// while the test still uses the pointer.
template <class T>
T* Referenced(T* object)
{
    object->NonDelegatingAddRef();
    return object;
}

class PresenterBase : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr);
        HRESULT hr = E_FAIL;
        presenter = Referenced(new CTestPresenter(window.Handle(), &hr, nullptr));
        ASSERT_EQ(hr, S_OK);
        queue1 = Referenced(new CRecordingQueue);
        queue2 = Referenced(new CRecordingQueue);
        allocator = Referenced(new CRecordingAllocator);
        presenter->AttachTrackQueues(allocator, queue1, allocator, queue2);
    }
    void TearDown() override
    {
        // Some of these can still be null: a failed ASSERT in SetUp leaves the later objects
        // uncreated, and gtest runs TearDown all the same.
        for (sl::CUnknown* object : std::initializer_list<sl::CUnknown*>{
                 presenter, queue1, queue2, allocator}) {
            if (object)
                object->NonDelegatingRelease();
        }
    }

    // Gives queue a picture whose blend rectangles put it at destination.
    void ShowPicture(CRecordingQueue* queue, int tag, RECT destination,
                     HRESULT blendRectsResult = S_OK)
    {
        auto* picture = Referenced(
            new CPlacedPicture(tag, {0, 0, 10, 10}, destination, &blends, blendRectsResult));
        queue->SetPicture(picture);
    }

    // These are client area sizes. The start-up test expects exactly 960 by 540 back from
    // GetPosition.
    CTestWindow window{960, 540};
    CTestPresenter* presenter = nullptr;
    CRecordingQueue* queue1 = nullptr;
    CRecordingQueue* queue2 = nullptr;
    CRecordingAllocator* allocator = nullptr;
    // Shared by the pictures of both queues, so the order of the entries is the order of drawing
    // across the tracks.
    std::vector<BlendCall> blends;
};

TEST(PresenterBaseConstruction, RefusesAHandleThatIsNotAWindow)
{
    HRESULT hr = S_OK;
    std::wstring error = L"earlier text. ";
    auto* presenter = Referenced(
        new CTestPresenter(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7fff1234)), &hr, &error));
    EXPECT_EQ(hr, E_INVALIDARG);
    // The reason is appended to the caller's text, not written over it: the old text must remain
    // as the prefix and the whole must have grown.
    EXPECT_EQ(error.rfind(L"earlier text. ", 0), 0u);
    EXPECT_GT(error.size(), std::wstring(L"earlier text. ").size());
    // The failure comes back through hr and not as an exception, so the object exists and still
    // has to be released.
    presenter->NonDelegatingRelease();
}

TEST_F(PresenterBase, StartsWithTheWindowClientAreaAndNeutralTracks)
{
    // The video rectangle starts non-empty, so the IsRectEmpty check below can only pass if the
    // call wrote to it.
    RECT windowRect = {}, videoRect = {1, 1, 1, 1};
    EXPECT_EQ(presenter->GetPosition(&windowRect, &videoRect), S_OK);
    EXPECT_TRUE(SameRect(windowRect, {0, 0, 960, 540}));
    EXPECT_TRUE(IsRectEmpty(&videoRect));
    // Both outputs are optional here, unlike the one of GetTrackPosition, which answers E_POINTER
    // for null.
    EXPECT_EQ(presenter->GetPosition(nullptr, nullptr), S_OK);
    for (bool second : {false, true}) {
        RECT position = {};
        EXPECT_EQ(presenter->GetTrackPosition(second, &position), S_OK);
        EXPECT_TRUE(SameRect(position, {20, 20, 20, 20}));
    }
    EXPECT_EQ(presenter->GetLayoutMode(), 0);
    EXPECT_EQ(presenter->GetFrameRate(), sl::kDefaultFrameRate);
    EXPECT_EQ(presenter->GetSubtitleDelay(), 0);
}

TEST_F(PresenterBase, AnswersItsInterfaceUnderBothIdentifiers)
{
    for (const IID& iid : {sl::IID_IOverlayPresenter, sl::IID_IOverlayPresenterAlias}) {
        sl::IOverlayPresenter* face = nullptr;
        ASSERT_EQ(presenter->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
        EXPECT_EQ(face, static_cast<sl::IOverlayPresenter*>(presenter));
        face->Release();
    }
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(presenter->QueryInterface(sl::IID_IPictureQueue, &none), E_NOINTERFACE);
}

TEST_F(PresenterBase, DelaysAreSubtractedFromEachTracksTime)
{
    presenter->ResetPresentationTime(0);
    EXPECT_EQ(presenter->SetSubtitleDelay(250), S_OK);
    EXPECT_EQ(presenter->SetSecondarySubtitleDelay(-1500), S_OK);
    EXPECT_EQ(presenter->GetSubtitleDelay(), 250);
    EXPECT_EQ(presenter->GetSecondarySubtitleDelay(), -1500);
    presenter->SetPresentationTime(10000000);
    ASSERT_EQ(queue1->currentTimes.size(), 1u);
    ASSERT_EQ(queue2->currentTimes.size(), 1u);
    // A positive delay makes the queue look at an earlier moment, so its text shows later: 250 ms
    // takes off 2500000 units. The negative delay of -1500 ms adds 15000000 and brings the second
    // track forward.
    EXPECT_EQ(queue1->currentTimes[0], 10000000 - 2500000);
    EXPECT_EQ(queue2->currentTimes[0], 10000000 + 15000000);
}

TEST_F(PresenterBase, DelaysBeyondThirtyTwoBitsOfTimeUnitsKeepTheirValue)
{
    // 300 s is 3e9 units: past a 32-bit product.
    presenter->SetSubtitleDelay(300000);
    EXPECT_EQ(presenter->GetSubtitleDelay(), 300000);
    presenter->ResetPresentationTime(0);
    presenter->SetPresentationTime(0);
    // The product is 3000000000, above the 2147483647 that a signed 32-bit integer holds. Because
    // kMs is 64 bits wide, the expected value is not cut short either.
    EXPECT_EQ(queue1->currentTimes.back(), -300000 * kMs);
}

TEST_F(PresenterBase, PresentationTimeNeverGoesBack)
{
    presenter->ResetPresentationTime(0);
    for (int64_t t : {100, 100, 90, 90, 200})
        presenter->SetPresentationTime(t);
    // An equal time passes unchanged. A time behind the last one is not sent on as it is: the
    // first 90 becomes 100, the second becomes 101, and 200 is ahead again and goes through. Both
    // queues see the same list because neither track has a delay.
    const std::vector<int64_t> expected = {100, 100, 100, 101, 200};
    EXPECT_EQ(queue1->currentTimes, expected);
    EXPECT_EQ(queue2->currentTimes, expected);
}

TEST_F(PresenterBase, TwoPresentersKeepTheirOwnPresentationTime)
{
    CTestWindow otherWindow(320, 240);
    HRESULT hr = E_FAIL;
    auto* other = Referenced(new CTestPresenter(otherWindow.Handle(), &hr, nullptr));
    ASSERT_EQ(hr, S_OK);
    auto* otherQueue = Referenced(new CRecordingQueue);
    other->AttachTrackQueues(nullptr, otherQueue, nullptr, nullptr);

    // If the last time were shared between presenters, this hour, 36000000000 units, would hold
    // back the 5 and 6 seconds given to the other one.
    presenter->SetPresentationTime(3600 * 10000000LL); // an hour into one film
    other->SetPresentationTime(5 * 10000000LL);         // seconds into another
    other->SetPresentationTime(6 * 10000000LL);
    const std::vector<int64_t> expected = {5 * 10000000LL, 6 * 10000000LL};
    EXPECT_EQ(otherQueue->currentTimes, expected);

    other->NonDelegatingRelease();
    otherQueue->NonDelegatingRelease();
}

TEST_F(PresenterBase, DrawsBothTracksStackedInLayoutModeZero)
{
    presenter->SetNativeVideoSize(1920, 1080);
    presenter->SetPosition({0, 0, 960, 540}, {0, 0, 960, 540});
    ShowPicture(queue1, 1, {100, 400, 300, 450});
    ShowPicture(queue2, 2, {100, 100, 300, 150});
    presenter->ResetPresentationTime(0);
    presenter->SetSubtitleDelay(100);
    presenter->SetPresentationTime(5000000);
    presenter->DrawSubtitles({960, 540});

    ASSERT_EQ(blends.size(), 2u);
    EXPECT_EQ(blends[0].tag, 1);
    EXPECT_TRUE(SameRect(blends[0].destination, {100, 400, 300, 450}));
    EXPECT_EQ(blends[1].tag, 2);
    // The second picture's own place at 100 does not count in this mode. It keeps its height of 50
    // and ends where the first begins: 400 - 50 = 350.
    EXPECT_TRUE(SameRect(blends[1].destination, {100, 350, 300, 400}));
    EXPECT_TRUE(blends[0].toDevice && blends[1].toDevice);
    EXPECT_TRUE(SameRect(blends[0].source, {0, 0, 10, 10}));
    // Each queue is asked at its own track's time.
    EXPECT_EQ(queue1->findTimes.back(), 5000000 - 100 * kMs);
    EXPECT_EQ(queue2->findTimes.back(), 5000000);
}

TEST_F(PresenterBase, LayoutModeOnePutsTheTracksAtOppositeEdges)
{
    presenter->SetNativeVideoSize(1920, 1080);
    presenter->SetPosition({0, 0, 960, 540}, {0, 0, 960, 540});
    // Entering mode 1 puts the first track at position 0 and the second at the native height, here
    // 1080. The native size therefore has to be set before the mode.
    ASSERT_EQ(presenter->SetLayoutMode(1), S_OK);
    // Both pictures come from their providers at the bottom of the frame.
    ShowPicture(queue1, 1, {100, 480, 300, 530});
    ShowPicture(queue2, 2, {100, 480, 300, 530});
    presenter->DrawSubtitles({960, 540});
    ASSERT_EQ(blends.size(), 2u);
    EXPECT_EQ(blends[0].tag, 1);
    // Position 0 moves it down by 10 pixels, onto the lower edge less 2.
    EXPECT_TRUE(SameRect(blends[0].destination, {100, 488, 300, 538}));
    EXPECT_EQ(blends[1].tag, 2);
    // Moved up by 540 x 1060 / 1080 = 530 pixels, then clamped to the top.
    EXPECT_TRUE(SameRect(blends[1].destination, {100, 2, 300, 52}));
}

TEST_F(PresenterBase, ATrackWithoutPictureOrRectanglesLeavesTheOtherDrawn)
{
    presenter->SetNativeVideoSize(720, 576);
    presenter->SetPosition({0, 0, 960, 540}, {0, 0, 960, 540});
    // This picture exists, but asking it for its blend rectangles fails. Only this track may drop
    // out because of that.
    ShowPicture(queue1, 1, {0, 0, 10, 10}, E_INVALIDARG);
    ShowPicture(queue2, 2, {100, 100, 300, 150});
    presenter->DrawSubtitles({960, 540});
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_EQ(blends[0].tag, 2);

    // The list grows from draw to draw, so it is emptied before the second result is counted.
    blends.clear();
    queue1->SetPicture(nullptr);
    presenter->DrawSubtitles({960, 540});
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_EQ(blends[0].tag, 2);
}

TEST_F(PresenterBase, DrawingWithoutQueuesOrNativeSizeIsHarmless)
{
    // A presenter whose device did not come up has no queues; one before the
    // first media type has no native height.
    HRESULT hr = E_FAIL;
    // This presenter is never given queues. Setting a position, setting a time and drawing must
    // all get by without them.
    auto* bare = Referenced(new CTestPresenter(window.Handle(), &hr, nullptr));
    bare->SetTrackPosition(0, {0, 500, 0, 500});
    bare->SetPresentationTime(100);
    bare->DrawSubtitles({960, 540});

    ShowPicture(queue1, 1, {0, 400, 100, 450});
    presenter->SetPosition({0, 0, 960, 540}, {0, 0, 960, 540});
    presenter->SetTrackPosition(0, {0, 1080, 0, 1080}); // clamped to the 0 native height
    presenter->DrawSubtitles({960, 540});
    ASSERT_EQ(blends.size(), 1u);
    // With a native height of 0 there is nothing to scale a position by, so no shift is made and
    // the picture stays where its blend rectangles put it.
    EXPECT_TRUE(SameRect(blends[0].destination, {0, 400, 100, 450}));
    bare->NonDelegatingRelease();
}

TEST_F(PresenterBase, TrackPositionsAreClampedToTheNativeHeight)
{
    presenter->SetNativeVideoSize(1920, 1080);
    struct Case {
        RECT given;
        RECT stored;
    };
    // Only the top is checked against 0 to 1080. When it has to be clamped, the bottom is set to
    // the same value, so 99 becomes 0 and 3 becomes 1080. A top within the range leaves the bottom
    // alone, as with 600, and left and right pass through in all three rows.
    const Case cases[] = {{{5, -5, 7, 99}, {5, 0, 7, 0}},
                          {{5, 2000, 7, 3}, {5, 1080, 7, 1080}},
                          {{1, 500, 2, 600}, {1, 500, 2, 600}}};
    for (const Case& c : cases) {
        presenter->SetTrackPosition(0, c.given);
        // The presenter starts in layout mode 0, where a position given for track 0 applies to
        // both tracks, so both must read back the same.
        for (bool second : {false, true}) {
            RECT stored = {};
            presenter->GetTrackPosition(second, &stored);
            EXPECT_TRUE(SameRect(stored, c.stored)) << "top " << c.given.top;
        }
    }
    EXPECT_EQ(presenter->GetTrackPosition(false, nullptr), E_POINTER);
}

TEST_F(PresenterBase, LayoutModeOneMovesOnlyTheNamedTrack)
{
    presenter->SetNativeVideoSize(1920, 1080);
    ASSERT_EQ(presenter->SetLayoutMode(1), S_OK);
    RECT first = {}, second = {};
    presenter->GetTrackPosition(false, &first);
    presenter->GetTrackPosition(true, &second);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.bottom, 0);
    EXPECT_EQ(second.top, 1080);
    EXPECT_EQ(second.bottom, 1080);

    // In mode 1 the first argument picks the track, 0 for the first and 1 for the second, and the
    // other one keeps its position.
    presenter->SetTrackPosition(0, {0, 100, 0, 100});
    presenter->GetTrackPosition(false, &first);
    presenter->GetTrackPosition(true, &second);
    EXPECT_EQ(first.top, 100);
    EXPECT_EQ(second.top, 1080);
    presenter->SetTrackPosition(1, {0, 900, 0, 900});
    presenter->GetTrackPosition(false, &first);
    presenter->GetTrackPosition(true, &second);
    EXPECT_EQ(first.top, 100);
    EXPECT_EQ(second.top, 900);
}

TEST_F(PresenterBase, LayoutModeChanges)
{
    presenter->SetNativeVideoSize(1920, 1080);
    // An unknown mode is refused and the current one stays in force.
    EXPECT_EQ(presenter->SetLayoutMode(2), E_INVALIDARG);
    EXPECT_EQ(presenter->GetLayoutMode(), 0);
    // The same mode again copies nothing.
    ASSERT_EQ(presenter->SetLayoutMode(1), S_OK);
    // 700 differs from the 1080 that entering mode 1 sets, so a repeated SetLayoutMode(1) that
    // started over would be noticed.
    presenter->SetTrackPosition(1, {3, 700, 4, 700});
    ASSERT_EQ(presenter->SetLayoutMode(1), S_OK);
    RECT second = {};
    presenter->GetTrackPosition(true, &second);
    EXPECT_EQ(second.top, 700);
    // Back to stacked: the second track takes the first's whole rectangle.
    presenter->SetTrackPosition(0, {9, 30, 8, 31});
    ASSERT_EQ(presenter->SetLayoutMode(0), S_OK);
    presenter->GetTrackPosition(true, &second);
    EXPECT_TRUE(SameRect(second, {9, 30, 8, 31}));
    EXPECT_EQ(presenter->SetLayoutMode(0), S_OK);
    EXPECT_EQ(presenter->GetLayoutMode(), 0);
}

TEST_F(PresenterBase, VideoSizeFollowsTheAspectRatio)
{
    presenter->SetNativeVideoSize(720, 576);
    struct Case {
        int x, y;
        bool correct;
        SIZE size;
    };
    // The height is kept and the width follows the ratio: 576 x 16 / 9 = 1024. The native size
    // comes back when correction is off or when either part of the ratio is zero or negative,
    // which also rules out a division by zero for 4:0.
    const Case cases[] = {{16, 9, true, {1024, 576}}, {0, 0, true, {720, 576}},
                          {16, 9, false, {720, 576}}, {4, 0, true, {720, 576}},
                          {-4, 3, true, {720, 576}}};
    for (const Case& c : cases) {
        presenter->SetAspectRatio(c.x, c.y);
        const SIZE size = presenter->GetVideoSize(c.correct);
        EXPECT_EQ(size.cx, c.size.cx) << c.x << ":" << c.y;
        EXPECT_EQ(size.cy, c.size.cy) << c.x << ":" << c.y;
    }
    // The aspect ratio affects only the size reported by GetVideoSize; after all the cases the
    // native size must be untouched.
    const SIZE native = presenter->GetNativeVideoSize();
    EXPECT_EQ(native.cx, 720);
    EXPECT_EQ(native.cy, 576);
}

TEST_F(PresenterBase, SetPositionResizesPicturesAndRepaintsOnlyOnChange)
{
    const RECT window1 = {0, 0, 960, 540};
    const RECT video1 = {0, 30, 960, 510};
    presenter->SetPosition(window1, video1);
    // One allocator serves both tracks here, so it hears each change twice.
    ASSERT_EQ(allocator->sizes.size(), 2u);
    EXPECT_EQ(allocator->sizes[0].cx, 960);
    EXPECT_EQ(allocator->sizes[0].cy, 540);
    EXPECT_TRUE(SameRect(allocator->videoRects[0], video1));
    // Pictures made for the old size no longer fit, so each queue is invalidated, once and with
    // the value -1.
    EXPECT_EQ(queue1->invalidations, std::vector<int64_t>{-1});
    EXPECT_EQ(queue2->invalidations, std::vector<int64_t>{-1});
    EXPECT_EQ(presenter->paints, 1); // no renderer: the repaint is a Paint
    EXPECT_TRUE(presenter->lastRedraw);

    // The same rectangles again must cause no resize, no invalidation and no paint, or callers
    // that repeat a position would keep throwing pictures away.
    presenter->SetPosition(window1, video1);
    EXPECT_EQ(allocator->sizes.size(), 2u);
    EXPECT_EQ(queue1->invalidations.size(), 1u);
    EXPECT_EQ(presenter->paints, 1);

    // A window that only moves keeps the pictures but is repainted.
    presenter->SetPosition({100, 100, 1060, 640}, video1);
    // The moved window is still 960 by 540 (1060 - 100 and 640 - 100) and the video rectangle is
    // the same, so the existing pictures still fit.
    EXPECT_EQ(allocator->sizes.size(), 2u);
    EXPECT_EQ(queue1->invalidations.size(), 1u);
    EXPECT_EQ(presenter->paints, 2);
    RECT stored = {};
    presenter->GetPosition(&stored, nullptr);
    EXPECT_TRUE(SameRect(stored, {100, 100, 1060, 640}));
}

TEST_F(PresenterBase, ProvidersAreHeldAndHandedToTheQueues)
{
    auto* provider = Referenced(new CCountingProvider);
    EXPECT_EQ(presenter->SetSubtitleProvider(provider), S_OK);
    // Setting the same provider twice must not leave an extra reference behind. The count of 6
    // checked below would show it as 7.
    EXPECT_EQ(presenter->SetSubtitleProvider(provider), S_OK);
    EXPECT_EQ(queue1->provider, provider);
    EXPECT_EQ(queue2->provider, nullptr);
    EXPECT_EQ(presenter->SetSecondarySubtitleProvider(provider), S_OK);
    EXPECT_EQ(queue2->provider, provider);

    EXPECT_EQ(presenter->DetachProviderLocks(), S_OK);
    // The provider serves both tracks and is detached once for each of them.
    EXPECT_EQ(provider->detaches, 2);

    // presenter (two tracks), two queues and this test hold it, and the
    // AddRef adds one.
    EXPECT_EQ(provider->AddRef(), 6u);
    provider->Release();
    presenter->SetSubtitleProvider(nullptr);
    presenter->SetSecondarySubtitleProvider(nullptr);
    EXPECT_EQ(queue1->provider, nullptr);
    // The presenter and both queues have let go, which leaves the test's own reference and the one
    // added here.
    EXPECT_EQ(provider->AddRef(), 2u);
    provider->Release();
    provider->NonDelegatingRelease();
}

TEST_F(PresenterBase, QueuesAttachedLaterGetTheProvidersSetBefore)
{
    auto* provider = Referenced(new CCountingProvider);
    presenter->SetSecondarySubtitleProvider(provider);
    auto* fresh = Referenced(new CRecordingQueue);
    // The new queue takes the place of queue2. It receives the provider that was set before it was
    // attached, and from now on the presentation time goes to it and no longer to queue2.
    presenter->AttachTrackQueues(nullptr, nullptr, nullptr, fresh);
    EXPECT_EQ(fresh->provider, provider);
    presenter->SetPresentationTime(1);
    EXPECT_TRUE(queue2->currentTimes.empty());
    EXPECT_EQ(fresh->currentTimes.size(), 1u);
    fresh->NonDelegatingRelease();
    provider->NonDelegatingRelease();
}

TEST_F(PresenterBase, InvalidationReachesBothQueues)
{
    EXPECT_EQ(presenter->InvalidateSubtitles(12345), S_OK);
    EXPECT_EQ(queue1->invalidations, std::vector<int64_t>{12345});
    EXPECT_EQ(queue2->invalidations, std::vector<int64_t>{12345});
}

TEST_F(PresenterBase, BaseAnswersForWhatOnlyDevicesDo)
{
    uint32_t size = 0;
    // A presenter without its own version of these calls answers E_NOTIMPL, whichever value the
    // last argument of AddPixelShaderEx has. ResetDevice is different and reports success.
    EXPECT_EQ(presenter->GetCurrentImage(nullptr, &size), E_NOTIMPL);
    EXPECT_EQ(presenter->AddPixelShader(L"", L"ps_2_0"), E_NOTIMPL);
    EXPECT_EQ(presenter->AddPixelShaderEx(L"", L"ps_2_0", false), E_NOTIMPL);
    EXPECT_EQ(presenter->AddPixelShaderEx(L"", L"ps_2_0", true), E_NOTIMPL);
    EXPECT_TRUE(presenter->ResetDevice());
}

TEST_F(PresenterBase, RotationRebuildsTheQuadAndRepaintsWhenAsked)
{
    const RECT video = {0, 0, 960, 540};
    sl::Vec3 corners[4];
    presenter->ComputeQuadVertices(corners, video);
    EXPECT_EQ(corners[3].x, 960.0f);
    EXPECT_EQ(corners[3].y, 540.0f);

    // An angle of pi about the third axis is half a turn around the centre of the video, so
    // opposite corners trade places and corner 0 goes from (0, 0) to (960, 540). The last argument
    // asks for a repaint; with false the new corners are stored and nothing is painted.
    EXPECT_EQ(presenter->SetRotation(0, 0, 3.14159265f, false), S_OK);
    EXPECT_EQ(presenter->paints, 0);
    presenter->ComputeQuadVertices(corners, video);
    // The angle is a rounded pi in single precision, so the corner is compared within a hundredth
    // of a pixel.
    EXPECT_NEAR(corners[0].x, 960.0f, 1e-2);
    EXPECT_NEAR(corners[0].y, 540.0f, 1e-2);

    EXPECT_EQ(presenter->SetRotation(0, 0, 0, true), S_OK);
    EXPECT_EQ(presenter->paints, 1);
    presenter->ComputeQuadVertices(corners, video);
    // Back at exactly 0, which shows that a new rotation replaces the previous one. If angles were
    // added up, the half turn would still be there.
    EXPECT_EQ(corners[0].x, 0.0f);
}

// The device-lost event reaches the graph the renderer is in, once per loss.
TEST_F(PresenterBase, DeviceLossIsReportedToTheGraphOncePerLoss)
{
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0, true);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGraphBuilder, reinterpret_cast<void**>(&graph)),
              S_OK);
    IBaseFilter* renderer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, reinterpret_cast<void**>(&renderer)),
              S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, L"renderer"), S_OK);
    IMediaEvent* events = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)), S_OK);
    // The graph manager can handle an event by itself instead of passing it on. Cancelling that
    // for this code lets the event reach GetEvent, where the test counts it.
    events->CancelDefaultHandling(EC_DEVICE_LOST);

    // Empties the event queue and counts the device-lost entries, passing over other events. The
    // timeout of 0 makes GetEvent return at once when nothing is left. Because the queue is
    // drained, each call counts only what arrived since the one before.
    auto countDeviceLost = [&] {
        int count = 0;
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == EC_DEVICE_LOST)
                ++count;
            events->FreeEventParams(code, p1, p2);
        }
        return count;
    };

    presenter->NotifyDeviceLost(); // no renderer yet: nothing to tell, nothing remembered
    presenter->ClearDeviceLost();
    presenter->SetRenderer(renderer);
    presenter->NotifyDeviceLost();
    presenter->NotifyDeviceLost();
    // Two reports without a ClearDeviceLost between them count as one loss. The clear below arms
    // the next report.
    EXPECT_EQ(countDeviceLost(), 1);
    presenter->ClearDeviceLost();
    presenter->NotifyDeviceLost();
    EXPECT_EQ(countDeviceLost(), 1);
    EXPECT_EQ(presenter->NotifyGraphEvent(EC_REPAINT, 0), E_FAIL);

    // The presenter lives on until TearDown, so it gives up the renderer before the filter is
    // removed and released. CoUninitialize comes last because no COM pointer may be used after it.
    presenter->SetRenderer(nullptr);
    events->Release();
    graph->RemoveFilter(renderer);
    renderer->Release();
    graph->Release();
    CoUninitialize();
}

} // namespace
