/*
 * Installs the printer driver, the printer and its helpers through the spooler and SetupAPI.
 * Install reads the driver directory, adds the driver, then adds the printer, stopping at the
 * first step that returns 0. It may then copy, register and start the status monitor, and finally
 * registers the setup INF. m_printerName starts as the global name and ends as the name the
 * spooler accepted, which the monitor check and the default choice use. UpdateUsbDriver and
 * InstallStatusMonitor can run on their own, outside Install.
 */
#include "CInstaller.h"

#include "DriverDirectory.h"
#include "InstallerRules.h"
#include "SetupState.h"

#include <newdev.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#ifndef NRX_OEM_URL
#error "NRX_OEM_URL (the maker's web address) is a build setting"
#endif

namespace {

constexpr const char *printerHardwareId = "USB\\VID_1CBE&PID_0002";
constexpr const char *makerName = "NRX-Series";
constexpr const char *runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The driver's other files, each NUL-terminated, the list ended by a second
// NUL (the literal's own).
constexpr char dependentFiles[] = "K893.dll\0GOEMUNI.ini\0GOEMUNI.dll\0unidrvui.dll\0unidrv.dll\0"
                                  "unidrv.hlp\0unires.dll\0stdnames.gpd\0";

std::wstring toUtf16(const CString &text)
{
    // Measures first, then converts in the ANSI code page.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, text.GetLength(), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, text.GetLength(), wide.data(), length);
    return wide;
}

char *writable(const char *text)
{
    return const_cast<char *>(text);
}

} // namespace

CInstaller::CInstaller() = default;

CInstaller::~CInstaller()
{
    delete[] m_driverDir;
}

void CInstaller::Install()
{
    CWaitCursor wait;
    // Each step returns 0 on failure, so no printer is added without a driver.
    if (!GetDriverDirectory() || !AddDriver() || !AddPrinter())
        return;
    // The status monitor is registered and started only after its copy returned 1.
    if (installsStatusMonitor(m_printerName, g_monitorPrinterName) && CopyStatusMonitor() == 1) {
        RegisterStatusMonitor();
        StartStatusMonitor();
    }
    // Runs whether or not the status monitor was installed.
    CopyInf();
}

int CInstaller::GetDriverDirectory()
{
    return readDriverDirectory(m_driverDir);
}

BOOL CInstaller::SpoolerAddPrinterDriver(DRIVER_INFO_6A &driver)
{
    // APD_COPY_NEW_FILES copies the driver's files and replaces only files that are older than the
    // new ones.
    return AddPrinterDriverExA(nullptr, 6, reinterpret_cast<BYTE *>(&driver), APD_COPY_NEW_FILES);
}

HANDLE CInstaller::SpoolerAddPrinter(PRINTER_INFO_2A &printer)
{
    return ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&printer));
}

BOOL CInstaller::SpoolerSetDefaultPrinter(const char *name)
{
    return ::SetDefaultPrinterA(name);
}

int CInstaller::AddDriver()
{
    DRIVER_INFO_6A driver{};
    driver.cVersion = 3;
    driver.pName = writable(g_printerName);
    // A null environment means the local machine's own; x64 is named explicitly.
    driver.pEnvironment = g_is64 == 1 ? writable("Windows x64") : nullptr;
    driver.pDriverPath = writable("unidrv.dll");
    driver.pDataFile = writable("K417.GPD");
    driver.pConfigFile = writable("unidrvui.dll");
    driver.pHelpFile = writable("unidrv.hlp");
    driver.pDependentFiles = writable(dependentFiles);
    const SYSTEMTIME driverDate{2009, 6, 1, 15, 0, 0, 0, 0};
    SystemTimeToFileTime(&driverDate, &driver.ftDriverDate);
    // Packs four 16-bit parts, the highest first.
    driver.dwlDriverVersion = (DWORDLONG{5} << 48) | (DWORDLONG{0} << 32) | (DWORDLONG{0} << 16) | 6;
    driver.pszMfgName = writable(makerName);
    driver.pszOEMUrl = writable(NRX_OEM_URL);
    driver.pszHardwareID = writable(printerHardwareId);
    driver.pszProvider = writable(makerName);

    if (SpoolerAddPrinterDriver(driver))
        return 1;
    CString text;
    // A failure shows the spooler's error code and returns 0, which ends Install.
    text.Format("error code is %lu", static_cast<unsigned long>(GetLastError()));
    AfxMessageBox(text);
    return 0;
}

int CInstaller::AddPrinter()
{
    m_printerName = g_printerName;
    PRINTER_INFO_2A printer{};
    printer.pShareName = writable(g_printerName);
    printer.pPortName = writable(m_port);
    printer.pDriverName = writable(g_printerName);
    printer.pPrintProcessor = writable("winprint");
    printer.Attributes = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST;
    printer.Priority = 1;
    const std::wstring port = toUtf16(m_port);

    // When the new printer should not become default, the current default is read first and set
    // back once the printer exists.
    const bool becomesDefault = newPrinterBecomesDefault(g_setAsDefault, g_printerCount);
    char previousDefault[MAX_PATH] = {};
    if (!becomesDefault) {
        DWORD size = MAX_PATH;
        if (!GetDefaultPrinterA(previousDefault, &size))
            previousDefault[0] = '\0';
    }

    const PrinterCreation creation = createPrinter(
        g_printerName,
        [&](const CString &name) -> DWORD {
            // Each attempt stores the tried name in the member and points pPrinterName at it, so
            // the pointer stays valid during AddPrinterA and the member ends holding the name that
            // was created.
            m_printerName = name;
            printer.pPrinterName = writable(m_printerName);
            HANDLE created = SpoolerAddPrinter(printer);
            if (!created)
                return GetLastError();
            ClosePrinter(created);
            return ERROR_SUCCESS;
        },
        [&] { AddLocalPort(port.c_str()); });

    if (creation.created) {
        SpoolerSetDefaultPrinter(becomesDefault ? m_printerName.GetString() : previousDefault);
        return 1;
    }
    // Only these two failure kinds show a box; any other failure returns 0 silently.
    if (creation.box == PrinterFailureBox::unknownPort)
        ::MessageBoxA(nullptr, "Unkown PORT. Installation failed!!", AfxGetAppName(), MB_OK);
    else if (creation.box == PrinterFailureBox::unknownDriver)
        ::MessageBoxA(nullptr, "Printer driver unknown.", "NRX Series Printer Driver - Setup",
                      MB_OK | MB_ICONERROR);
    return 0;
}

