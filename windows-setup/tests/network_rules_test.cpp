// Plain rules of the network port dialog and the parameter dialog: reply
// parsing, the reply tables' rows, the rebuild after a rescan, the Standard
// TCP/IP port record byte by byte, the configuration datagrams, the
// progress texts and the workers' socket slot. Nothing here sends anything or
// opens a window.
#include "NetworkRules.h"
#include "NetworkWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pp = printerprotocol;

namespace {

const std::string fullReply = "MAC:001122AABBCC;DHCP:0;DTIMEOUT:30;IP:192.168.1.50;SUBNETWORK:255.255.255.0;"
                              "GATEWAY:192.168.1.1;PRNPORT:9100;";

TEST(DiscoveryReply, SevenKeysOfTheLayout)
{
    const std::optional<DiscoveryReply> reply = parseDiscoveryReply(fullReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ip, "192.168.1.50");
    EXPECT_EQ(reply->printPort, "9100");
    EXPECT_EQ(reply->subnet, "255.255.255.0");
    EXPECT_EQ(reply->gateway, "192.168.1.1");
    EXPECT_EQ(reply->dhcp, "0");
    EXPECT_EQ(reply->dhcpTimeout, "30");
    EXPECT_EQ(reply->mac, "001122AABBCC");
}

TEST(DiscoveryReply, IgnoredWithoutAUsableAddress)
{
    const char *ignored[] = {
        "MAC:001122AABBCC;DHCP:0;SUBNETWORK:255.255.255.0;PRNPORT:9100;", // no "IP:"
        "MAC:001122AABBCC;PRNPORT:9100;IP:10.0.0.5",                      // "IP:" at the very end
        "MAC:001122AABBCC;IP:;PRNPORT:9100;",                             // empty address
        "MAC:001122AABBCC;IP:printer.example;PRNPORT:9100;",              // a name
        "MAC:001122AABBCC;IP:10.0.0.5\\..\\x;PRNPORT:9100;",              // a path behind an address
        "MAC:001122AABBCC;IP:10.0.0.256;PRNPORT:9100;",                   // out of range
        "MAC:001122AABBCC;IP: 10.0.0.5;PRNPORT:9100;",                    // a blank
        "",
    };
    for (const char *text : ignored)
        EXPECT_FALSE(parseDiscoveryReply(text)) << text;
}

TEST(DiscoveryReply, AbsentKeysStayAbsentAndOnlyTheFirstOccurrenceCounts)
{
    const std::optional<DiscoveryReply> noTimeout = parseDiscoveryReply(
        "MAC:00 11 22 AA BB CC;DHCP:0;IP:10.0.0.9;SUBNETWORK:255.0.0.0;GATEWAY:10.0.0.1;PRNPORT:");
    ASSERT_TRUE(noTimeout);
    EXPECT_FALSE(noTimeout->dhcpTimeout);
    EXPECT_EQ(noTimeout->printPort, "") << "a value no \";\" follows is empty";
    EXPECT_EQ(noTimeout->mac, "00 11 22 AA BB CC") << "the MAC is kept as the printer wrote it";

    const std::optional<DiscoveryReply> twoReplies =
        parseDiscoveryReply(fullReply + "\nMAC:0A0B0C0D0E0F;IP:10.9.9.9;PRNPORT:1234;");
    ASSERT_TRUE(twoReplies);
    EXPECT_EQ(twoReplies->ip, "192.168.1.50");
    EXPECT_EQ(twoReplies->printPort, "9100");
}

TEST(ReplyTables, RowsExistForTheFirst255EntriesOnly)
{
    EXPECT_EQ(replyTableRow(1), 0);
    EXPECT_EQ(replyTableRow(255), 254);
    EXPECT_EQ(replyTableRow(256), 255);
    EXPECT_TRUE(hasReplyTableRow(0));
    EXPECT_TRUE(hasReplyTableRow(254));
    EXPECT_FALSE(hasReplyTableRow(255));
    EXPECT_FALSE(hasReplyTableRow(-1));
}

TEST(Rebuild, FromAFinishedRescanOnly)
{
    struct Row {
        int printerIndex;
        bool finished;
        int count;
    };
    const Row rows[] = {{3, true, 3},  {12, true, 10},  {10, true, 10}, {0, true, 0},
                        {3, false, 0}, {254, false, 0}, {-1, true, 0}};
    for (const Row &row : rows)
        EXPECT_EQ(rebuildReplyCount(row.printerIndex, row.finished), row.count)
            << row.printerIndex << (row.finished ? " finished" : " left early");
}

TEST(PortNumber, LeadingDigits)
{
    struct Row {
        const char *text;
        unsigned long number;
    };
    const Row rows[] = {{"9100", 9100},
                        {"9100abc", 9100},
                        {"raw", 0},
                        {"", 0},
                        {" 9100", 0},
                        {"0", 0},
                        {"4294967295", 0xFFFFFFFFul},
                        {"99999999999", 0xFFFFFFFFul}};
    for (const Row &row : rows)
        EXPECT_EQ(leadingPortNumber(row.text), row.number) << row.text;
}

std::vector<std::uint8_t> bytesOf(const PortData1 &record)
{
    const auto *begin = reinterpret_cast<const std::uint8_t *>(&record);
    return std::vector<std::uint8_t>(begin, begin + sizeof record);
}

void putDword(std::vector<std::uint8_t> &bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putWide(std::vector<std::uint8_t> &bytes, std::size_t offset, const char *text)
{
    for (std::size_t i = 0; text[i]; ++i)
        bytes[offset + 2 * i] = static_cast<std::uint8_t>(text[i]);
}

TEST(PortRecord, ByteByByte)
{
    const std::optional<PortData1> record = standardTcpIpPortRecord(L"192.168.1.50", "9100", L"gravel");
    ASSERT_TRUE(record);
    // Built independently from the published layout: every byte not named
    // here is zero.
    std::vector<std::uint8_t> expected(964, 0);
    putWide(expected, 0, "192.168.1.50");   // sztPortName
    putDword(expected, 128, 1);             // dwVersion
    putDword(expected, 132, 1);             // dwProtocol: raw TCP
    putDword(expected, 136, 964);           // cbSize
    putWide(expected, 144, "192.168.1.50"); // sztHostAddress
    putWide(expected, 242, "gravel");       // sztSNMPCommunity
    putWide(expected, 378, "192.168.1.50"); // sztIPAddress
    putDword(expected, 952, 9100);          // dwPortNumber
    putDword(expected, 956, 0);             // dwSNMPEnabled
    putDword(expected, 960, 1);             // dwSNMPDevIndex
    const std::vector<std::uint8_t> actual = bytesOf(*record);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "byte " << i;

    const std::optional<PortData1> letters = standardTcpIpPortRecord(L"10.0.0.1", "raw", L"gravel");
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->dwPortNumber, 0u);
}

TEST(PortRecord, RefusedWhenATextDoesNotFit)
{
    EXPECT_TRUE(standardTcpIpPortRecord(L"255.255.255.255", "9100", L"gravel")) << "15 characters fit";
    EXPECT_FALSE(standardTcpIpPortRecord(L"255.255.255.2555", "9100", L"gravel"));
    EXPECT_TRUE(standardTcpIpPortRecord(L"10.0.0.1", "9100", std::wstring(32, L'c')));
    EXPECT_FALSE(standardTcpIpPortRecord(L"10.0.0.1", "9100", std::wstring(33, L'c')));
}

TEST(SnmpCommunity, SettingWithDefault)
{
    _wputenv(L"NRX_SNMP_COMMUNITY=");
    EXPECT_EQ(snmpCommunitySetting(), L"gravel");
    _wputenv(L"NRX_SNMP_COMMUNITY=site-community");
    EXPECT_EQ(snmpCommunitySetting(), L"site-community");
    _wputenv((L"NRX_SNMP_COMMUNITY=" + std::wstring(33, L'c')).c_str());
    EXPECT_EQ(snmpCommunitySetting(), L"gravel") << "too long for the record";
    _wputenv(L"NRX_SNMP_COMMUNITY=");
}

TEST(Configuration, FourDatagramsForAMacWithBlanks)
{
    const auto datagrams =
        configurationDatagrams("00 11 22 AA BB CC", "192.168.1.60", "255.255.255.0", "192.168.1.1");
    ASSERT_TRUE(datagrams);
    ASSERT_EQ(datagrams->size(), 4u);
    const std::size_t sizes[] = {27, 38, 39, 37};
    const char letters[] = {'D', 'I', 'S', 'W'};
    const std::uint8_t mac[] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
    for (std::size_t i = 0; i < 4; ++i) {
        const pp::Bytes &datagram = (*datagrams)[i];
        ASSERT_EQ(datagram.size(), sizes[i]) << letters[i];
        EXPECT_EQ(datagram[25], letters[i]);
        EXPECT_EQ(std::memcmp(datagram.data() + 2, mac, 6), 0) << letters[i];
    }
    EXPECT_EQ((*datagrams)[0][26], '0');

    const auto emptyGateway = configurationDatagrams("001122AABBCC", "192.168.1.60", "255.255.255.0", "");
    ASSERT_TRUE(emptyGateway);
    EXPECT_EQ((*emptyGateway)[3].size(), 26u);

    const auto restart = restartDatagram("00 11 22 AA BB CC");
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->size(), 15u);
    EXPECT_EQ((*restart)[9], 'E');
}

