// GLib before Qt: Qt's "signals" keyword would break GLib's headers.
#include <umockdev.h>

#include "testsupport.h"

#include "mocktestbed.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

std::string namespaceOf(const std::string &process, const char *kind)
{
    const std::string link = "/proc/" + process + "/ns/" + kind;
    char target[256];
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// Unreadable counts as shared: refusing is the safe side. Pid 2 (kthreadd)
// stands for the machine where pid 1 belongs to a container.
bool differsFromInit(const char *kind)
{
    const std::string own = namespaceOf("self", kind);
    if (own.empty())
        return false;
    for (const char *reference : {"1", "2"}) {
        if (namespaceOf(reference, kind) == own)
            return false;
    }
    return true;
}

// Only loopback and the test network 203.0.113.0/24 may carry an address.
bool onlyTestAddresses()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool clean = true;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const std::uint32_t host =
            ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        if ((host >> 24) != 127 && (host >> 8) != 0xCB0071)
            clean = false;
    }
    freeifaddrs(list);
    return clean;
}

} // namespace

namespace testsupport {

bool inOwnNetworkNamespace()
{
    return differsFromInit("net") && onlyTestAddresses();
}

bool inOwnMountNamespace()
{
    return differsFromInit("mnt");
}

bool underUdevMock()
{
    // umockdev can tell only while a testbed exists, and keeps its first
    // answer.
    const MockTestbed probe;
    return umockdev_in_mock_environment();
}

} // namespace testsupport
