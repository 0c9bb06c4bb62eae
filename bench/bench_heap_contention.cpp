// What a heap call costs when the preparation threads allocate at once: one
// thread, then eight, each doing malloc and free of the small sizes a turned
// line's temporaries have. Under Wine every heap call of every thread takes
// one lock, and under contention each call costs many times the lone one: the
// reason the raster stages keep their working memory between items
// (render/raster/scratch_pool.h, kept_blocks.h). Printed beside it, the same
// with a block taken from and given back to a kept set under a mutex, as the
// scratch pools do.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bench_harness.h"

namespace {

constexpr int kRounds = 20000;
constexpr int kBlocksPerRound = 16;

// ns per malloc + free pair on each of threads threads at once.
double HeapPairNs(int threads)
{
    const double start = slbench::NowMs();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([] {
            void* blocks[kBlocksPerRound];
            for (int i = 0; i < kRounds; ++i) {
                for (int k = 0; k < kBlocksPerRound; ++k)
                    blocks[k] = std::malloc(64 + k * 32);
                for (int k = 0; k < kBlocksPerRound; ++k)
                    std::free(blocks[k]);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return (slbench::NowMs() - start) * 1e6 / (double(kRounds) * kBlocksPerRound);
}

// The same count of take + give pairs on a mutex-guarded set of blocks.
double KeptPairNs(int threads)
{
    std::mutex mutex;
    std::vector<void*> kept;
    const double start = slbench::NowMs();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kRounds * kBlocksPerRound; ++i) {
                void* block = nullptr;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!kept.empty()) {
                        block = kept.back();
                        kept.pop_back();
                    }
                }
                if (!block)
                    block = std::malloc(4096);
                std::lock_guard<std::mutex> lock(mutex);
                kept.push_back(block);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (void* block : kept)
        std::free(block);
    return (slbench::NowMs() - start) * 1e6 / (double(kRounds) * kBlocksPerRound);
}

} // namespace

SL_BENCHMARK(HeapContention)
{
    for (int threads : {1, 8}) {
        slbench::Report("malloc + free, " + std::to_string(threads) + " thread(s) at once", HeapPairNs(threads),
                        "ns per pair per thread");
        slbench::Report("kept-set take + give, " + std::to_string(threads) + " thread(s) at once",
                        KeptPairNs(threads), "ns per pair per thread");
    }
}
