/*
 * Checks the printer protocol functions against fixed byte layouts and reply texts, each test
 * holding a table of cases and a loop that compares every result and prints the input when it
 * fails. Reply tests run from raw datagram to text, then to the Linux record and field readers and
 * to the Windows field reader, and one test makes both readers agree on a shared sample. MAC tests
 * cover digit conversion and refusal, packet tests fix the exact byte positions of configuration
 * and restart datagrams, and status tests trace reply bytes through the Linux sum and both lamp
 * decoders. The helpers in the anonymous namespace only build inputs and readable failure output.
 */
#include "printerprotocol.h"

#include <gtest/gtest.h>

#include <string>

using namespace printerprotocol;

namespace {

// Each character becomes one byte, with no terminating zero added.
Bytes bytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// Two capital hex digits per byte, high nibble first, so 0x1A gives "1A" and an empty vector gives
// ""; comparing these strings makes a failing byte comparison print readably.
std::string hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// A full discovery reply with all seven keys, each value closed by ";" and no newline, so the
// whole text is its own Linux record.
const std::string sampleReply = "MAC:001A2B3C4D5E;DHCP:0;DTIMEOUT:30;IP:192.168.1.50;SUBNETWORK:255.255.255."
                                "0;GATEWAY:192.168.1.1;PRNPORT:9100;";

} // namespace

