/*
 * Collects the benchmarks, runs them and gives them their timing and printing helpers. Each
 * Registration appends a name and a function to one shared list, and main walks that list, running
 * the entries whose name contains the first argument, or all of them without one. Before each run
 * main sets the current name, which Report puts in front of every figure. The exit code is 1 when
 * nothing ran.
 */
#include "bench/bench_harness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace slbench {

namespace {

struct Entry {
    const char* name;
    void (*run)();
};

std::vector<Entry>& Entries()
{
    // A local static is built on first use, so registrations made during static initialisation in
    // other source files find the list ready, whatever their order.
    static std::vector<Entry> entries;
    return entries;
}

const char* g_current = "";

} // namespace

Registration::Registration(const char* name, void (*run)()) { Entries().push_back({name, run}); }

double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double MedianMs(int repeats, const std::function<void()>& body)
{
    // One untimed run first, so that first-use costs stay out of the figures; the body therefore
    // runs repeats + 1 times.
    body();
    std::vector<double> times;
    for (int i = 0; i < std::max(repeats, 1); ++i) {
        double start = NowMs();
        body();
        times.push_back(NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    // With an even count this takes the upper of the two middle values: index 2 of 4.
    return times[times.size() / 2];
}

double LeastMs(int repeats, const std::function<void()>& body)
{
    body();
    double least = 1e300;
    for (int i = 0; i < std::max(repeats, 1); ++i) {
        const double start = NowMs();
        body();
        least = std::min(least, NowMs() - start);
    }
    return least;
}

void Report(const std::string& label, double value, const std::string& unit)
{
    printf("%s: %s %.3f %s\n", g_current, label.c_str(), value, unit.c_str());
    fflush(stdout);
}

std::wstring ScratchFolder()
{
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    std::wstring folder(temp, n);
    folder += L"sublayer_bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

} // namespace slbench

int main(int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    int ran = 0;
    for (const auto& entry : slbench::Entries()) {
        if (*filter && !strstr(entry.name, filter))
            continue;
        slbench::g_current = entry.name;
        entry.run();
        ++ran;
    }
    if (ran == 0)
        fprintf(stderr, "no benchmark matches '%s'\n", filter);
    return ran ? 0 : 1;
}
