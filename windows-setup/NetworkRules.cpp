/*
 * Turns a printer's discovery reply text into fields, builds the configuration and restart
 * datagrams from a MAC text, and fills the Standard TCP/IP port monitor's AddPort record. Field
 * lookup and packet building are left to the printerprotocol helpers; the functions here check
 * their answers and turn any failure into an empty optional. None of them keeps state between
 * calls; only snmpCommunitySetting reads from outside its arguments, namely the process
 * environment.
 */
#include "NetworkRules.h"

#include "SetupState.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace pp = printerprotocol;

std::optional<DiscoveryReply> parseDiscoveryReply(const std::string &replyText)
{
    // The IP value is checked first, so a reply without a dotted address is dropped before any
    // other key is looked up; the other fields are copied as they are found, absent ones staying
    // empty.
    const std::optional<std::string> ip = pp::windowsReplyField(replyText, pp::ipKey);
    if (!ip || !pp::isDottedIpv4(*ip))
        return std::nullopt;
    DiscoveryReply reply;
    reply.ip = *ip;
    reply.printPort = pp::windowsReplyField(replyText, pp::printPortKey);
    reply.subnet = pp::windowsReplyField(replyText, pp::subnetKey);
    reply.gateway = pp::windowsReplyField(replyText, pp::gatewayKey);
    reply.dhcp = pp::windowsReplyField(replyText, pp::dhcpKey);
    reply.dhcpTimeout = pp::windowsReplyField(replyText, pp::dhcpTimeoutKey);
    reply.mac = pp::windowsReplyField(replyText, pp::macKey);
    return reply;
}

int replyTableRow(int ipEntryCount)
{
    // An entry count of 1 gives row 0; a count of 0 gives -1, which hasReplyTableRow refuses.
    return ipEntryCount - 1;
}

bool hasReplyTableRow(int row)
{
    // Both ends are checked, so a negative row or one at discoveredPrinterSlots or above has no
    // table row.
    return row >= 0 && row < discoveredPrinterSlots;
}

int rebuildReplyCount(int printerIndex, bool rescanFinished)
{
    // Example: a finished rescan with printerIndex 12 gives the stored-slot limit (10), with 3
    // gives 3; an unfinished one, or an index of 0 or below, gives 0.
    if (!rescanFinished || printerIndex < 1)
        return 0;
    return printerIndex < storedReplySlots ? printerIndex : storedReplySlots;
}

std::optional<std::vector<pp::Bytes>> configurationDatagrams(const std::string &macText,
                                                             const std::string &ip, const std::string &mask,
                                                             const std::string &gateway)
{
    // Both steps answer a pp::Checked that tests false on failure; either failure gives nullopt,
    // so the caller never gets some of the datagrams without the others.
    const pp::Checked<pp::TargetMac> mac = pp::targetMac(macText);
    if (!mac)
        return std::nullopt;
    pp::Checked<std::vector<pp::Bytes>> datagrams =
        pp::configPackets(*mac, ip, mask, gateway, pp::windowsValueLimit);
    if (!datagrams)
        return std::nullopt;
    return *datagrams;
}

std::optional<pp::Bytes> restartDatagram(const std::string &macText)
{
    const pp::Checked<pp::TargetMac> mac = pp::targetMac(macText);
    if (!mac)
        return std::nullopt;
    return pp::restartPacket(*mac);
}

unsigned long leadingPortNumber(const std::string &portText)
{
    // Summed in 64 bits and checked after each digit: the sum is at most 0xFFFFFFFF before the
    // next step, so even ten times that plus 9 cannot overflow. Example: "9100abc" gives 9100,
    // "x9100" gives 0, "4294967296" gives 0xFFFFFFFF.
    unsigned long long number = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > 0xFFFFFFFFull)
            return 0xFFFFFFFFul;
    }
    return static_cast<unsigned long>(number);
}

namespace {

// Copies text with its terminator into a field of `size` characters; false
// when it does not fit.
bool copyField(WCHAR *field, std::size_t size, const std::wstring &text)
{
    if (text.size() >= size)
        return false;
    // Copies size() + 1 characters, so the terminator from c_str() comes along.
    std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return true;
}

} // namespace

std::optional<PortData1> standardTcpIpPortRecord(const std::wstring &ipText, const std::string &portText,
                                                 const std::wstring &snmpCommunity)
{
    PortData1 record;
    // Zeroed first, so the fields that are never written (double spool, queue, reserved bytes) and
    // the space after each terminator are all zero.
    std::memset(&record, 0, sizeof record);
    // The address text serves as port name, host address and IP address alike; any field that
    // overflows refuses the whole record rather than sending a cut-off name.
    if (!copyField(record.sztPortName, portNameChars, ipText) ||
        !copyField(record.sztHostAddress, networkNameChars, ipText) ||
        !copyField(record.sztSNMPCommunity, snmpCommunityChars, snmpCommunity) ||
        !copyField(record.sztIPAddress, ipAddressTextChars, ipText))
        return std::nullopt;
    record.dwVersion = portDataVersion;
    record.dwProtocol = rawTcpProtocol;
    // The record's own size (964 bytes, see the static_assert) goes into cbSize.
    record.cbSize = sizeof record;
    record.dwReserved = 0;
    record.dwPortNumber = leadingPortNumber(portText);
    record.dwSNMPEnabled = 0;
    record.dwSNMPDevIndex = 1;
    return record;
}

std::wstring snmpCommunitySetting()
{
    // Taken only when set, non-empty and short enough for the community field with its terminator
    // (at most 32 characters); in every other case the default is used.
    const wchar_t *value = _wgetenv(L"NRX_SNMP_COMMUNITY");
    if (value && *value && std::wcslen(value) < static_cast<std::size_t>(snmpCommunityChars))
        return value;
    return defaultSnmpCommunity;
}
