/*
 * Runs one child process with bounded waits and turns what became of it into a single message
 * line. run starts the program with its argument list, waits for the start and then the finish,
 * each up to the timeout, kills a child that overran, and fills an Outcome with the status and
 * both outputs. Outcome::failure gives the first reason that applies, in the order start, timeout,
 * crash, last error line, exit status, and puts it after Command::display.
 */
#include "childprocess.h"

#include <QDebug>
#include <QProcess>

namespace childprocess {

namespace {

// A child's message can be anything it printed; a line this long is already
// more than a message box can show.
constexpr qsizetype messageLimit = 300;

// Walks the lines from the end and returns the last one that is not blank, trimmed and cut to 300
// characters plus "...". For "warn\nerror: x\n\n" it returns "error: x"; if every line is blank it
// returns an empty string.
QString lastMessageLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = QString::fromLocal8Bit(line->trimmed());
        if (!text.isEmpty())
            return text.size() > messageLimit ? text.left(messageLimit) + QStringLiteral("...") : text;
    }
    return QString();
}

} // namespace

QString Command::display() const
{
    QStringList parts{program};
    for (const QString &argument : arguments) {
        // Arguments with blanks or quotes are shown quoted, so that the reader
        // sees where each one begins and ends.
        const bool plain = !argument.isEmpty() && !argument.contains(QLatin1Char(' ')) &&
                           !argument.contains(QLatin1Char('"')) && !argument.contains(QLatin1Char('\''));
        parts.append(plain ? argument : QLatin1Char('"') + argument + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(' '));
}

QString Outcome::failure(const Command &command) const
{
    if (succeeded())
        return QString();
    QString reason;
    if (!started)
        reason = QStringLiteral("could not be started (%1)").arg(startError);
    else if (!finishedInTime)
        reason = waitedMs % 1000 == 0
                     ? QStringLiteral("was still running after %1 s and was stopped").arg(waitedMs / 1000)
                     : QStringLiteral("was still running after %1 ms and was stopped").arg(waitedMs);
    else if (!exitedNormally)
        reason = QStringLiteral("crashed");
    else if (const QString message = lastMessageLine(standardError); !message.isEmpty())
        reason = message;
    else
        reason = QStringLiteral("ended with exit status %1").arg(exitCode);
    return command.display() + QStringLiteral(": ") + reason;
}

Outcome run(const Command &command, int timeoutMs)
{
    Outcome outcome;
    outcome.waitedMs = timeoutMs;
    QProcess child;
    child.start(command.program, command.arguments);
    // The same timeout applies separately to the start and to the finish, so the whole wait can
    // come close to twice timeoutMs.
    outcome.started = child.waitForStarted(timeoutMs);
    if (!outcome.started) {
        outcome.startError = child.errorString();
        qDebug() << command.display() << "did not start:" << outcome.startError;
        return outcome;
    }
    outcome.finishedInTime = child.waitForFinished(timeoutMs);
    if (!outcome.finishedInTime) {
        qDebug() << command.display() << "still running after" << timeoutMs << "ms; stopped";
        child.kill();
        // After the kill, the wait is at most 1 s. exitCode stays -1 and exitedNormally stays
        // false, so failure reports the timeout.
        child.waitForFinished(1000);
    } else {
        outcome.exitedNormally = child.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = child.exitCode();
    }
    outcome.standardOutput = child.readAllStandardOutput();
    outcome.standardError = child.readAllStandardError();
    child.close();
    return outcome;
}

} // namespace childprocess
