// The render-ahead queue's scenarios and what both queues share.
#include "pictures/memory_picture.h"
#include "pictures/on_demand_queue.h"
#include "pictures/prerender_queue.h"

#include "test_picture_queue_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace queuetest;

// Fields not named here keep their defaults, so a test that needs a failing draw result or
// geometry sets it on the returned value before feeding it.
Segment Static(int64_t start, int64_t stop, uint32_t colour)
{
    return Segment{.start = start, .stop = stop, .colour = colour};
}

// With animation on, the render-ahead queue cuts such a segment into one picture per frame step;
// with animation off it renders one picture for the whole span.
Segment Animated(int64_t start, int64_t stop, uint32_t colour)
{
    return Segment{.start = start, .stop = stop, .colour = colour, .timeVarying = true};
}

// Both counters are read at the moment of the call, so call this after the pictures under test
// have been rendered and found.
void ExpectLocksHeld(QueueScene& scene)
{
    EXPECT_EQ(scene.provider->Violations(), 0) << "provider walked or drawn without its locks";
    EXPECT_EQ(scene.allocator->unlockedUses.load(), 0) << "allocator used without its lock";
}

// Starts the scene's queue over its provider at time 0, 25 frames per
// second.
void Start(QueueScene& scene, int64_t now = 0)
{
    // The provider goes in last: rate and time are then in place before the queue has anything to
    // walk. Set the other way round, a first picture could be drawn at another rate or for another
    // time.
    scene.queue->SetFrameRate(25);
    scene.queue->SetCurrentTime(now);
    scene.queue->SetProvider(scene.provider);
}

