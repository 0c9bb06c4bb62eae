// The queues across threads: destruction while the worker is busy or
// waiting for the owner lock, untorn 64-bit times, and feeding, rendering
// and finding at once. Everything runs under a watchdog: a deadlock fails
// the test instead of hanging it.
#include "pictures/on_demand_queue.h"
#include "pictures/prerender_queue.h"

#include "test_picture_queue_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace queuetest;

Segment Static(int64_t start, int64_t stop, uint32_t colour)
{
    return Segment{.start = start, .stop = stop, .colour = colour};
}

// Waits for a thread started with StartThread and closes it; false on a
// time-out (the thread is then left running).
bool Join(HANDLE thread, DWORD limitMs = kWatchdogMs)
{
    if (!thread || WaitForSingleObject(thread, limitMs) != WAIT_OBJECT_0)
        return false;
    CloseHandle(thread);
    return true;
}

// Heap-held so that a deadlocked scene can be abandoned while its threads
// stay blocked.
QueueScene* NewPrerenderScene(int maximum = 10)
{
    auto* scene = new QueueScene(QueueScene::Prerender, maximum);
    EXPECT_EQ(scene->created, S_OK);
    return scene;
}

ULONG ReferencesOf(sl::CUnknown* object)
{
    object->NonDelegatingAddRef();
    return object->NonDelegatingRelease();
}

