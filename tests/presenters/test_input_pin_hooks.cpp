/*
 * Patches the NewSegment and Receive entries of a pin's COM interface tables and checks what the
 * hooks record, what they pass on and what they restore. The fixture notes both original entries,
 * each test installs the hooks and calls through interface pointers, and teardown removes the
 * hooks and compares the entries. The pin's own counters show whether a call arrived, while the sl
 * globals show what was recorded on the way. Because the tables belong to the class and not to one
 * object, a hook left in place would reach later tests too.
 */
#include "presenter_test_support.h"

#include "platform/com_object.h"
#include "presenters/input_pin_hooks.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace {

// A pin that records what reaches its own NewSegment and Receive. Every
// object of this class shares the two interface tables the hooks patch.
class CRecordingPin : public IPin, public IMemInputPin {
public:
    STDMETHODIMP QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The pin lives in the fixture or on the stack, so the counts are constants and Release
    // deletes nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
    STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        ++newSegments;
        lastStart = start;
        lastStop = stop;
        lastRate = rate;
        return S_FALSE; // a result of its own, to see it passed back
    }

    STDMETHODIMP GetAllocator(IMemAllocator**) override { return E_NOTIMPL; }
    STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // The unusual failure code lets a test tell the pin's own answer from one made up by the hook.
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        ++receives;
        lastSample = sample;
        return VFW_E_SAMPLE_REJECTED;
    }
    STDMETHODIMP ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    // Laundered, so that calls go through the interface tables the hooks
    // patch rather than straight to the methods of this known class.
    IPin* Pin()
    {
        IPin* p = this;
        // The empty asm claims to change p, so the compiler can no longer assume which class it
        // points to and must make a real virtual call.
        asm volatile("" : "+r"(p));
        return p;
    }
    IMemInputPin* Input()
    {
        // The conversion moves the pointer to the second base, whose table pointer is separate
        // from that of IPin.
        IMemInputPin* p = this;
        asm volatile("" : "+r"(p));
        return p;
    }
    // A COM object's interface pointer addresses the table pointer itself, so one read gives the
    // array of method entries.
    void** PinTable() { return *reinterpret_cast<void***>(Pin()); }
    void** InputTable() { return *reinterpret_cast<void***>(Input()); }

    int newSegments = 0;
    int receives = 0;
    REFERENCE_TIME lastStart = 0, lastStop = 0;
    double lastRate = 0;
    // Kept as an address to compare; no reference is taken on the sample.
    IMediaSample* lastSample = nullptr;
};

class InputPinHooks : public testing::Test {
protected:
    void SetUp() override
    {
        // Entries count from zero with the three IUnknown methods first: NewSegment is the
        // fifteenth IPin method, so 3 + 14 = 17, and Receive is the fourth of IMemInputPin, so 3 +
        // 3 = 6.
        ownNewSegment = pin.PinTable()[17];
        ownReceive = pin.InputTable()[6];
    }
    void TearDown() override
    {
        // Runs even after a failed assertion, so the shared tables are put back before the next
        // test. Tests that have already removed the hooks rely on a second removal doing nothing.
        sl::RemoveInputPinHooks();
        EXPECT_EQ(pin.PinTable()[17], ownNewSegment);
        EXPECT_EQ(pin.InputTable()[6], ownReceive);
    }
    CRecordingPin pin;
    void* ownNewSegment = nullptr;
    void* ownReceive = nullptr;
};

TEST_F(InputPinHooks, NewSegmentIsRecordedAndPassedOnUnchanged)
{
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    EXPECT_EQ(sl::g_segmentStart.load(), 0);
    // Times are in 100 ns units, so this segment runs from 5 s to 9 s. S_FALSE can be seen here
    // only if the hook returns the pin's result.
    EXPECT_EQ(pin.Pin()->NewSegment(50000000, 90000000, 1.5), S_FALSE);
    EXPECT_EQ(sl::g_segmentStart.load(), 50000000);
    EXPECT_EQ(pin.newSegments, 1);
    EXPECT_EQ(pin.lastStart, 50000000);
    EXPECT_EQ(pin.lastStop, 90000000);
    EXPECT_EQ(pin.lastRate, 1.5);
    const sl::PinSegment segment = sl::SegmentOfPin(pin.Pin());
    EXPECT_EQ(segment.start, 50000000);
    EXPECT_GE(segment.count, 1u);
}

