#include "render/styled_text/shared_text_dc.h"

#include <atomic>
#include <thread>

#include "render/styled_text/capture_dc.h"

namespace sl {

HDC g_sharedTextDC = nullptr;

namespace {

// The process-wide text lock, recursive, on a slim reader/writer lock (in
// static storage, constant-initialised and never torn down: providers may
// still be torn down by other threads while the process exits). Its holds
// are short (a font selected, a text measured, one run drawn into a path),
// and at the start of a frame every preparation thread wants it at once: a
// waiter that went to sleep at once would wait for the scheduler after each
// release (0.4-2.5 ms each on a loaded machine, more than the holds
// themselves), so a waiter tries again for a little while before it sleeps.
struct SharedTextLockState {
    SRWLOCK lock = SRWLOCK_INIT;
    std::atomic<DWORD> owner{0}; // thread id of the holder, 0 when free
    int depth = 0;               // the holder's entries
};

SharedTextLockState g_textLock;

// About 0.1-0.3 ms of trying before a waiter sleeps; none on one
// processor, where the holder cannot go on while a waiter tries.
int TriesBeforeSleeping()
{
    static const int tries = std::thread::hardware_concurrency() > 1 ? 4000 : 0;
    return tries;
}

void EnterSharedTextLock()
{
    const DWORD self = GetCurrentThreadId();
    if (g_textLock.owner.load(std::memory_order_relaxed) == self) {
        ++g_textLock.depth;
        return;
    }
    bool taken = false;
    const int tries = TriesBeforeSleeping();
    for (int i = 0; i < tries && !taken; ++i) {
        // Read first: trying writes the lock's line, which the holder needs.
        if (g_textLock.owner.load(std::memory_order_relaxed) == 0)
            taken = TryAcquireSRWLockExclusive(&g_textLock.lock) != FALSE;
        if (!taken)
            YieldProcessor();
    }
    if (!taken)
        AcquireSRWLockExclusive(&g_textLock.lock);
    g_textLock.owner.store(self, std::memory_order_relaxed);
    g_textLock.depth = 1;
}

void LeaveSharedTextLock()
{
    if (--g_textLock.depth > 0)
        return;
    g_textLock.owner.store(0, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&g_textLock.lock);
}

int g_userCount = 0; // guarded by the text lock
std::atomic<bool> g_sharedTextDCExists{false}; // g_sharedTextDC != nullptr, changed under the text lock

} // namespace

CSharedTextDCLock::CSharedTextDCLock() { EnterSharedTextLock(); }

CSharedTextDCLock::~CSharedTextDCLock() { LeaveSharedTextLock(); }

HDC CreateTextCaptureDC()
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    SetMapMode(dc, MM_TEXT);
    return dc;
}

bool AddSharedTextDCUser()
{
    CSharedTextDCLock lock;
    if (!g_sharedTextDC) {
        HDC dc = CreateTextCaptureDC();
        if (!dc)
            return false;
        g_sharedTextDC = dc;
        g_sharedTextDCExists.store(true, std::memory_order_release);
    }
    ++g_userCount;
    return true;
}

void ReleaseSharedTextDCUser()
{
    CSharedTextDCLock lock;
    if (g_userCount <= 0)
        return;
    if (--g_userCount == 0 && g_sharedTextDC) {
        g_sharedTextDCExists.store(false, std::memory_order_release);
        DeleteDC(g_sharedTextDC);
        g_sharedTextDC = nullptr;
        ReleaseCaptureDCs();
    }
}

bool SharedTextDCExists() { return g_sharedTextDCExists.load(std::memory_order_acquire); }

int SharedTextDCUserCount()
{
    CSharedTextDCLock lock;
    return g_userCount;
}

} // namespace sl
