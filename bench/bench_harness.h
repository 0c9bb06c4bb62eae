// A small timing harness: benchmarks register themselves with SL_BENCHMARK and
// report figures through Report; timings are medians of repeated runs.
#pragma once

#include <functional>
#include <string>

namespace slbench {

// Milliseconds since an arbitrary start, from the performance counter.
double NowMs();

// Runs body repeats times (after one warm-up run) and returns the median
// duration of one run in milliseconds.
double MedianMs(int repeats, const std::function<void()>& body);

// Runs body repeats times (after one warm-up run) and returns the shortest
// run in milliseconds: on a loaded machine the run that was interrupted
// least, which compares two builds better than a median.
double LeastMs(int repeats, const std::function<void()>& body);

// Prints one figure line: "<benchmark>: <label> <value> <unit>".
void Report(const std::string& label, double value, const std::string& unit);

// A folder under the temp folder for generated input files.
std::wstring ScratchFolder();

struct Registration {
    Registration(const char* name, void (*run)());
};

} // namespace slbench

#define SL_BENCHMARK(name)                                                   \
    static void name();                                                      \
    static slbench::Registration name##_registration(#name, name);           \
    static void name()
