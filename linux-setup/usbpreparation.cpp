/*
 * Prepares the system for a USB printer from the package folder in a fixed order. It copies the
 * udev rule, merges the package's module list into the system one, copies the script, then reloads
 * the udev rules. The copy and reload commands use relative source paths, so the working directory
 * must be the package folder. mergedModules does the pure text merge and mergeModuleList wraps it
 * with the file reads and an atomic replace. prepareUsb ignores every result, so a failing step
 * does not stop the steps after it.
 */
#include "usbpreparation.h"

#include "childprocess.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <set>

namespace usbpreparation {

// The sources are relative and resolve against the current working directory.
const childprocess::Command copyRulesCommand{"cp", {"additional/10-usbprinter.rules", "/etc/udev/rules.d"}};
const childprocess::Command copyScriptCommand{"cp", {"additional/quorvant.sh", "/etc"}};
const childprocess::Command reloadRulesCommand{"sudo", {"udevadm", "control", "--reload-rules"}};

const char *const packageModulesPath = "additional/modules";
const char *const systemModulesPath = "/etc/modules";

QByteArray mergedModules(const QByteArray &systemModules, const QByteArray &packageModules)
{
    // Every trimmed system line counts as already present, so a package line that differs only in
    // blanks is not added.
    std::set<QByteArray> present;
    for (const QByteArray &line : systemModules.split('\n'))
        present.insert(line.trimmed());

    QByteArray additions;
    for (const QByteArray &line : packageModules.split('\n')) {
        const QByteArray entry = line.trimmed();
        // insert().second is false for a line already in the set, which also drops lines repeated
        // inside the package list itself.
        if (entry.isEmpty() || !present.insert(entry).second)
            continue;
        additions += entry + '\n';
    }

    // Example: system "loop\nlp" with package "lp\nppdev\nppdev\n" gives the additions "ppdev\n"
    // and the merged list "loop\nlp\nppdev\n".
    QByteArray merged = systemModules;
    // A separating newline is added only when something is appended to a non-empty list that lacks
    // a final newline, so an unchanged list keeps its exact bytes.
    if (!additions.isEmpty() && !merged.isEmpty() && !merged.endsWith('\n'))
        merged += '\n';
    return merged + additions;
}

bool mergeModuleList(const QString &packagePath, const QString &systemPath)
{
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly)) {
        qDebug() << "cannot read" << packagePath << package.errorString();
        return false;
    }
    const QByteArray packageModules = package.readAll();

    QByteArray systemModules;
    QFile system(systemPath);
    // A missing system list is read as empty rather than treated as an error.
    if (system.exists()) {
        if (!system.open(QIODevice::ReadOnly)) {
            qDebug() << "cannot read" << systemPath << system.errorString();
            return false;
        }
        systemModules = system.readAll();
        system.close();
    }

    const QByteArray merged = mergedModules(systemModules, packageModules);
    // The file is left untouched when nothing was added. A missing list is still written, even
    // when the merge is empty.
    if (merged == systemModules && system.exists())
        return true;

    // QSaveFile writes a temporary file beside the target and renames it over
    // the target on commit: a crash leaves either the old or the new list.
    QSaveFile replacement(systemPath);
    // A short write counts as a failure; commit is then never reached, and the target keeps its
    // old content.
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(merged) != merged.size() ||
        !replacement.commit()) {
        qDebug() << "cannot write" << systemPath << replacement.errorString();
        return false;
    }
    return true;
}

// Order: rule copy, module merge, script copy, udev reload.
void prepareUsb()
{
    // Failures are passed over: the question that follows is asked either way.
    childprocess::run(copyRulesCommand);
    // The boolean result is dropped, just like the command results around it.
    mergeModuleList(QString::fromLatin1(packageModulesPath), QString::fromLatin1(systemModulesPath));
    childprocess::run(copyScriptCommand);
    childprocess::run(reloadRulesCommand);
}

} // namespace usbpreparation
