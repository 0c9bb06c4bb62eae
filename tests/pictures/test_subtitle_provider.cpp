#include "pictures/subtitle_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// {6A0F3E1C-52B7-4D0E-9C61-2F8B7A3D4E10}
const CLSID kTestProviderClass = {
    0x6a0f3e1c, 0x52b7, 0x4d0e, {0x9c, 0x61, 0x2f, 0x8b, 0x7a, 0x3d, 0x4e, 0x10}};

// The smallest provider: one stream named after its file, no segments.
class CTestProvider : public sl::CSubtitleProvider, public sl::ISubtitleStreamInfo {
public:
    explicit CTestProvider(CRITICAL_SECTION* ownerLock) : CSubtitleProvider(ownerLock) {}

    using CSubtitleProvider::WaitingLockCount;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (object && IsEqualIID(iid, sl::IID_ISubtitleStreamInfo))
            return GetInterface(static_cast<sl::ISubtitleStreamInfo*>(this), object);
        return CSubtitleProvider::NonDelegatingQueryInterface(iid, object);
    }

    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t, double) override { return 0; }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition, double) override { return 0; }
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return false; }
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer*, int64_t, double, RECT* drawn) override
    {
        if (drawn)
            *drawn = RECT{};
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*,
                                                 POINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* out) override
    {
        return CopyClassId(kTestProviderClass, out);
    }
    int STDMETHODCALLTYPE CountStreams() override { return 1; }
    HRESULT STDMETHODCALLTYPE DescribeStreamSource(int index, LPWSTR* text, LCID* language) override
    {
        ResetStreamDescription(text, language);
        if (index != 0)
            return E_INVALIDARG;
        if (m_path.empty())
            return E_FAIL;
        return text ? CopyStreamText(m_path, text) : S_OK;
    }
    int STDMETHODCALLTYPE GetActiveStream() override { return 0; }
    HRESULT STDMETHODCALLTYPE SetActiveStream(int index) override
    {
        return index == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE ReloadFromFile() override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE DescribeStream(int index, LPWSTR* name, LCID* language) override
    {
        ResetStreamDescription(name, language);
        if (index != 0)
            return E_INVALIDARG;
        if (language)
            *language = 0x0409;
        return name ? CopyStreamText(L"English", name) : S_OK;
    }
    bool STDMETHODCALLTYPE GetFlagOption() override { return false; }
    HRESULT STDMETHODCALLTYPE SetFlagOption(bool) override { return S_OK; }

    std::wstring m_path;
};

// The owner's critical section and a provider over it. Heap-held so that a
// scenario that deadlocks can be abandoned (leaked) while its threads stay
// blocked, and the test fails instead of hanging.
struct Scene {
    CRITICAL_SECTION owner;
    CTestProvider* provider;

    explicit Scene(bool withOwner = true)
    {
        InitializeCriticalSection(&owner);
        provider = new CTestProvider(withOwner ? &owner : nullptr);
        provider->NonDelegatingAddRef();
    }
    ~Scene()
    {
        provider->NonDelegatingRelease();
        DeleteCriticalSection(&owner);
    }
};

constexpr DWORD kWatchdogMs = 20000;

DWORD WINAPI RunBody(void* parameter)
{
    try {
        (*static_cast<std::function<void()>*>(parameter))();
    } catch (...) {
        ADD_FAILURE() << "exception on a test thread";
    }
    return 0;
}

// Runs each body on its own thread and waits for all of them, at most
// kWatchdogMs. On a time-out the threads are left blocked and everything
// they use is leaked, so the caller only reports the failure.
bool RunOnThreads(std::vector<std::function<void()>> bodies)
{
    auto* shared = new std::vector<std::function<void()>>(std::move(bodies));
    std::vector<HANDLE> threads;
    for (auto& body : *shared) {
        HANDLE thread = CreateThread(nullptr, 0, RunBody, &body, 0, nullptr);
        if (!thread) {
            ADD_FAILURE() << "CreateThread failed";
            return false;
        }
        threads.push_back(thread);
    }
    DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE,
                                          kWatchdogMs);
    if (waited >= WAIT_OBJECT_0 + threads.size())
        return false; // blocked threads still use *shared: leave it
    for (HANDLE thread : threads)
        CloseHandle(thread);
    delete shared;
    return true;
}

