// Rig check for the Windows side: Winsock 1.1 starts and a UDP socket accepts
// SO_BROADCAST given as a one-byte value, the way Setup asks for it. Nothing is
// sent, so this runs in any network namespace.
#include <winsock2.h>

#include <cstdio>

#include "printerprotocol.h"

namespace {

int fail(const char *what)
{
    std::printf("FAIL: %s (WSA error %d)\n", what, WSAGetLastError());
    return 1;
}

} // namespace

int main()
{
    WSADATA wsaData;
    if (WSAStartup(MAKEWORD(1, 1), &wsaData) != 0)
        return fail("WSAStartup 1.1");
    if (wsaData.wVersion != MAKEWORD(1, 1))
        return fail("Winsock did not agree on version 1.1");

    const SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (udp == INVALID_SOCKET)
        return fail("UDP socket");

    const char broadcastOn = 1;
    if (setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &broadcastOn, sizeof broadcastOn) != 0)
        return fail("SO_BROADCAST with a one-byte value");

    BOOL broadcast = FALSE;
    int size = sizeof broadcast;
    if (getsockopt(udp, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&broadcast), &size) != 0)
        return fail("reading SO_BROADCAST back");
    if (!broadcast)
        return fail("SO_BROADCAST reads back as off");

    // The destination the discovery probe will go to; only built, never used.
    sockaddr_in printers{};
    printers.sin_family = AF_INET;
    printers.sin_port = htons(printerprotocol::printerUdpPort);
    printers.sin_addr.s_addr = inet_addr(printerprotocol::broadcastAddress);
    if (printers.sin_addr.s_addr != htonl(INADDR_BROADCAST))
        return fail("parsing the broadcast address");

    closesocket(udp);
    WSACleanup();
    std::printf("OK: Winsock %d.%d, UDP socket with SO_BROADCAST for %s:%u\n", LOBYTE(wsaData.wVersion),
                HIBYTE(wsaData.wVersion), printerprotocol::broadcastAddress,
                static_cast<unsigned>(printerprotocol::printerUdpPort));
    return 0;
}