int CInstaller::AddLocalPort(const wchar_t *portName)
{
    HANDLE monitor = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    // Opens the Local Port monitor's Xcv interface with administer rights; -1 when it cannot be
    // opened.
    if (!OpenPrinterA(writable(",XcvMonitor Local Port"), &monitor, &access))
        return -1;
    // The size is in bytes and includes the terminator: a four-character name takes 2 * (4 + 1) =
    // 10.
    const DWORD size = static_cast<DWORD>(2 * (wcslen(portName) + 1));
    DWORD needed = 0;
    DWORD monitorStatus = 0;
    int result = 0;
    // 0 on success, else the last error; a failing close replaces an earlier error.
    if (!XcvDataW(monitor, L"AddPort", reinterpret_cast<BYTE *>(const_cast<wchar_t *>(portName)), size,
                  nullptr, 0, &needed, &monitorStatus))
        result = static_cast<int>(GetLastError());
    if (!ClosePrinter(monitor))
        result = static_cast<int>(GetLastError());
    return result;
}

int CInstaller::CopyStatusMonitor()
{
    const CString folder = statusMonitorFolder(m_driverDir);
    // statusMonitorFolderReady judges the directory creation result; when it fails, nothing is
    // copied and the result is 0.
    if (!statusMonitorFolderReady(SHCreateDirectory(nullptr, toUtf16(folder).c_str())))
        return 0;

    // Both lists end with two NULs.
    char source[150] = {};
    // Capped one byte short of the zeroed buffer, so at least two NULs end the list. The relative
    // source resolves against the current folder.
    lstrcpynA(source, CString("STM\\") + g_statusMonitorName + ".exe", sizeof source - 1);
    const std::string target = folder.str() + '\0';

    SHFILEOPSTRUCTA copy{};
    copy.wFunc = FO_COPY;
    copy.pFrom = source;
    copy.pTo = target.c_str();
    copy.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    int result = 0;
    {
        CWaitCursor wait;
        result = SHFileOperationA(&copy);
    }
    // 1 only when the shell copy returned 0.
    return result == 0 ? 1 : 0;
}

void CInstaller::RegisterStatusMonitor()
{
    // Opening the Run key can fail, and then nothing is written. The stored length counts the
    // terminator.
    const CString data = statusMonitorRunData(m_driverDir, g_statusMonitorName);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, runKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, statusMonitorRunName(g_statusMonitorName), 0, REG_SZ,
                   reinterpret_cast<const BYTE *>(data.GetString()),
                   static_cast<DWORD>(data.GetLength() + 1));
    RegCloseKey(key);
}

void CInstaller::StartStatusMonitor()
{
    ShellExecuteA(nullptr, "open", statusMonitorProgram(m_driverDir, g_statusMonitorName), nullptr, nullptr,
                  SW_MINIMIZE);
}

int CInstaller::CopyInf()
{
    g_infPath = setupInfPath(g_infPath, g_is64);
    // SetupAPI takes only a full path; a bare name means the current folder.
    char fullPath[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(g_infPath, MAX_PATH, fullPath, nullptr);
    // Falls back to the path as given when GetFullPathName fails or the result would not fit.
    const char *source = length > 0 && length < MAX_PATH ? fullPath : g_infPath.GetString();
    // SPOST_PATH keeps the INF's own source path, and SP_COPY_NOOVERWRITE leaves an INF already
    // present. The name given to the copy lands in m_oemInfName.
    const BOOL copied = SetupCopyOEMInfA(source, nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, m_oemInfName,
                                         sizeof m_oemInfName, nullptr, nullptr);
    // setupInfRegistered decides from both the result and the last error.
    return setupInfRegistered(copied, GetLastError()) ? 1 : 0;
}

// The USB device's driver comes from the virtual COM-port driver INF: the
// setup INF installs the printer, and only the former names the device's
// hardware id.
int CInstaller::UpdateUsbDriver()
{
    // Copied with a cap so m_usbInfPath stays terminated; the results of both calls are ignored
    // and 1 is returned.
    lstrcpynA(m_usbInfPath, g_vcomInfPath, sizeof m_usbInfPath);
    UpdateDriverForPlugAndPlayDevicesA(nullptr, printerHardwareId, m_usbInfPath, 0, nullptr);
    SetupCopyOEMInfA(m_usbInfPath, m_usbInfPath, SPOST_NONE, SP_COPY_OEMINF_CATALOG_ONLY, nullptr, 0, nullptr,
                     nullptr);
    return 1;
}

void CInstaller::InstallStatusMonitor()
{
    CWaitCursor wait;
    if (GetDriverDirectory() && CopyStatusMonitor() == 1) {
        RegisterStatusMonitor();
        StartStatusMonitor();
    }
    // The default is set to the monitor's printer even when the copy did not succeed.
    SetDefaultPrinterA(g_monitorPrinterName);
}
