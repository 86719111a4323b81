// Plain rules of the installer (CInstaller) and of the driver staging
// (CFileCopy), apart from the spooler and the file system, so that tests can
// give them the answers Windows would give.
#pragma once

#include "afx/AfxString.h"

#include <functional>
#include <vector>

// --- Printer creation -------------------------------------------------------

// What the user is told when the printer cannot be created.
enum class PrinterFailureBox {
    none,
    unknownPort,   // the port is still unknown after adding it as a local port
    unknownDriver, // the spooler does not know the driver
};

struct PrinterCreation {
    bool created = false;
    CString name; // the name of the last attempt: the printer's name when created
    PrinterFailureBox box = PrinterFailureBox::none;
};

// The printer's name on the copyNumber-th clash: "<name> (Copy <n>)".
CString printerCopyName(const CString &name, int copyNumber);

// Creates a printer named `name`: `attempt` tries one name and answers 0 or
// the spooler's error code. An unknown port (1796) is added through
// `addLocalPort` and tried exactly once more; a name in use (1802) moves on
// to the next free copy name, one attempt each; an unknown driver (1797) and
// a port still unknown after the retry are reported; any other error ends it
// silently.
PrinterCreation createPrinter(const CString &name, const std::function<DWORD(const CString &)> &attempt,
                              const std::function<void()> &addLocalPort);

// The new printer becomes the default when the user ticked the box or when
// no printer existed as the main dialog opened; otherwise the previous
// default is made the default again.
bool newPrinterBecomesDefault(int setAsDefault, int printerCount);

// The status monitor is installed only for a printer created under exactly
// this name (byte for byte; a copy number or another case skips it).
bool installsStatusMonitor(const CString &printerName, const char *monitorPrinterName);

// --- Setup INF and status monitor -------------------------------------------

// The setup INF in the folder of `infPath` (up to its last backslash; none:
// the bare name, found in the current folder): "2Ksetupx64.inf" on 64-bit
// Windows, else "2Ksetup.inf".
CString setupInfPath(const CString &infPath, int is64);

// SetupCopyOEMInf's answer for the setup INF: registered now, or before
// (ERROR_FILE_EXISTS with the no-overwrite copy style).
bool setupInfRegistered(BOOL copied, DWORD error);

// SHCreateDirectory's answer for the status monitor's folder: made now or
// there before.
bool statusMonitorFolderReady(int result);

// The status monitor's folder in the driver directory: "<dir>\STM\".
CString statusMonitorFolder(const CString &driverDir);
// The program that is started: "<dir>\STM\<name>.exe".
CString statusMonitorProgram(const CString &driverDir, const char *monitorName);
// The Run value's data: the command that starts the program at logon, its
// path in quotes. The path holds blanks and the program's name a dot: taken
// unquoted or without ".exe", the command would name another program or
// none.
CString statusMonitorRunData(const CString &driverDir, const char *monitorName);
// The Run value's name: "NRX" + the monitor's name.
CString statusMonitorRunName(const char *monitorName);

// --- Driver staging ---------------------------------------------------------

// Which package architecture the staging copies, and whether the current
// folder's driver files are copied as well (32-bit Windows named exactly
// "Windows8").
struct StagingChoice {
    int architecture; // 1 = x86 package, 0 = x64 package
    bool wildcardCopy;
};
StagingChoice stagingChoice(const CString &osName, int is64);

struct FileCopy {
    CString from;
    CString to;
};

// The source folder of an architecture: the program folder + "x86\" or
// "x64\".
CString stagingSourceFolder(const CString &programFolder, int architecture);

// The spooler directories that receive the files: the fixed "w32x86" pair
// for the x86 package, else the spooler's driver directory and its "3\".
struct StagingTargets {
    CString first;
    CString second;
};
StagingTargets stagingTargets(int architecture, const CString &driverDir);

// The package files of an architecture, in copy order: each to the first,
// the second and the third target (the system drivers folder) before the
// next file.
std::vector<FileCopy> packageFileCopies(int architecture, const CString &sourceFolder,
                                        const StagingTargets &targets);

// The universal driver's core files, in copy order: each to the first and
// the second target before the next file.
std::vector<FileCopy> coreFileCopies(const CString &sourceFolder, const StagingTargets &targets);

// The setup INF's name in a package: "2Ksetup.inf" (x86) or "2Ksetupx64.INF".
const char *packageSetupInf(int architecture);

// The third target of the package files.
constexpr const char *systemDriversFolder = "C:\\Windows\\System32\\drivers\\";
