// Child processes of linux-setup: each started without a shell, as a program
// and a list of arguments (one item per argument, never a command line split
// at blanks), and awaited for a bounded time so that a hanging command never
// blocks the window for good.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace childprocess {

// How long each child may run before the program goes on.
constexpr int timeoutMs = 30000;

// A program and its arguments, as run.
struct Command {
    QString program;
    QStringList arguments;
    // The command as a reader would type it, for messages only.
    QString display() const;
};

// What became of one child.
struct Outcome {
    bool started = false;
    bool finishedInTime = false;
    bool exitedNormally = false;
    int exitCode = -1;
    int waitedMs = 0;
    QString startError;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && finishedInTime && exitedNormally && exitCode == 0; }
    // One line that says what went wrong (empty on success): the command, then
    // the child's own last message when it printed one, else the reason.
    QString failure(const Command &command) const;
};

// Runs command and waits for it at most timeoutMs; a child still running then
// is stopped. Output is kept in full up to the end of the child.
Outcome run(const Command &command, int timeoutMs = childprocess::timeoutMs);

} // namespace childprocess
