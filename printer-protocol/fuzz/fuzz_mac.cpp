// Any MAC text and parameter value through the datagram builders.
#include "printerprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace printerprotocol;

// The first byte picks a split point from 0 to size, dividing the input into a MAC text and a
// parameter value. The test requires configPackets to succeed exactly when the value fits
// linuxValueLimit, no packet to exceed 26 + limit bytes, and the restart packet to be 15 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    const std::string macText(reinterpret_cast<const char *>(data), split);
    const std::string paramValue(reinterpret_cast<const char *>(data) + split, size - split);
    const auto mac = targetMac(macText);
    if (!mac)
        return 0;
    // The same value is passed as ip, mask and gateway, so every length check sees one length.
    const auto packets = configPackets(*mac, paramValue, paramValue, paramValue, linuxValueLimit);
    if (packets) {
        for (const Bytes &packet : *packets)
            if (packet.size() > 26 + linuxValueLimit)
                std::abort();
    } else if (paramValue.size() <= linuxValueLimit) {
        std::abort();
    }
    if (restartPacket(*mac).size() != 15)
        std::abort();
    return 0;
}
