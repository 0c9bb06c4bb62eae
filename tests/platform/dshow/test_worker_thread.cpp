// The worker thread's request/reply channel.
#include "platform/dshow/worker_thread.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kExit = 0;
constexpr DWORD kDouble = 1;

// Answers "double" with twice the count of requests seen, exits on 0.
class CEchoThread : public sl::CAMThread {
public:
    std::atomic<int> polled{0};
    bool poll = false;
    // The worker loop ends on kExit alone, so that request goes out before Close. A test that
    // stops early on a failed ASSERT leaves its worker to this destructor.
    ~CEchoThread() override
    {
        if (ThreadExists()) {
            CallWorker(kExit);
            Close();
        }
    }

private:
    DWORD ThreadProc() override
    {
        // The count is local to one run of the worker, so a restarted thread counts from zero and
        // answers its first "double" with 2 again.
        DWORD seen = 0;
        for (;;) {
            DWORD request = 0;
            // The worker reads this flag with no lock, so it has to be set before Create.
            if (poll) {
                while (!CheckRequest(&request)) {
                    ++polled;
                    Sleep(1);
                }
            } else {
                request = GetRequest();
            }
            ++seen;
            if (request == kExit) {
                // The exit reply is the plain count: after two "double" requests it is 3, where a
                // doubled reply would be 6.
                Reply(seen);
                return 0;
            }
            Reply(seen * 2);
        }
    }
};

class CThrowingThread : public sl::CAMThread {
    DWORD ThreadProc() override
    {
        // Taking the request first means the exception strikes while CallWorker is waiting for its
        // answer.
        GetRequest();
        throw 42; // ends the worker without a reply
    }
};

TEST(DshowWorkerThread, EachCallGetsItsOwnReply)
{
    for (bool poll : {false, true}) {
        CEchoThread thread;
        thread.poll = poll;
        EXPECT_EQ(thread.CallWorker(kDouble), static_cast<DWORD>(E_FAIL)) << "no worker yet";
        ASSERT_TRUE(thread.Create());
        EXPECT_FALSE(thread.Create()) << "one worker at a time";
        EXPECT_EQ(thread.CallWorker(kDouble), 2u);
        EXPECT_EQ(thread.CallWorker(kDouble), 4u);
        EXPECT_EQ(thread.CallWorker(kExit), 3u);
        thread.Close();
        EXPECT_FALSE(thread.ThreadExists());
        // A closed thread can be started again.
        ASSERT_TRUE(thread.Create());
        EXPECT_EQ(thread.CallWorker(kDouble), 2u);
    }
}

TEST(DshowWorkerThread, AWorkerThatEndsWithoutReplyingDoesNotHangTheCaller)
{
    CThrowingThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(thread.CallWorker(kDouble), static_cast<DWORD>(E_FAIL));
    thread.Close();
    EXPECT_FALSE(thread.ThreadExists());
}

} // namespace
