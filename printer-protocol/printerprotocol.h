// The NRX printers' own network protocol, shared by linux-setup and Setup.
//
// Plain C++ (no Qt, no Win32) so that both programs, the printer simulator and
// the tests build the very same bytes. Every reader takes untrusted datagrams
// and stays inside the bytes it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace printerprotocol {

using Bytes = std::vector<std::uint8_t>;

// Transports.
constexpr std::uint16_t printerUdpPort = 3000; // discovery, configuration, restart (UDP broadcast)
constexpr std::uint16_t rawPrintPort = 9100;   // raw printing, self-test page (TCP)
constexpr std::uint16_t statusPort = 4000;     // status query (TCP)
constexpr const char *broadcastAddress = "255.255.255.255";

// Fixed messages.
constexpr std::array<std::uint8_t, 4> discoveryProbe{'B', '[', ']', 'G'};
// GS ( A, pL = 2, pH = 0, n = 0, m = 2: print the self-test page.
constexpr std::array<std::uint8_t, 7> testPageCmd{0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02};
// ESC v: transmit printer status.
constexpr std::array<std::uint8_t, 2> statusQuery{0x1B, 0x76};

// Fixed fields of the configuration and restart datagrams: three capitals and
// two digits, and ten capitals. Every NRX printer expects these same values.
constexpr char packetCode[] = "NRX01";
constexpr char configCode[] = "SETNETWORK";
constexpr std::size_t packetCodeSize = sizeof(packetCode) - 1;
constexpr std::size_t configCodeSize = sizeof(configCode) - 1;

// Longest parameter value each program sends in one configuration datagram.
constexpr std::size_t linuxValueLimit = 74;
constexpr std::size_t windowsValueLimit = 73;
// The Windows program reads at most this many bytes of a datagram.
constexpr std::size_t windowsReceiveLimit = 1024;

// Reply keys of a discoveryReply.
constexpr const char *macKey = "MAC:";
constexpr const char *dhcpKey = "DHCP:";
constexpr const char *dhcpTimeoutKey = "DTIMEOUT:";
constexpr const char *ipKey = "IP:";
constexpr const char *subnetKey = "SUBNETWORK:";
constexpr const char *gatewayKey = "GATEWAY:";
constexpr const char *printPortKey = "PRNPORT:";

// A result with an error text the caller can show when there is no value.
template <typename T> struct Checked {
    std::optional<T> value;
    std::string error;

    static Checked ok(T v) { return Checked{std::move(v), {}}; }
    static Checked fail(std::string why) { return Checked{std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

// ---- Replies -------------------------------------------------------------

// The reply text of a datagram: its bytes up to the first zero byte or the end,
// each byte one character (Latin-1).
std::string replyText(const std::uint8_t *data, std::size_t size);
std::string replyText(const Bytes &datagram);
// Same, for the Windows program, which reads at most windowsReceiveLimit bytes.
std::string windowsReplyText(const std::uint8_t *data, std::size_t size);

// Linux rule: the last "\n"-separated piece that contains "DHCP", or "".
std::string replyRecord(const std::string &replyText);
// Linux rule: the text between key and followingKey (first "#([^#]+)#" match
// after both were replaced by "#"), or "".
std::string replyField(const std::string &record, const std::string &key, const std::string &followingKey);
// Windows rule: the text after the first occurrence of key up to the next ";";
// nothing when the key is missing, "" when no ";" follows it.
std::optional<std::string> windowsReplyField(const std::string &replyText, const std::string &key);

// True when text is a dotted IPv4 address: exactly four decimal numbers of
// 0..255 (one to three digits, no leading zero) separated by single dots,
// nothing else, and neither 0.0.0.0 nor 255.255.255.255.
// An address taken from a reply becomes a list entry, a URI or a port name
// only when it passes.
bool isDottedIpv4(const std::string &text);

// ---- MAC -----------------------------------------------------------------

using TargetMac = std::array<std::uint8_t, 6>;

// '0'..'9' -> 0..9, 'A'..'F' and 'a'..'f' -> 10..15, anything else -> -1.
int value(char c);
// macText with every blank removed, converted pairwise with value() (a
// non-digit counts as -1, the byte is taken modulo 256). Refused when fewer
// than twelve characters remain; only the first twelve are used.
Checked<TargetMac> targetMac(const std::string &macText);

// ---- Configuration and restart --------------------------------------------

enum class ConfigParam : char {
    dhcpParam = 'D',
    ipParam = 'I',
    maskParam = 'S',
    gatewayParam = 'W',
};

// 26 + n bytes: 'B' '[' mac ']' 'Y' packetCode configCode letter value.
// Refused when the value is longer than valueLimit.
Checked<Bytes> configPacket(const TargetMac &mac, ConfigParam param, const std::string &paramValue,
                            std::size_t valueLimit);
// The four datagrams of one change of settings, in sending order (DHCP "0",
// IP, mask, gateway); refused as a whole when any value is too long, so that
// nothing is sent half.
Checked<std::vector<Bytes>> configPackets(const TargetMac &mac, const std::string &ip,
                                          const std::string &mask, const std::string &gateway,
                                          std::size_t valueLimit);
// 15 bytes: 'B' '[' mac ']' 'E' packetCode.
Bytes restartPacket(const TargetMac &mac);
// The Linux configuration socket's answer that starts the restart.
bool isConfigAck(const std::string &replyText);

// ---- Status --------------------------------------------------------------

// The ten status conditions, in panel order (left column, then right column).
enum StatusCondition : std::size_t {
    printerOffline,
    coverOpen,
    cutterError,
    paperNearEnd,
    autoRecoverableError,
    paperEnd,
    cashDrawerOpen,
    feedButtonRunning,
    printerBusy,
    unrecoverableError,
    statusConditionCount
};

enum class Lamp { unchanged, green, red, grey };
using LampStates = std::array<Lamp, statusConditionCount>;

// Linux panel: the bytes of one read summed as signed 8-bit values.
int linuxStatusSum(const std::uint8_t *data, std::size_t size);
// Linux panel: paper end, cover open, offline, feed button and drawer turn
// green, then at most one of them red by the sum; the other five are untouched.
LampStates linuxStatusLamps(int sum);
// Windows panel: decoding of the first four reply bytes (0xFF read as -1).
LampStates windowsStatusLamps(std::int8_t b0, std::int8_t b1, std::int8_t b2, std::int8_t b3);

} // namespace printerprotocol
