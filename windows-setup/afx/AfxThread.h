// Worker threads. AfxBeginThread returns a thread record whose handle stays
// open after the thread has ended (m_bAutoDelete is FALSE by default), so the
// owner can always ask whether the worker still runs and read its exit code
// until it deletes the record; the destructor closes a handle still held.
//
// Workers are stopped cooperatively, never killed: the owner asks the worker
// to stop (RequestStop), closes the socket the worker blocks on, and waits for
// it with a bound (AfxStopThread does all three). A worker ends only by
// returning from its procedure, so it never leaves a lock held.
#pragma once

#include "AfxWin32.h"

#include <atomic>

using AFX_THREADPROC = UINT (*)(LPVOID parameter);

class CWinThread {
public:
    CWinThread(AFX_THREADPROC procedure, LPVOID parameter);
    virtual ~CWinThread();
    CWinThread(const CWinThread &) = delete;
    CWinThread &operator=(const CWinThread &) = delete;

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    // TRUE: the record deletes itself (and closes its handle) when the
    // thread ends; only safe when nobody looks at it afterwards.
    BOOL m_bAutoDelete = FALSE;
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;

    operator HANDLE() const { return m_hThread; }
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
    BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

    // Cooperative stop. The owner calls RequestStop; the worker tests
    // IsStopRequested between its steps, or waits on GetStopEvent (a
    // manual-reset event) beside what it waits for.
    void RequestStop();
    BOOL IsStopRequested() const;
    HANDLE GetStopEvent() const { return stopEvent_; }

    // TRUE while the thread has not ended (also for a suspended one).
    BOOL IsRunning() const;
    // Waits at most `timeoutMs` for the thread to end; TRUE when it has.
    BOOL WaitForEnd(DWORD timeoutMs) const;
    // The procedure's result once the thread has ended; FALSE before.
    BOOL GetExitCode(DWORD *exitCode) const;

    // The owner lets go of the record: deleted at once when the thread has
    // ended, otherwise by the thread itself as it ends. The owner must not
    // use the record afterwards.
    void Abandon();

private:
    friend unsigned __stdcall afxThreadStart(void *record);
    // Set by whichever of the thread and an abandoning owner lets go first;
    // the second one deletes the record.
    bool LetGo() { return letGo_.exchange(true); }

    HANDLE stopEvent_;
    std::atomic<bool> letGo_{false};
};

// Starts `procedure(parameter)` on a new thread; the thread's exit code is the
// procedure's result. With CREATE_SUSPENDED it waits for ResumeThread.
// Returns null when the thread cannot be made.
CWinThread *AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0,
                           LPSECURITY_ATTRIBUTES security = nullptr);

// The record of the calling thread when AfxBeginThread started it, else null.
CWinThread *AfxGetThread();

// The stop of a worker: does nothing when `thread` is null. Otherwise asks it
// to stop, then, when `socket` is given and holds a socket, closes it (taken
// atomically, it becomes INVALID_SOCKET) so that a blocking connect, send or
// receive of the worker returns, and waits at most `timeoutMs` for the thread
// to end. Ended: the exit code goes to `exitCode` (when given), the record is
// deleted and TRUE returned. Still running after the bound: the record is
// abandoned (the thread frees it as it ends) and FALSE returned. `thread` is
// null afterwards either way. A worker stores its socket before it tests
// IsStopRequested, so that a stop never misses a socket made meanwhile. Not
// for a record with m_bAutoDelete, which nobody may touch once started.
BOOL AfxStopThread(CWinThread *&thread, SOCKET *socket, DWORD timeoutMs, DWORD *exitCode = nullptr);