TEST(Configuration, NothingForAShortMacOrAnOverlongValue)
{
    EXPECT_FALSE(configurationDatagrams("0011 22AA BB", "192.168.1.60", "255.255.255.0", "192.168.1.1"));
    EXPECT_FALSE(configurationDatagrams("", "192.168.1.60", "255.255.255.0", "192.168.1.1"));
    EXPECT_FALSE(restartDatagram("0011"));
    EXPECT_TRUE(configurationDatagrams("001122AABBCC", std::string(73, '1'), "m", "g"))
        << "73 characters fit";
    EXPECT_FALSE(configurationDatagrams("001122AABBCC", "192.168.1.60", std::string(74, '1'), "g"));
}

TEST(ProgressTexts, ByTurnsKeepingTheTurnAcrossPhases)
{
    AlternatingTexts texts("wait...", "wait");
    EXPECT_EQ(texts.next(), "wait...");
    EXPECT_EQ(texts.next(), "wait");
    EXPECT_EQ(texts.next(), "wait...");
    texts.setTexts("reboot...", "reboot");
    EXPECT_EQ(texts.next(), "reboot") << "the turn is kept";
    EXPECT_EQ(texts.next(), "reboot...");
}

} // namespace

namespace {

bool socketOpen(SOCKET s)
{
    int type = 0;
    int length = sizeof type;
    return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &length) == 0;
}

} // namespace

