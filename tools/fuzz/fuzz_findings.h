// What makes an input a find, and what happens then: a fault (reported with
// the faulting module + offset and what the faulting address was to the
// guard arena), an input running longer than the time bound, a process
// whose memory passes the memory bound, a target's own check failing (a
// frame's guard bytes) or an exception escaping a target. A find writes the
// input and a report beside it into the finds folder and ends the process
// with exit code 1, so that a find is never lost and never missed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace slfuzz {

struct FindLimits {
    // An input whose worker thread spends more processor time than this is a
    // hang; the wall-clock bound catches a thread that waits forever without
    // spinning (kept looser so that a loaded machine gives no false finds).
    uint32_t inputCpuMs = 2000;
    uint32_t inputWallMs = 10000;
    // Private bytes of the whole process.
    uint64_t processBytes = uint64_t(1) << 30;
};

// Installs the fault filter and starts the watchdog thread. target names
// the finds' subfolder of findsFolder (created when missing).
void StartFindWatch(const std::string& target, const std::wstring& findsFolder, const FindLimits& limits);

// The input the worker thread is about to run, and that it is done; the
// bytes must stay unchanged until InputFinished.
void InputStarted(const void* data, size_t size);
void InputFinished();

// Records the current input as a find of kind with the given detail text
// and ends the process. Callable from the worker thread.
[[noreturn]] void ReportFind(const char* kind, const std::string& detail);

// FNV-1a of the bytes: names a find's file.
uint32_t HashBytes(const void* data, size_t size);

} // namespace slfuzz