// A constructor reports failure through its HRESULT argument and still leaves an object, so even a
// rejected queue must answer interface queries and be destroyed by its last release.
TEST(PictureQueue, ConstructionResults)
{
    // Taken before the allocator exists, so the comparison at the end covers the allocator as well
    // as the queues.
    const LONG objectsBefore = sl::GetLiveObjectCount();
    auto* allocator = new CQueueTestAllocator(true);
    // The test's own reference keeps the allocator alive across the cases. If a queue failed to
    // give its reference back, the release at the end would return more than 0.
    allocator->NonDelegatingAddRef();
    struct Case {
        const char* name;
        bool onDemand;
        bool withAllocator;
        int maximum;
        HRESULT expected;
    };
    // The maximum matters to the render-ahead queue alone and must be at least 1; the on-demand
    // rows carry a 0 that is not passed on. A missing allocator gives E_FAIL for both kinds.
    const Case cases[] = {
        {"render-ahead", false, true, 10, S_OK},
        {"render-ahead of one", false, true, 1, S_OK},
        {"render-ahead without allocator", false, false, 10, E_FAIL},
        {"render-ahead of zero", false, true, 0, E_INVALIDARG},
        {"render-ahead of minus one", false, true, -1, E_INVALIDARG},
        {"on-demand", true, true, 0, S_OK},
        {"on-demand without allocator", true, false, 0, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects this value, so a constructor that leaves the result unwritten fails the
        // comparison.
        HRESULT hr = E_UNEXPECTED;
        sl::IPictureAllocator* given = c.withAllocator ? allocator : nullptr;
        sl::CPictureQueue* queue;
        if (c.onDemand)
            queue = new sl::COnDemandQueue(given, &hr);
        else
            queue = new sl::CPrerenderQueue(c.maximum, false, given, &hr);
        queue->NonDelegatingAddRef();
        EXPECT_EQ(hr, c.expected);
        sl::IPictureQueue* asQueue = nullptr;
        // The query adds a reference, which is dropped right after the pointer check. The release
        // that follows is then the last one and has to return 0.
        EXPECT_EQ(queue->NonDelegatingQueryInterface(sl::IID_IPictureQueue,
                                                     reinterpret_cast<void**>(&asQueue)),
                  S_OK);
        EXPECT_EQ(asQueue, static_cast<sl::IPictureQueue*>(queue));
        asQueue->Release();
        EXPECT_EQ(queue->NonDelegatingRelease(), 0u);
    }
    EXPECT_EQ(allocator->NonDelegatingRelease(), 0u) << "a queue kept its allocator";
    EXPECT_EQ(sl::GetLiveObjectCount(), objectsBefore);
}

TEST(PictureQueue, OutValuesAreSetOnEveryPath)
{
    for (QueueScene::Kind kind : {QueueScene::Prerender, QueueScene::OnDemand}) {
        SCOPED_TRACE(kind == QueueScene::Prerender ? "render-ahead" : "on-demand");
        QueueScene scene(kind);
        ASSERT_EQ(scene.created, S_OK);
        // A non-null pointer that is compared but not dereferenced: it shows that a failing
        // GetProvider writes null and does not leave the caller's old value.
        auto* garbage = reinterpret_cast<sl::ISubtitleProvider*>(0x1234);

        EXPECT_EQ(scene.queue->GetProvider(nullptr), E_POINTER);
        sl::ISubtitleProvider* out = garbage;
        EXPECT_EQ(scene.queue->GetProvider(&out), E_FAIL);
        EXPECT_EQ(out, nullptr);

        scene.queue->SetProvider(scene.provider);
        out = garbage;
        EXPECT_EQ(scene.queue->GetProvider(&out), S_OK);
        EXPECT_EQ(out, static_cast<sl::ISubtitleProvider*>(scene.provider));
        // GetProvider hands out a reference of its own. After it is given back two remain: the one
        // the scene holds and the one the queue took in SetProvider.
        EXPECT_EQ(out->Release(), 2u) << "the caller's and the queue's references";

        scene.queue->SetProvider(nullptr);
        out = garbage;
        EXPECT_EQ(scene.queue->GetProvider(&out), E_FAIL);
        EXPECT_EQ(out, nullptr);
        // The count is read by adding a reference: 2 means that just one was left before the call.
        // The next line takes the added one back.
        EXPECT_EQ(scene.provider->NonDelegatingAddRef(), 2u) << "the old provider was released";
        scene.provider->NonDelegatingRelease();

        EXPECT_FALSE(scene.queue->FindPicture(0, nullptr));
        EXPECT_FALSE(scene.Find(0)); // Find checks that a false answer leaves null

        int64_t start = 5;
        int64_t stop = 5;
        // The queue is empty, so even index 0 is out of range. Both times become -1 on this path,
        // whatever they held before.
        EXPECT_EQ(scene.queue->GetQueuedPictureTimes(0, &start, &stop), E_INVALIDARG);
        EXPECT_EQ(start, -1);
        EXPECT_EQ(stop, -1);
        EXPECT_EQ(scene.queue->GetQueuedPictureTimes(0, nullptr, &stop), E_POINTER);
        EXPECT_EQ(stop, -1);

        int count = -1;
        int64_t now = -1, first = -1, last = -1;
        scene.queue->SetCurrentTime(77);
        // An empty queue still succeeds and reports the current time. Its first and last times are
        // 0 here, unlike the -1 that GetQueuedPictureTimes writes for a bad index.
        EXPECT_EQ(scene.queue->GetQueueInfo(&count, &now, &first, &last), S_OK);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(now, 77);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
    }
}

TEST(PrerenderQueue, RendersAheadAndFindsPicturesByTime)
{
    QueueScene scene(QueueScene::Prerender);
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed(
        {Static(1 * kSecond, 2 * kSecond, 0xFF0000), Static(3 * kSecond, 4 * kSecond, 0x00FF00)});
    Start(scene);
    ASSERT_TRUE(scene.WaitForCount(2));

    struct Probe {
        int64_t time;
        uint32_t pixel; // 0: no picture
    };
    // A span includes its start and excludes its stop: one tick before 1 s finds nothing, 1 s
    // finds the first picture, one tick before 2 s still finds it, and 2 s does not.
    const Probe probes[] = {
        {0, 0},
        {1 * kSecond - 1, 0},
        {1 * kSecond, 0xFF0000},
        {2 * kSecond - 1, 0xFF0000},
        {2 * kSecond, 0},
        {3500 * kMs, 0x00FF00},
        {4 * kSecond, 0},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.time);
        auto picture = scene.Find(probe.time);
        // Fails both when an expected picture is missing and when one turns up in a gap between
        // segments.
        ASSERT_EQ(picture != nullptr, probe.pixel != 0);
        if (picture) {
            EXPECT_EQ(PixelOf(picture.get()), probe.pixel);
            // Column 16 lies outside the area the provider draws, so it has to hold the clear
            // value and not leftovers.
            EXPECT_EQ(PixelOf(picture.get(), 16, 0), sl::kClearPicturePixel);
        }
    }

    int64_t start = 0, stop = 0;
    // Index 0 is the earliest picture, and with two queued the valid indexes are 0 and 1; 2 and -1
    // are refused below.
    ASSERT_EQ(scene.queue->GetQueuedPictureTimes(0, &start, &stop), S_OK);
    EXPECT_EQ(start, 1 * kSecond);
    EXPECT_EQ(stop, 2 * kSecond);
    ASSERT_EQ(scene.queue->GetQueuedPictureTimes(1, &start, &stop), S_OK);
    EXPECT_EQ(start, 3 * kSecond);
    EXPECT_EQ(stop, 4 * kSecond);
    EXPECT_EQ(scene.queue->GetQueuedPictureTimes(2, &start, &stop), E_INVALIDARG);
    EXPECT_EQ(scene.queue->GetQueuedPictureTimes(-1, &start, &stop), E_INVALIDARG);

    int count = 0;
    int64_t now = -1, first = 0, last = 0;
    scene.queue->GetQueueInfo(&count, &now, &first, &last);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(now, 0);
    // The first time is the start of the earliest picture and the last time is the stop of the
    // latest one, so the gap from 2 s to 3 s does not show.
    EXPECT_EQ(first, 1 * kSecond);
    EXPECT_EQ(last, 4 * kSecond);

    // Whole pictures are drawn at the middle of their span.
    const auto draws = scene.provider->Draws();
    // Still two draws after seven lookups: finding a picture reads the queue and does not draw.
    // The first midpoint is 1 s plus half of 1 s, so 1500 ms.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].time, 1500 * kMs);
    EXPECT_EQ(draws[1].time, 3500 * kMs);
    EXPECT_EQ(draws[0].fps, 25.0);
    ExpectLocksHeld(scene);
}