TEST_F(InputPinHooks, ReceiveRecordsTheSampleStart)
{
    // S_FALSE, given when COM is already set up on this thread, also counts as success and is
    // balanced by the same CoUninitialize.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0, true);
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMemAllocator, reinterpret_cast<void**>(&allocator)),
              S_OK);
    // One buffer of 16 bytes, alignment 1 and no prefix. Properties must be set and committed
    // before GetBuffer can hand out a sample.
    ALLOCATOR_PROPERTIES wanted = {1, 16, 1, 0}, got = {};
    ASSERT_EQ(allocator->SetProperties(&wanted, &got), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = 1234567, stop = 2345678;
    sample->SetTime(&start, &stop);

    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    EXPECT_EQ(pin.Input()->Receive(sample), VFW_E_SAMPLE_REJECTED);
    EXPECT_EQ(sl::g_lastSampleStart.load(), 1234567);
    EXPECT_EQ(pin.receives, 1);
    EXPECT_EQ(pin.lastSample, sample);
    // A sample without times leaves the last start.
    sample->SetTime(nullptr, nullptr);
    // The call must still reach the pin, hence two receives, though there is no start to record.
    pin.Input()->Receive(sample);
    EXPECT_EQ(sl::g_lastSampleStart.load(), 1234567);
    EXPECT_EQ(pin.receives, 2);

    // The sample goes back before its allocator is decommitted and released, and both are gone
    // before COM is closed.
    sample->Release();
    allocator->Decommit();
    allocator->Release();
    CoUninitialize();
}

TEST_F(InputPinHooks, InstallingTwiceLeavesOneLevel)
{
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    // Each installation has its own number, even when the same pin is hooked again.
    const uint32_t first = sl::InputPinHooksInstallation();
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    EXPECT_NE(sl::InputPinHooksInstallation(), first);
    // If the second install had saved the first hook as the original entry, this call would not
    // reach the pin exactly once.
    pin.Pin()->NewSegment(7, 8, 1.0);
    EXPECT_EQ(pin.newSegments, 1);
    sl::RemoveInputPinHooks();
    EXPECT_FALSE(sl::InputPinHooksInstalled());
    EXPECT_EQ(pin.PinTable()[17], ownNewSegment);
    EXPECT_EQ(pin.InputTable()[6], ownReceive);
    // Unhooked: the recorded start stays where it was.
    pin.Pin()->NewSegment(99, 100, 1.0);
    EXPECT_EQ(sl::g_segmentStart.load(), 7);
}

TEST_F(InputPinHooks, OnlyTheCurrentInstallationIsRemovedByItsOwner)
{
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    const uint32_t older = sl::InputPinHooksInstallation();
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    const uint32_t current = sl::InputPinHooksInstallation();
    // A stale number must leave the newer hooks alone, so an earlier owner cannot take them away
    // from its successor.
    sl::RemoveInputPinHooksIfCurrent(older);
    EXPECT_TRUE(sl::InputPinHooksInstalled());
    sl::RemoveInputPinHooksIfCurrent(current);
    EXPECT_FALSE(sl::InputPinHooksInstalled());
}

TEST_F(InputPinHooks, HookedModuleCannotBeUnloaded)
{
    // Patched entries point at hook code, so the hooks hold one live object for as long as they
    // are in. Installing again adds no second one, and removing again must not drop the count
    // below where it began.
    const LONG before = sl::GetLiveObjectCount();
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    EXPECT_EQ(sl::GetLiveObjectCount(), before + 1);
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    EXPECT_EQ(sl::GetLiveObjectCount(), before + 1);
    sl::RemoveInputPinHooks();
    EXPECT_EQ(sl::GetLiveObjectCount(), before);
    sl::RemoveInputPinHooks();
    EXPECT_EQ(sl::GetLiveObjectCount(), before);
}

