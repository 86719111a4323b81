// Plain rules of the network port dialog and the printer parameter dialog,
// apart from any window or socket so that tests can call them directly.
#pragma once

#include "PortData.h"
#include "printerprotocol.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The values one discovery reply gives, each taken from after the first
// occurrence of its key up to the next ";" (empty when no ";" follows);
// absent keys stay empty optionals.
struct DiscoveryReply {
    std::string ip; // always a dotted IPv4 address
    std::optional<std::string> printPort;
    std::optional<std::string> subnet;
    std::optional<std::string> gateway;
    std::optional<std::string> dhcp;
    std::optional<std::string> dhcpTimeout;
    std::optional<std::string> mac;
};

// A reply becomes list entries only with an "IP:" value that is a dotted IPv4
// address; any other reply (no "IP:", "IP:" at the very end, a name or junk
// in its place) is ignored as a whole, so that entry i of both lists and row
// i of the tables keep naming the same printer.
std::optional<DiscoveryReply> parseDiscoveryReply(const std::string &replyText);

// The table row of a printer whose IP entry was just added as entry
// `ipEntryCount` - 1; rows exist for entries 0 to 254 only.
int replyTableRow(int ipEntryCount);
bool hasReplyTableRow(int row);

// How many stored replies rebuild the lists after the parameter dialog: the
// rescan's count, at most the 10 stored, and none when the rescan did not
// finish (the dialog was left early), so that the lists stay as they were.
int rebuildReplyCount(int printerIndex, bool rescanFinished);

// The four configuration datagrams of a change of settings (DHCP "0", IP,
// mask, gateway) for the printer with this MAC text (blanks allowed); none
// when the MAC gives no six bytes or a value is longer than a Windows
// datagram holds, so that nothing is sent half.
std::optional<std::vector<printerprotocol::Bytes>> configurationDatagrams(const std::string &macText,
                                                                          const std::string &ip,
                                                                          const std::string &mask,
                                                                          const std::string &gateway);
// The restart datagram for that printer; none when the MAC gives no six bytes.
std::optional<printerprotocol::Bytes> restartDatagram(const std::string &macText);

// The port number of a port text: its leading decimal digits, 0 when it
// starts with none; a number too large for 32 bits gives 0xFFFFFFFF.
unsigned long leadingPortNumber(const std::string &portText);

// The Standard TCP/IP port monitor's "AddPort" record for a raw port named by
// the printer's address. Refused when a text does not fit its field.
std::optional<PortData1> standardTcpIpPortRecord(const std::wstring &ipText, const std::string &portText,
                                                 const std::wstring &snmpCommunity);

// The SNMP community written into new ports: the value of the environment
// variable NRX_SNMP_COMMUNITY when it is set and fits the record, else the
// default "gravel".
std::wstring snmpCommunitySetting();
constexpr const wchar_t *defaultSnmpCommunity = L"gravel";

// The two texts of a waiting progress window, shown by turns; the turn is
// kept when the texts change.
class AlternatingTexts {
public:
    AlternatingTexts(std::string first, std::string second)
        : first_(std::move(first)), second_(std::move(second))
    {
    }
    void setTexts(std::string first, std::string second)
    {
        first_ = std::move(first);
        second_ = std::move(second);
    }
    // The text to show now; the next call gives the other one.
    const std::string &next()
    {
        const std::string &text = toggle_ ? second_ : first_;
        toggle_ = !toggle_;
        return text;
    }

private:
    std::string first_;
    std::string second_;
    bool toggle_ = false;
};
