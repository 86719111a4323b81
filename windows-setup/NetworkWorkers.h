// What the network dialogs' worker threads share: Winsock start-up, the
// printer's UDP broadcast socket, how a worker hands its socket to the thread
// that may stop it, the bounded stop, and the waits of the dialogs.
#pragma once

#include "afx/Afx.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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

// What a worker put into its slot; a ticket of 0 means it was refused.
struct PublishedSocket {
    SOCKET socket = INVALID_SOCKET;
    std::uint64_t ticket = 0;
    explicit operator bool() const { return ticket != 0; }
};

// A worker's socket lives in a slot of the installation state so that the
// thread that stops the worker can close it. Freed socket handle values are
// handed out again, so a worker is known in the slot by the ticket it got
// when it published, never by its socket's value: a worker abandoned after
// its stop neither goes on with nor closes a newer worker's socket that came
// back with the same value.
class WorkerSocketSlot {
public:
    WorkerSocketSlot() = default;
    WorkerSocketSlot(const WorkerSocketSlot &) = delete;
    WorkerSocketSlot &operator=(const WorkerSocketSlot &) = delete;

    // The socket held now; INVALID_SOCKET when the slot is empty.
    SOCKET Socket() const;
    // Empties the slot and returns what it held, for the stop to close.
    SOCKET Take();

private:
    friend PublishedSocket PublishWorkerSocket(WorkerSocketSlot &slot, SOCKET socket);
    friend bool WorkerSocketStillOpen(const WorkerSocketSlot &slot, const PublishedSocket &published);
    friend void ReleaseWorkerSocket(WorkerSocketSlot &slot, const PublishedSocket &published);

    // Publishing decides under it whether the stop was asked, so that a stop
    // (asked first, then taking the socket) never misses a socket and a
    // stopped worker never holds the slot, not even for a moment.
    mutable std::mutex lock_;
    SOCKET socket_ = INVALID_SOCKET;
    std::uint64_t holder_ = 0; // ticket of the socket held; 0 when empty
    std::uint64_t lastTicket_ = 0;
};

// The worker's side. Publishing puts the socket into an empty slot unless the
// calling worker was asked to stop; refused (the slot is a newer worker's, or
// this one is stopped), the socket is closed and the result is false. Before
// each blocking call the worker checks that its socket is still in the slot;
// ending by itself it takes it back and closes it. Only one side ever closes
// it: the worker while it holds the slot, otherwise the stop.
PublishedSocket PublishWorkerSocket(WorkerSocketSlot &slot, SOCKET socket);
bool WorkerSocketStillOpen(const WorkerSocketSlot &slot, const PublishedSocket &published);
void ReleaseWorkerSocket(WorkerSocketSlot &slot, const PublishedSocket &published);

// Hands the reply text of every datagram that arrives on the worker's
// published socket to `onReply` until the socket is no longer in `slot` (a
// stop closes it and the receive then fails). An oversized or refused
// datagram is skipped.
void ReceiveRepliesUntilStopped(const WorkerSocketSlot &slot, const PublishedSocket &published,
                                const std::function<void(const std::string &)> &onReply);

// Stops a worker (the class library's cooperative stop); does nothing when
// `thread` is null. Otherwise asks the worker to stop, then takes its socket
// from the slot and closes it, so that a blocking connect or receive returns
// and the worker ends by itself, then waits for the thread within `boundMs`
// (the network dialogs' stop bound unless given). The slot ends empty and the
// record pointer as null. Returns false when the thread did not end in time
// (its record is then abandoned, never killed).
bool StopWorker(CWinThread *&thread, WorkerSocketSlot &slot, DWORD boundMs = networkWaits().workerStopBound);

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
