// Refuses to let a test tool send from the machine's own network: the tools
// broadcast, and broadcasts belong on the rig's private network only.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace printersim {

inline std::string networkNamespaceOf(const char *procPath)
{
    char target[PATH_MAX] = {};
    const ssize_t size = readlink(procPath, target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// True only inside a test namespace: not the namespace of init (pid 1) nor the
// initial one (kthreadd, pid 2, which is readable where pid 1 is hidden), and
// no IPv4 address besides loopback and the test network 203.0.113.0/24.
inline bool inTestNetwork(std::string &why)
{
    const std::string own = networkNamespaceOf("/proc/self/ns/net");
    if (own.empty()) {
        why = "cannot read /proc/self/ns/net";
        return false;
    }
    for (const char *reference : {"/proc/1/ns/net", "/proc/2/ns/net"}) {
        if (networkNamespaceOf(reference) == own) {
            why = std::string("running in the machine's own network namespace (") + reference + ")";
            return false;
        }
    }
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        why = "cannot list the network interfaces";
        return false;
    }
    bool clean = true;
    for (const ifaddrs *entry = list; entry && clean; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
        const std::uint32_t host = ntohl(address.s_addr);
        if ((host >> 24) == 127 || (host >> 8) == 0xCB0071) // 127/8, 203.0.113/24
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        why = std::string("interface ") + entry->ifa_name + " has " + text + ", outside the test network";
        clean = false;
    }
    freeifaddrs(list);
    return clean;
}

} // namespace printersim
