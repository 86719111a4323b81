// The CUPS queue installation behind OK of the port-selection dialog, as
// plain functions: the queue name, the device URI of the port text and the
// steps that copy the driver package's files and create the queue.
#pragma once

#include "childprocess.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace queueinstall {

// Relative to the working directory: the program runs from the package folder.
extern const childprocess::Command copyPpdCommand;
extern const childprocess::Command copyFilterCommand;
// Where the first copy puts the PPD; the queue is created on it.
extern const char *const installedPpdPath;
extern const char *const defaultQueueProgram;
// The raw port of a network printer.
extern const char *const networkPortSuffix;

// The printer name without its blanks (U+0020); every other character stays.
QString queueName(const QString &printerName);

// The device URI for the port text, or nothing when the text is none of the
// three known forms. The form is decided on the text as it stands, by the
// first of "tty" (serial), "lp" (parallel) and "socket" (network, which gets
// networkPortSuffix) that it contains, case-sensitive. The URI is made from
// the text without leading and trailing white space, so that a typed blank
// or line break does not end up in the queue's device URI.
std::optional<QString> deviceUri(const QString &portText);

// One step of the installation: a child process with its pauses and the
// trace lines written around it.
struct Step {
    childprocess::Command command;
    const char *traceBefore = nullptr;
    int pauseBeforeMs = 0;
    const char *traceAfter = nullptr;
    int pauseAfterMs = 0;
};

// The copies, the queue creation with lpadmin and, when asked, the default
// step with defaultQueueProgram, in the order they run. User text (queue
// name, URI) is always one argument of its own.
QList<Step> steps(const QString &queueName, const QString &deviceUri, bool setAsDefault);

// Blocks for the given number of milliseconds.
using Pause = std::function<void(int milliseconds)>;
void sleepPause(int milliseconds);

// Runs the steps one after another and stops at the first that does not start,
// fails or is still running after its time; the steps after it do not run.
// Returns what failed (see childprocess::Outcome::failure), empty when every
// step succeeded.
QString run(const QList<Step> &steps, const Pause &pause, int childTimeoutMs = childprocess::timeoutMs);

} // namespace queueinstall