TEST(PrerenderQueue, RendersTimeVaryingSegmentInFrameSteps)
{
    struct Case {
        double fps;
        double usedFps;
    };
    // Zero, negative, NaN and infinite rates are replaced by the default; usedFps is what the
    // provider must then be given.
    const Case cases[] = {
        {25, 25},
        {50, 50},
        {0, sl::kDefaultFrameRate},
        {-30, sl::kDefaultFrameRate},
        {std::numeric_limits<double>::quiet_NaN(), sl::kDefaultFrameRate},
        {std::numeric_limits<double>::infinity(), sl::kDefaultFrameRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        // The maximum of 100 leaves room for the 50 steps that the 50 fps case produces, so the
        // worker does not stop early.
        QueueScene scene(QueueScene::Prerender, 100);
        ASSERT_EQ(scene.created, S_OK);
        // Not from 0: a segment start of 0 reads as unset.
        const int64_t base = 1 * kSecond;
        const Segment segment = Animated(base, base + 1 * kSecond, 0x400000);
        scene.Feed({segment});
        scene.queue->SetFrameRate(c.fps);
        scene.queue->SetCurrentTime(0);
        scene.queue->SetProvider(scene.provider);

        // Times count 100 ns ticks, 10,000,000 to the second: 25 fps gives steps of 400,000 ticks
        // and 50 fps steps of 200,000.
        const int64_t step = static_cast<int64_t>(10000000.0 / c.usedFps);
        // Rounds up, so that a shorter last step would count as a picture too. At 25 fps this is
        // (10,000,000 + 399,999) / 400,000 = 25.
        const int steps = static_cast<int>((1 * kSecond + step - 1) / step);
        ASSERT_TRUE(scene.WaitForCount(steps));
        for (int i = 0; i < steps; ++i) {
            SCOPED_TRACE(i);
            int64_t start = 0, stop = 0;
            ASSERT_EQ(scene.queue->GetQueuedPictureTimes(i, &start, &stop), S_OK);
            EXPECT_EQ(start, base + i * step);
            // A step may not run past its segment, so the last stop is capped at the segment's
            // end.
            EXPECT_EQ(stop, base + std::min<int64_t>((i + 1) * step, 1 * kSecond));
            // Looks up the middle of the step but expects the pixel for its start: steps of a
            // time-varying segment are drawn at their start, unlike whole pictures.
            auto picture = scene.Find(start + step / 2);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->GetStart(), start);
            EXPECT_EQ(PixelOf(picture.get()), ExpectedPixel(segment, start));
            // Each step also carries the bounds of the whole segment, not just its own 1/fps
            // slice.
            EXPECT_EQ(picture->GetSegmentStart(), base);
            EXPECT_EQ(picture->GetSegmentStop(), base + 1 * kSecond);
        }
        for (const DrawCall& draw : scene.provider->Draws())
            EXPECT_EQ(draw.fps, c.usedFps);
        // The rate goes into the provider's position calls as well as its draws. If the two
        // differed, positions and drawn steps would no longer match.
        for (double fps : scene.provider->PositionFps())
            EXPECT_EQ(fps, c.usedFps);
        ExpectLocksHeld(scene);
    }
}

