// The shared text lock (CSharedTextDCLock): recursive on one thread, one
// holder at a time across threads however its entries nest, and a waiter
// that has stopped trying and gone to sleep still gets it when a long hold
// ends. And SharedTextDCExists, asked without the lock, says what the
// shared context under the lock says, from the first user to the last.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "render/styled_text/shared_text_dc.h"

namespace {

using sl::CSharedTextDCLock;

// Another thread that enters the lock and says when it is inside.
class CEnteringThread {
public:
    CEnteringThread()
        : m_thread([this] {
              CSharedTextDCLock lock;
              m_inside.store(true);
              while (!m_leave.load())
                  Sleep(1);
          })
    {
    }
    ~CEnteringThread()
    {
        m_leave.store(true);
        m_thread.join();
    }
    CEnteringThread(const CEnteringThread&) = delete;
    CEnteringThread& operator=(const CEnteringThread&) = delete;

    bool Inside() const { return m_inside.load(); }
    // Whether it got inside within timeoutMs.
    bool WaitInside(int timeoutMs) const
    {
        for (int waited = 0; waited < timeoutMs && !Inside(); ++waited)
            Sleep(1);
        return Inside();
    }

private:
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_leave{false};
    std::thread m_thread;
};

TEST(SharedTextLock, NestedEntriesOnOneThreadHoldItUntilTheOutermostLeaves)
{
    std::unique_ptr<CEnteringThread> other;
    {
        CSharedTextDCLock outer;
        {
            CSharedTextDCLock inner;
            CSharedTextDCLock innermost;
        }
        // Still held by the outer entry: the other thread waits (long past
        // its tries, so it sleeps).
        other = std::make_unique<CEnteringThread>();
        Sleep(60);
        EXPECT_FALSE(other->Inside());
    }
    EXPECT_TRUE(other->WaitInside(10000));
}

// Eight threads enter and leave many times, nesting one to three deep:
// no thread is ever inside while another is.
TEST(SharedTextLock, OneHolderAtATimeWhateverTheNesting)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long long entries = 0; // changed only inside the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kRounds; ++n) {
                CSharedTextDCLock lock;
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                const int depth = (n + t) % 3;
                for (int d = 0; d < depth; ++d) {
                    CSharedTextDCLock nested;
                    ++entries;
                }
                ++entries;
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    long long expected = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kRounds; ++n)
            expected += 1 + (n + t) % 3;
    EXPECT_EQ(entries, expected);
}

TEST(SharedTextLock, ASleepingWaiterGetsItWhenALongHoldEnds)
{
    std::atomic<bool> released{false};
    std::atomic<bool> enteredBeforeRelease{false};
    std::unique_ptr<CEnteringThread> waiter;
    std::thread holder;
    {
        CSharedTextDCLock lock;
        std::thread watcher([&] {
            CSharedTextDCLock entered;
            enteredBeforeRelease.store(!released.load());
        });
        Sleep(100);
        released.store(true);
        holder = std::move(watcher);
    }
    holder.join();
    EXPECT_FALSE(enteredBeforeRelease.load());
    // And the lock is free again for anyone.
    waiter = std::make_unique<CEnteringThread>();
    EXPECT_TRUE(waiter->WaitInside(10000));
}

// What g_sharedTextDC says under the lock.
bool SharedContextUnderTheLock()
{
    CSharedTextDCLock lock;
    return sl::g_sharedTextDC != nullptr;
}

TEST(SharedTextDC, ExistsFromTheFirstUserToTheLast)
{
    ASSERT_EQ(sl::SharedTextDCUserCount(), 0) << "a user of the process is alive before the test";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(sl::SharedTextDCExists());
        EXPECT_FALSE(SharedContextUnderTheLock());
        {
            sl::CSharedTextDCUser first;
            ASSERT_TRUE(first.Valid());
            EXPECT_TRUE(sl::SharedTextDCExists());
            EXPECT_TRUE(SharedContextUnderTheLock());
            {
                sl::CSharedTextDCUser second;
                EXPECT_TRUE(sl::SharedTextDCExists());
            }
            // The first user still holds it.
            EXPECT_TRUE(sl::SharedTextDCExists());
            EXPECT_TRUE(SharedContextUnderTheLock());
        }
        EXPECT_FALSE(sl::SharedTextDCExists());
        EXPECT_FALSE(SharedContextUnderTheLock());
    }
}

} // namespace
