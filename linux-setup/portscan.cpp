#include "portscan.h"

#include "printerprotocol.h"

#include <QRegularExpression>

#include <map>

namespace portscan {

QStringList kernelLogLines(const QByteArray &dmesgOutput)
{
    QStringList pieces;
    const QList<QByteArray> lines = dmesgOutput.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // The empty text after the last line end is no line of the output.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        if (!line.contains("lp"))
            continue;
        // The reader sees the line with its "\n"; a piece that would hold
        // only that line end is still a piece (an empty line).
        const qsizetype withEnd = line.size() + (i < lines.size() - 1 ? 1 : 0);
        for (qsizetype at = 0; at < withEnd; at += kernelLogPieceLimit)
            pieces.append(QString::fromLatin1(line.mid(at, kernelLogPieceLimit)));
    }
    return pieces;
}

QStringList parallelPortEntries(const QStringList &kernelLogLines)
{
    // Every port named anywhere in the log is listed once, in ascending
    // order: tying port N to the lines from the N-th on, and trying only as
    // many ports as there are lines, would drop ports that the log names.
    // No leading zeros: "lp007:" names no port, since it contains "lp7:" for
    // no N written in decimal. "usblpN:" is a USB printer, not parallel port N.
    static const QRegularExpression portPattern(QStringLiteral("(?<!usb)lp(0|[1-9][0-9]*):"));
    std::map<qulonglong, QString> ports;
    for (const QString &line : kernelLogLines) {
        QRegularExpressionMatchIterator it = portPattern.globalMatch(line);
        while (it.hasNext()) {
            const QString digits = it.next().captured(1);
            bool ok = false;
            const qulonglong number = digits.toULongLong(&ok);
            if (ok)
                ports.emplace(number, digits);
        }
    }
    QStringList entries;
    for (const auto &port : ports)
        entries.append(QStringLiteral("parallel:/dev/lp") + port.second);
    return entries;
}

std::optional<QString> discoveryAddress(const QByteArray &datagram)
{
    const std::string text =
        printerprotocol::replyText(reinterpret_cast<const std::uint8_t *>(datagram.constData()),
                                   static_cast<std::size_t>(datagram.size()));
    const std::string address = printerprotocol::replyField(printerprotocol::replyRecord(text),
                                                            printerprotocol::ipKey, ";SUBNETWORK");
    // Any host on the network can answer: only a plain address may become an
    // entry, and from there the queue's device URI.
    if (!printerprotocol::isDottedIpv4(address))
        return std::nullopt;
    return QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size()));
}

QString networkEntry(const QString &address)
{
    return QStringLiteral("socket://") + address;
}

} // namespace portscan
