/*
 * Turns the printer-sim command line into SimOptions, checking every value and stopping at the
 * first error with a message. parseOptions walks argv in pairs of option and value. --printer
 * parses a comma-separated settings string into a new PrinterOptions, and each later per-printer
 * option changes the printer added last, so the order on the command line decides which printer an
 * option affects. Small parsers for numbers, MACs, IPv4 addresses, escapes and hex strings each
 * fill an output argument and return false on bad input.
 */
#include "simoptions.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace printersim {

namespace {

// Accepts only plain decimal digits, at most ten, so signs, blanks and empty text fail; "65536"
// with max 65535 is read and then rejected by the range check.
bool parseNumber(const std::string &text, unsigned long max, unsigned long &number)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The digit check has already run, so strtoul needs no end pointer here.
    number = std::strtoul(text.c_str(), nullptr, 10);
    return number <= max;
}

bool isIpv4(const std::string &text)
{
    in_addr address{};
    // inet_pton with AF_INET takes only dotted-decimal four-part addresses.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Strict MAC for the command line: 12 hex digits once blanks are removed.
bool parseMac(const std::string &text, printerprotocol::TargetMac &mac)
{
    // Blanks may sit anywhere, so "00 1A 2B 3C 4D 5E" gives the same twelve digits as
    // "001A2B3C4D5E".
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    if (digits.size() != 12)
        return false;
    for (std::size_t k = 0; k < mac.size(); ++k) {
        const int high = printerprotocol::value(digits[2 * k]);
        const int low = printerprotocol::value(digits[2 * k + 1]);
        // A negative result from printerprotocol::value marks a non-hex character.
        if (high < 0 || low < 0)
            return false;
        mac[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

bool parsePrinterSettings(const std::string &settings, PrinterOptions &printer, std::string &error)
{
    bool haveMac = false;
    std::size_t start = 0;
    // Using <= lets the text after the last comma be read as one more item; empty items, from ",,"
    // or a trailing comma, are skipped.
    while (start <= settings.size()) {
        std::size_t end = settings.find(',', start);
        if (end == std::string::npos)
            end = settings.size();
        // start moves past the comma before the empty check, so skipping an item cannot loop
        // forever.
        const std::string item = settings.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "printer setting without '=': " + item;
            return false;
        }
        const std::string key = item.substr(0, eq);
        // Everything after the first '=' is the value, and a key given twice keeps its last value.
        const std::string value = item.substr(eq + 1);
        unsigned long number = 0;
        if (key == "mac") {
            if (!parseMac(value, printer.mac)) {
                error = "mac needs 12 hex digits: " + value;
                return false;
            }
            // The text as written, blanks included, is kept for the replies, while mac holds the
            // bytes.
            printer.macText = value;
            haveMac = true;
        } else if (key == "ip" || key == "mask" || key == "gw") {
            if (!isIpv4(value)) {
                error = key + " is no IPv4 address: " + value;
                return false;
            }
            (key == "ip"     ? printer.network.ip
             : key == "mask" ? printer.network.mask
                             : printer.network.gateway) = value;
        } else if (key == "dhcp") {
            if (value != "0" && value != "1") {
                error = "dhcp takes 0 or 1";
                return false;
            }
            // Only "0" and "1" are accepted; "true" or an empty value fails.
            printer.network.dhcp = value == "1";
        } else if (key == "dtimeout") {
            if (!parseNumber(value, 0xFFFFFFFFul, number)) {
                error = "dtimeout takes a number";
                return false;
            }
            printer.dhcpTimeout = static_cast<unsigned>(number);
        } else if (key == "port") {
            // Zero is refused, so a printer's print port is always in 1..65535.
            if (!parseNumber(value, 65535, number) || number == 0) {
                error = "port takes 1..65535";
                return false;
            }
            printer.printPort = static_cast<std::uint16_t>(number);
        } else {
            error = "unknown printer setting: " + key;
            return false;
        }
    }
    // mac and ip are checked only after all items, so they may come in any order.
    if (!haveMac || printer.network.ip.empty()) {
        error = "--printer needs mac= and ip=";
        return false;
    }
    return true;
}

bool parseStatusReplies(const std::string &text, std::vector<printerprotocol::Bytes> &replies)
{
    // Clearing drops the default reply, so the given list replaces it rather than adding to it.
    replies.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        printerprotocol::Bytes reply;
        // Unlike the printer settings, an empty item fails here, so "1400000F,," or an empty
        // argument makes the whole option invalid.
        if (!parseHex(text.substr(start, end - start), reply) || reply.empty())
            return false;
        replies.push_back(std::move(reply));
        start = end + 1;
    }
    return !replies.empty();
}

} // namespace

bool decodeEscapes(const std::string &text, std::string &decoded)
{
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            decoded += text[i];
            continue;
        }
        // A backslash at the end of the text is an error.
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case 'n':
            decoded += '\n';
            break;
        case 'r':
            decoded += '\r';
            break;
        case 't':
            decoded += '\t';
            break;
        case '0':
            decoded += '\0';
            break;
        case '\\':
            decoded += '\\';
            break;
        case 'x': {
            // \x needs exactly two hex digits after it; for "\x41", with i at 'x', i+1 and i+2
            // hold '4' and '1', giving 'A', and i then skips past them.
            if (i + 2 >= text.size())
                return false;
            const int high = printerprotocol::value(text[i + 1]);
            const int low = printerprotocol::value(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool parseHex(const std::string &text, printerprotocol::Bytes &bytes)
{
    bytes.clear();
    int high = -1;
    for (char c : text) {
        // Blanks are skipped even inside a byte, so "1 4" gives 0x14.
        if (c == ' ')
            continue;
        const int digit = printerprotocol::value(c);
        if (digit < 0)
            return false;
        if (high < 0) {
            high = digit;
        } else {
            // Each pair of digits gives one byte, high digit first, so "0F" gives 15.
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // high still set means an odd number of digits; empty or all-blank text succeeds with no
    // bytes.
    return high < 0;
}

// The help text is one literal, and main also prints it after a parse error.
const char *usageText()
{
    return "Usage: printer-sim [--log PATH] [--udp-port N] [--status-port N]\n"
           "                   --printer SETTINGS [PRINTER OPTIONS] [--printer SETTINGS ...]\n"
           "Plays NRX network printers: answers discovery probes and configuration and\n"
           "restart datagrams on UDP port 3000, records raw print data (TCP, the printer's\n"
           "print port) and answers status queries (TCP 4000). Runs only inside a network\n"
           "namespace of its own (see tools/rig/netrig.sh). Events go to the log as JSON lines.\n"
           "\n"
           "SETTINGS: comma-separated key=value: mac=<12 hex digits> ip=<address> (both required)\n"
           "      mask=<address> gw=<address> dhcp=0|1 dtimeout=<n> port=<print port>\n"
           "Printer options (for the printer of the last --printer):\n"
           "  --answer unicast|broadcast|silent   answer probes to the sender (default),\n"
           "                                      to 255.255.255.255, or not at all\n"
           "  --prefix TEXT, --suffix TEXT         extra fields around the reply line\n"
           "  --raw-reply TEXT                     reply text verbatim instead of the layout\n"
           "  --malformed no-dhcp|no-ip|no-mac|truncated|empty\n"
           "  --lines-per-datagram N               the reply N times, joined by \\n\n"
           "  --zero-junk TEXT                     a zero byte and TEXT after the reply\n"
           "  --status-replies HEX[,HEX...]        successive status answers (last repeats;\n"
           "                                      default 1400000F)\n"
           "  --status answer|refuse|stall         status port behaviour\n"
           "  --status-close-after N               close a status connection after N answers\n"
           "  --print listen|refuse                raw print port behaviour\n"
           "TEXT takes C escapes: \\n \\r \\t \\0 \\\\ \\xHH.\n"
           "The reply layout is MAC:<mac>;DHCP:<0|1>;DTIMEOUT:<n>;IP:<ip>;SUBNETWORK:<mask>;\n"
           "GATEWAY:<gw>;PRNPORT:<port>;\n";
}

bool parseOptions(int argc, char **argv, SimOptions &options, std::string &error)
{
    // MACs are compared as bytes, so "001A2B3C4D5E" and "00 1A 2B 3C 4D 5E" count as the same
    // printer.
    std::set<printerprotocol::TargetMac> macs;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // --help returns at once and skips the rest of argv, including the check for a --printer.
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        // Every other option takes the next argument as its value, even an unknown one, so a lone
        // unknown option at the end of argv gets the needs-a-value message.
        if (i + 1 >= argc) {
            error = option + " needs a value (or is unknown)";
            return false;
        }
        const std::string value = argv[++i];
        unsigned long number = 0;

        if (option == "--log") {
            options.logPath = value;
            continue;
        }
        // Port 0 is refused for both the UDP and the status listeners.
        if (option == "--udp-port" || option == "--status-port") {
            if (!parseNumber(value, 65535, number) || number == 0) {
                error = option + " takes 1..65535";
                return false;
            }
            (option == "--udp-port" ? options.udpPort : options.statusPort) =
                static_cast<std::uint16_t>(number);
            continue;
        }
        if (option == "--printer") {
            PrinterOptions printer;
            if (!parsePrinterSettings(value, printer, error))
                return false;
            // insert sets second to false when the MAC is already taken.
            if (!macs.insert(printer.mac).second) {
                error = "two printers with the MAC " + printer.macText;
                return false;
            }
            options.printers.push_back(std::move(printer));
            continue;
        }
        // Global options may come anywhere, but every other option needs a printer to apply to.
        if (options.printers.empty()) {
            error = option + " is unknown or comes before the first --printer";
            return false;
        }
        // Per-printer options after a --printer change that printer only; in "--printer A --answer
        // silent --printer B", only A is silent.
        PrinterOptions &printer = options.printers.back();
        std::string text;
        if (option == "--answer") {
            if (value == "unicast")
                printer.answer = AnswerMode::unicast;
            else if (value == "broadcast")
                printer.answer = AnswerMode::broadcast;
            else if (value == "silent")
                printer.answer = AnswerMode::silent;
            else {
                error = "--answer takes unicast, broadcast or silent";
                return false;
            }
        } else if (option == "--prefix" || option == "--suffix" || option == "--raw-reply" ||
                   option == "--zero-junk") {
            // Decoding runs into a scratch string, so a bad escape leaves the printer's fields
            // unchanged.
            if (!decodeEscapes(value, text)) {
                error = option + ": bad escape in " + value;
                return false;
            }
            if (option == "--prefix")
                printer.prefix = text;
            else if (option == "--suffix")
                printer.suffix = text;
            else if (option == "--raw-reply")
                printer.rawReply = text;
            else
                printer.zeroJunk = text;
        } else if (option == "--malformed") {
            if (value == "no-dhcp")
                printer.broken = BrokenReply::noDhcp;
            else if (value == "no-ip")
                printer.broken = BrokenReply::noIp;
            else if (value == "no-mac")
                printer.broken = BrokenReply::noMac;
            else if (value == "truncated")
                printer.broken = BrokenReply::truncated;
            else if (value == "empty")
                printer.broken = BrokenReply::empty;
            else {
                error = "--malformed takes no-dhcp, no-ip, no-mac, truncated or empty";
                return false;
            }
        } else if (option == "--lines-per-datagram") {
            if (!parseNumber(value, 100, number) || number == 0) {
                error = "--lines-per-datagram takes 1..100";
                return false;
            }
            printer.linesPerDatagram = static_cast<unsigned>(number);
        } else if (option == "--status-replies") {
            if (!parseStatusReplies(value, printer.statusReplies)) {
                error = "--status-replies takes hex replies separated by commas";
                return false;
            }
        } else if (option == "--status") {
            if (value == "answer")
                printer.status = StatusMode::answer;
            else if (value == "refuse")
                printer.status = StatusMode::refuse;
            else if (value == "stall")
                printer.status = StatusMode::stall;
            else {
                error = "--status takes answer, refuse or stall";
                return false;
            }
        } else if (option == "--status-close-after") {
            // 0 passes here and means never closing.
            if (!parseNumber(value, 1000000, number)) {
                error = "--status-close-after takes a number";
                return false;
            }
            printer.statusCloseAfter = static_cast<unsigned>(number);
        } else if (option == "--print") {
            if (value != "listen" && value != "refuse") {
                error = "--print takes listen or refuse";
                return false;
            }
            // Any value other than listen or refuse fails, so printListener is false only for
            // refuse.
            printer.printListener = value == "listen";
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    if (!options.help && options.printers.empty()) {
        error = "no --printer given";
        return false;
    }
    return true;
}

} // namespace printersim
