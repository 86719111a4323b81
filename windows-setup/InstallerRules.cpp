/*
 * Rules behind the installer that touch no spooler. They cover the printer-creation retries, the
 * default-printer and status-monitor choices, and the names, folders and copy lists for staging.
 * createPrinter receives its spooler calls as callbacks, so tests can feed it any sequence of
 * error codes.
 */
#include "InstallerRules.h"

#include <cstring>

CString printerCopyName(const CString &name, int copyNumber)
{
    CString copyName = name;
    copyName.AppendFormat(" (Copy %d)", copyNumber);
    return copyName;
}

PrinterCreation createPrinter(const CString &name, const std::function<DWORD(const CString &)> &attempt,
                              const std::function<void()> &addLocalPort)
{
    PrinterCreation creation;
    creation.name = name;
    // Example: "X" and "X (Copy 1)" both exist and "X (Copy 2)" succeeds, so the name ends as "X
    // (Copy 2)" with created true.
    DWORD error = attempt(creation.name);
    // An unknown port gets one Local Port addition and one retry. If the port is unknown a second
    // time, creation stops with that box.
    if (error == ERROR_UNKNOWN_PORT) {
        addLocalPort();
        error = attempt(creation.name);
        if (error == ERROR_UNKNOWN_PORT) {
            creation.box = PrinterFailureBox::unknownPort;
            return creation;
        }
    }
    // Each copy name is built from the original name, not from the previous copy name.
    for (int copyNumber = 1; error == ERROR_PRINTER_ALREADY_EXISTS; ++copyNumber) {
        creation.name = printerCopyName(name, copyNumber);
        error = attempt(creation.name);
    }
    // Any other error leaves created false and the box at its default.
    if (error == ERROR_SUCCESS)
        creation.created = true;
    else if (error == ERROR_UNKNOWN_PRINTER_DRIVER)
        creation.box = PrinterFailureBox::unknownDriver;
    return creation;
}

bool newPrinterBecomesDefault(int setAsDefault, int printerCount)
{
    return setAsDefault == 1 || printerCount == 0;
}

bool installsStatusMonitor(const CString &printerName, const char *monitorPrinterName)
{
    return std::strcmp(printerName, monitorPrinterName) == 0;
}

CString setupInfPath(const CString &infPath, int is64)
{
    // The setup INF is looked for in the folder of infPath: "C:\d\v.inf" with is64 1 gives
    // "C:\d\2Ksetupx64.inf". A path without a backslash gives the bare file name.
    return infPath.Left(infPath.ReverseFind('\\') + 1) + (is64 == 1 ? "2Ksetupx64.inf" : "2Ksetup.inf");
}

bool setupInfRegistered(BOOL copied, DWORD error)
{
    // An INF that is already there counts as registered.
    return copied || error == ERROR_FILE_EXISTS;
}

bool statusMonitorFolderReady(int result)
{
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

CString statusMonitorFolder(const CString &driverDir)
{
    return driverDir + "\\STM\\";
}

CString statusMonitorProgram(const CString &driverDir, const char *monitorName)
{
    return statusMonitorFolder(driverDir) + monitorName + ".exe";
}

CString statusMonitorRunData(const CString &driverDir, const char *monitorName)
{
    return "\"" + statusMonitorProgram(driverDir, monitorName) + "\"";
}

CString statusMonitorRunName(const char *monitorName)
{
    return CString("NRX") + monitorName;
}

StagingChoice stagingChoice(const CString &osName, int is64)
{
    // Outside Windows8 the architecture follows the bitness: 0 for 64-bit, 1 for 32-bit. Only
    // 32-bit Windows8 sets the second value.
    if (osName != "Windows8")
        return {is64 == 1 ? 0 : 1, false};
    if (is64 == 1)
        return {0, false};
    return {1, true};
}

CString stagingSourceFolder(const CString &programFolder, int architecture)
{
    return programFolder + (architecture == 1 ? "x86\\" : "x64\\");
}

StagingTargets stagingTargets(int architecture, const CString &driverDir)
{
    // Architecture 1 uses fixed w32x86 folders and ignores driverDir.
    if (architecture == 1)
        return {"C:\\Windows\\System32\\spool\\drivers\\w32x86\\",
                "C:\\Windows\\System32\\spool\\drivers\\w32x86\\3\\"};
    return {driverDir + "\\", driverDir + "\\" + "3\\"};
}

const char *packageSetupInf(int architecture)
{
    return architecture == 0 ? "2Ksetupx64.INF" : "2Ksetup.inf";
}

std::vector<FileCopy> packageFileCopies(int architecture, const CString &sourceFolder,
                                        const StagingTargets &targets)
{
    // Seven names, each copied to three targets, give 21 copies in name order.
    const char *names[] = {packageSetupInf(architecture),
                           "GOEMUNI.dll",
                           "GOEMUNI.ini",
                           "K417.GPD",
                           "K893.DLL",
                           "STDNAMES.GPD",
                           "TTFSUB.GPD"};
    std::vector<FileCopy> copies;
    for (const char *name : names) {
        for (const CString &target : {targets.first, targets.second, CString(systemDriversFolder)})
            copies.push_back({sourceFolder + name, target + name});
    }
    return copies;
}

std::vector<FileCopy> coreFileCopies(const CString &sourceFolder, const StagingTargets &targets)
{
    // Seven names go to the two staging targets only, giving 14 copies.
    static const char *const names[] = {"Unidrv.dll",   "unidrv.hlp",   "Unidrvui.dll", "Unires.dll",
                                        "STDDTYPE.GDL", "STDSCHEM.GDL", "STDSCHMX.GDL"};
    std::vector<FileCopy> copies;
    for (const char *name : names) {
        for (const CString &target : {targets.first, targets.second})
            copies.push_back({sourceFolder + name, target + name});
    }
    return copies;
}
