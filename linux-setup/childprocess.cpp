#include "childprocess.h"

#include <QDebug>
#include <QProcess>

namespace childprocess {

void runBounded(const QString &commandLine, int timeoutMs)
{
    QProcess child;
    child.startCommand(commandLine);
    if (!child.waitForStarted(timeoutMs)) {
        qDebug() << commandLine << "did not start:" << child.errorString();
        return;
    }
    if (!child.waitForFinished(timeoutMs))
        qDebug() << commandLine << "still running after" << timeoutMs << "ms; stopped";
    // Closing stops a child that is still running.
    child.close();
}

QByteArray readBounded(const QString &program, const QStringList &arguments, bool *started, int timeoutMs)
{
    QProcess child;
    child.start(program, arguments);
    *started = child.waitForStarted(timeoutMs);
    if (!*started) {
        qDebug() << program << "did not start:" << child.errorString();
        return QByteArray();
    }
    if (!child.waitForFinished(timeoutMs))
        qDebug() << program << "still running after" << timeoutMs << "ms; taking what it wrote";
    const QByteArray output = child.readAllStandardOutput();
    child.close();
    return output;
}

} // namespace childprocess
