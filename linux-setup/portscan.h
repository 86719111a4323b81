// Port discovery of the port-selection dialog, as plain functions: the
// kernel-log scan for parallel ports and the reader of discovery replies.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace portscan {

// Longest piece of the kernel log read as one line: a line buffer of 1034
// bytes holds 1033 characters and the terminating zero.
constexpr int kernelLogPieceLimit = 1033;

// The lines of "dmesg | grep lp" made from the output of dmesg: every line
// that contains "lp", cut into pieces of at most kernelLogPieceLimit bytes
// (each piece counts as a line), without line ends.
QStringList kernelLogLines(const QByteArray &dmesgOutput);

// "parallel:/dev/lpN" for every port number N for which some line contains
// "lp" + N + ":" (N in plain decimal), ascending, each once. "lpj=" and the
// like never count, nor does "usblpN:" (a USB printer).
QStringList parallelPortEntries(const QStringList &kernelLogLines);

// The printer address named by one discovery datagram: the "IP:" field of
// its reply record. Nothing when the datagram has no record or its address is
// not a dotted IPv4 address.
std::optional<QString> discoveryAddress(const QByteArray &datagram);

// The port entry of a network printer.
QString networkEntry(const QString &address);

} // namespace portscan
