// Command line of printer-sim.
//
//   printer-sim [--log PATH] [--udp-port N] [--status-port N]
//               --printer SETTINGS [PRINTER OPTIONS] [--printer SETTINGS [PRINTER OPTIONS]] ...
//
// SETTINGS is a comma-separated list of key=value for one printer's settings:
//   mac=001A2B3C4D5E (required; 12 hex digits, blanks allowed and kept in the reply)
//   ip=203.0.113.10 (required)   mask=255.255.255.0   gw=0.0.0.0
//   dhcp=0|1 (0)   dtimeout=N (30)   port=N (raw print port, 9100)
// Printer options apply to the printer named by the last --printer:
//   --answer unicast|broadcast|silent  how probes are answered (unicast to the sender)
//   --prefix TEXT / --suffix TEXT      extra text before "MAC:" / after "PRNPORT:..;"
//   --raw-reply TEXT                   reply text used verbatim instead of the layout
//   --malformed no-dhcp|no-ip|no-mac|truncated|empty   a broken reply
//   --lines-per-datagram N             the reply N times in one datagram, joined by "\n"
//   --zero-junk TEXT                   a zero byte and TEXT after the reply
//   --status-replies HEX[,HEX...]      answers to successive status queries, the last
//                                      one repeating (default 1400000F: no condition)
//   --status answer|refuse|stall       status port: answer, no listener, or never answer
//   --status-close-after N             close a status connection after N answers
//   --print listen|refuse              raw print port: record bytes, or no listener
// TEXT takes C escapes: \n \r \t \0 \\ \xHH.
#pragma once

#include "printerprotocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

struct NetworkSettings {
    bool dhcp = false;
    std::string ip;
    std::string mask = "255.255.255.0";
    std::string gateway = "0.0.0.0";
};

enum class AnswerMode { unicast, broadcast, silent };
enum class BrokenReply { none, noDhcp, noIp, noMac, truncated, empty };
enum class StatusMode { answer, refuse, stall };

struct PrinterOptions {
    printerprotocol::TargetMac mac{};
    std::string macText; // as written in the replies
    NetworkSettings network;
    unsigned dhcpTimeout = 30;
    std::uint16_t printPort = printerprotocol::rawPrintPort;

    AnswerMode answer = AnswerMode::unicast;
    std::string prefix;
    std::string suffix;
    std::optional<std::string> rawReply;
    BrokenReply broken = BrokenReply::none;
    unsigned linesPerDatagram = 1;
    std::optional<std::string> zeroJunk;

    StatusMode status = StatusMode::answer;
    std::vector<printerprotocol::Bytes> statusReplies{{0x14, 0x00, 0x00, 0x0F}};
    unsigned statusCloseAfter = 0; // 0: never
    bool printListener = true;
};

struct SimOptions {
    std::string logPath; // empty: standard output
    std::uint16_t udpPort = printerprotocol::printerUdpPort;
    std::uint16_t statusPort = printerprotocol::statusPort;
    std::vector<PrinterOptions> printers;
    bool help = false;
};

// Fills options from argv; on failure returns false with the reason.
bool parseOptions(int argc, char **argv, SimOptions &options, std::string &error);
const char *usageText();

// "\n", "\x00" etc. decoded; false on a bad escape.
bool decodeEscapes(const std::string &text, std::string &decoded);
// Hex digits (blanks allowed) to bytes; false on odd count or non-hex.
bool parseHex(const std::string &text, printerprotocol::Bytes &bytes);

} // namespace printersim
