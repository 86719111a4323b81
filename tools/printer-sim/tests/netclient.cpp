// sim_netclient: the host side of the simulator tests. Runs the given actions
// in order on one UDP socket bound like the Linux program's (port 3000, shared,
// broadcast enabled) and prints one line per result for the test scripts:
//
//   probe [MS]                   send discoveryProbe, read datagrams for MS ms (1500):
//                                "probe round=N", then per datagram from=A:P size=N record=yes|no ip=..
//                                mac=.."
//   configure IP NEWIP MASK GW   the four configPackets and the restartPacket for the
//                                printer found at IP by the last probe: "sent HEX"
//   send HEX                     one datagram to 255.255.255.255:3000 ("" is empty)
//   print IP HEX | selftest IP   one TCP connection to IP:9100 carrying the bytes
//   status IP COUNT              COUNT statusQuery on one connection to IP:4000:
//                                "status ip=IP n=I reply=HEX|closed|timeout"
//
// Refuses to send anything from the machine's own network namespace.
#include "datagram.h"
#include "netnsguard.h"
#include "printerprotocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pp = printerprotocol;

namespace {

std::string hex(const pp::Bytes &bytes)
{
    return printersim::hexText(bytes.data(), bytes.size());
}

// Each pair of characters becomes one byte, high*16 + low. Odd length or any character pp::value
// rejects returns false, possibly after part of the bytes was appended. Empty text gives no bytes
// and true.
bool parseHex(const std::string &text, pp::Bytes &bytes)
{
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = pp::value(text[i]);
        const int low = pp::value(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

// Exit status 2 sets these errors apart for the test scripts; nothing after a call runs.
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "sim_netclient: %s\n", why.c_str());
    std::exit(2);
}

// A bad IP ends the program through fail rather than returning an error.
sockaddr_in endpoint(const std::string &ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        fail("not an IPv4 address: " + ip);
    return address;
}

// One UDP socket serves every action. It is bound to the printer UDP port on any address, so
// replies sent to that port reach it.
class Client {
public:
    Client()
    {
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(udp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(udp_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(pp::printerUdpPort);
        // udp_ < 0 is tested here too, so a failed socket() is reported with its errno rather than
        // passed on.
        if (udp_ < 0 || bind(udp_, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
            fail(std::string("UDP port 3000: ") + std::strerror(errno));
    }

    void broadcast(const std::uint8_t *data, std::size_t size)
    {
        const sockaddr_in to = endpoint(pp::broadcastAddress, pp::printerUdpPort);
        // Anything short of a full send ends the program.
        if (sendto(udp_, data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) !=
            static_cast<ssize_t>(size))
            fail(std::string("sendto: ") + std::strerror(errno));
    }

    // The poll timeout is the time left, so the loop ends near the deadline. A timeout or poll
    // error only goes back to the time check, and the blocking recvfrom is reached only when poll
    // reported data.
    void probe(int milliseconds)
    {
        std::printf("probe round=%d\n", ++probeRound_);
        broadcast(pp::discoveryProbe.data(), pp::discoveryProbe.size());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return;
            pollfd fd{udp_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t size = recvfrom(udp_, buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr *>(&from), &fromSize);
            if (size < 0)
                continue;
            // The Linux readers' rules, as linux-setup applies them.
            const std::string record =
                pp::replyRecord(pp::replyText(buffer.data(), static_cast<std::size_t>(size)));
            const std::string ip = pp::replyField(record, pp::ipKey, ";SUBNETWORK");
            const std::string mac = pp::replyField(record, pp::macKey, ";DHCP");
            char source[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
            std::printf("datagram from=%s:%u size=%zd record=%s ip=%s mac=%s\n", source, ntohs(from.sin_port),
                        size, record.empty() ? "no" : "yes", ip.c_str(), mac.c_str());
            std::fflush(stdout);
            // Replies with no IP are printed but not stored. The map is never cleared, so earlier
            // rounds stay and a later reply for the same IP replaces its MAC.
            if (!ip.empty())
                macByIp_[ip] = mac;
        }
    }

    void configure(const std::string &ip, const std::string &newIp, const std::string &mask,
                   const std::string &gw)
    {
        // The MAC text comes from the probes; any failure here or in building packets ends the
        // program before anything is sent.
        const auto found = macByIp_.find(ip);
        if (found == macByIp_.end())
            fail("no printer at " + ip + " in the last probe");
        const auto mac = pp::targetMac(found->second);
        if (!mac)
            fail("bad MAC text " + found->second + ": " + mac.error);
        const auto packets = pp::configPackets(*mac, newIp, mask, gw, pp::linuxValueLimit);
        if (!packets)
            fail(packets.error);
        std::vector<pp::Bytes> datagrams = *packets;
        datagrams.push_back(pp::restartPacket(*mac));
        // The config packets go out in order and the restart last, since only the restart puts the
        // sent values into effect.
        for (const pp::Bytes &d : datagrams) {
            broadcast(d.data(), d.size());
            std::printf("sent %s\n", hex(d).c_str());
        }
        std::fflush(stdout);
    }

private:
    int udp_ = -1;
    int probeRound_ = 0;
    std::map<std::string, std::string> macByIp_;
};

// A connected TCP socket, or -1 with the reason printed.
int connectTo(const std::string &ip, std::uint16_t port, const char *what)
{
    const sockaddr_in to = endpoint(ip, port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        std::printf("%s ip=%s connect=failed error=%s\n", what, ip.c_str(), std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

void print(const std::string &ip, const pp::Bytes &bytes)
{
    const int fd = connectTo(ip, pp::rawPrintPort, "print");
    if (fd < 0)
        return;
    // sent=yes only when a single send took every byte; the socket is closed right after, which
    // the simulator logs as a peer close.
    const bool sent =
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    std::printf("print ip=%s sent=%s bytes=%s\n", ip.c_str(), sent ? "yes" : "no", hex(bytes).c_str());
    close(fd);
}

void status(const std::string &ip, int count)
{
    const int fd = connectTo(ip, pp::statusPort, "status");
    if (fd < 0)
        return;
    // Each query waits up to one second. A timeout moves on to the next query on the same
    // connection, while a failed send or a zero or failed read ends the loop. A count of 0 or
    // below sends nothing.
    for (int n = 1; n <= count; ++n) {
        if (send(fd, pp::statusQuery.data(), pp::statusQuery.size(), MSG_NOSIGNAL) < 0) {
            std::printf("status ip=%s n=%d reply=closed\n", ip.c_str(), n);
            break;
        }
        // The simulator answers at once; a second without an answer is a stall.
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 1000) <= 0) {
            std::printf("status ip=%s n=%d reply=timeout\n", ip.c_str(), n);
            continue;
        }
        std::uint8_t reply[64];
        // Up to 64 bytes per read; the reply is printed as one hex run.
        const ssize_t size = recv(fd, reply, sizeof reply, 0);
        if (size <= 0) {
            std::printf("status ip=%s n=%d reply=closed\n", ip.c_str(), n);
            break;
        }
        std::printf("status ip=%s n=%d reply=%s\n", ip.c_str(), n,
                    printersim::hexText(reply, static_cast<std::size_t>(size)).c_str());
    }
    std::fflush(stdout);
    close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    std::string why;
    // The check comes before the UDP socket is made, so outside the test network nothing is bound
    // or sent.
    if (!printersim::inTestNetwork(why))
        fail("refusing to send: " + why + " (run it under tools/rig/netrig.sh)");

    Client client;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Checks that count arguments follow the action; args[i - 1] is the action name, since i
    // already points past it.
    const auto need = [&args](std::size_t i, std::size_t count) {
        if (i + count > args.size())
            fail(args[i - 1] + " needs " + std::to_string(count) + " arguments");
    };
    for (std::size_t i = 0; i < args.size();) {
        const std::string action = args[i++];
        if (action == "probe") {
            int ms = 1500;
            // Only a nonempty all-digit argument is taken as the time; anything else stays for the
            // next action, and the wait is 1500 ms.
            if (i < args.size() && !args[i].empty() &&
                args[i].find_first_not_of("0123456789") == std::string::npos)
                ms = std::atoi(args[i++].c_str());
            client.probe(ms);
        } else if (action == "configure") {
            need(i, 4);
            client.configure(args[i], args[i + 1], args[i + 2], args[i + 3]);
            i += 4;
        } else if (action == "send") {
            need(i, 1);
            pp::Bytes bytes;
            if (!parseHex(args[i++], bytes))
                fail("bad hex for send");
            client.broadcast(bytes.data(), bytes.size());
        } else if (action == "print") {
            need(i, 2);
            pp::Bytes bytes;
            if (!parseHex(args[i + 1], bytes))
                fail("bad hex for print");
            print(args[i], bytes);
            i += 2;
        } else if (action == "selftest") {
            need(i, 1);
            print(args[i++], pp::Bytes(pp::testPageCmd.begin(), pp::testPageCmd.end()));
        } else if (action == "status") {
            need(i, 2);
            // A COUNT that is not a number reads as 0, so no query is sent.
            status(args[i], std::atoi(args[i + 1].c_str()));
            i += 2;
        } else {
            fail("unknown action " + action);
        }
        // Flushing after every action keeps the script's view of the output in action order.
        std::fflush(stdout);
    }
    return 0;
}
