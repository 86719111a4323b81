// What the network dialogs' worker threads share: Winsock start-up, the
// printer's UDP broadcast socket, how a worker hands its socket to the thread
// that may stop it, the bounded stop, and the waits of the dialogs.
#pragma once

#include "afx/Afx.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The waits of the network dialogs, in milliseconds. Tests shorten them.
struct NetworkWaits {
    DWORD configLimit = 20000; // for the configuration worker's result
    DWORD configStep = 500;
    DWORD restartLimit = 15000; // while the printer restarts
    DWORD restartStep = 200;
    DWORD restartDelay = 1000; // before the restart datagram leaves
    DWORD rescanPassLimit = 5000;
    DWORD rescanPassStep = 500;
    int rescanPasses = 5;
    DWORD workerStopBound = 2000; // for a stopped worker to end
};
NetworkWaits &networkWaits();

// Test seams only (no setting reaches them): they force the interleavings a
// slow machine can produce.
struct WorkerTestSeams {
    // A worker sleeps this long after each datagram it received, before it
    // hands the datagram on.
    DWORD delayAfterReceive = 0;
    // When set, the configuration worker sends nothing and reports this
    // result instead (-1: it never reports, as a worker that hangs).
    bool forceConfigResult = false;
    int configResult = 0;
};
WorkerTestSeams &workerTestSeams();

// Winsock 1.1, started by every worker before its first socket and never
// shut down.
bool StartWinsock();

// A UDP socket with broadcasting on, unbound; INVALID_SOCKET on failure.
SOCKET OpenBroadcastSocket();
// Sends to 255.255.255.255, the printers' UDP port; false when the send failed.
bool SendBroadcast(SOCKET socket, const std::uint8_t *data, std::size_t size);

// A worker's socket lives in a slot of the installation state so that the
// thread that stops the worker can close it. The worker puts it there only
// when the slot is empty, before it looks whether a stop was asked (false,
// and the socket closed, when the slot was taken by a newer worker or a stop
// was asked), checks before each blocking call that the socket is still
// there, and takes it back and closes it when it ends by itself. Only one
// side ever closes it.
bool PublishWorkerSocket(SOCKET &slot, SOCKET socket);
bool WorkerSocketStillOpen(const SOCKET &slot, SOCKET socket);
void ReleaseWorkerSocket(SOCKET &slot, SOCKET socket);

// Hands the reply text of every datagram that arrives on the worker's
// `socket` to `onReply` until the socket is no longer in `slot` (a stop
// closes it and the receive then fails). An oversized or refused datagram is
// skipped.
void ReceiveRepliesUntilStopped(const SOCKET &slot, SOCKET socket,
                                const std::function<void(const std::string &)> &onReply);

// Stops a worker (the class library's cooperative stop): asks it to stop and
// closes its socket, so that a blocking receive returns and the worker ends
// by itself, then waits for the thread within the stop bound. The slot ends
// as INVALID_SOCKET and the record pointer as null. Returns false when the
// thread did not end in time (its record is then abandoned, never killed).
bool StopWorker(CWinThread *&thread, SOCKET &slot);

// Calls `step` every `stepMs` while less than `limitMs` have passed (tick
// counts, so a wrap of the counter does not matter) and `pending()` holds.
template <typename Pending, typename Step>
void WaitWhilePending(DWORD limitMs, DWORD stepMs, Pending pending, Step step)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs && pending()) {
        step();
        Sleep(stepMs);
    }
}
