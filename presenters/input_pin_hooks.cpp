#include "presenters/input_pin_hooks.h"

#include "platform/com_object.h"
#include "platform/lock_scope.h"

namespace sl {

std::atomic<int64_t> g_segmentStart{0};
std::atomic<int64_t> g_lastSampleStart{0};

namespace {

// Pins seen beginning segments. Slots are claimed once and never freed: a
// pin's address reused by a new pin continues its count, which only tells
// that a segment began. Past the last slot, further pins are not followed.
struct PinSegmentSlot {
    std::atomic<const IPin*> pin{nullptr};
    std::atomic<uint32_t> count{0};
    std::atomic<int64_t> start{0};
};
constexpr int kPinSegmentSlots = 32;
PinSegmentSlot g_pinSegments[kPinSegmentSlots];

PinSegmentSlot* FindPinSlot(const IPin* pin, bool claim)
{
    for (PinSegmentSlot& slot : g_pinSegments) {
        const IPin* held = slot.pin.load();
        if (held == pin)
            return &slot;
        if (!held && claim) {
            const IPin* expected = nullptr;
            if (slot.pin.compare_exchange_strong(expected, pin) || expected == pin)
                return &slot;
        }
        if (!held && !claim)
            return nullptr; // slots fill in order: the pin has none
    }
    return nullptr;
}

void RecordSegment(const IPin* pin, int64_t start)
{
    if (PinSegmentSlot* slot = FindPinSlot(pin, true)) {
        slot->start.store(start);
        slot->count.fetch_add(1);
    }
}

// Positions in the interfaces' function tables (IUnknown's three first).
constexpr int kNewSegmentSlot = 17;  // IPin::NewSegment, the last of 18
constexpr int kReceiveSlot = 6;      // IMemInputPin::Receive, of 9
constexpr int kPinTableEntries = 18;
constexpr int kInputTableEntries = 9;

using NewSegmentEntry = HRESULT(STDMETHODCALLTYPE*)(IPin*, REFERENCE_TIME, REFERENCE_TIME,
                                                    double);
using ReceiveEntry = HRESULT(STDMETHODCALLTYPE*)(IMemInputPin*, IMediaSample*);

struct HookState {
    CRITICAL_SECTION lock; // serialises install and remove
    void** pinTable = nullptr;   // the patched tables, null when not hooked
    void** inputTable = nullptr;
    uint32_t installation = 0;
    HookState() { InitializeCriticalSection(&lock); }
};

HookState& State()
{
    static HookState state;
    return state;
}

// The pin's own entries; read by the hooked entries on streaming threads.
std::atomic<NewSegmentEntry> g_savedNewSegment{nullptr};
std::atomic<ReceiveEntry> g_savedReceive{nullptr};

void** TableOf(IUnknown* object) { return *reinterpret_cast<void***>(object); }

// Writes value into table[slot] with the first entries of the table made
// writable for the moment. Copy-on-write suits tables in a module's image;
// a table in other memory needs plain read-write. False when neither can
// be had, and nothing is written.
bool WriteTableEntry(void** table, int entries, int slot, void* value)
{
    const SIZE_T bytes = sizeof(void*) * entries;
    DWORD previous = 0;
    if (!VirtualProtect(table, bytes, PAGE_WRITECOPY, &previous) &&
        !VirtualProtect(table, bytes, PAGE_READWRITE, &previous))
        return false;
    table[slot] = value;
    DWORD ignored = 0;
    VirtualProtect(table, bytes, previous, &ignored);
    FlushInstructionCache(GetCurrentProcess(), table, bytes);
    return true;
}

HRESULT STDMETHODCALLTYPE HookedNewSegment(IPin* pin, REFERENCE_TIME start, REFERENCE_TIME stop,
                                           double rate)
{
    g_segmentStart.store(start);
    RecordSegment(pin, start);
    const NewSegmentEntry own = g_savedNewSegment.load();
    return own ? own(pin, start, stop, rate) : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE HookedReceive(IMemInputPin* input, IMediaSample* sample)
{
    REFERENCE_TIME start = 0, stop = 0;
    if (sample && SUCCEEDED(sample->GetTime(&start, &stop)))
        g_lastSampleStart.store(start);
    const ReceiveEntry own = g_savedReceive.load();
    return own ? own(input, sample) : E_UNEXPECTED;
}

void RemoveLocked(HookState& state)
{
    if (!state.pinTable || !state.inputTable)
        return;
    void* const newSegmentHook = reinterpret_cast<void*>(&HookedNewSegment);
    void* const receiveHook = reinterpret_cast<void*>(&HookedReceive);
    if (state.pinTable[kNewSegmentSlot] == newSegmentHook)
        WriteTableEntry(state.pinTable, kPinTableEntries, kNewSegmentSlot,
                        reinterpret_cast<void*>(g_savedNewSegment.load()));
    if (state.inputTable[kReceiveSlot] == receiveHook)
        WriteTableEntry(state.inputTable, kInputTableEntries, kReceiveSlot,
                        reinterpret_cast<void*>(g_savedReceive.load()));
    state.pinTable = nullptr;
    state.inputTable = nullptr;
    g_savedNewSegment.store(nullptr);
    g_savedReceive.store(nullptr);
    ReleaseModuleReference();
}

} // namespace

PinSegment SegmentOfPin(const IPin* pin)
{
    PinSegment segment;
    if (const PinSegmentSlot* slot = pin ? FindPinSlot(pin, false) : nullptr) {
        // The count first: the hook stores the start before it counts, so a
        // new count comes with its start, and a start newer than the count
        // read is only taken again on the next read.
        segment.count = slot->count.load();
        segment.start = slot->start.load();
    }
    return segment;
}

bool InstallInputPinHooks(IPin* pin, IMemInputPin* input)
{
    if (!pin || !input || (GetVersion() & 0x80000000u))
        return false;
    HookState& state = State();
    CLockScope hold(state.lock);
    g_segmentStart.store(0);
    g_lastSampleStart.store(0);
    RemoveLocked(state);

    void** pinTable = TableOf(pin);
    void** inputTable = TableOf(input);
    void* const newSegmentHook = reinterpret_cast<void*>(&HookedNewSegment);
    void* const receiveHook = reinterpret_cast<void*>(&HookedReceive);
    // A table still holding a hook (left by a module copy that did not
    // remove it) has no own entry to save: hooking it again would call
    // itself.
    if (pinTable[kNewSegmentSlot] == newSegmentHook || inputTable[kReceiveSlot] == receiveHook)
        return false;
    g_savedNewSegment.store(reinterpret_cast<NewSegmentEntry>(pinTable[kNewSegmentSlot]));
    g_savedReceive.store(reinterpret_cast<ReceiveEntry>(inputTable[kReceiveSlot]));
    if (!WriteTableEntry(pinTable, kPinTableEntries, kNewSegmentSlot, newSegmentHook)) {
        g_savedNewSegment.store(nullptr);
        g_savedReceive.store(nullptr);
        return false;
    }
    if (!WriteTableEntry(inputTable, kInputTableEntries, kReceiveSlot, receiveHook)) {
        WriteTableEntry(pinTable, kPinTableEntries, kNewSegmentSlot,
                        reinterpret_cast<void*>(g_savedNewSegment.load()));
        g_savedNewSegment.store(nullptr);
        g_savedReceive.store(nullptr);
        return false;
    }
    state.pinTable = pinTable;
    state.inputTable = inputTable;
    ++state.installation;
    AddModuleReference();
    return true;
}

void RemoveInputPinHooks()
{
    HookState& state = State();
    CLockScope hold(state.lock);
    RemoveLocked(state);
}

uint32_t InputPinHooksInstallation()
{
    HookState& state = State();
    CLockScope hold(state.lock);
    return state.installation;
}

void RemoveInputPinHooksIfCurrent(uint32_t installation)
{
    HookState& state = State();
    CLockScope hold(state.lock);
    if (state.installation == installation)
        RemoveLocked(state);
}

bool InputPinHooksInstalled()
{
    HookState& state = State();
    CLockScope hold(state.lock);
    return state.pinTable != nullptr;
}

} // namespace sl
