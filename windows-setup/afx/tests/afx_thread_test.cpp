#include "afx/Afx.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

UINT returnsParameter(LPVOID parameter)
{
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(parameter));
}

UINT waitsForEvent(LPVOID event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 7;
}

// The record of an ended thread still holds an open handle: its exit code can
// be read, as the stop operations of the network dialogs do.
TEST(AfxBeginThread, RecordStaysValidAfterTheThreadEnded)
{
    CWinThread *thread = AfxBeginThread(returnsParameter, reinterpret_cast<LPVOID>(UINT_PTR{1234}));
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->m_bAutoDelete);
    ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &exitCode));
    EXPECT_EQ(exitCode, 1234u);
    EXPECT_NE(thread->m_nThreadID, 0u);
    delete thread;
}

TEST(AfxBeginThread, SuspendedUntilResumed)
{
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CWinThread *thread = AfxBeginThread(waitsForEvent, event, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // The event is set, so only the suspension keeps it from ending.
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    thread->ResumeThread();
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread->m_hThread, &exitCode);
    EXPECT_EQ(exitCode, 7u);
    delete thread;
    CloseHandle(event);
}

struct BlockedWorker {
    HANDLE running;
    HANDLE release;
};

UINT blocksUntilReleased(LPVOID parameter)
{
    auto *worker = static_cast<BlockedWorker *>(parameter);
    SetEvent(worker->running);
    WaitForSingleObject(worker->release, INFINITE);
    return 7;
}

// A worker that still runs is ended at once, as the network dialogs stop
// theirs. It is ended only once it is blocked in its work: ending a thread
// still in its start-up could leave the loader's lock held.
TEST(AfxBeginThread, RunningWorkerCanBeTerminated)
{
    BlockedWorker worker{CreateEventA(nullptr, TRUE, FALSE, nullptr),
                         CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CWinThread *thread = AfxBeginThread(blocksUntilReleased, &worker);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(worker.running, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread->m_hThread, &exitCode);
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(TerminateThread(thread->m_hThread, 0));
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    GetExitCodeThread(thread->m_hThread, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(thread->m_hThread);
    thread->m_hThread = nullptr;
    delete thread;
    CloseHandle(worker.running);
    CloseHandle(worker.release);
}

TEST(WaitCursor, Nests)
{
    EXPECT_FALSE(AfxWaitCursorActive());
    {
        CWaitCursor outer;
        EXPECT_TRUE(AfxWaitCursorActive());
        {
            CWaitCursor inner;
            EXPECT_TRUE(AfxWaitCursorActive());
        }
        EXPECT_TRUE(AfxWaitCursorActive());
    }
    EXPECT_FALSE(AfxWaitCursorActive());
}

} // namespace
