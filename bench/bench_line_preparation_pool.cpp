// The line preparation pool's own cost: rounds of a few or many tasks of a
// fixed amount of work, as a frame of few or many changing lines hands out.
// Figures: the median and the 90th percentile of a round's time, beside the
// time the same tasks take on the calling thread alone, and the tasks the
// caller ran itself. With SUBLAYER_BENCH_POOL_ROUNDS set, that many rounds
// per row (400 when unset). LinePreparationPoolFirstRound times the first
// round of fresh pools (one pool per 20 of those rounds).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "render/styled_text/line_preparation_pool.h"

namespace {

// About the given number of microseconds of arithmetic, the same on every
// thread.
void Work(double microseconds)
{
    const double end = slbench::NowMs() + microseconds / 1000.0;
    volatile unsigned sink = 0;
    while (slbench::NowMs() < end) {
        for (unsigned n = 0; n < 200; ++n)
            sink = sink + n;
    }
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * share))];
}

int Rounds()
{
    char text[32] = {};
    if (GetEnvironmentVariableA("SUBLAYER_BENCH_POOL_ROUNDS", text, sizeof text) > 0)
        return std::max(1, std::atoi(text));
    return 400;
}

} // namespace

SL_BENCHMARK(LinePreparationPoolRounds)
{
    const struct {
        size_t tasks;
        double microseconds;
    } rows[] = {{2, 300}, {3, 300}, {2, 50}, {8, 300}, {40, 300}, {40, 900}};
    const int rounds = Rounds();
    sl::CLinePreparationPool pool;
    for (const auto& row : rows) {
        std::vector<double> times;
        double callerTasks = 0;
        for (int r = 0; r < rounds; ++r) {
            const double start = slbench::NowMs();
            pool.Run(row.tasks, [&](size_t) { Work(row.microseconds); });
            times.push_back(slbench::NowMs() - start);
            callerTasks += double(pool.CallerTasksOfLastRound());
            // A frame's other work between rounds: the workers go to sleep.
            Sleep(1);
        }
        const std::string name =
            std::to_string(row.tasks) + " tasks of " + std::to_string(int(row.microseconds)) + " us";
        slbench::Report(name + " median", Percentile(times, 0.5), "ms per round");
        slbench::Report(name + " 90th percentile", Percentile(times, 0.9), "ms per round");
        slbench::Report(name + " on the caller alone", double(row.tasks) * row.microseconds / 1000.0, "ms");
        slbench::Report(name + " tasks run by the caller", callerTasks / rounds, "per round");
    }
}

// The first round of a fresh pool, as a first frame has it: 40 tasks of
// 300 us, right after the pool is made, and the same with the workers
// started 1.5 ms before the round (StartWorkersAhead, as the drawing thread
// does before it lays out a frame's entries), against a round of a pool
// whose workers are up. Each figure is the median over fresh pools; the
// time of making the pool and starting its workers is in the figures.
SL_BENCHMARK(LinePreparationPoolFirstRound)
{
    constexpr size_t kTasks = 40;
    constexpr double kTaskMicroseconds = 300;
    constexpr double kLayoutMicroseconds = 1500;
    const int pools = std::max(1, Rounds() / 20);
    const auto task = [&](size_t) { Work(kTaskMicroseconds); };
    std::vector<double> cold, ahead, warm;
    for (int n = 0; n < pools; ++n) {
        {
            const double start = slbench::NowMs();
            sl::CLinePreparationPool pool;
            pool.Run(kTasks, task);
            cold.push_back(slbench::NowMs() - start);
            Sleep(1);
            const double again = slbench::NowMs();
            pool.Run(kTasks, task);
            warm.push_back(slbench::NowMs() - again);
        }
        {
            const double start = slbench::NowMs();
            sl::CLinePreparationPool pool;
            pool.StartWorkersAhead(kTasks);
            Work(kLayoutMicroseconds);
            pool.Run(kTasks, task);
            ahead.push_back(slbench::NowMs() - start - kLayoutMicroseconds / 1000.0);
        }
    }
    slbench::Report("first round of a fresh pool, 40 tasks of 300 us", Percentile(cold, 0.5), "ms (median)");
    slbench::Report("the same, workers started 1.5 ms ahead (that 1.5 ms not counted)", Percentile(ahead, 0.5),
                    "ms (median)");
    slbench::Report("a later round of the same pool", Percentile(warm, 0.5), "ms (median)");
}
