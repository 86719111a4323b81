// Worker threads. AfxBeginThread returns a thread record whose handle stays
// open after the thread has ended (m_bAutoDelete is FALSE by default), so
// GetExitCodeThread and TerminateThread on m_hThread are always safe until the
// owner deletes the record; the destructor closes a handle still held.
#pragma once

#include "AfxWin32.h"

using AFX_THREADPROC = UINT (*)(LPVOID parameter);

class CWinThread {
public:
    CWinThread(AFX_THREADPROC procedure, LPVOID parameter)
        : m_pfnThreadProc(procedure), m_pThreadParams(parameter)
    {
    }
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
};

// Starts `procedure(parameter)` on a new thread; the thread's exit code is the
// procedure's result. With CREATE_SUSPENDED it waits for ResumeThread.
// Returns null when the thread cannot be made.
CWinThread *AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0,
                           LPSECURITY_ATTRIBUTES security = nullptr);
