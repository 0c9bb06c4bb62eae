// g_sharedTextDC: the one memory device context through which every
// styled-text provider of the process selects fonts, measures text and
// captures the outlines of vertical faces, and the process-wide lock that
// serialises all of that. Other glyph runs are drawn into paths of contexts
// of the capturing thread's own (capture_dc.h), so that threads read their
// paths back at once.
//
// Each provider has its own lock, but two providers may draw on two threads
// at once (two tracks, two filters), and a DC has one selected font and one
// path: so every use of g_sharedTextDC happens inside a CSharedTextDCLock.
// The lock is recursive: a provider may hold it around a whole entry's
// layout and painting while the items inside take it again around each
// measurement and capture. It is taken innermost: no other lock is waited
// for while it is held, but for the glyph outline cache's own, which waits
// for nothing.
//
// Lifetime: every provider holds one CSharedTextDCUser (or calls
// AddSharedTextDCUser / ReleaseSharedTextDCUser itself). The first user
// creates the context, the last one deletes it; the count and the handle
// change only under the lock.
#pragma once

#include <windows.h>

namespace sl {

// The shared context (CreateCompatibleDC(null), TRANSPARENT background,
// text colour 0xFFFFFF, MM_TEXT), or null while no user lives or when it
// could not be created. Read and use it only inside a CSharedTextDCLock.
extern HDC g_sharedTextDC;

// Whether the shared context exists (it does from the first user to the
// last), read without the lock: code that needs only that answer does not
// wait behind the holders. A thread whose provider holds a user sees it
// stay true. Never throws.
bool SharedTextDCExists();

// A new memory context set up as the shared one is (TRANSPARENT background,
// text colour 0xFFFFFF, MM_TEXT), or null when it cannot be created: what a
// glyph run is captured through, so that every capture draws the same path.
HDC CreateTextCaptureDC();

// Enters the process-wide lock for its lifetime. Never throws.
class CSharedTextDCLock {
public:
    CSharedTextDCLock();
    ~CSharedTextDCLock();
    CSharedTextDCLock(const CSharedTextDCLock&) = delete;
    CSharedTextDCLock& operator=(const CSharedTextDCLock&) = delete;
};

// Adds one user; the first one creates the context. Returns false (and
// counts no user) when the context does not exist and cannot be created.
// Never throws.
bool AddSharedTextDCUser();

// Takes one user away; the one that brings the count to 0 deletes the
// context. A call without a matching successful Add does nothing.
void ReleaseSharedTextDCUser();

// Number of users (for tests and diagnostics).
int SharedTextDCUserCount();

// One user for the object's lifetime. Valid() tells whether it was counted.
class CSharedTextDCUser {
public:
    CSharedTextDCUser() : m_counted(AddSharedTextDCUser()) {}
    ~CSharedTextDCUser()
    {
        if (m_counted)
            ReleaseSharedTextDCUser();
    }
    CSharedTextDCUser(const CSharedTextDCUser&) = delete;
    CSharedTextDCUser& operator=(const CSharedTextDCUser&) = delete;
    bool Valid() const { return m_counted; }

private:
    bool m_counted;
};

} // namespace sl
