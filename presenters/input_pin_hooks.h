// Hooks on a video renderer's input pin: the presenters must know the
// stream time of the frame they show in the time base of the subtitle
// streams, and only the renderer's input pin sees the start of each new
// segment and the time stamps of the samples. Two entries of the pin's
// interface tables are patched: NewSegment records the segment start,
// Receive the start time of each sample, and both then call the pin's own
// entry with unchanged arguments.
//
// The tables patched are shared by every object of the pin's class in the
// process, so every renderer of that class reports through the same values,
// and hooking a pin of another class first unhooks the one before. Install
// and remove run on the application's thread while the graph is stopped;
// the hooked entries run on streaming threads, and the values they record
// are atomic (64-bit stores tear on i686).
//
// While hooked, the module holds a reference of its own (AddModuleReference)
// so that DllCanUnloadNow cannot let it go with a renderer's table pointing
// into it. Whoever installs the hooks removes them: the presenter that
// installed them in its destruction (through RemoveInputPinHooksIfCurrent),
// the subtitle controller in its destructor.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>

namespace sl {

// Start of the current segment of the hooked renderer's input (100 ns); 0
// after hooking.
extern std::atomic<int64_t> g_segmentStart;
// Start time of the last sample the hooked pin received; 0 after hooking.
extern std::atomic<int64_t> g_lastSampleStart;

// The segments one pin object began through the hook: how many so far and
// the start of the last. A presenter follows its own renderer's pin, so a
// seek in another graph whose renderer shares the hooked class does not
// move its presentation time.
struct PinSegment {
    uint32_t count = 0;
    int64_t start = 0;
};
PinSegment SegmentOfPin(const IPin* pin);

// Patches pin's NewSegment and input's Receive, undoing any earlier hooks
// first, so only one level of hooking ever exists. False, patching nothing,
// for a null argument, on the Windows 9x family, or when the tables cannot
// be made writable.
bool InstallInputPinHooks(IPin* pin, IMemInputPin* input);

// Puts the pin's own entries back where the tables still hold the hooks.
void RemoveInputPinHooks();

// Which installation is in force: changes with every successful install.
uint32_t InputPinHooksInstallation();
// RemoveInputPinHooks when the hooks in force are still those of
// installation (nobody installed anew since).
void RemoveInputPinHooksIfCurrent(uint32_t installation);
bool InputPinHooksInstalled();

} // namespace sl
