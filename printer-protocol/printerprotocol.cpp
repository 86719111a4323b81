/*
 * Reads printer reply datagrams and builds addressed command packets, all as free functions with
 * no shared state. Replies are cut at the first zero byte (replyText), the last line holding DHCP
 * is chosen (replyRecord), and values are pulled out either between two keys (replyField) or from
 * a key up to the next ';' (windowsReplyField). Packets start from a parsed six-byte MAC;
 * addressedHeader is shared by the config and restart packets. Status bytes are decoded into
 * per-condition lamp colours by two separate schemes.
 */
#include "printerprotocol.h"

#include <algorithm>

namespace printerprotocol {

// Keeps only the bytes before the first zero byte, so {'I','P',0,'x'} gives "IP"; null data gives
// an empty text.
std::string replyText(const std::uint8_t *data, std::size_t size)
{
    if (data == nullptr)
        return {};
    const auto *end = std::find(data, data + size, std::uint8_t{0});
    return std::string(reinterpret_cast<const char *>(data), static_cast<std::size_t>(end - data));
}

std::string replyText(const Bytes &datagram)
{
    return replyText(datagram.data(), datagram.size());
}

std::string windowsReplyText(const std::uint8_t *data, std::size_t size)
{
    // Only the first windowsReceiveLimit bytes are considered before the zero-byte cut.
    return replyText(data, std::min(size, windowsReceiveLimit));
}

// The last line containing DHCP wins, so "DHCP:0;A\nDHCP:1;B" gives "DHCP:1;B". With no such line
// the result is empty; a '\r' before a newline stays in the line.
std::string replyRecord(const std::string &replyText)
{
    std::string record;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = replyText.find('\n', start);
        const std::string piece =
            replyText.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        if (piece.find("DHCP") != std::string::npos)
            record = piece;
        if (newline == std::string::npos)
            return record;
        start = newline + 1;
    }
}