// A worker that was abandoned after its stop bound and only then publishes
// its socket finds a newer worker's socket in the slot: it leaves it there
// and closes its own.
TEST(WorkerSocketSlot, ALatePublisherLeavesANewerSocketInPlace)
{
    ASSERT_TRUE(StartWinsock());
    WorkerSocketSlot slot;
    const SOCKET newer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const SOCKET late = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(newer, INVALID_SOCKET);
    ASSERT_NE(late, INVALID_SOCKET);
    const PublishedSocket published = PublishWorkerSocket(slot, newer);
    ASSERT_TRUE(published);
    EXPECT_EQ(slot.Socket(), newer);

    EXPECT_FALSE(PublishWorkerSocket(slot, late));
    EXPECT_EQ(slot.Socket(), newer) << "the newer worker can still be stopped";
    EXPECT_FALSE(socketOpen(late)) << "the late socket is closed";
    EXPECT_TRUE(socketOpen(newer));

    ReleaseWorkerSocket(slot, published);
    EXPECT_EQ(slot.Socket(), INVALID_SOCKET);
}

// Freed handle values come back: the socket of a newer worker may carry the
// value that an abandoned worker's socket had (forced here by publishing the
// same value again). The abandoned worker neither goes on with that socket
// nor closes it.
TEST(WorkerSocketSlot, AnAbandonedWorkerIsNotTheNewerOneWithItsHandleValue)
{
    ASSERT_TRUE(StartWinsock());
    WorkerSocketSlot slot;
    const SOCKET value = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(value, INVALID_SOCKET);
    const PublishedSocket abandoned = PublishWorkerSocket(slot, value);
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(slot.Take(), value) << "as its stop takes it";
    const PublishedSocket newer = PublishWorkerSocket(slot, value);
    ASSERT_TRUE(newer);

    EXPECT_FALSE(WorkerSocketStillOpen(slot, abandoned)) << "the abandoned worker stops receiving";
    EXPECT_TRUE(WorkerSocketStillOpen(slot, newer));
    ReleaseWorkerSocket(slot, abandoned);
    EXPECT_EQ(slot.Socket(), value) << "the newer worker can still be stopped";
    EXPECT_TRUE(socketOpen(value)) << "and its socket is open";

    ReleaseWorkerSocket(slot, newer);
    EXPECT_EQ(slot.Socket(), INVALID_SOCKET);
    EXPECT_FALSE(socketOpen(value));
}

// A worker whose stop was already asked may come to publish only now, at the
// same moment as the newer worker started after that stop. It must not hold
// the slot even for a moment: the newer one would be refused and end without
// its job. Both publish together, many times over.
TEST(WorkerSocketSlot, AStoppedWorkerNeverRefusesANewerOne)
{
    ASSERT_TRUE(StartWinsock());
    struct Race {
        const int rounds = 2000;
        WorkerSocketSlot slot;
        std::atomic<int> go{0};
        std::atomic<int> done{0};
    } race;
    const auto stoppedWorker = [](LPVOID parameter) -> UINT {
        Race &race = *static_cast<Race *>(parameter);
        for (int round = 1; round <= race.rounds; ++round) {
            const SOCKET late = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            while (race.go.load() < round)
                YieldProcessor();
            PublishWorkerSocket(race.slot, late);
            race.done.store(round);
        }
        return 0;
    };
    CWinThread *stopped = AfxBeginThread(stoppedWorker, &race, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(stopped, nullptr);
    stopped->RequestStop();
    stopped->ResumeThread();

    int refused = 0;
    for (int round = 1; round <= race.rounds; ++round) {
        const SOCKET newer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        race.go.store(round);
        // The stopped worker's window lies a little after the start: each
        // round comes a different short while later.
        for (int pause = 0; pause < (round % 100) * 20; ++pause)
            YieldProcessor();
        const PublishedSocket published = PublishWorkerSocket(race.slot, newer);
        if (!published)
            ++refused;
        while (race.done.load() < round)
            YieldProcessor();
        ReleaseWorkerSocket(race.slot, published);
    }
    EXPECT_TRUE(stopped->WaitForEnd(10000));
    delete stopped;
    EXPECT_EQ(refused, 0) << "newer workers refused in " << race.rounds << " rounds";
    EXPECT_EQ(race.slot.Socket(), INVALID_SOCKET);
}