// Polls until condition holds, within the watchdog's time.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWatchdogMs; Sleep(1)) {
        if (condition())
            return true;
    }
    return false;
}

// Whether the lock is free of every thread's hold, the caller's included:
// asked by a fresh thread, for which a lock held by anyone is taken.
struct Probe {
    CRITICAL_SECTION* lock;
    bool taken;
};

DWORD WINAPI ProbeLock(void* parameter)
{
    auto* probe = static_cast<Probe*>(parameter);
    probe->taken = TryEnterCriticalSection(probe->lock) != FALSE;
    if (probe->taken)
        LeaveCriticalSection(probe->lock);
    return 0;
}

bool FreeForAnotherThread(CRITICAL_SECTION* lock)
{
    Probe probe = {lock, false};
    HANDLE thread = CreateThread(nullptr, 0, ProbeLock, &probe, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return probe.taken;
}

TEST(SubtitleProvider, InterfacesAndLifetime)
{
    LONG before = sl::GetLiveObjectCount();
    {
        Scene scene;
        sl::ISubtitleProvider* provider = nullptr;
        sl::ISubtitleStreamInfo* info = nullptr;
        IUnknown* unknown = nullptr;
        ASSERT_EQ(scene.provider->NonDelegatingQueryInterface(
                      sl::IID_ISubtitleProvider, reinterpret_cast<void**>(&provider)),
                  S_OK);
        ASSERT_EQ(provider->QueryInterface(sl::IID_ISubtitleStreamInfo,
                                           reinterpret_cast<void**>(&info)),
                  S_OK);
        ASSERT_EQ(info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        IUnknown* again = nullptr;
        ASSERT_EQ(provider->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
        EXPECT_EQ(unknown, again); // one identity
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(provider->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        again->Release();
        unknown->Release();
        info->Release();
        EXPECT_EQ(provider->Release(), 1u);
    }
    EXPECT_EQ(sl::GetLiveObjectCount(), before);
}

TEST(SubtitleProvider, NullOwnerLockFails)
{
    Scene scene(false);
    EXPECT_EQ(scene.provider->LockOwner(), E_FAIL);
    EXPECT_EQ(scene.provider->UnlockOwner(), E_FAIL);
    EXPECT_EQ(scene.provider->DetachLock(), S_OK);
    EXPECT_EQ(scene.provider->LockOwner(), E_FAIL);
    sl::COwnerLockHold hold(scene.provider);
    EXPECT_FALSE(hold.Held());
}

TEST(SubtitleProvider, HoldsAreCountedPerThread)
{
    Scene scene;
    sl::CSubtitleProvider* provider = scene.provider;
    ASSERT_EQ(provider->LockOwner(), S_OK);
    ASSERT_EQ(provider->LockOwner(), S_OK);
    EXPECT_FALSE(FreeForAnotherThread(&scene.owner));

    // A thread without a hold cannot leave this thread's.
    HRESULT otherUnlock = S_OK;
    ASSERT_TRUE(RunOnThreads({[&] { otherUnlock = provider->UnlockOwner(); }}));
    EXPECT_EQ(otherUnlock, E_FAIL);
    EXPECT_FALSE(FreeForAnotherThread(&scene.owner));

    EXPECT_EQ(provider->UnlockOwner(), S_OK);
    EXPECT_FALSE(FreeForAnotherThread(&scene.owner)); // one hold left
    EXPECT_EQ(provider->UnlockOwner(), S_OK);
    EXPECT_TRUE(FreeForAnotherThread(&scene.owner));

    // An unmatched UnlockOwner leaves nothing: the creator's own entry stays.
    EnterCriticalSection(&scene.owner);
    EXPECT_EQ(provider->UnlockOwner(), E_FAIL);
    EXPECT_FALSE(FreeForAnotherThread(&scene.owner));
    LeaveCriticalSection(&scene.owner);
    EXPECT_TRUE(FreeForAnotherThread(&scene.owner));

    {
        sl::COwnerLockHold hold(provider);
        EXPECT_TRUE(hold.Held());
        EXPECT_FALSE(FreeForAnotherThread(&scene.owner));
    }
    EXPECT_TRUE(FreeForAnotherThread(&scene.owner));
}

TEST(SubtitleProvider, DetachLeavesOnlyTheCallersHolds)
{
    // The calling thread's holds are given back at once, exactly once.
    {
        Scene scene;
        sl::CSubtitleProvider* provider = scene.provider;
        ASSERT_EQ(provider->LockOwner(), S_OK);
        ASSERT_EQ(provider->LockOwner(), S_OK);
        EXPECT_EQ(provider->DetachLock(), S_OK);
        EXPECT_TRUE(FreeForAnotherThread(&scene.owner));
        EXPECT_EQ(provider->UnlockOwner(), E_FAIL);
        // A second detach has nothing of this thread's to leave.
        EnterCriticalSection(&scene.owner);
        EXPECT_EQ(provider->DetachLock(), S_OK);
        EXPECT_FALSE(FreeForAnotherThread(&scene.owner));
        LeaveCriticalSection(&scene.owner);
    }
    // Another thread's hold is never left by the detaching thread; its own
    // UnlockOwner leaves it.
    {
        Scene scene;
        sl::CSubtitleProvider* provider = scene.provider;
        ASSERT_EQ(provider->LockOwner(), S_OK);
        HRESULT detached = E_FAIL;
        ASSERT_TRUE(RunOnThreads({[&] { detached = provider->DetachLock(); }}));
        EXPECT_EQ(detached, S_OK);
        EXPECT_FALSE(FreeForAnotherThread(&scene.owner));
        EXPECT_EQ(provider->UnlockOwner(), S_OK);
        EXPECT_TRUE(FreeForAnotherThread(&scene.owner));
    }
}

// A render-ahead queue is destroyed and a new one gets the same provider
// (what presenters do after a device reset): the provider must still lock.
TEST(SubtitleProvider, DetachDoesNotDisableTheProvider)
{
    Scene scene;
    sl::CSubtitleProvider* provider = scene.provider;
    HRESULT oldWorker = E_FAIL;
    ASSERT_TRUE(RunOnThreads({[&] {
        oldWorker = provider->LockOwner();
        provider->UnlockOwner();
    }}));
    EXPECT_EQ(oldWorker, S_OK);
    EXPECT_EQ(provider->DetachLock(), S_OK);

    HRESULT newWorkerLock = E_FAIL, newWorkerUnlock = E_FAIL;
    bool heldWhileLocked = false;
    ASSERT_TRUE(RunOnThreads({[&] {
        newWorkerLock = provider->LockOwner();
        heldWhileLocked = !FreeForAnotherThread(&scene.owner);
        newWorkerUnlock = provider->UnlockOwner();
    }}));
    EXPECT_EQ(newWorkerLock, S_OK);
    EXPECT_TRUE(heldWhileLocked);
    EXPECT_EQ(newWorkerUnlock, S_OK);
    EXPECT_TRUE(FreeForAnotherThread(&scene.owner));
}

// One renderer holds the owner lock and unlocks while a second renderer
// waits in LockOwner. Taking the provider's own lock around the wait would
// deadlock these two.
TEST(SubtitleProvider, UnlockWhileAnotherThreadWaits)
{
    auto scene = std::make_unique<Scene>();
    sl::CSubtitleProvider* provider = scene->provider;
    CTestProvider* test = scene->provider;
    HANDLE firstHolds = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE secondWaits = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HRESULT> firstUnlock{E_FAIL}, secondLock{E_FAIL}, secondUnlock{E_FAIL};
    std::atomic<bool> sawWaiter{false};

    bool finished = RunOnThreads({
        [&] {
            ASSERT_EQ(provider->LockOwner(), S_OK);
            SetEvent(firstHolds);
            WaitForSingleObject(secondWaits, kWatchdogMs);
            firstUnlock = provider->UnlockOwner();
        },
        [&] {
            WaitForSingleObject(firstHolds, kWatchdogMs);
            secondLock = provider->LockOwner();
            secondUnlock = provider->UnlockOwner();
        },
        [&] {
            WaitForSingleObject(firstHolds, kWatchdogMs);
            sawWaiter = WaitUntil([&] { return test->WaitingLockCount() == 1; });
            SetEvent(secondWaits);
        },
    });
    if (!finished) {
        scene.release();
        FAIL() << "the lock operations deadlocked";
    }
    EXPECT_TRUE(sawWaiter);
    EXPECT_EQ(firstUnlock, S_OK);
    EXPECT_EQ(secondLock, S_OK);
    EXPECT_EQ(secondUnlock, S_OK);
    EXPECT_TRUE(FreeForAnotherThread(&scene->owner));
    CloseHandle(firstHolds);
    CloseHandle(secondWaits);
}

// The feeder holds the owner lock; a renderer waits in LockOwner; a queue
// being torn down calls DetachLock. DetachLock must return at once, and the
// waiting renderer gives up without keeping the lock.
TEST(SubtitleProvider, DetachEndsAWaitingLockOwner)
{
    auto scene = std::make_unique<Scene>();
    sl::CSubtitleProvider* provider = scene->provider;
    CTestProvider* test = scene->provider;
    CRITICAL_SECTION* owner = &scene->owner;
    HANDLE feederHolds = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE detached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HRESULT> waitingLock{S_OK}, detach{E_FAIL}, laterUnlock{S_OK};
    std::atomic<bool> sawWaiter{false};

    bool finished = RunOnThreads({
        [&] { // feeder
            EnterCriticalSection(owner);
            SetEvent(feederHolds);
            WaitForSingleObject(detached, kWatchdogMs);
            LeaveCriticalSection(owner);
        },
        [&] { // renderer
            WaitForSingleObject(feederHolds, kWatchdogMs);
            waitingLock = provider->LockOwner();
            laterUnlock = provider->UnlockOwner();
        },
        [&] { // queue teardown
            WaitForSingleObject(feederHolds, kWatchdogMs);
            sawWaiter = WaitUntil([&] { return test->WaitingLockCount() == 1; });
            detach = provider->DetachLock();
            SetEvent(detached);
        },
    });
    if (!finished) {
        scene.release();
        FAIL() << "DetachLock or LockOwner blocked";
    }
    EXPECT_TRUE(sawWaiter);
    EXPECT_EQ(detach, S_OK);
    EXPECT_EQ(waitingLock, E_FAIL);
    EXPECT_EQ(laterUnlock, E_FAIL);
    EXPECT_TRUE(FreeForAnotherThread(owner));
    EXPECT_EQ(test->WaitingLockCount(), 0);
    EXPECT_EQ(provider->LockOwner(), S_OK); // still usable
    EXPECT_EQ(provider->UnlockOwner(), S_OK);
    CloseHandle(feederHolds);
    CloseHandle(detached);
}

// Two renderers lock and unlock (nested, as DrawFrame inside a queue round
// does), a feeder enters the owner lock directly and a third party detaches
// now and then. No deadlock, mutual exclusion throughout, and in the end
// nobody holds the lock.
TEST(SubtitleProvider, StressTwoRenderersFeederAndDetach)
{
    auto scene = std::make_unique<Scene>();
    sl::CSubtitleProvider* provider = scene->provider;
    CRITICAL_SECTION* owner = &scene->owner;
    constexpr int kRounds = 20000;
    auto inside = std::make_shared<std::atomic<int>>(0);
    auto overlaps = std::make_shared<std::atomic<int>>(0);
    auto unmatched = std::make_shared<std::atomic<int>>(0);
    auto renderersDone = std::make_shared<std::atomic<int>>(0);

    auto enter = [=] {
        if (inside->fetch_add(1) != 0)
            ++*overlaps;
    };
    auto leave = [=] { inside->fetch_sub(1); };
    auto renderer = [=] {
        for (int i = 0; i < kRounds; ++i) {
            if (FAILED(provider->LockOwner()))
                continue; // a detach ended this wait
            enter();
            if (i % 3 == 0 && SUCCEEDED(provider->LockOwner())) {
                if (provider->UnlockOwner() != S_OK)
                    ++*unmatched;
            }
            leave();
            if (provider->UnlockOwner() != S_OK)
                ++*unmatched;
        }
        ++*renderersDone;
    };
    auto feeder = [=] {
        while (renderersDone->load() < 2) {
            EnterCriticalSection(owner);
            enter();
            leave();
            LeaveCriticalSection(owner);
            Sleep(0);
        }
    };
    auto detacher = [=] {
        while (renderersDone->load() < 2) {
            provider->DetachLock();
            Sleep(1);
        }
    };

    if (!RunOnThreads({renderer, renderer, feeder, detacher})) {
        scene.release();
        FAIL() << "deadlock among renderers, feeder and DetachLock";
    }
    EXPECT_EQ(overlaps->load(), 0);
    EXPECT_EQ(unmatched->load(), 0);
    EXPECT_TRUE(FreeForAnotherThread(owner));
    EXPECT_EQ(scene->provider->WaitingLockCount(), 0);
}

TEST(SubtitleProvider, StreamInfoWritesOutValuesOnEveryPath)
{
    Scene scene;
    CTestProvider* provider = scene.provider;
    sl::ISubtitleStreamInfo* info = provider;

    CLSID id = GUID_NULL;
    EXPECT_EQ(info->GetClassID(nullptr), E_POINTER);
    EXPECT_EQ(info->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, kTestProviderClass));

    struct Case {
        const char* name;
        bool source; // DescribeStreamSource, else DescribeStream
        int index;
        bool withPath;
        HRESULT result;
        const wchar_t* text; // null: no text expected
        LCID language;
    };
    const Case cases[] = {
        {"name", false, 0, false, S_OK, L"English", 0x0409},
        {"name of a bad index", false, 1, false, E_INVALIDARG, nullptr, 0},
        {"name of a negative index", false, -1, false, E_INVALIDARG, nullptr, 0},
        {"source", true, 0, true, S_OK, L"Z:\\media\\film.srt", 0},
        {"source without a file", true, 0, false, E_FAIL, nullptr, 0},
        {"source of a bad index", true, 3, true, E_INVALIDARG, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->m_path = c.withPath ? L"Z:\\media\\film.srt" : L"";
        // Out values start as garbage, as a caller's uninitialised ones.
        LPWSTR text = reinterpret_cast<LPWSTR>(0x1234);
        LCID language = 0xBAD;
        HRESULT hr = c.source ? info->DescribeStreamSource(c.index, &text, &language)
                              : info->DescribeStream(c.index, &text, &language);
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(language, c.language);
        if (c.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
            CoTaskMemFree(text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        // The language pointer is optional.
        text = reinterpret_cast<LPWSTR>(0x1234);
        hr = c.source ? info->DescribeStreamSource(c.index, &text, nullptr)
                      : info->DescribeStream(c.index, &text, nullptr);
        EXPECT_EQ(hr, c.result);
        if (c.text)
            CoTaskMemFree(text);
        else
            EXPECT_EQ(text, nullptr);
    }

    LPWSTR empty = reinterpret_cast<LPWSTR>(0x1234);
    provider->m_path = L"x";
    EXPECT_EQ(info->DescribeStreamSource(0, &empty, nullptr), S_OK);
    EXPECT_STREQ(empty, L"x");
    CoTaskMemFree(empty);
}

} // namespace