TEST(PrerenderQueue, FrameStepIsBoundedForAnyRate)
{
    // The step is 10,000,000 / fps with the fraction cut off: 23.976 gives 417083.75 and so
    // 417083. A rate of 0 gives the default's 400,000.
    EXPECT_EQ(sl::CPrerenderQueue::FrameStep(25), 400000);
    EXPECT_EQ(sl::CPrerenderQueue::FrameStep(23.976), 417083);
    EXPECT_EQ(sl::CPrerenderQueue::FrameStep(0), 400000);
    // The plain quotient would be 0.01 and truncate to 0, a step that makes no progress, hence the
    // lower bound of 10,000 ticks.
    EXPECT_EQ(sl::CPrerenderQueue::FrameStep(1e9), 10000) << "at least 1 ms";
    // The quotient of about 1e307 does not fit into 64 bits, so it has to be limited before the
    // conversion to an integer.
    EXPECT_GT(sl::CPrerenderQueue::FrameStep(1e-300), 0) << "no overflow near zero";
}

// Animation off renders a time-varying segment whole, drawn at its middle,
// on a worker at the lowest priority; with animation the worker runs above
// normal. The worker names itself.
TEST(PrerenderQueue, AnimationOffAndWorkerThread)
{
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because not every Windows has GetThreadDescription. Where it is
    // missing the pointer is null and the name check is skipped.
    const auto getDescription = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    for (bool animationOff : {true, false}) {
        SCOPED_TRACE(animationOff);
        QueueScene scene(QueueScene::Prerender, 1, animationOff);
        ASSERT_EQ(scene.created, S_OK);
        std::atomic<int> priority{-100};
        std::wstring name;
        // Runs on the thread that draws, so GetCurrentThread refers to the queue's worker and not
        // to the test's thread.
        scene.provider->onDraw = [&](int64_t) {
            priority = GetThreadPriority(GetCurrentThread());
            PWSTR description = nullptr;
            if (getDescription && SUCCEEDED(getDescription(GetCurrentThread(), &description)) &&
                description) {
                name = description;
                // GetThreadDescription allocates the string and leaves it to the caller to free
                // with LocalFree.
                LocalFree(description);
            }
        };
        scene.Feed({Animated(0, 1 * kSecond, 0x400000)});
        Start(scene);
        ASSERT_TRUE(scene.WaitForCount(1));
        auto picture = scene.Find(0);
        ASSERT_TRUE(picture);
        if (animationOff) {
            EXPECT_EQ(picture->GetStop(), 1 * kSecond);
            EXPECT_EQ(scene.provider->Draws().at(0).time, 500 * kMs);
            EXPECT_EQ(priority.load(), THREAD_PRIORITY_LOWEST);
        } else {
            // One frame at 25 fps is 40 ms, and the step is drawn at its start, 0. The other
            // branch gets the full second, drawn at 500 ms.
            EXPECT_EQ(picture->GetStop(), 40 * kMs);
            EXPECT_EQ(scene.provider->Draws().at(0).time, 0);
            EXPECT_EQ(priority.load(), THREAD_PRIORITY_ABOVE_NORMAL);
        }
        if (getDescription) {
            EXPECT_EQ(name, L"Sublayer render-ahead queue");
        }
        // The hook refers to priority and name, which are declared after the scene and so
        // destroyed before it. Cleared here, it cannot be called with dangling references while
        // the scene shuts down.
        scene.provider->onDraw = nullptr;
    }
}

TEST(PrerenderQueue, RendersNoFurtherThanSixtySecondsAhead)
{
    constexpr int64_t kHorizon = 60 * kSecond;
    const int64_t now = 5 * kSecond;
    struct Case {
        int64_t startAfterNow;
        int expected;
    };
    // The limit is exclusive. With the time at 5 s, a segment starting at 65 s is exactly 60 s
    // ahead and is left out, while one starting a tick earlier is rendered.
    const Case cases[] = {{kHorizon - 1, 1}, {kHorizon, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAfterNow);
        QueueScene scene(QueueScene::Prerender);
        ASSERT_EQ(scene.created, S_OK);
        const int64_t start = now + c.startAfterNow;
        scene.Feed({Static(start, start + kSecond, 0x123456)});
        Start(scene, now);
        ASSERT_TRUE(scene.WaitForCount(c.expected));
        EXPECT_EQ(scene.provider->DrawCount(), c.expected);
        // One tick later the segment is inside the horizon.
        scene.queue->SetCurrentTime(now + 1);
        ASSERT_TRUE(scene.WaitForCount(1));
        EXPECT_TRUE(scene.Find(start));
    }
}

