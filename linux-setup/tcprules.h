// Rules of the network printer tools dialog as plain functions: which
// discovery replies give a port text, which reply line holds the selected
// printer's settings, and what the IP settings fields show. Addresses are
// listed by the port dialog's rule (portscan::discoveryAddress).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tcprules {

// The port text of a discovery datagram: its first line (a "\r" before the
// line break dropped), only when that line holds "DHCP" and, from its second
// character on, "PRNPORT"; the rest of the line after "PRNPORT" and one more
// character, every ";" removed. The value may be empty.
std::optional<QString> portText(const QByteArray &datagram);

// The line of a reply to the second probe that names the selected printer:
// the last "\n"-separated line of the reply text that contains the selected
// address anywhere (an empty address is in every line). Nothing when no
// line does.
std::optional<QString> chosenReplyLine(const QByteArray &datagram, const QString &selectedAddress);

// The chosen line from its first "IP:", "SUBNETWORK:", "GATEWAY:" and "MAC:"
// on, the keys found regardless of letter case. A key that the line lacks
// gives an empty part.
struct ReplyParts {
    QString ipPart;
    QString subnetPart;
    QString gatewayPart;
    QString macPart;
};
ReplyParts replyParts(const QString &chosenLine);

// What the IP settings dialog shows, taken from the parts by the protocol's
// field rule: address, mask, gateway and the printer's MAC text.
struct IpSettings {
    QString ip;
    QString mask;
    QString gateway;
    QString macText;
};
IpSettings ipSettings(const ReplyParts &parts);

} // namespace tcprules
