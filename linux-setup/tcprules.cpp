/*
 * Parses the discovery replies that the network printer tools receive. Each datagram is first
 * turned into text by printerprotocol::replyText, one character per byte. portText reads only the
 * first line. The selected printer's settings take three calls in order: chosenReplyLine picks the
 * line, replyParts cuts it at each key, and ipSettings reads each field from its part up to the
 * key that follows.
 */
#include "tcprules.h"

#include "printerprotocol.h"

#include <QStringList>

namespace tcprules {

namespace {

QString replyTextOf(const QByteArray &datagram)
{
    const std::string text =
        printerprotocol::replyText(reinterpret_cast<const std::uint8_t *>(datagram.constData()),
                                   static_cast<std::size_t>(datagram.size()));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string latin1(const QString &text)
{
    return text.toLatin1().toStdString();
}

// The following key marks where the field's value ends; printerprotocol::replyField does the
// cutting on Latin-1 bytes.
QString field(const QString &part, const char *key, const char *followingKey)
{
    const std::string value = printerprotocol::replyField(latin1(part), key, followingKey);
    return QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
}

// Returns the line from the key's first case-insensitive match to its end, so the part starts with
// the key itself; a null string when the key is absent.
QString fromKey(const QString &line, const QString &key)
{
    const qsizetype at = line.indexOf(key, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : line.mid(at);
}

} // namespace

std::optional<QString> portText(const QByteArray &datagram)
{
    const QString text = replyTextOf(datagram);
    // With no '\n', indexOf gives -1 and left(-1) returns the whole text. The size test then stays
    // false, so a '\r' is dropped only when it stands before a real line break.
    QString firstLine = text.left(text.indexOf(QLatin1Char('\n')));
    if (firstLine.size() < text.size() && firstLine.endsWith(QLatin1Char('\r')))
        firstLine.chop(1);
    if (!firstLine.contains(QLatin1String("DHCP")))
        return std::nullopt;
    // A line without the port field gives no port text rather than a piece
    // of some other field.
    const qsizetype at = firstLine.indexOf(QLatin1String("PRNPORT"), 1);
    if (at < 0)
        return std::nullopt;
    return firstLine.mid(at + 8).remove(QLatin1Char(';'));
}

std::optional<QString> chosenReplyLine(const QByteArray &datagram, const QString &selectedAddress)
{
    std::optional<QString> chosen;
    // Every line is tested and a later match replaces an earlier one, so the last matching line
    // wins. The test is a plain substring test.
    for (const QString &line : replyTextOf(datagram).split(QLatin1Char('\n'))) {
        if (line.contains(selectedAddress))
            chosen = line;
    }
    return chosen;
}

ReplyParts replyParts(const QString &chosenLine)
{
    ReplyParts parts;
    parts.ipPart = fromKey(chosenLine, QStringLiteral("IP:"));
    // From the character after the ";" of ";SUBNETWORK:", so that the part
    // begins with the key itself.
    const QString subnet = fromKey(chosenLine, QStringLiteral(";SUBNETWORK:"));
    // Dropping the ';' leaves a part that starts at "SUBNETWORK:". A missing key gives an empty
    // string, and mid(1) keeps it empty.
    parts.subnetPart = subnet.mid(1);
    parts.gatewayPart = fromKey(chosenLine, QStringLiteral("GATEWAY:"));
    parts.macPart = fromKey(chosenLine, QStringLiteral("MAC:"));
    return parts;
}

IpSettings ipSettings(const ReplyParts &parts)
{
    return IpSettings{field(parts.ipPart, printerprotocol::ipKey, ";SUBNETWORK"),
                      field(parts.subnetPart, printerprotocol::subnetKey, ";GATEWAY:"),
                      field(parts.gatewayPart, printerprotocol::gatewayKey, ";PRNPORT"),
                      field(parts.macPart, printerprotocol::macKey, ";DHCP")};
}

} // namespace tcprules
