#include "NetworkWorkers.h"

#include "printerprotocol.h"

namespace {

// Stands in the slot while a stop is under way, so that a worker that has
// not yet published its socket does not start blocking on it.
const SOCKET stoppingSocket = INVALID_SOCKET - 1;

static_assert(sizeof(SOCKET) == sizeof(void *), "slots are swapped as pointers");

SOCKET exchangeSlot(SOCKET &slot, SOCKET value)
{
    return reinterpret_cast<SOCKET>(InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&slot),
                                                               reinterpret_cast<void *>(value)));
}

bool replaceSlot(SOCKET &slot, SOCKET expected, SOCKET value)
{
    void *previous = InterlockedCompareExchangePointer(reinterpret_cast<void *volatile *>(&slot),
                                                       reinterpret_cast<void *>(value),
                                                       reinterpret_cast<void *>(expected));
    return reinterpret_cast<SOCKET>(previous) == expected;
}

} // namespace

NetworkWaits &networkWaits()
{
    static NetworkWaits waits;
    return waits;
}

bool StartWinsock()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

SOCKET OpenBroadcastSocket()
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return s;
    const char on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return s;
}

bool SendBroadcast(SOCKET socket, const std::uint8_t *data, std::size_t size)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(printerprotocol::printerUdpPort);
    to.sin_addr.s_addr = inet_addr(printerprotocol::broadcastAddress);
    return sendto(socket, reinterpret_cast<const char *>(data), static_cast<int>(size), 0,
                  reinterpret_cast<const sockaddr *>(&to), sizeof to) != SOCKET_ERROR;
}

bool PublishWorkerSocket(SOCKET &slot, SOCKET socket)
{
    if (replaceSlot(slot, INVALID_SOCKET, socket))
        return true;
    closesocket(socket);
    return false;
}

bool WorkerSocketStillOpen(const SOCKET &slot, SOCKET socket)
{
    MemoryBarrier();
    return *static_cast<const volatile SOCKET *>(&slot) == socket;
}

void ReleaseWorkerSocket(SOCKET &slot, SOCKET socket)
{
    if (replaceSlot(slot, socket, INVALID_SOCKET))
        closesocket(socket);
}

bool StopWorker(CWinThread *&thread, SOCKET &slot)
{
    const SOCKET socket = exchangeSlot(slot, stoppingSocket);
    if (socket != INVALID_SOCKET && socket != stoppingSocket)
        closesocket(socket);
    bool ended = true;
    if (thread) {
        ended = WaitForSingleObject(thread->m_hThread, networkWaits().workerStopBound) == WAIT_OBJECT_0;
        if (ended)
            delete thread;
        thread = nullptr;
    }
    exchangeSlot(slot, INVALID_SOCKET);
    return ended;
}
