#include "render/styled_text/shared_text_dc.h"

#include "render/styled_text/capture_dc.h"

namespace sl {

HDC g_sharedTextDC = nullptr;

namespace {

// The lock is never deleted: providers may still be torn down by other
// threads while the process exits, and a critical section left initialised
// costs nothing then.
CRITICAL_SECTION& SharedTextLock()
{
    static CRITICAL_SECTION lock;
    static const bool initialised = (InitializeCriticalSection(&lock), true);
    (void)initialised;
    return lock;
}

int g_userCount = 0; // guarded by SharedTextLock

} // namespace

CSharedTextDCLock::CSharedTextDCLock() { EnterCriticalSection(&SharedTextLock()); }

CSharedTextDCLock::~CSharedTextDCLock() { LeaveCriticalSection(&SharedTextLock()); }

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
        DeleteDC(g_sharedTextDC);
        g_sharedTextDC = nullptr;
        ReleaseCaptureDCs();
    }
}

int SharedTextDCUserCount()
{
    CSharedTextDCLock lock;
    return g_userCount;
}

} // namespace sl