namespace {

// The search resumes past the inserted text, so it never rescans the replacement. The
// empty-pattern guard stops an endless loop.
void replaceAll(std::string &text, const std::string &what, const std::string &with)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string replyField(const std::string &record, const std::string &key, const std::string &followingKey)
{
    std::string marked = record;
    replaceAll(marked, key, "#");
    replaceAll(marked, followingKey, "#");
    // First "#([^#]+)#": a '#', then at least one other character, then '#'.
    for (std::size_t open = marked.find('#'); open != std::string::npos; open = marked.find('#', open + 1)) {
        const std::size_t close = marked.find('#', open + 1);
        if (close == std::string::npos)
            return {};
        if (close > open + 1)
            return marked.substr(open + 1, close - open - 1);
    }
    return {};
}

std::optional<std::string> windowsReplyField(const std::string &replyText, const std::string &key)
{
    const std::size_t at = replyText.find(key);
    if (key.empty() || at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + key.size();
    const std::size_t end = replyText.find(';', start);
    if (end == std::string::npos)
        return std::string();
    return replyText.substr(start, end - start);
}

// Returns the hexadecimal digit's value, 0 to 15, or -1 for any other character.
int value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isDottedIpv4(const std::string &text)
{
    int numbers = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = pos;
        int number = 0;
        // The scan stops at four digits, so an over-long group is caught by the digits > 3 test
        // instead of overflowing number.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4) {
            number = number * 10 + (text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        // Qt, glibc and Winsock read a leading zero as octal: "010" would
        // reach another host than the one the list shows.
        if (digits > 1 && text[start] == '0')
            return false;
        ++numbers;
        if (numbers == 4)
            break;
        if (pos >= text.size() || text[pos] != '.')
            return false;
        ++pos;
    }
    // Neither is a printer's address; inet_addr cannot tell the second from
    // an error either.
    return pos == text.size() && text != "0.0.0.0" && text != "255.255.255.255";
}

// Spaces are removed first, and the first 12 remaining characters are read as six byte pairs;
// anything after them is ignored. For example, "00 1A 2B 3C 4D 5E" gives the bytes 00 1A 2B 3C 4D
// 5E.
Checked<TargetMac> targetMac(const std::string &macText)
{
    std::string digits;
    std::copy_if(macText.begin(), macText.end(), std::back_inserter(digits), [](char c) { return c != ' '; });
    if (digits.size() < 12)
        return Checked<TargetMac>::fail("The MAC address \"" + macText +
                                        "\" is too short: it needs 12 hexadecimal digits.");
    TargetMac mac{};
    for (std::size_t k = 0; k < mac.size(); ++k) {
        const int high = value(digits[2 * k]);
        const int low = value(digits[2 * k + 1]);
        mac[k] = static_cast<std::uint8_t>((high * 16 + low) & 0xFF);
    }
    return Checked<TargetMac>::ok(mac);
}

namespace {

// Layout: 'B', '[', the six MAC bytes, ']', the opcode, then packetCode. The reserve is sized for
// the longest config packet.
Bytes addressedHeader(const TargetMac &mac, char opcode)
{
    Bytes packet;
    packet.reserve(2 + mac.size() + 2 + packetCodeSize + configCodeSize + 1 + linuxValueLimit);
    packet.push_back('B');
    packet.push_back('[');
    packet.insert(packet.end(), mac.begin(), mac.end());
    packet.push_back(']');
    packet.push_back(static_cast<std::uint8_t>(opcode));
    packet.insert(packet.end(), packetCode, packetCode + packetCodeSize);
    return packet;
}

} // namespace

Checked<Bytes> configPacket(const TargetMac &mac, ConfigParam param, const std::string &paramValue,
                            std::size_t valueLimit)
{
    // The limit is checked before anything is built; the failure message names the value and the
    // limit.
    if (paramValue.size() > valueLimit)
        return Checked<Bytes>::fail("The value \"" + paramValue + "\" is too long: at most " +
                                    std::to_string(valueLimit) + " characters are allowed.");
    Bytes packet = addressedHeader(mac, 'Y');
    packet.insert(packet.end(), configCode, configCode + configCodeSize);
    packet.push_back(static_cast<std::uint8_t>(param));
    // The value bytes are appended raw, with no terminator or length byte.
    packet.insert(packet.end(), paramValue.begin(), paramValue.end());
    return Checked<Bytes>::ok(std::move(packet));
}

Checked<std::vector<Bytes>> configPackets(const TargetMac &mac, const std::string &ip,
                                          const std::string &mask, const std::string &gateway,
                                          std::size_t valueLimit)
{
    // Four packets are built in a fixed order: DHCP, IP, mask, gateway. The DHCP entry always
    // carries the value "0".
    const std::pair<ConfigParam, const std::string *> params[] = {
        {ConfigParam::dhcpParam, nullptr},
        {ConfigParam::ipParam, &ip},
        {ConfigParam::maskParam, &mask},
        {ConfigParam::gatewayParam, &gateway},
    };
    std::vector<Bytes> packets;
    for (const auto &[param, text] : params) {
        auto packet = configPacket(mac, param, text ? *text : std::string("0"), valueLimit);
        // The first value over the limit fails the whole set, so no partial list is ever returned.
        if (!packet)
            return Checked<std::vector<Bytes>>::fail(packet.error);
        packets.push_back(*packet);
    }
    return Checked<std::vector<Bytes>>::ok(std::move(packets));
}

Bytes restartPacket(const TargetMac &mac)
{
    return addressedHeader(mac, 'E');
}

// Only a reply text of exactly "B[" counts as an acknowledgement.
bool isConfigAck(const std::string &replyText)
{
    return replyText == "B[";
}

// Each byte is added as a signed value, so 0xFF counts as -1; null data sums to 0.
int linuxStatusSum(const std::uint8_t *data, std::size_t size)
{
    int sum = 0;
    for (std::size_t i = 0; data != nullptr && i < size; ++i)
        sum += static_cast<std::int8_t>(data[i]);
    return sum;
}

LampStates linuxStatusLamps(int sum)
{
    LampStates lamps;
    lamps.fill(Lamp::unchanged);
    // The five decoded conditions start green and every other lamp stays unchanged. The sums below
    // then turn exactly one of the five red; any other sum leaves all five green.
    for (StatusCondition decoded : {paperEnd, coverOpen, printerOffline, feedButtonRunning, cashDrawerOpen})
        lamps[decoded] = Lamp::green;
    switch (sum) {
    case 0x1F:
        lamps[cashDrawerOpen] = Lamp::red;
        break;
    case 0x33:
    case 0x37:
        lamps[paperEnd] = Lamp::red;
        break;
    case 0x53:
    case 0x57:
        lamps[coverOpen] = Lamp::red;
        break;
    case 0x6B:
        lamps[feedButtonRunning] = Lamp::red;
        break;
    default:
        break;
    }
    return lamps;
}

LampStates windowsStatusLamps(std::int8_t b0, std::int8_t b1, std::int8_t b2, std::int8_t b3)
{
    LampStates lamps;
    // Four bytes of -1 (all 0xFF) grey every lamp except printerOffline, which turns red.
    if (b0 == -1 && b1 == -1 && b2 == -1 && b3 == -1) {
        lamps.fill(Lamp::grey);
        lamps[printerOffline] = Lamp::red;
        return lamps;
    }
    if (b0 == 0x14 && b1 == 0x00 && b2 == 0x00 && b3 == 0x0F) {
        lamps.fill(Lamp::green);
        return lamps;
    }
    lamps.fill(Lamp::unchanged);
    // Outside the two whole-pattern cases, paper end depends only on b2, and b0 selects at most
    // one other red condition.
    lamps[paperEnd] = b2 == 0x0C ? Lamp::red : Lamp::green;
    switch (b0) {
    case 0x3C:
        lamps[coverOpen] = Lamp::red;
        break;
    case 0x10:
        lamps[cashDrawerOpen] = Lamp::red;
        break;
    case 0x5C:
        lamps[feedButtonRunning] = Lamp::red;
        lamps[printerBusy] = Lamp::red;
        break;
    default:
        lamps[coverOpen] = Lamp::green;
        lamps[feedButtonRunning] = Lamp::green;
        lamps[printerBusy] = Lamp::green;
        break;
    }
    return lamps;
}

} // namespace printerprotocol