// The last Release waits for a worker that is inside DrawFrame, and only
// then lets go of the provider and the allocator.
TEST(PrerenderQueueThreads, DestroyingWaitsForTheWorkerToLeaveDrawing)
{
    const LONG objectsBefore = sl::GetLiveObjectCount();
    QueueScene* scene = NewPrerenderScene();
    HANDLE drawing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> drawsAfterResume{0};
    scene->provider->onDraw = [&](int64_t) {
        if (WaitForSingleObject(resume, 0) == WAIT_OBJECT_0) {
            ++drawsAfterResume;
            return;
        }
        SetEvent(drawing);
        WaitForSingleObject(resume, kWatchdogMs);
    };
    scene->Feed({Static(1 * kSecond, 2 * kSecond, 1), Static(3 * kSecond, 4 * kSecond, 2)});
    scene->queue->SetProvider(scene->provider);
    ASSERT_EQ(WaitForSingleObject(drawing, kWatchdogMs), WAIT_OBJECT_0);

    sl::IPictureQueue* queue = scene->queue;
    scene->queue = nullptr;
    HANDLE destroyer = StartThread([queue] { queue->Release(); });
    EXPECT_EQ(WaitForSingleObject(destroyer, 100), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the queue went away while its worker was drawing";
    EXPECT_EQ(ReferencesOf(scene->provider), 3u)
        << "the scene's, the queue's and the drawing worker's references";
    SetEvent(resume);
    ASSERT_TRUE(Join(destroyer)) << "destroying the queue deadlocked";
    EXPECT_EQ(ReferencesOf(scene->provider), 1u);
    EXPECT_EQ(ReferencesOf(scene->allocator), 1u);
    EXPECT_EQ(drawsAfterResume.load(), 0) << "the stopping worker went on rendering";
    scene->provider->onDraw = nullptr;
    delete scene;
    CloseHandle(drawing);
    CloseHandle(resume);
    EXPECT_EQ(g_livePictures.load(), 0);
    EXPECT_EQ(sl::GetLiveObjectCount(), objectsBefore);
}

// A worker waiting for the owner lock held by a feeder: the destroying
// thread (which holds no lock) waits for the feeder, and the worker then
// ends without rendering.
TEST(PrerenderQueueThreads, DestroyingWhileTheWorkerWaitsForTheOwnerLock)
{
    QueueScene* scene = NewPrerenderScene();
    scene->Feed({Static(1 * kSecond, 2 * kSecond, 1)});
    scene->queue->SetProvider(scene->provider);
    ASSERT_TRUE(scene->WaitForCount(1));
    const int drawsBefore = scene->provider->DrawCount();

    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE feeder = StartThread([&] {
        CFeed feed(scene->owner);
        scene->provider->segments.push_back(Static(3 * kSecond, 4 * kSecond, 2));
        SetEvent(held);
        WaitForSingleObject(leave, kWatchdogMs);
    });
    ASSERT_EQ(WaitForSingleObject(held, kWatchdogMs), WAIT_OBJECT_0);
    const int locksBefore = scene->provider->LockCount();
    scene->queue->Invalidate(3 * kSecond); // the worker now blocks in LockOwner
    Sleep(50);
    EXPECT_EQ(scene->provider->LockCount(), locksBefore);

    sl::IPictureQueue* queue = scene->queue;
    scene->queue = nullptr;
    HANDLE destroyer = StartThread([queue] { queue->Release(); });
    EXPECT_EQ(WaitForSingleObject(destroyer, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(leave);
    const bool fed = Join(feeder);
    const bool destroyed = Join(destroyer);
    ASSERT_TRUE(fed && destroyed) << "deadlock: the scene is abandoned";
    EXPECT_EQ(scene->provider->DrawCount(), drawsBefore);
    EXPECT_EQ(ReferencesOf(scene->provider), 1u);
    delete scene;
    CloseHandle(held);
    CloseHandle(leave);
}

// Times cross threads whole: a plain 64-bit store on this 32-bit target is
// two 32-bit moves, and a reader between them sees a value off by 2^32.
TEST(PictureQueueThreads, CurrentTimeIsNeverTorn)
{
    constexpr int64_t kLow = 0x00000000FFFFFFFFll;
    constexpr int64_t kHigh = 0x0000000100000000ll;
    struct Case {
        QueueScene::Kind kind;
        int writes;
    };
    // Each render-ahead store also wakes the worker (a system call).
    const Case cases[] = {{QueueScene::OnDemand, 1000000}, {QueueScene::Prerender, 20000}};
    for (const Case& c : cases) {
        QueueScene scene(c.kind);
        ASSERT_EQ(scene.created, S_OK);
        scene.queue->SetCurrentTime(kLow);
        std::atomic<bool> writing{true};
        std::atomic<int> torn{0};
        HANDLE reader = StartThread([&] {
            while (writing.load()) {
                int64_t now = 0;
                scene.queue->GetQueueInfo(nullptr, &now, nullptr, nullptr);
                if (now != kLow && now != kHigh)
                    ++torn;
            }
        });
        // A million stores take seconds on a loaded machine: the watchdog
        // here only has to tell a deadlock from slowness.
        const bool wrote = RunWithWatchdog(
            [&] {
                for (int i = 0; i < c.writes; ++i)
                    scene.queue->SetCurrentTime(i & 1 ? kLow : kHigh);
            },
            100000);
        writing = false;
        ASSERT_TRUE(wrote && Join(reader));
        EXPECT_EQ(torn.load(), 0);
    }
}

// One thread feeds cues (under the owner lock) and invalidates, the worker
// renders, a drawing thread sets the time (sometimes seeking back) and
// finds pictures, and a third thread asks for pictures and queue state.
// Every picture found must hold the pixels of the segment it spans.
TEST(PrerenderQueueThreads, FeedingRenderingAndFindingAtOnce)
{
    constexpr int kCues = 300;
    constexpr int64_t kSpacing = 100 * kMs;
    constexpr int64_t kLength = 80 * kMs;
    QueueScene* scene = NewPrerenderScene(8);
    scene->queue->SetFrameRate(25);
    scene->queue->SetProvider(scene->provider);

    std::atomic<bool> feeding{true};
    std::atomic<int> wrongPictures{0};
    std::atomic<int> foundPictures{0};
    // Static cues draw 0x80 and their number (from 1) in the low bits;
    // time-varying ones (every fifth) 0x81 and the drawing time in ms.
    auto check = [&](ISubtitlePicture* picture, int64_t time) {
        const uint32_t pixel = PixelOf(picture);
        const uint32_t low = pixel & 0xFFFF;
        const int64_t start = picture->GetStart();
        const int64_t stop = picture->GetStop();
        bool insideCue = false;
        if ((pixel & 0xFF0000) == 0x800000) {
            const int64_t cue = static_cast<int64_t>(low) - 1;
            insideCue = cue >= 0 && cue % 5 != 0 && start >= cue * kSpacing &&
                        stop <= cue * kSpacing + kLength;
        } else if ((pixel & 0xFF0000) == 0x810000) {
            const int64_t cue = start / kSpacing;
            insideCue = cue % 5 == 0 && static_cast<uint32_t>((start / kMs) & 0xFFFF) == low &&
                        stop <= cue * kSpacing + kLength;
        }
        const bool spansTime = start <= time && time < picture->GetSegmentStop();
        if (!spansTime || !insideCue)
            ++wrongPictures;
        ++foundPictures;
    };

    HANDLE feeder = StartThread([&] {
        std::mt19937 random(7);
        for (int i = 0; i < kCues; ++i) {
            Segment cue = Static(i * kSpacing, i * kSpacing + kLength, 0x800000 | (i + 1));
            if (i % 5 == 0) {
                cue.timeVarying = true;
                cue.colour = 0x810000;
            }
            {
                CFeed feed(scene->owner);
                auto& segments = scene->provider->segments;
                segments.push_back(cue);
                if (segments.size() > 40)
                    segments.erase(segments.begin());
            }
            scene->queue->Invalidate(cue.start);
            if (random() % 4 == 0)
                Sleep(1);
        }
        feeding = false;
    });
    HANDLE drawer = StartThread([&] {
        std::mt19937 random(11);
        int64_t now = 0;
        while (feeding.load()) {
            now += 20 * kMs;
            if (random() % 50 == 0)
                now = std::max<int64_t>(0, now - 2 * kSecond); // seek back
            scene->queue->SetCurrentTime(now);
            ISubtitlePicture* picture = nullptr;
            if (scene->queue->FindPicture(now, &picture)) {
                check(picture, now);
                picture->Release();
            }
            Sleep(random() % 3);
        }
    });
    HANDLE asker = StartThread([&] {
        std::mt19937 random(13);
        while (feeding.load()) {
            const int64_t time = static_cast<int64_t>(random() % kCues) * kSpacing + 10 * kMs;
            ISubtitlePicture* picture = nullptr;
            if (scene->queue->FindPicture(time, &picture)) {
                if (picture->GetStart() > time || time >= picture->GetSegmentStop())
                    ++wrongPictures;
                picture->Release();
            }
            int count = 0;
            scene->queue->GetQueueInfo(&count, nullptr, nullptr, nullptr);
            if (count < 0 || count > 8)
                ++wrongPictures;
            int64_t start = 0, stop = 0;
            scene->queue->GetQueuedPictureTimes(static_cast<int>(random() % 10), &start, &stop);
        }
    });

    const bool finished = Join(feeder, 60000) && Join(drawer) && Join(asker);
    ASSERT_TRUE(finished) << "deadlock: the scene is abandoned";
    const bool destroyed = RunWithWatchdog([&] {
        scene->queue->Release();
        scene->queue = nullptr;
    });
    ASSERT_TRUE(destroyed) << "destroying the queue deadlocked";
    EXPECT_EQ(wrongPictures.load(), 0);
    EXPECT_GT(scene->provider->DrawCount(), 0);
    EXPECT_EQ(scene->provider->Violations(), 0);
    EXPECT_EQ(scene->allocator->unlockedUses.load(), 0);
    EXPECT_EQ(ReferencesOf(scene->provider), 1u);
    delete scene;
    EXPECT_EQ(g_livePictures.load(), 0);
    RecordProperty("found", foundPictures.load());
}

// The on-demand queue rendering on two drawing threads while a feeder
// changes the provider: all rendering stays under both locks.
TEST(OnDemandQueueThreads, FeedingWhileTwoThreadsFind)
{
    auto* scene = new QueueScene(QueueScene::OnDemand);
    ASSERT_EQ(scene->created, S_OK);
    scene->queue->SetProvider(scene->provider);
    std::atomic<bool> feeding{true};
    HANDLE feeder = StartThread([&] {
        for (int i = 0; i < 2000; ++i) {
            {
                CFeed feed(scene->owner);
                auto& segments = scene->provider->segments;
                segments.push_back(Static(i * 10 * kMs, i * 10 * kMs + 8 * kMs, 0x100000 | i));
                if (segments.size() > 20)
                    segments.erase(segments.begin());
            }
            if (i % 3 == 0)
                scene->queue->Invalidate(-1);
        }
        feeding = false;
    });
    auto find = [&](uint32_t seed) {
        std::mt19937 random(seed);
        while (feeding.load()) {
            auto picture = scene->Find(static_cast<int64_t>(random() % 2000) * 10 * kMs);
            if (picture)
                PixelOf(picture.get());
        }
    };
    HANDLE first = StartThread([&] { find(1); });
    HANDLE second = StartThread([&] { find(2); });
    const bool finished = Join(feeder, 60000) && Join(first) && Join(second);
    ASSERT_TRUE(finished) << "deadlock: the scene is abandoned";
    EXPECT_EQ(scene->provider->Violations(), 0);
    EXPECT_EQ(scene->allocator->unlockedUses.load(), 0);
    delete scene;
}

} // namespace