TEST_F(InputPinHooks, NullArgumentsPatchNothing)
{
    // Either pointer missing refuses the whole installation; teardown then confirms that neither
    // entry was touched.
    EXPECT_FALSE(sl::InstallInputPinHooks(nullptr, pin.Input()));
    EXPECT_FALSE(sl::InstallInputPinHooks(pin.Pin(), nullptr));
    EXPECT_FALSE(sl::InputPinHooksInstalled());
}

// A table outside any module image (as a class built at run time would
// have) cannot be copy-on-write; the hooks still go in as read-write.
TEST_F(InputPinHooks, TablesOutsideAModuleImageAreHookedToo)
{
    struct HeapPin {
        void** pinTable;
        void** inputTable;
    };
    void** pinTable = static_cast<void**>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pinTable, nullptr);
    // The second table starts 64 entries in, clear of the 18 entries of the first and still inside
    // the one page.
    void** inputTable = pinTable + 64;
    // 18 entries are the 3 of IUnknown and 15 of IPin; the 9 below are 3 and the 6 of
    // IMemInputPin.
    for (int i = 0; i < 18; ++i)
        pinTable[i] = pin.PinTable()[i];
    for (int i = 0; i < 9; ++i)
        inputTable[i] = pin.InputTable()[i];
    DWORD previous = 0;
    // Made read-only after filling, so the installation has to change the protection before it can
    // write.
    ASSERT_TRUE(VirtualProtect(pinTable, 4096, PAGE_READONLY, &previous));
    // Same object layout as the pin's two table pointers, pointing at the
    // copies; the calls land on pin through the copied entries.
    HeapPin heap = {pinTable, inputTable};
    // The address of a field holding a table pointer has the same form as an interface pointer.
    auto* heapPin = reinterpret_cast<IPin*>(&heap.pinTable);
    auto* heapInput = reinterpret_cast<IMemInputPin*>(&heap.inputTable);
    ASSERT_TRUE(sl::InstallInputPinHooks(heapPin, heapInput));
    EXPECT_NE(pinTable[17], pin.PinTable()[17]);
    sl::RemoveInputPinHooks();
    EXPECT_EQ(pinTable[17], pin.PinTable()[17]);
    EXPECT_EQ(inputTable[6], pin.InputTable()[6]);
    // The memory is freed only after removal, which has to write the original entries back into
    // it.
    VirtualFree(pinTable, 0, MEM_RELEASE);
}

// A presenter follows the segments of its own renderer's pin only.
TEST_F(InputPinHooks, APresenterStartsOverOnlyOnItsOwnPinsSegments)
{
    // Both pins share the patched tables, so this one's segments pass through the hook as well;
    // only the object pointer tells them apart.
    CRecordingPin otherPin;
    presentertest::CTestWindow window(64, 64);
    HRESULT hr = E_FAIL;
    auto* presenter = new presentertest::CTestPresenter(window.Handle(), &hr, nullptr);
    presenter->NonDelegatingAddRef();
    auto* queue = new presentertest::CRecordingQueue;
    queue->NonDelegatingAddRef();
    presenter->AttachTrackQueues(nullptr, queue, nullptr, nullptr);
    ASSERT_TRUE(sl::InstallInputPinHooks(pin.Pin(), pin.Input()));
    presenter->FollowSegmentsOf(pin.Pin());

    presenter->SetPresentationTime(36000000000); // an hour in
    otherPin.Pin()->NewSegment(72000000000, 0, 1.0); // another graph seeks to two hours
    presenter->SetPresentationTime(36000400000);
    pin.Pin()->NewSegment(10000000, 0, 1.0); // our graph seeks back to 1 s
    // Coming out as 1 s, not held at the hour, shows that the presenter started over. The 400000
    // steps around it are 40 ms.
    presenter->SetPresentationTime(10000000);
    presenter->SetPresentationTime(10400000);
    const std::vector<int64_t> expected = {36000000000, 36000400000, 10000000, 10400000};
    EXPECT_EQ(queue->currentTimes, expected);

    presenter->NonDelegatingRelease();
    queue->NonDelegatingRelease();
}

} // namespace
