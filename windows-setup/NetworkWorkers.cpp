#include "NetworkWorkers.h"

#include "printerprotocol.h"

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

SOCKET WorkerSocketSlot::Socket() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return socket_;
}

SOCKET WorkerSocketSlot::Take()
{
    std::lock_guard<std::mutex> hold(lock_);
    const SOCKET taken = socket_;
    socket_ = INVALID_SOCKET;
    holder_ = 0;
    return taken;
}

PublishedSocket PublishWorkerSocket(WorkerSocketSlot &slot, SOCKET socket)
{
    const CWinThread *self = AfxGetThread();
    {
        // The stop asks first and then takes the slot under this lock: either
        // the stop is seen here, or the socket is in the slot when the stop
        // takes it. A stopped worker thus never holds the slot, so a newer
        // worker publishing at the same moment is never refused for it; and a
        // worker abandoned after its stop bound never takes a newer one's slot.
        std::lock_guard<std::mutex> hold(slot.lock_);
        if ((!self || !self->IsStopRequested()) && slot.socket_ == INVALID_SOCKET) {
            slot.socket_ = socket;
            slot.holder_ = ++slot.lastTicket_;
            return PublishedSocket{socket, slot.holder_};
        }
    }
    closesocket(socket);
    return PublishedSocket{};
}

bool WorkerSocketStillOpen(const WorkerSocketSlot &slot, const PublishedSocket &published)
{
    std::lock_guard<std::mutex> hold(slot.lock_);
    return published && slot.holder_ == published.ticket;
}

void ReleaseWorkerSocket(WorkerSocketSlot &slot, const PublishedSocket &published)
{
    bool stillOurs = false;
    {
        std::lock_guard<std::mutex> hold(slot.lock_);
        if (published && slot.holder_ == published.ticket) {
            slot.socket_ = INVALID_SOCKET;
            slot.holder_ = 0;
            stillOurs = true;
        }
    }
    // Otherwise the stop has taken it and closes it.
    if (stillOurs)
        closesocket(published.socket);
}

void ReceiveRepliesUntilStopped(const WorkerSocketSlot &slot, const PublishedSocket &published,
                                const std::function<void(const std::string &)> &onReply)
{
    std::uint8_t datagram[printerprotocol::windowsReceiveLimit];
    while (WorkerSocketStillOpen(slot, published)) {
        const int received = recvfrom(published.socket, reinterpret_cast<char *>(datagram), sizeof datagram,
                                      0, nullptr, nullptr);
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

bool StopWorker(CWinThread *&thread, WorkerSocketSlot &slot, DWORD boundMs)
{
    if (!thread)
        return true;
    // Asked before the socket is taken, so that a worker publishing meanwhile
    // either sees the stop or leaves its socket here to be closed. The class
    // library's stop asks once more (no harm), closes what was taken and
    // waits.
    thread->RequestStop();
    SOCKET taken = slot.Take();
    return AfxStopThread(thread, &taken, boundMs) != FALSE;
}
