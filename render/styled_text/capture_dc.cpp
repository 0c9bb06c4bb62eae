#include "render/styled_text/capture_dc.h"

#include "platform/lock_scope.h"
#include "render/styled_text/shared_text_dc.h"

namespace sl {

namespace {

// One per preparation thread and the drawing thread is plenty.
constexpr int kMaxKeptCaptureDCs = 8;

struct CaptureDCList {
    CRITICAL_SECTION lock;
    HDC kept[kMaxKeptCaptureDCs] = {};
    int count = 0; // guarded by lock
};

// Never deleted, as the shared context's lock: providers may still be torn
// down by other threads while the process exits.
CaptureDCList& CaptureDCs()
{
    static CaptureDCList list;
    static const bool initialised = (InitializeCriticalSection(&list.lock), true);
    (void)initialised;
    return list;
}

} // namespace

CCaptureDC::CCaptureDC()
{
    CaptureDCList& list = CaptureDCs();
    {
        CLockScope hold(list.lock);
        if (list.count > 0)
            m_dc = list.kept[--list.count];
    }
    if (!m_dc)
        m_dc = CreateTextCaptureDC();
}

CCaptureDC::~CCaptureDC()
{
    if (!m_dc)
        return;
    // A path left open by a failed capture must not reach the next user.
    AbortPath(m_dc);
    CaptureDCList& list = CaptureDCs();
    {
        CLockScope hold(list.lock);
        if (list.count < kMaxKeptCaptureDCs) {
            list.kept[list.count++] = m_dc;
            return;
        }
    }
    DeleteDC(m_dc);
}

void ReleaseCaptureDCs()
{
    CaptureDCList& list = CaptureDCs();
    HDC released[kMaxKeptCaptureDCs] = {};
    int count = 0;
    {
        CLockScope hold(list.lock);
        for (; count < list.count; ++count)
            released[count] = list.kept[count];
        list.count = 0;
    }
    for (int i = 0; i < count; ++i)
        DeleteDC(released[i]);
}

} // namespace sl