TEST(PrerenderQueue, SeekingBackEmptiesAndRefills)
{
    QueueScene scene(QueueScene::Prerender);
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed({Static(10 * kSecond, 11 * kSecond, 0x0000AA),
                Static(20 * kSecond, 21 * kSecond, 0x0000BB)});
    // At 15 s the first segment, which ended at 11 s, is already over, so one picture is expected
    // and not two.
    Start(scene, 15 * kSecond);
    ASSERT_TRUE(scene.WaitForCount(1));
    EXPECT_FALSE(scene.Find(10500 * kMs)) << "a segment already over is not rendered";
    EXPECT_TRUE(scene.Find(20500 * kMs));

    // Moving the time backwards drops everything queued, even the picture for 20 s that would
    // still be right. That is why its midpoint shows up twice among the draws below.
    scene.queue->SetCurrentTime(5 * kSecond);
    ASSERT_TRUE(scene.WaitForCount(2));
    auto first = scene.Find(10500 * kMs);
    ASSERT_TRUE(first);
    EXPECT_EQ(PixelOf(first.get()), 0x0000AAu);
    EXPECT_TRUE(scene.Find(20500 * kMs));
    int draws20 = 0;
    for (const DrawCall& draw : scene.provider->Draws())
        draws20 += draw.time == 20500 * kMs;
    EXPECT_EQ(draws20, 2) << "the queue was emptied and the later segment rendered again";

    int count = 0;
    int64_t firstStart = 0, lastStop = 0;
    // The current time is not wanted here; a null pointer for it is accepted.
    scene.queue->GetQueueInfo(&count, nullptr, &firstStart, &lastStop);
    EXPECT_EQ(firstStart, 10 * kSecond);
    EXPECT_EQ(lastStop, 21 * kSecond);
    ExpectLocksHeld(scene);
}

// With a maximum of one the worker renders one picture and waits until
// pruning removes it. A time-varying step whose stop has passed stays while
// it is the picture for the current time.
TEST(PrerenderQueue, MaximumOfOne)
{
    QueueScene scene(QueueScene::Prerender, 1);
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000011),
                Static(3 * kSecond, 4 * kSecond, 0x000022),
                Static(5 * kSecond, 6 * kSecond, 0x000033)});
    Start(scene);
    ASSERT_TRUE(scene.WaitForCount(1));
    // Three segments lie within reach, but a single draw shows that the worker does not even draw
    // ahead of the free place.
    EXPECT_EQ(scene.provider->DrawCount(), 1);
    EXPECT_TRUE(scene.Find(1500 * kMs));

    // The first picture stops exactly at this time, so it counts as over and makes room for the
    // second.
    scene.queue->SetCurrentTime(2 * kSecond);
    // The count is 1 before and after the exchange and cannot show that it took place, so the test
    // waits for the second picture itself.
    ASSERT_TRUE(WaitUntil([&] { return scene.Find(3500 * kMs) != nullptr; }));
    ASSERT_TRUE(scene.WaitForCount(1));
    EXPECT_EQ(scene.provider->DrawCount(), 2);
    EXPECT_FALSE(scene.Find(1500 * kMs));

    QueueScene animated(QueueScene::Prerender, 1);
    ASSERT_EQ(animated.created, S_OK);
    animated.Feed({Animated(0, 1 * kSecond, 0x440000)});
    Start(animated);
    ASSERT_TRUE(animated.WaitForCount(1));
    animated.queue->SetCurrentTime(50 * kMs); // past the first step's stop (40 ms)
    ASSERT_TRUE(animated.WaitForCount(1));
    // 50 ms lies beyond the first step's 0 to 40 ms, yet the lookup returns that step: the segment
    // is still running and no later step is queued. Dropping it would leave nothing to show, and
    // the single draw confirms that it was kept.
    auto shown = animated.Find(50 * kMs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetStart(), 0);
    EXPECT_EQ(shown->GetStop(), 40 * kMs);
    EXPECT_EQ(animated.provider->DrawCount(), 1);
}

// Invalidate drops every picture that ends after the time and the worker
// renders them again at once, with the playback time standing still.
TEST(PrerenderQueue, InvalidateWhilePausedRendersAgainAtOnce)
{
    struct Case {
        int64_t time;
        bool keepsFirst;
        bool keepsSecond;
    };
    // The pictures end at 2, 4 and 6 s. A time of -1 drops all three, 2 s drops the last two and
    // 4.5 s just the third.
    const Case cases[] = {
        {-1, false, false},
        {2 * kSecond, true, false}, // a picture ending at the time stays
        {4500 * kMs, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        QueueScene scene(QueueScene::Prerender);
        ASSERT_EQ(scene.created, S_OK);
        scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000001),
                    Static(3 * kSecond, 4 * kSecond, 0x000002),
                    Static(5 * kSecond, 6 * kSecond, 0x000003)});
        Start(scene);
        ASSERT_TRUE(scene.WaitForCount(3));

        // Same times, colours higher by 0x100: the pixel tells a picture that was kept from one
        // that was rendered again.
        scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000101),
                    Static(3 * kSecond, 4 * kSecond, 0x000102),
                    Static(5 * kSecond, 6 * kSecond, 0x000103)});
        scene.queue->Invalidate(c.time);
        // The third picture is dropped in every case, so its new colour proves that the worker has
        // acted. Waiting for a count of 3 alone could succeed with the old pictures.
        ASSERT_TRUE(WaitUntil([&] {
            auto last = scene.Find(5500 * kMs);
            return last && PixelOf(last.get()) == 0x000103u;
        }));
        ASSERT_TRUE(scene.WaitForCount(3));
        EXPECT_EQ(PixelOf(scene.Find(1500 * kMs).get()), c.keepsFirst ? 0x000001u : 0x000101u);
        EXPECT_EQ(PixelOf(scene.Find(3500 * kMs).get()), c.keepsSecond ? 0x000002u : 0x000102u);
        ExpectLocksHeld(scene);
    }
}

