// fuzz_driver.exe: runs one fuzz target in a loop over mutated inputs, in
// process, or replays files through it.
//
//   fuzz_driver.exe TARGET [--seconds N] [--inputs N] [--seed N] [--guard-every N]
//                   [--max-bytes N] [--seeds FOLDER] [--finds FOLDER] [--replay FOLDER]
//   fuzz_driver.exe --list
//
// The seed of the mutations is fixed (1) unless --seed or the environment
// variable SUBLAYER_TEST_SEED gives one, so a run is repeatable. A find
// (fuzz_findings.h) writes its input into FOLDER\TARGET\ and exits with 1;
// a run without finds prints its rate and exits with 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/hresult_error.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_seeds.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/guard_allocator.h"
#include "tools/fuzz/mutation_engine.h"

namespace {

using namespace slfuzz;

// The defaults are those of a run given only a target name; ParseOptions overwrites what the
// environment and the command line set.
struct DriverOptions {
    std::string target;
    // Ignored once maxInputs is set; Fuzz then stops by count alone.
    double seconds = 10;
    uint64_t maxInputs = 0; // 0: no input budget
    uint64_t seed = 1;
    uint32_t guardEvery = 16;
    size_t maxInputBytes = 64 * 1024;
    std::wstring seedFolder = SL_FUZZ_FIXTURES_DIR;
    std::wstring findsFolder = L"fuzz-finds";
    std::wstring replayFolder;
    bool list = false;
};

// Each byte becomes the character of the same value. The cast to unsigned char matters for bytes
// from 0x80 up: a signed 0xE9 would otherwise widen to 0xFFE9 instead of 0x00E9.
std::wstring Widen(const char* text)
{
    std::wstring out;
    for (; *text; ++text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

// For console output only: each UTF-16 unit outside ASCII becomes '?', so the result can't be used
// to open the file.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

bool ParseOptions(int argc, char** argv, DriverOptions& options)
{
    // Read before the arguments, so that --seed wins over the environment. Base 0 accepts
    // prefixes: "0x10" is 16 and "010" is 8.
    if (const char* seed = std::getenv("SUBLAYER_TEST_SEED"); seed && *seed)
        options.seed = std::strtoull(seed, nullptr, 0);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of its branches and, as it
        // begins with '-', ends in the return of false. A second bare word ends there too.
        const bool hasValue = i + 1 < argc;
        if (arg == "--list")
            options.list = true;
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--inputs" && hasValue)
            options.maxInputs = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--seed" && hasValue)
            options.seed = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--guard-every" && hasValue)
            options.guardEvery = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--max-bytes" && hasValue)
            options.maxInputBytes = std::strtoul(argv[++i], nullptr, 0);
        else if (arg == "--seeds" && hasValue)
            options.seedFolder = Widen(argv[++i]);
        else if (arg == "--finds" && hasValue)
            options.findsFolder = Widen(argv[++i]);
        else if (arg == "--replay" && hasValue)
            options.replayFolder = Widen(argv[++i]);
        else if (arg[0] != '-' && options.target.empty())
            options.target = arg;
        else
            return false;
    }
    return options.list || !options.target.empty();
}

// Runs one input; what the target throws is a find unless it is the
// out-of-memory error that callers are documented to see.
void RunOne(const FuzzTarget& target, const FuzzInput& input)
{
    // The target runs between InputStarted and InputFinished so that a fault or hang is charged to
    // this input. The ReportFind calls below must come before InputFinished, which clears the
    // pointer that the find is written from.
    InputStarted(input.data(), input.size());
    try {
        target.run(input);
    } catch (const sl::CHResultError& e) {
        // Running out of memory, as this code or as bad_alloc, is let through and the loop goes on
        // with the next input.
        if (e.Code() != E_OUTOFMEMORY)
            ReportFind("exception", "CHResultError " + std::to_string(static_cast<uint32_t>(e.Code())) + " escaped");
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        ReportFind("exception", std::string("exception escaped: ") + e.what());
    } catch (...) {
        ReportFind("exception", "unknown exception escaped");
    }
    InputFinished();
}

// Runs the files in name order, without asking isSeed or calling prepare. An empty or missing
// folder counts as a success with 0 files.
int Replay(const FuzzTarget& target, const DriverOptions& options)
{
    const std::vector<SeedFile> files = CollectReplayFiles(options.replayFolder);
    for (const SeedFile& file : files) {
        std::printf("replay %s\n", Narrow(file.path).c_str());
        // A find ends the process without flushing stdio; flushed here, the last name printed is
        // the file that caused it.
        std::fflush(stdout);
        RunOne(target, file.bytes);
    }
    std::printf("%s: replayed %u files, no finds\n", target.name, static_cast<unsigned>(files.size()));
    return 0;
}

int Fuzz(const FuzzTarget& target, const DriverOptions& options)
{
    std::vector<FuzzInput> seeds;
    // The files come sorted by path, which keeps the order of the seeds, and so the mutations
    // drawn from them, the same from run to run.
    for (SeedFile& file : CollectSeedFiles(options.seedFolder, options.maxInputBytes))
        if (target.isSeed(file))
            seeds.push_back(std::move(file.bytes));
    std::vector<std::string_view> dictionary(target.tokens.begin(), target.tokens.end());
    dictionary.insert(dictionary.end(), target.moreTokens.begin(), target.moreTokens.end());
    std::printf("%s: %s; %u seeds, seed value %llu, guard pages on 1 block in %u\n", target.name, target.what,
                static_cast<unsigned>(seeds.size()), static_cast<unsigned long long>(options.seed),
                options.guardEvery);
    std::fflush(stdout);
    // Both prepare and the loop over the seeds must come before the engine is built, because seeds
    // is moved into it.
    if (target.prepare)
        target.prepare(seeds);
    for (const FuzzInput& seed : seeds) // the seeds themselves first
        RunOne(target, seed);

    CMutationEngine engine(options.seed, std::move(seeds), std::move(dictionary), options.maxInputBytes);
    // The clock starts after the seeds have run, so neither the time budget nor the input count
    // includes them. With --seconds 0 only the seeds run.
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG budgetMs = static_cast<ULONGLONG>(options.seconds * 1000);
    ULONGLONG nextStatus = start + 30000;
    uint64_t inputs = 0;
    FuzzInput input;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if ((options.maxInputs != 0 && inputs >= options.maxInputs) ||
            (options.maxInputs == 0 && now - start >= budgetMs))
            break;
        // At least 30 seconds have passed here, so the division is by no zero. The next line is
        // set from now, so one slow input doesn't cause a burst of overdue lines.
        if (now >= nextStatus) {
            std::printf("%s: %llu inputs, %.0f per second\n", target.name, static_cast<unsigned long long>(inputs),
                        inputs * 1000.0 / static_cast<double>(now - start));
            std::fflush(stdout);
            nextStatus = now + 30000;
        }
        // The same buffer is filled again on each pass; InputFinished has been called by then, so
        // the bytes may change.
        engine.Next(input);
        RunOne(target, input);
        ++inputs;
    }
    // The tick count moves in steps of several milliseconds, so a very short run can measure 0;
    // the rate below is guarded against that.
    const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
    const GuardStatistics guard = GetGuardStatistics();
    std::printf("%s: %llu inputs in %.1f s, %.0f per second, no finds (%llu guarded blocks, %llu of them on "
                "reused pages, %llu from the heap)\n",
                target.name, static_cast<unsigned long long>(inputs), elapsed,
                elapsed > 0 ? static_cast<double>(inputs) / elapsed : 0.0,
                static_cast<unsigned long long>(guard.guardedBlocks),
                static_cast<unsigned long long>(guard.reusedBlocks),
                static_cast<unsigned long long>(guard.heapBlocks));
    return 0;
}

// Returns 0 for a finished run or a listing and 2 for bad arguments or an unknown target. A find
// doesn't come back through here, as it ends the process with 1.
int Main(int argc, char** argv)
{
    DriverOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: fuzz_driver TARGET [--seconds N] [--inputs N] [--seed N] [--guard-every N] "
                             "[--max-bytes N] [--seeds FOLDER] [--finds FOLDER] [--replay FOLDER] | --list\n");
        return 2;
    }
    if (options.list) {
        for (const FuzzTarget& target : FuzzTargets())
            std::printf("%s\t%s\n", target.name, target.what);
        return 0;
    }
    const FuzzTarget* target = FindFuzzTarget(options.target);
    if (!target) {
        std::fprintf(stderr, "fuzz_driver: no target named %s (see --list)\n", options.target.c_str());
        return 2;
    }
    EnableGuardPages(options.guardEvery);
    // Called on this thread because the inputs run on it. From here on the fault filter and memory
    // bound also cover seed loading and prepare, where a find is stored with an empty input; the
    // time bounds apply only while an input runs.
    StartFindWatch(target->name, options.findsFolder, FindLimits{});
    return options.replayFolder.empty() ? Fuzz(*target, options) : Replay(*target, options);
}

} // namespace

// Catches what is thrown outside RunOne, such as a failed allocation while seeds are collected,
// and gives it an exit code apart from that of a find.
int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (...) {
        std::fprintf(stderr, "fuzz_driver: the driver itself failed\n");
        return 3;
    }
}
