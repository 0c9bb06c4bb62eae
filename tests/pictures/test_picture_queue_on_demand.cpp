// The on-demand queue: one kept picture, rendered in the caller's thread.
#include "pictures/on_demand_queue.h"

#include "test_picture_queue_support.h"

#include <gtest/gtest.h>

namespace {

using namespace queuetest;

// Fields not named here keep their defaults: not time-varying, drawn with S_OK, no geometry.
Segment Static(int64_t start, int64_t stop, uint32_t colour)
{
    return Segment{.start = start, .stop = stop, .colour = colour};
}

void ExpectLocksHeld(QueueScene& scene)
{
    EXPECT_EQ(scene.provider->Violations(), 0) << "provider walked or drawn without its locks";
    EXPECT_EQ(scene.allocator->unlockedUses.load(), 0) << "allocator used without its lock";
}

QueueScene::Kind OnDemand() { return QueueScene::OnDemand; }

// Through the staging picture and straight into the kept one.
TEST(OnDemandQueue, RendersOncePerSpanUnderBothLocks)
{
    for (bool usesStaging : {true, false}) {
        SCOPED_TRACE(usesStaging);
        // The 0 and the first false are prerender settings, which the scene does not pass on to an
        // on-demand queue.
        QueueScene scene(OnDemand(), 0, false, usesStaging);
        ASSERT_EQ(scene.created, S_OK);
        scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x0000C1),
                    Static(3 * kSecond, 4 * kSecond, 0x0000C2)});
        scene.queue->SetFrameRate(25);
        scene.queue->SetProvider(scene.provider);

        // PositionAtTime compares only stop times, so for 500 ms it answers with the segment that
        // starts at 1 s; the queue has to look at the start as well.
        EXPECT_FALSE(scene.Find(500 * kMs)) << "no segment yet";
        auto first = scene.Find(1200 * kMs);
        ASSERT_TRUE(first);
        EXPECT_EQ(PixelOf(first.get()), 0x0000C1u);
        EXPECT_EQ(first->GetStart(), 1 * kSecond);
        EXPECT_EQ(first->GetStop(), 2 * kSecond);
        auto again = scene.Find(1999 * kMs);
        EXPECT_EQ(again.get(), first.get());
        ASSERT_EQ(scene.provider->DrawCount(), 1);
        // A static segment is drawn at the middle of its span, (1000 + 2000) / 2 = 1500 ms, not at
        // the 1200 ms that was asked for.
        EXPECT_EQ(scene.provider->Draws()[0].time, 1500 * kMs);
        EXPECT_EQ(scene.provider->Draws()[0].thread, GetCurrentThreadId());
        // GetStagingPicture creates the staging picture on its first call, so the pointer tells
        // whether the queue asked for it.
        EXPECT_EQ(scene.allocator->staging != nullptr, usesStaging);

        int count = 0;
        int64_t now = -1, firstStart = 0, lastStop = 0;
        scene.queue->SetCurrentTime(1900 * kMs);
        scene.queue->GetQueueInfo(&count, &now, &firstStart, &lastStop);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(now, 1900 * kMs);
        EXPECT_EQ(firstStart, 1 * kSecond);
        EXPECT_EQ(lastStop, 2 * kSecond);
        int64_t start = 0, stop = 0;
        EXPECT_EQ(scene.queue->GetQueuedPictureTimes(0, &start, &stop), S_OK);
        EXPECT_EQ(start, 1 * kSecond);
        // Only index 0 exists while one picture is kept; a bad index also replaces the 1 s left in
        // start with -1.
        EXPECT_EQ(scene.queue->GetQueuedPictureTimes(1, &start, &stop), E_INVALIDARG);
        EXPECT_EQ(start, -1);

        EXPECT_FALSE(scene.Find(2500 * kMs)) << "between segments";
        // The test gives up its references first, so that it no longer holds the kept picture when
        // the second segment is drawn into it.
        first.reset();
        again.reset();
        auto second = scene.Find(3 * kSecond);
        ASSERT_TRUE(second);
        EXPECT_EQ(PixelOf(second.get()), 0x0000C2u);
        EXPECT_EQ(scene.provider->DrawCount(), 2);
        EXPECT_EQ(scene.allocator->allocations.load(), 1) << "one kept picture, drawn again";
        ExpectLocksHeld(scene);
    }
}

