// The system side of a USB printer's preparation: the module list merge and
// the bounded child processes that copy the package's files and reload udev.
#pragma once

#include "childprocess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace usbpreparation {

// The fixed commands of the preparation, in the order they run (the module
// merge lies between the first two).
extern const childprocess::Command copyRulesCommand;
extern const childprocess::Command copyScriptCommand;
extern const childprocess::Command reloadRulesCommand;

extern const char *const packageModulesPath;
extern const char *const systemModulesPath;

// The new content of the system module list: every byte it held, followed by
// each line of the package list that it lacks. Lines are compared without
// surrounding blanks; blank package lines add nothing.
QByteArray mergedModules(const QByteArray &systemModules, const QByteArray &packageModules);

// Merges the package list into the system list and replaces the system list
// through a temporary file and a rename, so that it is never half written. A
// missing system list counts as empty; nothing is written when nothing is
// missing. Returns false when a file cannot be read or written.
bool mergeModuleList(const QString &packagePath, const QString &systemPath);

// Runs the whole preparation from the package folder (the working directory):
// each command awaited at most 30 s, failures passed over (a machine without
// sudo or udevadm still gets the files).
void prepareUsb();

} // namespace usbpreparation