// Two invalidations before the worker applies either: the earlier time
// holds, whichever came last.
TEST(PrerenderQueue, PendingInvalidationsKeepTheEarliestTime)
{
    for (bool earlierFirst : {true, false}) {
        SCOPED_TRACE(earlierFirst);
        QueueScene scene(QueueScene::Prerender);
        ASSERT_EQ(scene.created, S_OK);
        scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000001),
                    Static(3 * kSecond, 4 * kSecond, 0x000002),
                    Static(9 * kSecond, 10 * kSecond, 0x000003)});
        Start(scene);
        ASSERT_TRUE(scene.WaitForCount(3));
        {
            // The worker waits for the owner lock until both are made.
            CFeed feed(scene.owner);
            scene.provider->segments = {Static(1 * kSecond, 2 * kSecond, 0x000101),
                                        Static(3 * kSecond, 4 * kSecond, 0x000102),
                                        Static(9 * kSecond, 10 * kSecond, 0x000103)};
            // Either order must end up with 2 s. The first picture ends there and stays, while the
            // second, ending at 4 s, is dropped; had 8 s won, the second would have stayed as
            // well.
            scene.queue->Invalidate(earlierFirst ? 2 * kSecond : 8 * kSecond);
            scene.queue->Invalidate(earlierFirst ? 8 * kSecond : 2 * kSecond);
        }
        // The third picture ends at 10 s, after both times, so its new colour shows that the
        // invalidation was applied whichever time held.
        ASSERT_TRUE(WaitUntil([&] {
            auto picture = scene.Find(9500 * kMs);
            return picture && PixelOf(picture.get()) == 0x000103u;
        }));
        ASSERT_TRUE(scene.WaitForCount(3));
        EXPECT_EQ(PixelOf(scene.Find(1500 * kMs).get()), 0x000001u);
        // This pixel decides the test: 0x000002 here would mean that the later time had replaced
        // the earlier one.
        EXPECT_EQ(PixelOf(scene.Find(3500 * kMs).get()), 0x000102u);
    }
}

// An invalidation made while the worker applies another (here from the
// destruction of a dropped picture, on the worker's own thread, between
// its taking the pending one and its dropping the pictures) is applied too.
TEST(PrerenderQueue, InvalidationDuringAnotherIsNotLost)
{
    QueueScene scene(QueueScene::Prerender);
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed(
        {Static(1 * kSecond, 2 * kSecond, 0x0000A1), Static(6 * kSecond, 7 * kSecond, 0x0000A2)});
    Start(scene);
    ASSERT_TRUE(scene.WaitForCount(2));

    std::atomic<bool> armed{true};
    g_onPictureDestroyed = [&] {
        // The exchange lets the hook act once. Pictures destroyed later, including those its own
        // Invalidate causes to be dropped, return at once.
        if (!armed.exchange(false))
            return;
        {
            // The inner block gives the lock back before Invalidate is called, so the new colour
            // is in place by the time the request is made.
            CFeed feed(scene.owner);
            scene.provider->segments[0].colour = 0x0000B1;
        }
        scene.queue->Invalidate(0);
    };
    {
        CFeed feed(scene.owner);
        scene.provider->segments[1].colour = 0x0000B2;
    }
    // Drops just the second picture, which ends at 7 s. Its destruction runs the hook, whose
    // Invalidate(0) must then drop the first one, ending at 2 s. If that request were lost, the
    // first would keep 0x0000A1.
    scene.queue->Invalidate(5 * kSecond);
    Settle(scene.provider); // no references held while the worker drops pictures
    const bool refreshed = WaitUntil([&] {
        auto first = scene.Find(1500 * kMs);
        auto second = scene.Find(6500 * kMs);
        return first && second && PixelOf(first.get()) == 0x0000B1u &&
               PixelOf(second.get()) == 0x0000B2u;
    });
    Settle(scene.provider);
    // The hook is global and refers to locals of this test, so it is removed before they go out of
    // scope, and after the provider has settled.
    g_onPictureDestroyed = nullptr;
    EXPECT_FALSE(armed.load()) << "the hook never ran";
    EXPECT_TRUE(refreshed) << "a stale picture stayed";
}

