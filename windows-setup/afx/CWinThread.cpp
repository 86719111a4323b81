#include "AfxThread.h"

#include <process.h>

namespace {

unsigned __stdcall threadStart(void *record)
{
    auto *thread = static_cast<CWinThread *>(record);
    const UINT exitCode = thread->m_pfnThreadProc(thread->m_pThreadParams);
    if (thread->m_bAutoDelete)
        delete thread;
    return exitCode;
}

} // namespace

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
}

CWinThread *AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES security)
{
    auto *thread = new CWinThread(procedure, parameter);
    unsigned threadId = 0;
    // Always made suspended so that the record is complete before it runs.
    const uintptr_t handle =
        _beginthreadex(security, stackSize, threadStart, thread, CREATE_SUSPENDED, &threadId);
    if (handle == 0) {
        delete thread;
        return nullptr;
    }
    thread->m_hThread = reinterpret_cast<HANDLE>(handle);
    thread->m_nThreadID = threadId;
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}
