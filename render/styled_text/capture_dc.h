// CCaptureDC: a memory device context for one glyph outline capture, set up
// as g_sharedTextDC is (CreateCompatibleDC(null), TRANSPARENT background,
// white text, MM_TEXT), so that what it captures is what the shared context
// would, while the preparation threads of a frame capture at once: reading
// a captured path back (GetPath converts every point) is most of a capture's
// time and touches nothing shared. The contexts come from a small
// process-wide free list and go back to it.
//
// Thread-safe; the free list's lock is taken innermost.
#pragma once

#include <windows.h>

namespace sl {

class CCaptureDC {
public:
    // Takes a kept context or makes one; Handle() is null when none can be
    // made. Never throws.
    CCaptureDC();
    // Gives the context back, or deletes it when enough are kept. Whoever
    // selects a font into it selects the former one back first, so that no
    // kept context holds a font that is deleted.
    ~CCaptureDC();
    CCaptureDC(const CCaptureDC&) = delete;
    CCaptureDC& operator=(const CCaptureDC&) = delete;

    HDC Handle() const { return m_dc; }

private:
    HDC m_dc = nullptr;
};

// Deletes the kept contexts (the last styled-text user of the process is
// gone). Contexts in use at the time are kept when they come back. Never
// throws.
void ReleaseCaptureDCs();

} // namespace sl