// A picture rendered whole after a time-varying segment must not inherit
// that segment's bounds from the shared staging picture: it would then
// never be found.
TEST(PrerenderQueue, WholePicturesCarryTheirOwnSegmentBounds)
{
    QueueScene scene(QueueScene::Prerender, 50);
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed({Animated(0, 1 * kSecond, 0x550000), Static(1 * kSecond, 2 * kSecond, 0x000066)});
    Start(scene);
    // The animated second gives 25 steps of 40 ms and the static segment one whole picture, 26 in
    // all, which fits within the maximum of 50.
    ASSERT_TRUE(scene.WaitForCount(26));
    auto whole = scene.Find(1500 * kMs);
    ASSERT_TRUE(whole);
    EXPECT_EQ(PixelOf(whole.get()), 0x000066u);
    EXPECT_EQ(whole->GetSegmentStart(), 1 * kSecond);
    EXPECT_EQ(whole->GetSegmentStop(), 2 * kSecond);
}

TEST(PrerenderQueue, FailuresSkipSegmentsAndAreTriedAgain)
{
    QueueScene scene(QueueScene::Prerender);
    ASSERT_EQ(scene.created, S_OK);
    // Three different failures: this drawing fails, the next one succeeds but draws nothing, and
    // the third draws properly while the allocator refuses to give it a picture.
    Segment failing = Static(1 * kSecond, 2 * kSecond, 0x000001);
    failing.drawResult = E_FAIL;
    Segment empty = Static(3 * kSecond, 4 * kSecond, 0x000002);
    empty.drawResult = S_FALSE;
    scene.Feed({failing, empty, Static(5 * kSecond, 6 * kSecond, 0x000003)});
    scene.allocator->failAllocations = true;
    Start(scene);
    ASSERT_TRUE(scene.WaitForCount(0));
    // All three segments were tried, so one failure does not end the walk. It is a lower bound
    // because a segment may be drawn more than once.
    EXPECT_GE(scene.provider->DrawCount(), 3);

    scene.allocator->failAllocations = false;
    // The time does not change, but setting it makes the worker walk the segments again. The third
    // now gets its picture, while the first two still yield none.
    scene.queue->SetCurrentTime(0);
    ASSERT_TRUE(scene.WaitForCount(1));
    EXPECT_FALSE(scene.Find(1500 * kMs)) << "a failed drawing is not queued";
    EXPECT_FALSE(scene.Find(3500 * kMs)) << "nothing drawn, no picture";
    EXPECT_TRUE(scene.Find(5500 * kMs));
    ExpectLocksHeld(scene);
}

TEST(PictureQueue, GeometrySetsTextureLimitAndCanvas)
{
    for (QueueScene::Kind kind : {QueueScene::Prerender, QueueScene::OnDemand}) {
        SCOPED_TRACE(kind == QueueScene::Prerender ? "render-ahead" : "on-demand");
        QueueScene scene(kind);
        ASSERT_EQ(scene.created, S_OK);
        Segment bitmap = Static(1 * kSecond, 2 * kSecond, 0x000077);
        bitmap.hasGeometry = true;
        bitmap.maximumSize = {48, 24};
        bitmap.canvasSize = {1920, 1080};
        bitmap.canvasTopLeft = {100, 900};
        scene.Feed({bitmap});
        Start(scene);
        // The on-demand queue has nothing to wait for: it renders when Find asks.
        if (kind == QueueScene::Prerender) {
            ASSERT_TRUE(scene.WaitForCount(1));
        }
        auto picture = scene.Find(1500 * kMs);
        ASSERT_TRUE(picture);
        auto* testPicture = static_cast<CQueueTestPicture*>(picture.get());
        EXPECT_EQ(testPicture->CanvasSize().cx, 1920);
        EXPECT_EQ(testPicture->CanvasSize().cy, 1080);
        EXPECT_EQ(testPicture->CanvasTopLeft().x, 100);
        EXPECT_EQ(testPicture->CanvasTopLeft().y, 900);
        // The limit may be set more than once, so the count is a lower bound and the last value is
        // compared: the segment's maximum size, while canvas size and position travel with the
        // picture.
        EXPECT_GE(scene.allocator->textureLimits.load(), 1);
        EXPECT_EQ(scene.allocator->lastTextureLimit.cx, 48);
        EXPECT_EQ(scene.allocator->lastTextureLimit.cy, 24);
        ExpectLocksHeld(scene);
    }
}

