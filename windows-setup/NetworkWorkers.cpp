#include "NetworkWorkers.h"

#include "printerprotocol.h"

namespace {

static_assert(sizeof(SOCKET) == sizeof(void *), "slots are swapped as pointers");

SOCKET exchangeSlot(SOCKET &slot, SOCKET value)
{
    return reinterpret_cast<SOCKET>(InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&slot),
                                                               reinterpret_cast<void *>(value)));
}

} // namespace

NetworkWaits &networkWaits()
{
    static NetworkWaits waits;
    return waits;
}

WorkerTestSeams &workerTestSeams()
{
    static WorkerTestSeams seams;
    return seams;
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
    // A worker abandoned after its stop bound may come here late: it must not
    // take the slot of a newer worker, whose socket could then never be
    // closed nor its worker woken.
    if (InterlockedCompareExchangePointer(
            reinterpret_cast<void *volatile *>(&slot), reinterpret_cast<void *>(socket),
            reinterpret_cast<void *>(INVALID_SOCKET)) != reinterpret_cast<void *>(INVALID_SOCKET)) {
        closesocket(socket);
        return false;
    }
    const CWinThread *self = AfxGetThread();
    if (!self || !self->IsStopRequested())
        return true;
    ReleaseWorkerSocket(slot, socket);
    return false;
}

bool WorkerSocketStillOpen(const SOCKET &slot, SOCKET socket)
{
    MemoryBarrier();
    return *static_cast<const volatile SOCKET *>(&slot) == socket;
}

void ReleaseWorkerSocket(SOCKET &slot, SOCKET socket)
{
    const bool stillOurs = InterlockedCompareExchangePointer(reinterpret_cast<void *volatile *>(&slot),
                                                             reinterpret_cast<void *>(INVALID_SOCKET),
                                                             reinterpret_cast<void *>(socket)) ==
                           reinterpret_cast<void *>(socket);
    if (stillOurs)
        closesocket(socket);
}

void ReceiveRepliesUntilStopped(const SOCKET &slot, SOCKET socket,
                                const std::function<void(const std::string &)> &onReply)
{
    std::uint8_t datagram[printerprotocol::windowsReceiveLimit];
    while (WorkerSocketStillOpen(slot, socket)) {
        const int received =
            recvfrom(socket, reinterpret_cast<char *>(datagram), sizeof datagram, 0, nullptr, nullptr);
        if (received == SOCKET_ERROR) {
            // Anything but an oversized or refused datagram is not hurried
            // over in a tight loop.
            const int error = WSAGetLastError();
            if (error != WSAEMSGSIZE && error != WSAECONNRESET)
                Sleep(10);
            continue;
        }
        if (const DWORD delay = workerTestSeams().delayAfterReceive)
            Sleep(delay);
        onReply(printerprotocol::windowsReplyText(datagram, static_cast<std::size_t>(received)));
    }
}

bool StopWorker(CWinThread *&thread, SOCKET &slot)
{
    const bool ended = AfxStopThread(thread, &slot, networkWaits().workerStopBound) != FALSE;
    // A socket without a running worker is closed all the same.
    const SOCKET left = exchangeSlot(slot, INVALID_SOCKET);
    if (left != INVALID_SOCKET)
        closesocket(left);
    return ended;
}
