/*
 * Builds and runs the CUPS queue installation: copying the PPD and filter, creating the queue with
 * lpadmin and, when asked, making it the default. steps() turns the queue name and device URI into
 * an ordered list of Step records. run() executes them through childprocess::run, writing the
 * trace lines and calling the supplied pause around each. Because run stops at the first failing
 * step and returns its failure text, each later step runs only after all earlier ones succeeded.
 */
#include "queueinstall.h"

#include <QDebug>

#include <chrono>
#include <thread>

namespace queueinstall {

const childprocess::Command copyPpdCommand{"cp", {"PPD/Quorvant.ppd", "/usr/share/cups/model"}};
const childprocess::Command copyFilterCommand{"cp", {"Filter/rastertoquorvant", "/usr/lib/cups/filter"}};
const char *const installedPpdPath = "/usr/share/cups/model/Quorvant.ppd";
const char *const defaultQueueProgram = "/usr/sbin/lpadmin";
const char *const networkPortSuffix = ":9100";

QString queueName(const QString &printerName)
{
    QString name = printerName;
    return name.remove(QLatin1Char(' '));
}

std::optional<QString> deviceUri(const QString &portText)
{
    const QString uri = portText.trimmed();
    if (portText.contains(QLatin1String("tty")) || portText.contains(QLatin1String("lp")))
        return uri;
    if (portText.contains(QLatin1String("socket")))
        return uri + QLatin1String(networkPortSuffix);
    return std::nullopt;
}

QList<Step> steps(const QString &queueName, const QString &deviceUri, bool setAsDefault)
{
    QList<Step> all{
        {copyPpdCommand, nullptr, 0, nullptr, 2000},
        {copyFilterCommand, nullptr, 0, nullptr, 2000},
        {{QStringLiteral("lpadmin"),
          {QStringLiteral("-p"), queueName, QStringLiteral("-v"), deviceUri, QStringLiteral("-P"),
           QLatin1String(installedPpdPath), QStringLiteral("-E")}},
         nullptr,
         0,
         "Install",
         5000},
    };
    // The default step runs after the install step's 5000 ms pause plus its own 2000 ms pause, so
    // lpadmin has had time to create the queue.
    if (setAsDefault)
        all.append({{QLatin1String(defaultQueueProgram), {QStringLiteral("-d"), queueName}},
                    "default",
                    2000,
                    nullptr,
                    2000});
    return all;
}

void sleepPause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

QString run(const QList<Step> &steps, const Pause &pause, int childTimeoutMs)
{
    for (const Step &step : steps) {
        if (step.traceBefore)
            qDebug() << step.traceBefore;
        if (step.pauseBeforeMs > 0)
            pause(step.pauseBeforeMs);
        const childprocess::Outcome outcome = childprocess::run(step.command, childTimeoutMs);
        // A failed copy would leave the queue without its PPD or filter, and a
        // queue that was not created cannot be made the default.
        if (!outcome.succeeded())
            return outcome.failure(step.command);
        if (step.traceAfter)
            qDebug() << step.traceAfter;
        if (step.pauseAfterMs > 0)
            pause(step.pauseAfterMs);
    }
    // An empty result is the success signal the caller checks.
    return QString();
}

} // namespace queueinstall
