// What a simulated printer makes of a datagram that reaches UDP port 3000.
//
// The simulator shares the port with its own broadcast replies and with every
// other sender on the test network, so anything that is not a request of the
// printer protocol is merely ignored, while a request that breaks the layout
// is reported with the reason. Never reads outside the given bytes.
#pragma once

#include "printerprotocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace printersim {

enum class DatagramKind {
    probe,     // "B[]G"
    config,    // 'B' '[' mac ']' 'Y' packetCode configCode letter value
    restart,   // 'B' '[' mac ']' 'E' packetCode
    malformed, // starts like a request ("B[") but breaks its layout
    ignored,   // anything else: replies, other traffic
};

struct Datagram {
    DatagramKind kind = DatagramKind::ignored;
    std::string reason;               // malformed: why
    printerprotocol::TargetMac mac{}; // config, restart
    char param = 0;                   // config: 'D', 'I', 'S' or 'W'
    std::string value;                // config: the value bytes
};

Datagram classifyDatagram(const std::uint8_t *data, std::size_t size);

const char *kindName(DatagramKind kind);
std::string hexText(const std::uint8_t *data, std::size_t size);
std::string macHex(const printerprotocol::TargetMac &mac);

} // namespace printersim
