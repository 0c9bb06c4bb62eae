// How long the render-ahead queue takes to show something again after a
// seek, and to fill up: 1080p memory pictures, ten queued (the overlay
// filter's queue length), a provider drawing an 800 x 120 block per cue.
// Also what FindPicture costs on the drawing thread while the worker fills.
#include "bench/bench_harness.h"
#include "pictures/memory_picture.h"
#include "pictures/prerender_queue.h"
#include "pictures/subtitle_provider.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace sl;

// Measures a render-ahead picture queue against a synthetic cue provider. Each run builds an
// allocator, a provider and a queue, then jumps the queue's clock between two far-apart regions of
// the hour and polls from the calling thread until the target picture is found and ten are queued.
// The queue must be full before each jump, or the timing would include the tail of the previous
// fill. Medians over the jumps are reported, once for static cues and once for time-varying ones.
constexpr int kWidth = 1920, kHeight = 1080, kQueueLength = 10, kSeeks = 21;
constexpr int64_t kSecond = 10000000;
constexpr RECT kBlock = {560, 900, 1360, 1020};

// Cues of two seconds every three seconds, for an hour; static or
// time-varying.
class CBenchProvider : public CSubtitleProvider {
public:
    CBenchProvider(CRITICAL_SECTION* owner, bool timeVarying)
        : CSubtitleProvider(owner), m_timeVarying(timeVarying)
    {
    }

    // Positions count from 1 because 0 means no cue. In the gap after a cue the next one is
    // returned: 2.5 s lies in slot 0 but past its 2 s of text, so index 1 and position 2 result; 4
    // s lies inside slot 1 and gives position 2 as well.
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        const int64_t cue = std::max<int64_t>(0, time / (3 * kSecond));
        const int64_t index = time >= cue * 3 * kSecond + 2 * kSecond ? cue + 1 : cue;
        return index < kCues ? static_cast<SubtitlePosition>(index + 1) : 0;
    }
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) override
    {
        return position < kCues ? position + 1 : 0;
    }
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double) override
    {
        return static_cast<int64_t>(position - 1) * 3 * kSecond;
    }
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double) override
    {
        return static_cast<int64_t>(position - 1) * 3 * kSecond + 2 * kSecond;
    }
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition) override { return m_timeVarying; }
    HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t time, double,
                                        RECT* drawnArea) override
    {
        // Times are in 100 ns units, so this takes the milliseconds modulo 256 from the lowest
        // byte. Frames 40 ms apart get different pixels, and the subtraction never borrows from
        // the bytes above.
        const uint32_t pixel = 0x00FFFFFFu - static_cast<uint32_t>(time / 10000 % 0x100);
        for (LONG y = kBlock.top; y < kBlock.bottom; ++y) {
            // The pitch counts bytes, so the row is located before the cast to 32-bit pixels.
            // Nothing is clipped: the picture must hold at least 1360 x 1020 pixels.
            auto* row = reinterpret_cast<uint32_t*>(target->bits + y * target->pitch);
            std::fill(row + kBlock.left, row + kBlock.right, pixel);
        }
        *drawnArea = kBlock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition, SIZE*, SIZE*, POINT*) override
    {
        return E_NOTIMPL;
    }

private:
    // One cue per three seconds: 3600 / 3 = 1200.
    static constexpr int64_t kCues = 1200;
    const bool m_timeVarying;
};

int QueuedCount(IPictureQueue* queue)
{
    int count = 0;
    queue->GetQueueInfo(&count, nullptr, nullptr, nullptr);
    return count;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty. With an even
// count the upper middle is returned: 20 samples give the 11th smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BenchSeeks(const char* label, bool timeVarying)
{
    CRITICAL_SECTION owner;
    InitializeCriticalSection(&owner);
    auto* allocator = new CMemoryPictureAllocator(PictureBufferArgb32, kWidth, kHeight);
    allocator->NonDelegatingAddRef();
    auto* provider = new CBenchProvider(&owner, timeVarying);
    provider->NonDelegatingAddRef();
    HRESULT hr = E_FAIL;
    auto* queue = new CPrerenderQueue(kQueueLength, false, allocator, &hr);
    queue->NonDelegatingAddRef();
    // Rate and time are set before the provider, so both are in place when there is first
    // something to draw.
    queue->SetFrameRate(25);
    queue->SetCurrentTime(0);
    queue->SetProvider(provider);

    std::vector<double> firstMs, fullMs, findUs;
    for (int seek = 0; seek < kSeeks; ++seek) {
        // Forward and back in turn, each time into the middle of a cue.
        const int64_t target = (seek % 2 ? 100 : 1000) * 3 * kSecond + seek * 3 * kSecond + kSecond;
        while (QueuedCount(queue) < kQueueLength)
            Sleep(1); // the previous fill ends before the clock starts
        const double start = slbench::NowMs();
        queue->SetCurrentTime(target);
        double first = -1;
        int finds = 0;
        double findTotalMs = 0;
        // Polls without sleeping, since a sleep's granularity would swamp the time to the first
        // picture.
        for (;;) {
            ISubtitlePicture* picture = nullptr;
            const double before = slbench::NowMs();
            const bool found = queue->FindPicture(target, &picture);
            findTotalMs += slbench::NowMs() - before;
            ++finds;
            // Each picture handed out carries a reference that has to be given back on every turn
            // of the loop.
            if (picture)
                picture->Release();
            if (found && first < 0)
                first = slbench::NowMs() - start;
            // The count alone is not enough: right after the jump it may still include pictures
            // from before it.
            if (first >= 0 && QueuedCount(queue) >= kQueueLength)
                break;
            YieldProcessor();
        }
        if (seek == 0)
            continue; // warm-up
        firstMs.push_back(first);
        fullMs.push_back(slbench::NowMs() - start);
        // The mean cost of one call in this fill, in microseconds: 0.5 ms over 250 calls gives 2
        // us.
        findUs.push_back(findTotalMs * 1000.0 / finds);
    }
    slbench::Report(std::string(label) + " first picture after seek", Median(firstMs), "ms");
    slbench::Report(std::string(label) + " queue of 10 full after seek", Median(fullMs), "ms");
    slbench::Report(std::string(label) + " FindPicture while filling", Median(findUs), "us");

    // The queue goes first, as it was handed the other two, and the lock last, as the provider was
    // built on it.
    queue->NonDelegatingRelease();
    provider->NonDelegatingRelease();
    allocator->NonDelegatingRelease();
    DeleteCriticalSection(&owner);
}

} // namespace

SL_BENCHMARK(PictureQueueFillAfterSeek)
{
    BenchSeeks("1080p static cues", false);
    BenchSeeks("1080p time-varying cue, 25 fps steps", true);
}