TEST(OnDemandQueue, RendersTimeVaryingSegmentForEveryNewTime)
{
    QueueScene scene(OnDemand());
    ASSERT_EQ(scene.created, S_OK);
    Segment animated = Static(0, 1 * kSecond, 0x330000);
    animated.timeVarying = true;
    scene.Feed({animated});
    scene.queue->SetProvider(scene.provider);
    // One picture is kept, for one exact time. The repeated 100 ms costs no draw, 140 and 141 ms
    // cost one each, and going back to 140 ms costs another because 141 ms has replaced it.
    const int64_t times[] = {100 * kMs, 100 * kMs, 140 * kMs, 141 * kMs, 140 * kMs};
    const int expectedDraws[] = {1, 1, 2, 3, 4};
    for (size_t i = 0; i < std::size(times); ++i) {
        SCOPED_TRACE(i);
        auto picture = scene.Find(times[i]);
        ASSERT_TRUE(picture);
        EXPECT_EQ(PixelOf(picture.get()), ExpectedPixel(animated, times[i]));
        EXPECT_EQ(picture->GetStart(), times[i]);
        // The picture is valid for a single time unit, a ten-thousandth of a millisecond, so even
        // the next millisecond needs a new one.
        EXPECT_EQ(picture->GetStop(), times[i] + 1);
        EXPECT_EQ(scene.provider->DrawCount(), expectedDraws[i]);
    }
    EXPECT_EQ(scene.provider->Draws().back().time, 140 * kMs) << "drawn at the exact time";
    ExpectLocksHeld(scene);
}

TEST(OnDemandQueue, InvalidateRendersAgain)
{
    QueueScene scene(OnDemand());
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x0000D1)});
    scene.queue->SetProvider(scene.provider);
    ASSERT_EQ(PixelOf(scene.Find(1500 * kMs).get()), 0x0000D1u);

    scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x0000D2)});
    // Feed changes the provider's segments without telling the queue, so the old pixel still comes
    // from the kept picture.
    EXPECT_EQ(PixelOf(scene.Find(1500 * kMs).get()), 0x0000D1u) << "not invalidated yet";
    scene.queue->Invalidate(-1);
    int count = -1;
    scene.queue->GetQueueInfo(&count, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PixelOf(scene.Find(1500 * kMs).get()), 0x0000D2u);
    EXPECT_EQ(scene.provider->DrawCount(), 2);
}

// An invalidation that arrives while a picture is being rendered is not
// overwritten by keeping that picture: the next call renders again.
TEST(OnDemandQueue, InvalidationDuringRenderingIsNotLost)
{
    QueueScene scene(OnDemand());
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x0000E1)});
    scene.queue->SetProvider(scene.provider);
    bool invalidated = false;
    scene.provider->onDraw = [&](int64_t) {
        // Only the first draw invalidates; otherwise the second Find would disturb its own picture
        // as well.
        if (!invalidated) {
            invalidated = true;
            scene.queue->Invalidate(-1);
        }
    };
    EXPECT_TRUE(scene.Find(1500 * kMs)) << "this call still gets its picture";
    EXPECT_TRUE(scene.Find(1500 * kMs));
    EXPECT_EQ(scene.provider->DrawCount(), 2);
    // The callback refers to invalidated, which is destroyed before scene, so it is removed while
    // both still exist.
    scene.provider->onDraw = nullptr;
}

