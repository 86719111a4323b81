/*
 * Sorts a received UDP datagram into probe, configuration, restart, malformed or ignored by
 * checking its bytes against the printer protocol layout, and supplies hex helpers for log text.
 * classifyDatagram first tests for the exact probe and then drops anything not starting with "B[".
 * It then checks the close bracket, opcode, length and packet code, and for configurations also
 * the configuration code, letter and value; the first failed check becomes the malformed reason.
 * Each length check comes before the fields it guards are read.
 */
#include "datagram.h"

#include <cstring>

namespace printersim {

namespace pp = printerprotocol;

namespace {

// Offsets of the configuration and restart datagrams.
constexpr std::size_t macOffset = 2;
// The MAC fills the bytes from macOffset up to the ']' at closeOffset, and the opcode follows that
// bracket.
constexpr std::size_t closeOffset = 8;
constexpr std::size_t opcodeOffset = 9;
constexpr std::size_t packetCodeOffset = 10;
constexpr std::size_t configCodeOffset = packetCodeOffset + pp::packetCodeSize;
constexpr std::size_t letterOffset = configCodeOffset + pp::configCodeSize;
constexpr std::size_t valueOffset = letterOffset + 1;
// A restart ends right after its packet code, while a configuration needs at least its letter, so
// valueOffset is also its shortest length and its value may be empty.
constexpr std::size_t restartSize = packetCodeOffset + pp::packetCodeSize;

Datagram malformed(std::string reason)
{
    Datagram d;
    d.kind = DatagramKind::malformed;
    d.reason = std::move(reason);
    return d;
}

std::string byteText(std::uint8_t b)
{
    return "0x" + hexText(&b, 1);
}

bool startsWithProbe(const std::uint8_t *data, std::size_t size)
{
    return size >= pp::discoveryProbe.size() &&
           std::memcmp(data, pp::discoveryProbe.data(), pp::discoveryProbe.size()) == 0;
}

} // namespace

Datagram classifyDatagram(const std::uint8_t *data, std::size_t size)
{
    // Only an exact four-byte "B[]G" is a probe; longer datagrams that start the same way fall
    // through to the checks below.
    if (size == pp::discoveryProbe.size() && startsWithProbe(data, size))
        return Datagram{DatagramKind::probe, {}, {}, 0, {}};
    if (size < 2 || data[0] != 'B' || data[1] != '[')
        return Datagram{};

    // A printer MAC may start with 0x5D (']'), so "B[]G" plus bytes is only
    // called a spoilt probe when it cannot be a configuration or restart.
    const bool probeLike = startsWithProbe(data, size);
    // With size at most opcodeOffset the opcode byte is missing; a six-byte "B[]G12" is reported
    // as a probe with 2 extra bytes.
    if (size <= opcodeOffset)
        return malformed(probeLike ? "probe with " + std::to_string(size - 4) + " extra bytes"
                                   : "request of " + std::to_string(size) + " bytes, too short");
    if (data[closeOffset] != ']')
        return malformed(probeLike ? "probe with " + std::to_string(size - 4) + " extra bytes"
                                   : "no ']' after the MAC");

    Datagram d;
    std::memcpy(d.mac.data(), data + macOffset, d.mac.size());
    const std::uint8_t opcode = data[opcodeOffset];
    if (opcode != 'Y' && opcode != 'E')
        return malformed("unknown opcode " + byteText(opcode));

    const std::size_t needed = opcode == 'E' ? restartSize : valueOffset;
    if (size < needed)
        return malformed(std::string(opcode == 'E' ? "restart" : "configuration") + " datagram of " +
                         std::to_string(size) + " bytes, too short");
    if (std::memcmp(data + packetCodeOffset, pp::packetCode, pp::packetCodeSize) != 0)
        return malformed("wrong packet code");

    if (opcode == 'E') {
        // A restart carries nothing after the packet code, so any extra byte makes it malformed.
        if (size != restartSize)
            return malformed("restart datagram of " + std::to_string(size) + " bytes, expected " +
                             std::to_string(restartSize));
        d.kind = DatagramKind::restart;
        return d;
    }

    if (std::memcmp(data + configCodeOffset, pp::configCode, pp::configCodeSize) != 0)
        return malformed("wrong configuration code");
    const std::uint8_t letter = data[letterOffset];
    if (letter != 'D' && letter != 'I' && letter != 'S' && letter != 'W')
        return malformed("unknown parameter letter " + byteText(letter));
    const std::size_t valueSize = size - valueOffset;
    if (valueSize > pp::linuxValueLimit)
        return malformed("value of " + std::to_string(valueSize) + " bytes, longer than " +
                         std::to_string(pp::linuxValueLimit));
    // A zero byte anywhere in the value makes it malformed; an empty value passes both this and
    // the length check.
    if (std::memchr(data + valueOffset, 0, valueSize) != nullptr)
        return malformed("zero byte in the value");
    d.kind = DatagramKind::config;
    d.param = static_cast<char>(letter);
    d.value.assign(reinterpret_cast<const char *>(data + valueOffset), valueSize);
    return d;
}

const char *kindName(DatagramKind kind)
{
    switch (kind) {
    case DatagramKind::probe:
        return "probe";
    case DatagramKind::config:
        return "config";
    case DatagramKind::restart:
        return "restart";
    case DatagramKind::malformed:
        return "malformed";
    case DatagramKind::ignored:
        break;
    }
    return "ignored";
}

std::string hexText(const std::uint8_t *data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first in upper-case digits, so {0x0A, 0xFF} becomes "0AFF".
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

std::string macHex(const printerprotocol::TargetMac &mac)
{
    return hexText(mac.data(), mac.size());
}

} // namespace printersim