TEST(PictureQueue, ProviderWithoutOwnerLockRendersNothing)
{
    for (QueueScene::Kind kind : {QueueScene::Prerender, QueueScene::OnDemand}) {
        SCOPED_TRACE(kind == QueueScene::Prerender ? "render-ahead" : "on-demand");
        // The last argument leaves the provider without an owner lock. The queue then has nothing
        // to hold while walking it and must not draw at all.
        QueueScene scene(kind, 10, false, true, false);
        ASSERT_EQ(scene.created, S_OK);
        scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000001)});
        Start(scene);
        // No picture will arrive to wait for, so the provider has to settle before the absence of
        // pictures and draws says anything.
        ASSERT_TRUE(Settle(scene.provider));
        EXPECT_FALSE(scene.Find(1500 * kMs));
        EXPECT_EQ(scene.provider->DrawCount(), 0);
    }
}

TEST(PictureQueue, FrameRateFallsBackToTheDefault)
{
    const double rates[] = {0, -1, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (QueueScene::Kind kind : {QueueScene::Prerender, QueueScene::OnDemand}) {
        for (double rate : rates) {
            SCOPED_TRACE(rate);
            QueueScene scene(kind);
            ASSERT_EQ(scene.created, S_OK);
            scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000001)});
            // Set directly and not through Start, which would put 25 in place of the rate under
            // test.
            scene.queue->SetFrameRate(rate);
            scene.queue->SetProvider(scene.provider);
            if (kind == QueueScene::Prerender) {
                ASSERT_TRUE(scene.WaitForCount(1));
            }
            ASSERT_TRUE(scene.Find(1500 * kMs));
            const auto draws = scene.provider->Draws();
            // Without a draw the loop below would pass having compared nothing.
            ASSERT_FALSE(draws.empty());
            for (const DrawCall& draw : draws)
                EXPECT_EQ(draw.fps, sl::kDefaultFrameRate);
            for (double fps : scene.provider->PositionFps())
                EXPECT_EQ(fps, sl::kDefaultFrameRate);
        }
    }
}

// Both queues over the system-memory back-end, whose pictures have no
// staging copy.
TEST(PictureQueue, RendersMemoryPictures)
{
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand);
        CRITICAL_SECTION owner;
        InitializeCriticalSection(&owner);
        auto* allocator = new sl::CMemoryPictureAllocator(sl::PictureBufferArgb32, 64, 32);
        allocator->NonDelegatingAddRef();
        auto* provider = new CQueueTestProvider(&owner, nullptr);
        provider->NonDelegatingAddRef();
        provider->segments = {Static(1 * kSecond, 2 * kSecond, 0x00ABCDEF),
                              Static(3 * kSecond, 4 * kSecond, 0x00123456)};
        HRESULT hr = E_FAIL;
        sl::CPictureQueue* queue;
        if (onDemand)
            queue = new sl::COnDemandQueue(allocator, &hr);
        else
            queue = new sl::CPrerenderQueue(4, false, allocator, &hr);
        queue->NonDelegatingAddRef();
        ASSERT_EQ(hr, S_OK);
        queue->SetProvider(provider);

        // One time in the middle of a segment and one exactly on a start, which belongs to the
        // picture.
        for (const auto& [time, pixel] :
             {std::pair{1500 * kMs, 0x00ABCDEFu}, std::pair{3 * kSecond, 0x00123456u}}) {
            ISubtitlePicture* picture = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                // The condition can run several times and a successful FindPicture hands out a
                // reference, so one left from an earlier round is released before the pointer is
                // reused.
                if (picture)
                    picture->Release();
                picture = nullptr;
                return queue->FindPicture(time, &picture);
            }));
            // Only the dirty area is copied into a kept picture: the pixels
            // outside it mean nothing.
            EXPECT_EQ(PixelOf(picture), pixel);
            // Column and row 15 are still inside the drawn area, so the copy has to reach this far
            // from the corner.
            EXPECT_EQ(PixelOf(picture, 15, 15), pixel);
            RECT dirty = {};
            picture->GetDirtyArea(&dirty);
            EXPECT_EQ(dirty.right, kDrawnRect.right);
            EXPECT_EQ(dirty.bottom, kDrawnRect.bottom);
            picture->Release();
        }
        EXPECT_EQ(provider->Violations(), 0);
        // The queue goes first because it holds references to the provider and the allocator; only
        // then can their releases return 0. The critical section outlives the provider that was
        // given it.
        EXPECT_EQ(queue->NonDelegatingRelease(), 0u);
        EXPECT_EQ(provider->NonDelegatingRelease(), 0u);
        EXPECT_EQ(allocator->NonDelegatingRelease(), 0u);
        DeleteCriticalSection(&owner);
    }
}

} // namespace
