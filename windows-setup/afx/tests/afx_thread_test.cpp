#include "afx/Afx.h"
#include "afx_test_resource.h"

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

// A worker of the network dialogs' kind: it owns a TCP connection and blocks
// in a receive that nothing will satisfy; after the receive returns it does
// its own clean-up and ends with 5.
struct ReceivingWorker {
    int type = SOCK_STREAM; // or SOCK_DGRAM: a socket bound to loopback, nothing sent
    SOCKET socket = INVALID_SOCKET;
    u_short port = 0;
    HANDLE connected = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> cleanedUp{false};
    ~ReceivingWorker() { CloseHandle(connected); }
};

UINT receivesUntilStopped(LPVOID parameter)
{
    auto *worker = static_cast<ReceivingWorker *>(parameter);
    const SOCKET own = socket(AF_INET, worker->type, 0);
    worker->socket = own;
    if (own == INVALID_SOCKET || AfxGetThread()->IsStopRequested())
        return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (worker->type == SOCK_DGRAM) {
        if (bind(own, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return 2;
    } else {
        address.sin_port = htons(worker->port);
        if (connect(own, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return 2;
    }
    SetEvent(worker->connected);
    char reply[64];
    if (worker->type == SOCK_DGRAM)
        recvfrom(own, reply, sizeof reply, 0, nullptr, nullptr);
    else
        recv(own, reply, sizeof reply, 0);
    worker->cleanedUp = true;
    return 5;
}

class CooperativeStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(listener, INVALID_SOCKET);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        worker.port = ntohs(address.sin_port);
    }
    void TearDown() override
    {
        if (accepted != INVALID_SOCKET)
            closesocket(accepted);
        closesocket(listener);
        WSACleanup();
    }

    // Starts the worker and waits until it is blocked in its receive.
    CWinThread *startBlockedWorker(int type = SOCK_STREAM)
    {
        worker.type = type;
        CWinThread *thread = AfxBeginThread(receivesUntilStopped, &worker);
        if (!thread)
            return nullptr;
        if (type == SOCK_STREAM)
            accepted = accept(listener, nullptr, nullptr);
        if (WaitForSingleObject(worker.connected, 10000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the worker did not connect";
        // Give it the moment to enter the receive.
        Sleep(100);
        return thread;
    }

    void expectStopped(int type);

    SOCKET listener = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
    ReceivingWorker worker;
};

// The dialog's stop: the worker's blocking receive (on a connection, or of a
// datagram as discovery waits) returns, the worker ends by itself after its
// own clean-up, within the bound; record and socket cleared.
TEST_F(CooperativeStop, WorkerBlockedInAReceiveEndsByItself)
{
    expectStopped(SOCK_STREAM);
}

TEST_F(CooperativeStop, WorkerBlockedInADatagramReceiveEndsByItself)
{
    expectStopped(SOCK_DGRAM);
}

void CooperativeStop::expectStopped(int type)
{
    CWinThread *thread = startBlockedWorker(type);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->IsRunning());

    DWORD exitCode = 0;
    const DWORD start = GetTickCount();
    EXPECT_TRUE(AfxStopThread(thread, &worker.socket, 5000, &exitCode));
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_EQ(thread, nullptr);
    EXPECT_EQ(worker.socket, INVALID_SOCKET);
    EXPECT_EQ(exitCode, 5u) << "ended by its own return";
    EXPECT_TRUE(worker.cleanedUp) << "ran to its end";
}

// The same stop step by step: the record stays valid and answers until the
// owner deletes it.
TEST_F(CooperativeStop, RecordAnswersAfterTheStop)
{
    CWinThread *thread = startBlockedWorker();
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->IsStopRequested());
    thread->RequestStop();
    EXPECT_TRUE(thread->IsStopRequested());
    closesocket(worker.socket);
    ASSERT_TRUE(thread->WaitForEnd(5000));
    EXPECT_FALSE(thread->IsRunning());
    DWORD exitCode = 0;
    EXPECT_TRUE(thread->GetExitCode(&exitCode));
    EXPECT_EQ(exitCode, 5u);
    delete thread;
}

UINT endsAtOnce(LPVOID)
{
    return 9;
}

// A worker that ended before anybody stopped it: the stop sees that, reads its
// exit code and frees the record; an empty record is no error.
TEST(CooperativeStopOfAnEndedWorker, SeenAsEndedAndFreed)
{
    CWinThread *thread = AfxBeginThread(endsAtOnce, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->WaitForEnd(10000));
    EXPECT_FALSE(thread->IsRunning());
    SOCKET noSocket = INVALID_SOCKET;
    DWORD exitCode = 0;
    EXPECT_TRUE(AfxStopThread(thread, &noSocket, 1000, &exitCode));
    EXPECT_EQ(exitCode, 9u);
    EXPECT_EQ(thread, nullptr);
    EXPECT_TRUE(AfxStopThread(thread, nullptr, 1000)) << "nothing to stop";
}

// A worker that keeps its own window (a progress window) and works on it until
// it is told to stop. After the stop the layer serves other threads at once:
// the worker left nothing held.
UINT updatesItsWindowUntilStopped(LPVOID parameter)
{
    auto *running = static_cast<HANDLE>(parameter);
    CDialog window;
    if (!window.Create(IDD_TEST_DIALOG))
        return 1;
    SetEvent(running);
    int step = 0;
    while (!AfxGetThread()->IsStopRequested()) {
        window.SetDlgItemText(IDC_TEST_TEXT, ++step % 2 ? "Please wait..." : "Please wait");
        CWnd::FromHandlePermanent(window.m_hWnd);
        CWnd::FromHandle(GetDlgItem(window.m_hWnd, IDC_TEST_EDIT));
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    window.DestroyWindow();
    return 3;
}

DWORD WINAPI useTheLayer(LPVOID)
{
    CDialog dialog;
    if (!dialog.Create(IDD_TEST_DIALOG))
        return 1;
    const bool found = CWnd::FromHandlePermanent(dialog.m_hWnd) == &dialog;
    dialog.DestroyWindow();
    return found ? 0 : 2;
}

TEST(CooperativeStopOfAWindowWorker, LeavesTheLayerFree)
{
    HANDLE running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CWinThread *thread = AfxBeginThread(updatesItsWindowUntilStopped, running);
    ASSERT_NE(thread, nullptr);
    // The first window of a fresh prefix can take seconds.
    ASSERT_EQ(WaitForSingleObject(running, 30000), WAIT_OBJECT_0);
    Sleep(200);
    DWORD exitCode = 0;
    EXPECT_TRUE(AfxStopThread(thread, nullptr, 5000, &exitCode));
    EXPECT_EQ(exitCode, 3u);

    HANDLE user = CreateThread(nullptr, 0, useTheLayer, nullptr, 0, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(WaitForSingleObject(user, 5000), WAIT_OBJECT_0) << "the layer is still held";
    DWORD used = 1;
    GetExitCodeThread(user, &used);
    EXPECT_EQ(used, 0u);
    CloseHandle(user);
    CloseHandle(running);
}

UINT waitsForRelease(LPVOID event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 4;
}

// A worker that does not end within the bound is left to end by itself; its
// record is then its own (no handle to look at remains with the owner).
TEST(CooperativeStopOfAStubbornWorker, GivesUpAfterTheBound)
{
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CWinThread *thread = AfxBeginThread(waitsForRelease, release);
    ASSERT_NE(thread, nullptr);
    HANDLE handle = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    const DWORD start = GetTickCount();
    EXPECT_FALSE(AfxStopThread(thread, nullptr, 200));
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_EQ(thread, nullptr);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(handle, &exitCode);
    EXPECT_EQ(exitCode, 4u);
    CloseHandle(handle);
    CloseHandle(release);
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
