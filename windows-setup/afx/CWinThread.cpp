/*
 * Runs a procedure on a new thread, described by a heap CWinThread record that holds the handle,
 * id, parameters and a stop event the procedure can poll. AfxBeginThread creates the thread
 * suspended, fills in the record, sets the priority and then resumes it unless told not to. The
 * caller holds the record until it deletes or abandons it; when it abandons, the record is freed
 * either at that point or by afxThreadStart at the thread's end, depending on LetGo. AfxStopThread
 * signals the stop, can close a socket so a blocked call returns, and then waits.
 */
#include "AfxThread.h"

#include <process.h>

namespace {

thread_local CWinThread *currentThread = nullptr;

} // namespace

unsigned __stdcall afxThreadStart(void *record)
{
    auto *thread = static_cast<CWinThread *>(record);
    // The thread_local pointer makes AfxGetThread return this record inside the procedure; it is
    // cleared before the record may be deleted.
    currentThread = thread;
    const UINT exitCode = thread->m_pfnThreadProc(thread->m_pThreadParams);
    currentThread = nullptr;
    // An abandoned record is freed here; so is one that frees itself.
    if (thread->LetGo() || thread->m_bAutoDelete)
        delete thread;
    return exitCode;
}

CWinThread::CWinThread(AFX_THREADPROC procedure, LPVOID parameter)
    : m_pfnThreadProc(procedure), m_pThreadParams(parameter),
      stopEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
    if (stopEvent_)
        CloseHandle(stopEvent_);
}

void CWinThread::RequestStop()
{
    if (stopEvent_)
        SetEvent(stopEvent_);
}

BOOL CWinThread::IsStopRequested() const
{
    return stopEvent_ && WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0;
}

BOOL CWinThread::IsRunning() const
{
    // A zero-timeout wait that times out means the handle is not yet signalled, so the thread is
    // still running.
    return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
}

BOOL CWinThread::WaitForEnd(DWORD timeoutMs) const
{
    return m_hThread && WaitForSingleObject(m_hThread, timeoutMs) == WAIT_OBJECT_0;
}

BOOL CWinThread::GetExitCode(DWORD *exitCode) const
{
    // The code is read only after the thread has ended, so a still-running thread yields FALSE
    // rather than a provisional value.
    if (!exitCode || !WaitForEnd(0))
        return FALSE;
    return GetExitCodeThread(m_hThread, exitCode);
}

void CWinThread::Abandon()
{
    if (LetGo())
        delete this;
}

CWinThread *AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES security)
{
    auto *thread = new CWinThread(procedure, parameter);
    unsigned threadId = 0;
    // Always made suspended so that the record is complete before it runs.
    const uintptr_t handle =
        _beginthreadex(security, stackSize, afxThreadStart, thread, CREATE_SUSPENDED, &threadId);
    if (handle == 0) {
        delete thread;
        return nullptr;
    }
    thread->m_hThread = reinterpret_cast<HANDLE>(handle);
    thread->m_nThreadID = threadId;
    // The priority is set while the thread is still suspended, so it applies before the procedure
    // starts.
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

CWinThread *AfxGetThread()
{
    return currentThread;
}

BOOL AfxStopThread(CWinThread *&thread, SOCKET *socket, DWORD timeoutMs, DWORD *exitCode)
{
    CWinThread *record = thread;
    // The caller's pointer is cleared first so that it cannot reach a record that is later freed
    // or abandoned; a null record counts as already stopped.
    thread = nullptr;
    if (!record)
        return TRUE;
    record->RequestStop();
    if (socket) {
        static_assert(sizeof(SOCKET) == sizeof(PVOID), "a socket is exchanged as a pointer");
        // The atomic swap takes the socket out of the shared variable, so a later swap done the
        // same way finds INVALID_SOCKET and closes nothing.
        const auto taken = reinterpret_cast<SOCKET>(InterlockedExchangePointer(
            reinterpret_cast<PVOID volatile *>(socket), reinterpret_cast<PVOID>(INVALID_SOCKET)));
        if (taken != INVALID_SOCKET) {
            // Ends a connection in progress as well; the close wakes a receive.
            shutdown(taken, SD_BOTH);
            closesocket(taken);
        }
    }
    if (!record->WaitForEnd(timeoutMs)) {
        // On timeout the thread may still be using the record, so it is handed over rather than
        // deleted, and FALSE is returned.
        record->Abandon();
        return FALSE;
    }
    if (exitCode)
        record->GetExitCode(exitCode);
    delete record;
    return TRUE;
}