// A picture whose drawing failed is not handed out later as if drawn.
TEST(OnDemandQueue, FailedRenderingIsNotKeptAsDrawn)
{
    for (bool usesStaging : {true, false}) {
        SCOPED_TRACE(usesStaging);
        QueueScene scene(OnDemand(), 0, false, usesStaging);
        ASSERT_EQ(scene.created, S_OK);
        Segment failing = Static(1 * kSecond, 2 * kSecond, 0x0000F1);
        // DrawFrame records the call before it returns this result, so failed attempts count in
        // DrawCount.
        failing.drawResult = E_FAIL;
        scene.Feed({failing});
        scene.queue->SetProvider(scene.provider);
        EXPECT_FALSE(scene.Find(1500 * kMs));
        EXPECT_FALSE(scene.Find(1600 * kMs));
        EXPECT_EQ(scene.provider->DrawCount(), 2) << "tried again, not taken from the kept picture";

        // Nothing is invalidated here: the new colour can appear only if the failed picture for
        // the same span was not kept.
        scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x0000F2)});
        auto picture = scene.Find(1500 * kMs);
        ASSERT_TRUE(picture);
        EXPECT_EQ(PixelOf(picture.get()), 0x0000F2u);
    }
}

TEST(OnDemandQueue, NothingToDrawGivesAnEmptyPicture)
{
    QueueScene scene(OnDemand());
    ASSERT_EQ(scene.created, S_OK);
    Segment empty = Static(1 * kSecond, 2 * kSecond, 0x000001);
    // DrawFrame then returns before writing a pixel, so the picture must show the clear value.
    empty.drawResult = S_FALSE;
    scene.Feed({empty});
    scene.queue->SetProvider(scene.provider);
    auto picture = scene.Find(1500 * kMs);
    ASSERT_TRUE(picture) << "a success code without drawing still counts";
    EXPECT_EQ(PixelOf(picture.get()), sl::kClearPicturePixel);
    EXPECT_TRUE(scene.Find(1700 * kMs));
    EXPECT_EQ(scene.provider->DrawCount(), 1);
}

TEST(OnDemandQueue, AllocationFailureGivesNoPicture)
{
    QueueScene scene(OnDemand());
    ASSERT_EQ(scene.created, S_OK);
    scene.Feed({Static(1 * kSecond, 2 * kSecond, 0x000001)});
    scene.queue->SetProvider(scene.provider);
    scene.allocator->failAllocations = true;
    EXPECT_FALSE(scene.Find(1500 * kMs));
    // No draw means that the queue gets its picture before it asks the provider to draw.
    EXPECT_EQ(scene.provider->DrawCount(), 0);
    scene.allocator->failAllocations = false;
    EXPECT_TRUE(scene.Find(1500 * kMs));
}

// The drawing thread waits while a feeder holds the owner lock, and draws
// what the feeder left.
TEST(OnDemandQueue, WaitsForTheFeeder)
{
    QueueScene scene(OnDemand());
    ASSERT_EQ(scene.created, S_OK);
    scene.queue->SetProvider(scene.provider);
    // Both events are manual-reset and stay set, so it does not matter whether the set or the wait
    // comes first.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE feeder = StartThread([&] {
        CFeed feed(scene.owner);
        SetEvent(held);
        WaitForSingleObject(go, kWatchdogMs);
        scene.provider->segments = {Static(1 * kSecond, 2 * kSecond, 0x000002)};
    });
    // The drawer may start only once the feeder owns the lock; earlier it could find no segments
    // and finish without a picture.
    ASSERT_EQ(WaitForSingleObject(held, kWatchdogMs), WAIT_OBJECT_0);
    // 0 means the drawer has not stored a result, 1 that it got no picture, and 2 is the fed
    // colour.
    std::atomic<uint32_t> pixel{0};
    HANDLE drawer = StartThread([&] {
        auto picture = scene.Find(1500 * kMs);
        pixel = picture ? PixelOf(picture.get()) : 1;
    });
    EXPECT_EQ(WaitForSingleObject(drawer, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(go);
    // Both threads use locals by reference, so they must have ended before the test returns.
    ASSERT_EQ(WaitForSingleObject(drawer, kWatchdogMs), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(feeder, kWatchdogMs), WAIT_OBJECT_0);
    EXPECT_EQ(pixel.load(), 0x000002u);
    for (HANDLE handle : {held, go, feeder, drawer})
        CloseHandle(handle);
    ExpectLocksHeld(scene);
}

} // namespace