TEST(ReplyText, EndsAtFirstZeroByteOrDatagramEnd)
{
    // The last case keeps bytes above 0x7F as single characters: 0xE9 and 0xFF each become one
    // char of the same value.
    struct Case {
        Bytes datagram;
        std::string text;
    } cases[] = {
        {bytesOf("IP:1.2.3.4;"), "IP:1.2.3.4;"},
        {Bytes{'A', 'B', 0, 'C', 'D'}, "AB"},
        {Bytes{0, 'X'}, ""},
        {Bytes{}, ""},
        {Bytes{'A', 0xE9, 0xFF}, std::string("A\xE9\xFF")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replyText(c.datagram), c.text) << hex(c.datagram);
}

TEST(ReplyText, WindowsReadsAtMost1024Bytes)
{
    // replyText has no such cap, so the same 2000 bytes come back whole.
    Bytes big(2000, 'x');
    EXPECT_EQ(windowsReplyText(big.data(), big.size()).size(), 1024u);
    EXPECT_EQ(replyText(big).size(), 2000u);
}

TEST(ReplyRecord, LastLineHoldingDhcp)
{
    // Pieces are split on "\n" only, so a trailing "\r" stays in the record, and the match is
    // case-sensitive, so "dhcp" is not found.
    struct Case {
        std::string text, record;
    } cases[] = {
        {"x\nMAC:1;DHCP:0\nDHCP2\n", "DHCP2"},
        {"no such key here", ""},
        {"", ""},
        {sampleReply, sampleReply},
        {sampleReply + "\r\n", sampleReply + "\r"},
        {"MAC:1;DHCP:0;IP:a;\nMAC:2;DHCP:1;IP:b;", "MAC:2;DHCP:1;IP:b;"},
        {"dhcp lower case\n", ""},
        // The program's own probe, received back on a shared port.
        {replyText(Bytes(discoveryProbe.begin(), discoveryProbe.end())), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replyRecord(c.text), c.record) << c.text;
}

TEST(ReplyField, TextBetweenKeyAndFollowingKey)
{
    const std::string record = "MAC:001A2B3C4D5E;DHCP:0;IP:10.0.0.9;SUBNETWORK:255.0.0.0;";
    // A missing key or following key leaves fewer than two "#" around the value, so the result is
    // ""; with ";NOSUCHKEY" only "IP:" turns into "#" and nothing matches.
    struct Case {
        std::string record, key, following, value;
    } cases[] = {
        {record, "IP:", ";SUBNETWORK", "10.0.0.9"},
        {record, "MAC:", ";DHCP", "001A2B3C4D5E"},
        {record, "GATEWAY:", ";PRNPORT", ""},
        {record, "IP:", ";NOSUCHKEY", ""},
        {"", "IP:", ";SUBNETWORK", ""},
        {sampleReply, "SUBNETWORK:", ";GATEWAY:", "255.255.255.0"},
        {sampleReply, "GATEWAY:", ";PRNPORT", "192.168.1.1"},
        // An empty value leaves "##", which the pattern does not match.
        {"IP:;SUBNETWORK:1;", "IP:", ";SUBNETWORK", ""},
        // A stray "#" in the record takes part in the match, as the pattern says.
        {"a#b;IP:1.2.3.4;SUBNETWORK:x", "IP:", ";SUBNETWORK", "b;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replyField(c.record, c.key, c.following), c.value) << c.record << " / " << c.key;
}

TEST(WindowsReplyField, ValueAfterFirstKeyUpToSemicolon)
{
    // A key with no ";" after it gives an empty value, distinct from nullopt for a missing key,
    // and only the first occurrence counts, even across lines.
    struct Case {
        std::string text, key;
        std::optional<std::string> value;
    } cases[] = {
        {sampleReply, ipKey, "192.168.1.50"},
        {sampleReply, printPortKey, "9100"},
        {sampleReply, dhcpTimeoutKey, "30"},
        {sampleReply, macKey, "001A2B3C4D5E"},
        {sampleReply, "NOKEY:", std::nullopt},
        {"IP:1.2.3.4", ipKey, ""},
        {"IP:1.1.1.1;\nIP:2.2.2.2;", ipKey, "1.1.1.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(windowsReplyField(c.text, c.key), c.value) << c.text << " / " << c.key;
}

TEST(ReplyReaders, BothProgramsReadTheSameLine)
{
    // Dereferencing the Windows results relies on each key being present in sampleReply.
    const std::string record = replyRecord(sampleReply);
    EXPECT_EQ(replyField(record, "IP:", ";SUBNETWORK"), *windowsReplyField(sampleReply, ipKey));
    EXPECT_EQ(replyField(record, "SUBNETWORK:", ";GATEWAY:"), *windowsReplyField(sampleReply, subnetKey));
    EXPECT_EQ(replyField(record, "GATEWAY:", ";PRNPORT"), *windowsReplyField(sampleReply, gatewayKey));
    EXPECT_EQ(replyField(record, "MAC:", ";DHCP"), *windowsReplyField(sampleReply, macKey));
}

TEST(IsDottedIpv4, FourDecimalNumbersUpTo255WithoutLeadingZero)
{
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"192.168.1.50", true},
        {"10.0.0.1", true},
        {"203.0.113.0", true},
        {"0.1.2.3", true},
        {"255.255.255.254", true},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"203.0.113.010", false},
        {"010.0.0.1", false},
        {"09.0.0.1", false},
        {"1.2.00.4", false},
        {"1.2.3.04", false},
        {"", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"1.2.3.4 ", false},
        {" 1.2.3.4", false},
        {"1..3.4", false},
        {"1.2.3.", false},
        {"1.2.3.4/24", false},
        {"1.2.3.0004", false},
        {"a.b.c.d", false},
        {"printer-lp1", false},
        {"1.2.3.4\n", false},
        {std::string("1.2.3.4\0", 8), false},
        {"-1.2.3.4", false},
        {"1.2.3.4;rm -rf /", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDottedIpv4(c.text), c.accepted) << c.text;
}

TEST(Value, HexDigits)
{
    // '\xFF' is checked as well, because char may be signed and it must still map to -1.
    const std::pair<char, int> cases[] = {{'0', 0},  {'7', 7},  {'9', 9},   {'a', 10},
                                          {'A', 10}, {'f', 15}, {'F', 15},  {'g', -1},
                                          {' ', -1}, {':', -1}, {'\0', -1}, {'\xFF', -1}};
    for (const auto &[c, v] : cases)
        EXPECT_EQ(value(c), v) << int(c);
}

TEST(TargetMac, ConvertsDigitPairs)
{
    // A non-digit counts as -1 in its pair: "0G" gives 0*16 - 1 = -1, kept as 0xFF, and "G0" gives
    // -16, kept as 0xF0. Blanks anywhere are dropped first, and digits past the twelfth are
    // ignored.
    struct Case {
        std::string text;
        TargetMac mac;
    } cases[] = {
        {"00 1a 2B 3c 4D 5e", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"0G1A2B3C4D5E", {0xFF, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"G01A2B3C4D5E", {0xF0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"001A2B3C4D5EFF", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"  a b c d e f 0 1 2 3 4 5  ", {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}},
    };
    for (const auto &c : cases) {
        const auto mac = targetMac(c.text);
        ASSERT_TRUE(mac) << c.text << ": " << mac.error;
        EXPECT_EQ(*mac, c.mac) << c.text;
    }
}

TEST(TargetMac, RefusesFewerThanTwelveCharacters)
{
    // Once the blanks are removed, "00 1A 2B 3C 4D 5" has eleven characters and the blank-only
    // text has none, so each falls short of twelve.
    for (const std::string text : {"", "001A2B3C4D5", "00 1A 2B 3C 4D 5", "            "}) {
        const auto mac = targetMac(text);
        EXPECT_FALSE(mac) << text;
        EXPECT_NE(mac.error.find("12 hexadecimal digits"), std::string::npos) << mac.error;
    }
}

TEST(ConfigPacket, LayoutIsByteExact)
{
    const TargetMac mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Ten bytes of head, then five of packetCode and ten of configCode, put the parameter letter
    // at index 25 and the value from 26: "0" gives 27 bytes and the 12-character address gives 38.
    const Bytes head = {'B', '[', 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, ']', 'Y'};
    const std::string codes = std::string(packetCode) + configCode;

    const auto dhcp = configPacket(mac, ConfigParam::dhcpParam, "0", linuxValueLimit);
    ASSERT_TRUE(dhcp);
    Bytes expected = head;
    expected.insert(expected.end(), codes.begin(), codes.end());
    expected.push_back('D');
    expected.push_back('0');
    EXPECT_EQ(hex(*dhcp), hex(expected));
    EXPECT_EQ(dhcp->size(), 27u);

    const auto ip = configPacket(mac, ConfigParam::ipParam, "192.168.1.50", linuxValueLimit);
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->size(), 38u);
    EXPECT_EQ((*ip)[25], 'I');
    EXPECT_EQ(ip->back(), '0');
    EXPECT_EQ(std::string(ip->begin() + 26, ip->end()), "192.168.1.50");
}

TEST(ConfigPacket, ValueLimitPerProgram)
{
    const TargetMac mac{};
    // Each limit is inclusive: a value of exactly the limit passes, one more fails with a text
    // naming the limit, and an empty value still makes a 26-byte packet.
    struct Case {
        std::size_t length, limit;
        bool accepted;
    } cases[] = {
        {74, linuxValueLimit, true},    {75, linuxValueLimit, false}, {73, windowsValueLimit, true},
        {74, windowsValueLimit, false}, {0, windowsValueLimit, true},
    };
    for (const auto &c : cases) {
        const auto packet = configPacket(mac, ConfigParam::gatewayParam, std::string(c.length, '9'), c.limit);
        EXPECT_EQ(bool(packet), c.accepted) << c.length << " / " << c.limit;
        if (packet)
            EXPECT_EQ(packet->size(), 26 + c.length);
        else
            EXPECT_NE(packet.error.find("at most " + std::to_string(c.limit)), std::string::npos);
    }
}

TEST(ConfigPackets, FourInOrderOrNoneAtAll)
{
    const TargetMac mac{1, 2, 3, 4, 5, 6};
    const auto all = configPackets(mac, "10.0.0.2", "255.0.0.0", "10.0.0.1", linuxValueLimit);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);
    const std::string expected[][2] = {{"D", "0"}, {"I", "10.0.0.2"}, {"S", "255.0.0.0"}, {"W", "10.0.0.1"}};
    // Bytes 2 to 7 carry the MAC in every packet, right after "B[". A 75-character gateway exceeds
    // the Linux limit of 74 and fails the whole call, even though the first three values fit.
    for (std::size_t i = 0; i < 4; ++i) {
        const Bytes &packet = (*all)[i];
        EXPECT_EQ(std::string(1, char(packet[25])), expected[i][0]);
        EXPECT_EQ(std::string(packet.begin() + 26, packet.end()), expected[i][1]);
        EXPECT_EQ(Bytes(packet.begin() + 2, packet.begin() + 8), Bytes(mac.begin(), mac.end()));
    }
    EXPECT_FALSE(configPackets(mac, "10.0.0.2", "255.0.0.0", std::string(75, '1'), linuxValueLimit));
}

TEST(RestartPacket, FifteenBytesEndingWithPacketCode)
{
    const TargetMac mac{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // The same ten-byte head as a configuration packet but with 'E', followed only by packetCode:
    // 10 + 5 = 15 bytes.
    Bytes expected = {'B', '[', 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, ']', 'E'};
    expected.insert(expected.end(), packetCode, packetCode + packetCodeSize);
    EXPECT_EQ(hex(restartPacket(mac)), hex(expected));
    EXPECT_EQ(restartPacket(mac).size(), 15u);
}

TEST(Codes, FixedFieldForms)
{
    // Checks only the forms the header describes, not the values.
    ASSERT_EQ(packetCodeSize, 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(packetCode[i] >= 'A' && packetCode[i] <= 'Z');
    for (std::size_t i = 3; i < 5; ++i)
        EXPECT_TRUE(packetCode[i] >= '0' && packetCode[i] <= '9');
    ASSERT_EQ(configCodeSize, 10u);
    for (std::size_t i = 0; i < configCodeSize; ++i)
        EXPECT_TRUE(configCode[i] >= 'A' && configCode[i] <= 'Z');
}

TEST(ConfigAck, OwnDhcpDatagramStartsRestartOnlyWhenMacStartsWithZero)
{
    // replyText stops at the first zero byte, so a MAC starting with 0x00 cuts the echoed DHCP
    // datagram to "B[", which counts as the acknowledgement. A nonzero first byte here leaves the
    // whole datagram as text, which does not count, and neither do "B[x" or "".
    for (const auto &[first, ack] :
         {std::pair<std::uint8_t, bool>{0x00, true}, {0x01, false}, {0xFF, false}}) {
        const TargetMac mac{first, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        const auto dhcp = configPacket(mac, ConfigParam::dhcpParam, "0", linuxValueLimit);
        EXPECT_EQ(isConfigAck(replyText(*dhcp)), ack) << int(first);
    }
    EXPECT_FALSE(isConfigAck("B[x"));
    EXPECT_FALSE(isConfigAck(""));
}

TEST(LinuxStatus, SignedSumPicksAtMostOneRedIndicator)
{
    using L = Lamp;
    // Bytes are summed as signed values, so 0x80, 0x7F, 0x20 gives -128 + 127 + 32 = 31 = 0x1F,
    // the drawer-open sum, and 0xFF, 0xFF gives -2. The neutral reply sums to 0x14 + 0x0F = 0x23
    // and turns nothing red.
    struct Case {
        Bytes reply;
        int sum;
        StatusCondition red; // statusConditionCount: none
    } cases[] = {
        {{0x1F}, 0x1F, cashDrawerOpen},
        {{0x80, 0x7F, 0x20}, 31, cashDrawerOpen},
        {{0x33}, 0x33, paperEnd},
        {{0x30, 0x07}, 0x37, paperEnd},
        {{0x53}, 0x53, coverOpen},
        {{0x57}, 0x57, coverOpen},
        {{0x6B}, 0x6B, feedButtonRunning},
        {{0x14, 0x00, 0x00, 0x0F}, 0x23, statusConditionCount},
        {{}, 0, statusConditionCount},
        {{0xFF, 0xFF}, -2, statusConditionCount},
        // Outside -128..127: cut to 8 bits these would read 0x1F (drawer open).
        {{0x7F, 0x7F, 0x21}, 287, statusConditionCount},
        {{0x80, 0x80, 0x1F}, -225, statusConditionCount},
    };
    for (const auto &c : cases) {
        const int sum = linuxStatusSum(c.reply.data(), c.reply.size());
        EXPECT_EQ(sum, c.sum) << hex(c.reply);
        const LampStates lamps = linuxStatusLamps(sum);
        for (std::size_t i = 0; i < statusConditionCount; ++i) {
            const bool decoded = i == paperEnd || i == coverOpen || i == printerOffline ||
                                 i == feedButtonRunning || i == cashDrawerOpen;
            // statusConditionCount never equals an index, so the "none" cases expect only the five
            // decoded lamps green.
            const L expected = i == c.red ? L::red : decoded ? L::green : L::unchanged;
            EXPECT_EQ(lamps[i], expected) << hex(c.reply) << " lamp " << i;
        }
    }
}

TEST(WindowsStatus, FirstFourBytes)
{
    using L = Lamp;
    // The four-0xFF reply turns offline red and every other lamp grey. A last byte other than
    // 0x0F, such as 0x0E or 0x00, leaves only cover, paper end, feed and busy decided, all green.
    const L u = L::unchanged, g = L::green, r = L::red, y = L::grey;
    struct Case {
        std::uint8_t b[4];
        LampStates
            lamps; // panel order: offline, cover, cutter, near end, auto; end, drawer, feed, busy, fatal
    } cases[] = {
        {{0x14, 0x00, 0x00, 0x0F}, {g, g, g, g, g, g, g, g, g, g}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {r, y, y, y, y, y, y, y, y, y}},
        {{0x14, 0x00, 0x0C, 0x0F}, {u, g, u, u, u, r, u, g, g, u}},
        {{0x3C, 0x00, 0x00, 0x0F}, {u, r, u, u, u, g, u, u, u, u}},
        {{0x10, 0x00, 0x00, 0x0F}, {u, u, u, u, u, g, r, u, u, u}},
        {{0x5C, 0x00, 0x00, 0x0F}, {u, u, u, u, u, g, u, r, r, u}},
        {{0x14, 0x00, 0x00, 0x0E}, {u, g, u, u, u, g, u, g, g, u}},
        {{0xFF, 0xFF, 0xFF, 0x00}, {u, g, u, u, u, g, u, g, g, u}},
    };
    for (const auto &c : cases) {
        // The cast reproduces the panel's signed reading, so 0xFF arrives as -1.
        const LampStates lamps = windowsStatusLamps(std::int8_t(c.b[0]), std::int8_t(c.b[1]),
                                                    std::int8_t(c.b[2]), std::int8_t(c.b[3]));
        for (std::size_t i = 0; i < statusConditionCount; ++i)
            EXPECT_EQ(lamps[i], c.lamps[i]) << hex(Bytes(c.b, c.b + 4)) << " lamp " << i;
    }
}

TEST(Status, NeutralReplyShowsNoConditionInEitherProgram)
{
    // The same reply goes through both decoders: the Linux sum 0x23 picks no red lamp, while the
    // Windows decoder turns all ten green.
    const Bytes neutral{0x14, 0x00, 0x00, 0x0F};
    const LampStates linuxLamps = linuxStatusLamps(linuxStatusSum(neutral.data(), neutral.size()));
    const LampStates windowsLamps = windowsStatusLamps(0x14, 0x00, 0x00, 0x0F);
    for (std::size_t i = 0; i < statusConditionCount; ++i) {
        EXPECT_NE(linuxLamps[i], Lamp::red);
        EXPECT_EQ(windowsLamps[i], Lamp::green);
    }
}
