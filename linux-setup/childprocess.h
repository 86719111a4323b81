// Child processes of linux-setup: started without a shell, each awaited for
// a bounded time so that a hanging command never blocks the window for good.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace childprocess {

// How long each child may run before the program goes on.
constexpr int timeoutMs = 30000;

// Starts a fixed command line (split at blanks) and waits for it at most
// timeoutMs; a child still running then is stopped. A command that cannot be
// started is passed over like any other failure.
void runBounded(const QString &commandLine, int timeoutMs = childprocess::timeoutMs);

// Runs program with its arguments and returns what it wrote to standard
// output within timeoutMs. started is false when the program could not be
// started at all.
QByteArray readBounded(const QString &program, const QStringList &arguments, bool *started,
                       int timeoutMs = childprocess::timeoutMs);

} // namespace childprocess
